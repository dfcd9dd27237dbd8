/*
 * Pins down a scale that maps levels in hundredths of a decibel to pixel rows and back, by
 * straight segments between fixed breakpoints. SetScaleArea() gives it the row of its 0 dB end and
 * its length in some component's coordinates, and later conversions accept other components of the
 * same tree. The first cases check the numbers in both directions, also for lengths too short to
 * give each segment a row. The later ones check which labels survive on a given length, and the
 * ticks painted beside them.
 */
#include "app/widgets/LogScale.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

#include <array>

namespace
{

// In hundredths of a decibel, from the bottom of the scale at -64 dB to 0 dB at the top.
constexpr std::array<int, 7> kBreakpointLevels{-6400, -4800, -2400, -1200, -600, -300, 0};

// A 400 px scale whose 0 dB end is at y = 50 of its holder; the scale itself
// sits at (10, 20), so its own origin is 30. Holder y = 450 - height.
class LogScaleTest : public GuiTest
{
protected:
    LogScaleTest()
    {
        holder.setBounds(0, 0, 100, 500);
        // Parents and bounds are set before SetScaleArea(), since turning the holder's row 50 into
        // the scale's own row 50 - 20 = 30 depends on both.
        holder.addAndMakeVisible(scale);
        holder.addAndMakeVisible(other);
        scale.setBounds(10, 20, 80, 460);
        // A sibling 100 pixels down, for checking conversions that go through a component other
        // than the holder or the scale.
        other.setBounds(0, 100, 10, 10);
        scale.SetScaleArea(holder, 50, 400);
    }

