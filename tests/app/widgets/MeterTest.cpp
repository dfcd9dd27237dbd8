/*
 * Checks a level meter through its getters and through pixels of its snapshots. The tests feed
 * levels in hundredths of a dB with SetLevel, advance time by calling the timer callback, and then
 * read the bar row, the peak row and the two hold counters. A level reaches the bar only at a
 * tick, so the order SetLevel, Tick, check matters throughout. The fixture shares one scale
 * between its meter and the extra meters some tests create, and between 0 and -12 dB the expected
 * rows follow from 3 dB per 50 px.
 */
#include "app/widgets/Meter.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"

namespace
{

// A 400 px scale; the meter covers it, so in the meter's coordinates a level
// lies at 400 - its height: -3 dB at 50, -6 dB at 100, -9 dB at 150, -12 dB at
// 200; the bottom row is 399. Ticks are driven by hand.
class MeterTest : public GuiTest
{
protected:
    MeterTest()
    {
        holder.setBounds(0, 0, 100, 500);
        holder.addAndMakeVisible(scale);
        holder.addAndMakeVisible(meter);
        scale.setBounds(0, 0, 40, 500);
        scale.SetScaleArea(holder, 10, 400);
        // Top 10 and height 400 match the scale area set above, so 0 dB falls on the meter's row 0
        // and the expected rows need no offset.
        meter.setBounds(50, 10, 5, 400);
    }

    // Calls the timer callback directly, so a test knows exactly how many ticks have passed
    // instead of depending on elapsed time.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            meter.timerCallback();
    }

    juce::Component holder;
    LogScale scale{true, false};
    Meter meter{scale};
};

TEST_F(MeterTest, NothingShowsBeforeTheFirstLevel)
{
    EXPECT_EQ(meter.GetBarY(), Meter::kHidden);
    EXPECT_EQ(meter.GetPeakY(), Meter::kHidden);
    // Thirty ticks outlast both the 4-tick bar hold and the 20-tick peak hold, so neither expiry
    // may bring a hidden bar into view.
    Tick(30);
    EXPECT_EQ(meter.GetBarY(), Meter::kHidden);
    const auto shot = Snapshot::Take(meter, "empty");
    EXPECT_EQ(shot.ColoursIn(meter.getLocalBounds()), (std::set<juce::uint32>{0xFF000000u}));
}

TEST_F(MeterTest, ALevelShowsAtTheNextTickAndHoldsFourTicks)
{
    meter.SetLevel(-600, false);
    EXPECT_EQ(meter.GetBarY(), Meter::kHidden) << "the cell waits for the tick";
    Tick();
    EXPECT_EQ(meter.GetBarY(), 100);
    // The tick that shows a level already uses up one tick of each hold: 4 - 1 = 3 for the bar and
    // 20 - 1 = 19 for the peak.
    EXPECT_EQ(meter.GetBarHoldCount(), 3);
    EXPECT_EQ(meter.GetPeakY(), 100);
    EXPECT_EQ(meter.GetPeakHoldCount(), 19);
    Tick(3);
    EXPECT_EQ(meter.GetBarY(), 100);
    EXPECT_EQ(meter.GetBarHoldCount(), 0);
    // Then it falls by length / 50 = 8 px a tick.
    Tick();
    EXPECT_EQ(meter.GetBarY(), 108);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 116);
}

TEST_F(MeterTest, TheBarFallsTheWholeLengthInFiftyTicksAndStops)
{
    meter.SetLevel(0, false);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 0);
    // Three ticks use up the rest of the hold, then 49 falls of 8 px reach row 392. The fiftieth
    // fall lands on 400, one past the bottom row, which means an empty bar.
    Tick(3 + 49);
    EXPECT_EQ(meter.GetBarY(), 392);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 400);
    Tick(10);
    EXPECT_EQ(meter.GetBarY(), 400) << "no fall below the bottom row";
}

TEST_F(MeterTest, ThePeakHoldsASecondThenDropsToTheBar)
{
    meter.SetLevel(-600, false);
    Tick(20);
    EXPECT_EQ(meter.GetPeakY(), 100);
    EXPECT_EQ(meter.GetPeakHoldCount(), 0);
    Tick();
    // Of the 21 ticks so far, 4 held the bar and 17 let it fall: 100 + 136 = 236. The peak jumps
    // there in one step rather than sliding.
    const int bar = 100 + 8 * 17;
    EXPECT_EQ(meter.GetBarY(), bar);
    EXPECT_EQ(meter.GetPeakY(), bar);
    // Dropping restarts the full count of 20, since this tick does not use any of it, unlike a
    // tick that shows a new level.
    EXPECT_EQ(meter.GetPeakHoldCount(), 20);
}

