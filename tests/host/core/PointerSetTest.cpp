/*
 * Checks that a pointer set keeps each pointer once, stays in order without gaps after a removal,
 * and is emptied by null.
 */
#include "host/core/PointerSet.h"

#include <gtest/gtest.h>

namespace QVMOXI
{
namespace
{

TEST(PointerSetTest, AddsOnceRemovesClosingTheGapAndNullEmpties)
{
    int a = 0;
    int b = 0;
    int c = 0;
    CPointerSet set;
    EXPECT_TRUE(set.Add(&a));
    EXPECT_TRUE(set.Add(&b));
    EXPECT_TRUE(set.Add(&a)); // present: kept once
    EXPECT_TRUE(set.Add(&c));
    ASSERT_EQ(set.GetCount(), 3u);

    set.Remove(&b);
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.Get(0), &a);
    EXPECT_EQ(set.Get(1), &c);
    set.Remove(&b); // absent: nothing
    EXPECT_EQ(set.GetCount(), 2u);

    // The set still holds two pointers here, so the add reports success although it clears them.
    EXPECT_TRUE(set.Add(nullptr));
    EXPECT_TRUE(set.IsEmpty());

    set.Add(&a);
    set.Remove(nullptr);
    EXPECT_TRUE(set.IsEmpty());
}

} // namespace
} // namespace QVMOXI