    juce::Component holder, other;
    // The first flag puts text on both sides and the second adds the minor ticks, as the snapshots
    // at the end show.
    LogScale scale{true, false};
};

TEST_F(LogScaleTest, AreaIsKeptInTheScalesOwnCoordinates)
{
    EXPECT_EQ(scale.GetOrigin(), 30);
    EXPECT_EQ(scale.GetLength(), 400);
}

TEST_F(LogScaleTest, BreakpointsFollowTheLength)
{
    struct Case
    {
        int length;
        int keptLength;
        // Heights above the bottom: 0, 0.1, 0.3, 0.5, 0.75, 0.875 and 1 times the kept length,
        // rounded down. For 12 pixels, 0.3 gives 3.6 and so 3, and 0.875 gives 10.5 and so 10.
        std::array<int, 7> heights;
    };
    // Below 10 px the lower segments have no width; below 1 px a length is 1.
    const Case cases[] = {
        {400, 400, {0, 40, 120, 200, 300, 350, 400}}, {12, 12, {0, 1, 3, 6, 9, 10, 12}},
        {10, 10, {0, 1, 3, 5, 7, 8, 10}},             {9, 9, {0, 0, 2, 4, 6, 7, 9}},
        {5, 5, {0, 0, 1, 2, 3, 3, 5}},                {1, 1, {0, 0, 0, 0, 0, 0, 1}},
        {0, 1, {0, 0, 0, 0, 0, 0, 1}},                {-5, 1, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        scale.SetScaleArea(holder, 50, c.length);
        EXPECT_EQ(scale.GetLength(), c.keptLength);
        for (size_t k = 0; k < kBreakpointLevels.size(); ++k)
            EXPECT_EQ(scale.LevelToHeight(kBreakpointLevels[k]), c.heights[k]) << "breakpoint " << k;
    }
}

TEST_F(LogScaleTest, LevelsToPositions)
{
    struct Case
    {
        int level;
        int holderY;
    };
    // Between breakpoints the height is interpolated and rounded down. -4000 lies 800 of 2400
    // above -4800, so it adds 26 of the segment's 80 pixels to 40, and 450 - 66 = 384. Levels
    // under -6400 or over 0 stay on the end rows.
    const Case cases[] = {
        {-12700, 450}, {-7000, 450}, {-6400, 450}, {-5000, 415}, {-4800, 410}, {-4000, 384},
        {-3600, 370},  {-1200, 250}, {-900, 200},  {-300, 100},  {-100, 67},   {-1, 51},
        {0, 50},       {500, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(scale.LevelToY(holder, c.level), c.holderY);
        // The same row seen from other origins: 100 less in the sibling, 20 less in the scale
        // itself.
        EXPECT_EQ(scale.LevelToY(other, c.level), c.holderY - 100);
        EXPECT_EQ(scale.LevelToY(scale, c.level), c.holderY - 20);
    }
}

TEST_F(LogScaleTest, FaderValuesToLevelsAndPositions)
{
    struct Case
    {
        int value;
        int level;
        int holderY;
    };
    // Everything under -64 dB sits on the bottom row.
    const Case cases[] = {
        {0, -12700, 450}, {32768, -6350, 449}, {50000, -3011, 351}, {65535, -1, 51},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LogScale::FaderValueToLevel(c.value), c.level);
        EXPECT_EQ(scale.FaderValueToY(holder, c.value), c.holderY);
    }
}

TEST_F(LogScaleTest, PositionsToFaderValues)
{
    struct Case
    {
        // Row 451 is one pixel under the bottom, where the lowest segment's 40 units per pixel go
        // on to -6440. Far enough down, as at 3450, the value stops at 0. Row 51 stands for level
        // -6, which gives 65505.
        int holderY;
        int value;
    };
    // The lowest segment goes on below the bottom; above the top stays at the top.
    const Case cases[] = {
        {0, 65535},   {50, 65535},  {51, 65505}, {250, 59343}, {370, 46959},
        {449, 32716}, {450, 32510}, {451, 32304}, {470, 28382}, {3450, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.holderY);
        EXPECT_EQ(scale.YToFaderValue(holder, c.holderY), c.value);
        EXPECT_EQ(scale.YToFaderValue(other, c.holderY - 100), c.value);
    }
}

TEST_F(LogScaleTest, ShortScalesMapEveryHeightWithoutFault)
{
    // Lengths under 10 px leave segments of no width, which the inverse skips.
    for (int length = -5; length <= 12; ++length)
    {
        SCOPED_TRACE(length);
        scale.SetScaleArea(holder, 50, length);
        // Lengths from -5 to 0 are kept as 1, so the bounds below use the kept length, not the one
        // asked for.
        const int kept = scale.GetLength();
        // From 10 px on the bottom is -64 dB; shorter, the lowest segment with
        // width starts there.
        if (kept >= 10)
        {
            EXPECT_EQ(scale.YToFaderValue(holder, 50 + kept), 32510);
        }
        EXPECT_EQ(scale.YToFaderValue(holder, 50), 65535);
        // Walking down the rows, the value may stay or fall but never rise. The first row is above
        // the top and may give at most the full value.
        int previous = 65535;
        for (int y = 0; y <= 120; ++y)
        {
            const int value = scale.YToFaderValue(holder, y);
            EXPECT_LE(value, previous) << "y " << y;
            EXPECT_GE(value, 0);
            previous = value;
            // Reuses the loop variable as a level from 0 down to -120 dB, so levels far under the
            // scale's bottom are tried too.
            const int level = y * -100;
            const int position = scale.LevelToY(holder, level);
            EXPECT_GE(position, 50);
            EXPECT_LE(position, 50 + kept);
        }
    }
}

TEST_F(LogScaleTest, InertUntilPlaced)
{
    LogScale fresh(false, false);
    fresh.setBounds(0, 0, 40, 40);
    // Before SetScaleArea() the answers are those of a scale 1 pixel long with its top at row 8.
    // Only 0 dB reaches the top; the two lower levels round down to the bottom row, 9.
    for (const int level : {-6400, -1200, 0})
        EXPECT_EQ(fresh.LevelToY(fresh, level), level == 0 ? 8 : 9);
}

TEST_F(LogScaleTest, LabelsOnATallScale)
{
    // Label column 36: the font fits "-MM" into 28 px; 400 px leave room for all.
    const auto labels = scale.VisibleLabels();
    // Labels come from the bottom of the scale to the top, and the lowest one reads "-oo" instead
    // of its number.
    const std::vector<std::pair<int, juce::String>> expected = {
        {-64, "-oo"}, {-40, "-40"}, {-30, "-30"}, {-20, "-20"}, {-15, "-15"}, {-10, "-10"}, {-5, "-5"}, {0, "0"},
    };
    ASSERT_EQ(labels.size(), expected.size());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ(labels[i].decibels, expected[i].first);
        EXPECT_EQ(labels[i].text, expected[i].second);
        EXPECT_EQ(labels[i].y, scale.LevelToY(scale, labels[i].decibels * 100));
    }
}

TEST_F(LogScaleTest, CollidingLabelsAreSkipped)
{
    const float fontHeight = scale.GetLabelFont().getHeight();
    ASSERT_GT(fontHeight, 5.0f);
    for (int length = 1; length <= 400; ++length)
    {
        SCOPED_TRACE(length);
        scale.SetScaleArea(holder, 50, length);
        const auto labels = scale.VisibleLabels();
        // Fatal, because front() and back() need at least one label.
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front().text, "-oo");
        EXPECT_EQ(labels.back().decibels, 0) << "the 0 dB label is never skipped";
        const int topY = scale.LevelToY(scale, 0);
        // Later labels sit higher and so have smaller rows. Neighbours must be more than one font
        // height apart.
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_GT(static_cast<float>(labels[i - 1].y), static_cast<float>(labels[i].y) + fontHeight);
        for (const auto& label : labels)
        {
            // The 0 dB label is kept at any length, so the others have to leave it room.
            if (label.decibels != 0)
            {
                EXPECT_GT(static_cast<float>(label.y), static_cast<float>(topY) + fontHeight);
            }
        }
    }
}