TEST_F(MeterTest, ARiseLiftsBarAndPeakAtOnce)
{
    meter.SetLevel(-600, false);
    Tick(5);
    ASSERT_EQ(meter.GetBarY(), 108);
    meter.SetLevel(-300, false);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 50);
    EXPECT_EQ(meter.GetBarHoldCount(), 3);
    EXPECT_EQ(meter.GetPeakY(), 50);
    EXPECT_EQ(meter.GetPeakHoldCount(), 19);
}

TEST_F(MeterTest, ALevelUnderTheFallingBarChangesNothing)
{
    meter.SetLevel(-600, false);
    Tick(6);
    ASSERT_EQ(meter.GetBarY(), 116);
    // Six ticks leave 20 - 6 = 14 here. The lower level must not restart the count, so the next
    // tick has to leave 13.
    const int peakHold = meter.GetPeakHoldCount();
    meter.SetLevel(-1200, false);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 124) << "still falling";
    EXPECT_EQ(meter.GetBarHoldCount(), 0);
    EXPECT_EQ(meter.GetPeakY(), 100);
    EXPECT_EQ(meter.GetPeakHoldCount(), peakHold - 1);
}

TEST_F(MeterTest, ALevelAtTheBarRestartsItsHold)
{
    meter.SetLevel(-600, false);
    Tick(2);
    meter.SetLevel(-600, false);
    Tick();
    // An equal level counts as a new one for the bar, whose hold goes from 2 back to 4 and loses
    // one in the same tick. The peak restarts only for a level above its marker, so it just runs
    // on from 18 to 17.
    EXPECT_EQ(meter.GetBarHoldCount(), 3);
    EXPECT_EQ(meter.GetPeakHoldCount(), 17) << "the peak is not above its marker";
}

TEST_F(MeterTest, LevelsBelowTheEmptyLimitShowNoBar)
{
    struct Case
    {
        int level;
        int barY;
        bool drawn;
    };
    // The limit lies between -5501 and -5500: the first gives the empty row 400, the second still
    // shows a bar from row 378. Levels above 0 stop at row 0.
    const Case cases[] = {{-5501, 400, false}, {-6400, 400, false}, {-20000, 400, false},
                          {-5500, 378, true},  {0, 0, true},        {700, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        // Each case needs its own meter, because a bar left by an earlier case would still be held
        // or falling and would hide a lower level.
        Meter fresh(scale);
        holder.addAndMakeVisible(fresh);
        fresh.setBounds(60, 10, 5, 400);
        fresh.SetLevel(c.level, false);
        fresh.timerCallback();
        EXPECT_EQ(fresh.GetBarY(), c.barY);
        const auto shot = Snapshot::Take(fresh, "level");
        // A bar reaches from its top row down to the bottom, so row 399 is coloured for any
        // visible bar, however short.
        EXPECT_EQ(shot.ColourAt(2, 399) != juce::Colours::black, c.drawn);
    }
}

TEST_F(MeterTest, TwoLevelsInOneTickShowTheHigherWithTheLastFlag)
{
    // The highest level stands in the middle, so neither the first nor the last one wins by
    // position. The flag set by the first call is cleared by the later ones.
    meter.SetLevel(-1200, true);
    meter.SetLevel(-600, false);
    meter.SetLevel(-900, false);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 100);
    EXPECT_FALSE(meter.HasOverflow());

    Meter other(scale);
    holder.addAndMakeVisible(other);
    other.setBounds(60, 10, 5, 400);
    // The reverse mix: the lower level comes last and brings the flag, so level and flag end up
    // coming from different calls.
    other.SetLevel(-600, false);
    other.SetLevel(-1200, true);
    other.timerCallback();
    EXPECT_EQ(other.GetBarY(), 100);
    EXPECT_TRUE(other.HasOverflow());
}

TEST_F(MeterTest, AResizeHidesBarAndPeakUntilTheNextLevel)
{
    meter.SetLevel(-600, false);
    Tick();
    // Only the width changes. The rows would still be valid, yet bar and peak are hidden all the
    // same.
    meter.setSize(6, 400);
    EXPECT_EQ(meter.GetBarY(), Meter::kHidden);
    EXPECT_EQ(meter.GetPeakY(), Meter::kHidden);
    Tick(25);
    EXPECT_EQ(meter.GetBarY(), Meter::kHidden);
    meter.SetLevel(-1200, false);
    Tick();
    EXPECT_EQ(meter.GetBarY(), 200);
}

