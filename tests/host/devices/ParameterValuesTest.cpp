/*
 * Checks the 16-bit arithmetic of ParameterValues against tables of inputs and expected results:
 * list slots, relative steps, positions and report flags. The tests call free functions with plain
 * values and share no state.
 */
#include "host/devices/ParameterValues.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace QVMOXI
{
namespace
{

using namespace ParameterValues;

TEST(ParameterValues, ItemIndexesLandOnTheirSlot)
{
    struct Case
    {
        uint16_t index;
        uint16_t count;
        bool inside;
        uint16_t slot;
    };
    // Indexes count from 1, so 4 of 4 is slot 3. Both 0 and 0xFFFF mean slot 0, and an empty list
    // accepts any index as slot 0.
    const Case cases[] = {
        {0, 0, true, 0},      {1, 0, true, 0},       {0xFFFF, 0, true, 0}, {77, 0, true, 0},
        {0, 4, true, 0},      {1, 4, true, 0},       {4, 4, true, 3},      {5, 4, false, 0},
        {0xFFFF, 4, true, 0}, {0xFFFE, 4, false, 0}, {2, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " of " << c.count);
        // Starts at a value no case expects, which proves that the slot is written even when the
        // index is refused.
        uint16_t slot = 99;
        EXPECT_EQ(SlotOf(c.index, c.count, slot), c.inside);
        EXPECT_EQ(slot, c.slot);
    }
}

TEST(ParameterValues, RelativeStepsPastBothEndsWrapOrClamp)
{
    struct Case
    {
        uint16_t stored;
        int16_t v;
        uint16_t mode;
        uint16_t result;
    };
    // Modes 0 and 3 replace the stored value. Wrapping jumps to the opposite end and drops the
    // excess: 0xFFFF plus 32767 gives 0, not 32766.
    const Case cases[] = {
        {100, 5, 0, 5},            {100, -1, 0, 0xFFFF},   {100, 5, 3, 5},
        {100, 5, kModeWrap, 105},  {100, -5, kModeClamp, 95},
        {3, -4, kModeWrap, 0xFFFF}, {3, -4, kModeClamp, 0},
        {0xFFFE, 2, kModeWrap, 0}, {0xFFFE, 2, kModeClamp, 0xFFFF},
        {0, 0, kModeWrap, 0},      {0xFFFF, 0, kModeClamp, 0xFFFF},
        {0, -32768, kModeClamp, 0}, {0xFFFF, 32767, kModeWrap, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.stored << " + " << c.v << " mode " << c.mode);
        EXPECT_EQ(ApplyModifierStep(c.stored, c.v, c.mode), c.result);
    }
}

TEST(ParameterValues, NormalisedPositionsPickAnItemInsideTheList)
{
    // Four items share 0x10000 positions, 0x4000 each, so item 1 begins at 0x4000.
    EXPECT_EQ(NormalisedItem(4, 0), 0);
    EXPECT_EQ(NormalisedItem(4, 0x3FFF), 0);
    EXPECT_EQ(NormalisedItem(4, 0x4000), 1);
    EXPECT_EQ(NormalisedItem(4, 0xFFFF), 3);
    EXPECT_EQ(NormalisedItem(0, 0xFFFF), 0);
    EXPECT_EQ(NormalisedItem(0xFFFF, 0xFFFF), 0xFFFE);
}

TEST(ParameterValues, ReportFlagsMarkTheEndsThatAreNotReached)
{
    EXPECT_EQ(ModifierReportFlags(0, 0), kFlagBelowUpperEnd);
    EXPECT_EQ(ModifierReportFlags(0, 0xFFFF), kFlagAboveLowerEnd);
    EXPECT_EQ(ModifierReportFlags(0x0001, 0x8000), 0x0001 | kFlagAboveLowerEnd | kFlagBelowUpperEnd);
    // A false second argument adds kFlagNoItemText; a true third or fourth one suppresses the flag
    // for its end.
    EXPECT_EQ(SelectorReportFlags(0, true, true, false), kFlagBelowUpperEnd);
    EXPECT_EQ(SelectorReportFlags(0, true, false, true), kFlagAboveLowerEnd);
    EXPECT_EQ(SelectorReportFlags(0x8000, false, true, true), 0x8000 | kFlagNoItemText);
}

} // namespace
} // namespace QVMOXI