TEST_F(LogScaleTest, OnAScaleShorterThanTheFontOnlyTheTopLabelIsLeft)
{
    const float fontHeight = scale.GetLabelFont().getHeight();
    // Shorter than one line of text, so the bottom and top labels would overlap.
    scale.SetScaleArea(holder, 50, static_cast<int>(fontHeight * 0.9f));
    const auto labels = scale.VisibleLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].decibels, 0);
    // The label left over sits at 0 dB but carries the bottom's text.
    EXPECT_EQ(labels[0].text, "-oo");

    // Two font heights: the bottom and the top label, nothing between.
    scale.SetScaleArea(holder, 50, static_cast<int>(fontHeight * 2.0f) + 1);
    const auto two = scale.VisibleLabels();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, "-oo");
    EXPECT_EQ(two[1].text, "0");
}

TEST_F(LogScaleTest, TicksAtEveryDrawnLabelOnBothSides)
{
    const auto shot = Snapshot::Take(scale, "both-sides");
    const juce::Colour grey = DisplayLayout::getInstance()->NeutralColour;
    // Ticks run from the column width (36) to width - column width (44).
    for (const auto& label : scale.VisibleLabels())
    {
        SCOPED_TRACE(label.decibels);
        // Column 40 is the middle of the tick, which is two rows thick, starting at the label's
        // own row.
        EXPECT_EQ(shot.ColourAt(40, label.y), grey);
        EXPECT_EQ(shot.ColourAt(40, label.y + 1), grey);
        EXPECT_EQ(shot.ColourAt(40, label.y + 2).getAlpha(), 0);
        EXPECT_GT(shot.CountDrawn({0, label.y - 5, 28, 10}), 0) << "left text";
        // The right column mirrors the left one: 80 - 28 = 52.
        EXPECT_GT(shot.CountDrawn({52, label.y - 5, 28, 10}), 0) << "right text";
    }
}

TEST_F(LogScaleTest, FineTicksBetweenTheUpperLabels)
{
    LogScale fine(false, true);
    holder.addAndMakeVisible(fine);
    fine.setBounds(10, 20, 80, 460);
    fine.SetScaleArea(holder, 50, 400);
    const auto shot = Snapshot::Take(fine, "fine-ticks");
    const auto labels = fine.VisibleLabels();
    // Fatal, because labels 1 to 3 are indexed below.
    ASSERT_EQ(labels.size(), 8u);
    // Between -30 and -20 dB (labels 2 and 3): four minor ticks, from 40 to 76.
    const int gap = labels[2].y - labels[3].y;
    ASSERT_GT(gap, 10);
    for (int j = 1; j <= 4; ++j)
    {
        // Fifths of the gap counted down from the -20 dB label, rounded down. With rows 284 and
        // 330 the gap is 46, and the ticks fall on 293, 302, 311 and 320.
        const int y = static_cast<int>(static_cast<float>(labels[3].y) + static_cast<float>(j * gap) / 5.0f);
        EXPECT_GT(shot.ColourAt(50, y).getAlpha(), 0) << j;
        EXPECT_EQ(shot.ColourAt(39, y).getAlpha(), 0) << j;
    }
    // None between -40 and -30 dB.
    EXPECT_EQ(shot.CountDrawn({40, labels[2].y + 3, 36, labels[1].y - labels[2].y - 4}), 0);
}

} // namespace
