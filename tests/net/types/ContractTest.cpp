/*
 * Checks that a broken contract aborts with its condition's text in debug builds, and that a kept
 * one lets execution continue.
 */
#include "net/types/Contract.h"

#include <gtest/gtest.h>

namespace
{

#ifndef NDEBUG
TEST(ContractDeathTest, ABrokenContractAbortsNamingTheCondition)
{
    const int count = 3;
    EXPECT_DEATH(MORVIK_ASSERT(count == 4), "Contract failed: count == 4");
}
#endif

TEST(ContractTest, AKeptContractDoesNothing)
{
    int evaluations = 0;
    MORVIK_ASSERT(++evaluations == 1 || true);
#ifdef NDEBUG
    EXPECT_EQ(evaluations, 0); // not evaluated in optimised builds
#else
    EXPECT_EQ(evaluations, 1);
#endif
}

} // namespace