TEST_F(MeterTest, BandsPeakAndOverflowByProbe)
{
    const auto* layout = DisplayLayout::getInstance();
    meter.SetLevel(-100, true);
    Tick();
    // -1 dB is a third of the 50 px down to -3 dB: 16.7, rounded to 17.
    ASSERT_EQ(meter.GetBarY(), 17);
    const auto full = Snapshot::Take(meter, "bands");
    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };
    // Rows 0 to 3 carry the overflow mark, and rows 4 to 16 stay black above the bar. The bar
    // changes colour at -3 dB (row 50) and -9 dB (row 150), and it leaves the outer columns 0 and
    // 4 black.
    const Probe probes[] = {
        {2, 0, layout->RedColour},      {2, 3, layout->RedColour},     {2, 4, juce::Colours::black},
        {2, 16, juce::Colours::black},  {2, 17, layout->RedColour},    {2, 49, layout->RedColour},
        {2, 50, layout->AmberColour},   {2, 149, layout->AmberColour}, {2, 150, layout->GreenColour},
        {2, 399, layout->GreenColour},  {0, 200, juce::Colours::black}, {4, 200, juce::Colours::black},
        {1, 200, layout->GreenColour},  {3, 60, layout->AmberColour},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(full.ColourAt(probe.x, probe.y), probe.colour) << probe.x << ", " << probe.y;

    // The peak marker stays at -1 dB while the bar falls below it.
    Tick(3 + 10);
    // Three ticks finish the hold and ten falls give 17 + 80 = 97. That is 14 ticks in all, fewer
    // than the peak's 20, so the marker is still at row 17.
    ASSERT_EQ(meter.GetBarY(), 97);
    const auto falling = Snapshot::Take(meter, "falling");
    EXPECT_EQ(falling.ColourAt(2, 17), layout->RedColour);
    EXPECT_EQ(falling.ColourAt(2, 18), layout->RedColour);
    EXPECT_EQ(falling.ColourAt(2, 19), juce::Colours::black);
    EXPECT_EQ(falling.ColourAt(2, 96), juce::Colours::black);
    EXPECT_EQ(falling.ColourAt(2, 97), layout->AmberColour);
}

TEST_F(MeterTest, APeakBetweenMinus9AndMinus3IsAmber)
{
    meter.SetLevel(-600, false);
    // After ten ticks the bar has fallen to 100 + 6 * 8 = 148, which leaves the peak marker alone
    // at row 100.
    Tick(10);
    const auto shot = Snapshot::Take(meter, "amber-peak");
    EXPECT_EQ(shot.ColourAt(2, 100), DisplayLayout::getInstance()->AmberColour);
    EXPECT_EQ(shot.ColourAt(2, 102), juce::Colours::black);
    EXPECT_EQ(shot.ColourAt(2, 0), juce::Colours::black) << "no overflow mark";
}

TEST_F(MeterTest, OnlyATickThatChangesWhatIsDrawnRepaints)
{
    struct CountingMeter : Meter
    {
        using Meter::Meter;
        void paint(juce::Graphics& g) override
        {
            ++paints;
            Meter::paint(g);
        }
        int paints = 0;
    } counted(scale);
    counted.stopTimer(); // driven ticks only
    holder.addAndMakeVisible(counted);
    counted.setBounds(60, 10, 5, 400);
    // Repaint requests lead to paint calls only for a component showing in a window, so the holder
    // goes on the desktop for this test.
    holder.addToDesktop(0);
    holder.setVisible(true);
    ASSERT_TRUE(PumpUntil([&counted] { return counted.paints > 0; }));
    PumpUntil([] { return false; }, 100); // the window's first exposures settle

    counted.paints = 0;
    // These ticks pass the 20-tick peak hold as well, so a repaint tied to a counter instead of to
    // the drawn rows would be noticed.
    for (int i = 0; i < 25; ++i)
        counted.timerCallback();
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(counted.paints, 0) << "nothing shown, nothing changed";

    counted.SetLevel(-600, false);
    counted.timerCallback();
    EXPECT_TRUE(PumpUntil([&counted] { return counted.paints > 0; }));
    holder.removeFromDesktop();
}

} // namespace
