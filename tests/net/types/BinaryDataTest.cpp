/*
 * Checks how a byte container takes over another's bytes by Assign or by copying. Owned bytes are
 * duplicated, shared bytes keep pointing at the caller's memory, and an empty source empties the
 * target.
 */
#include "net/types/BinaryData.h"

#include <gtest/gtest.h>

namespace
{

using QVNS::BaseBinaryData;
using QVNS::DynamicBinaryData;

TEST(BinaryData, AssigningOwnedBytesGivesTheTargetACopyOfItsOwn)
{
    DynamicBinaryData source("block", 16);
    ASSERT_EQ(source.GetMode(), BaseBinaryData::kModeOwned);
    BaseBinaryData target;
    ASSERT_TRUE(target.Assign(source));
    EXPECT_EQ(target.GetMode(), BaseBinaryData::kModeOwned);
    ASSERT_EQ(target.GetSize(), 16u);
    EXPECT_NE(target.GetBytes(), source.GetBytes());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(target.GetBytes()[i], 0) << i;
    EXPECT_EQ(target.GetName().Compare("block"), 0);

    uint8_t* const sourceBytes = source.GetOwnedBytes();
    ASSERT_NE(sourceBytes, nullptr);
    // Writing to the source after the copy shows independence by value, beyond the differing
    // addresses.
    sourceBytes[0] = 0x55;
    EXPECT_EQ(target.GetBytes()[0], 0) << "the copy does not follow the source";
}

TEST(BinaryData, SharedBytesStaySharedAndEmptySourcesEmpty)
{
    const uint8_t outside[3] = {1, 2, 3};
    BaseBinaryData shared("view");
    // Both shared and copy end up holding this very address, so outside has to outlive them.
    shared.Refer(outside, 3);
    BaseBinaryData copy(shared);
    EXPECT_EQ(copy.GetMode(), BaseBinaryData::kModeShared);
    EXPECT_EQ(copy.GetBytes(), outside);
    EXPECT_EQ(copy.GetOwnedBytes(), nullptr) << "nobody writes through a shared datum";

    DynamicBinaryData filled("x", 4);
    // The target loses its 4 bytes and its name "x", and it does not take the name "empty" either.
    filled.Assign(BaseBinaryData("empty"));
    EXPECT_TRUE(filled.IsEmpty());
    EXPECT_EQ(filled.GetSize(), 0u);
    EXPECT_TRUE(filled.GetName().IsEmpty());

    DynamicBinaryData none("zero", 0);
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
