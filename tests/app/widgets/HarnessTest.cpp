/*
 * Tests the support code that the widget tests lean on, so a failure here casts doubt on results
 * elsewhere. The cases go through the display, the hand-driven clock, the message pump, built
 * mouse events, painted snapshots and the reporting of framework assertions. The fixture adds
 * nothing to GuiTest, which supplies the clock and the pump used below. Time passes in the clock
 * case only when the test advances it.
 */
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <gtest/gtest-spi.h>

namespace
{

class HarnessTest : public GuiTest
{
};

TEST_F(HarnessTest, RunsOnItsOwnDisplay)
{
    // The registration starts an Xvfb of 1920 x 1080 for every case.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->totalArea.getWidth(), 1920);
    EXPECT_EQ(display->totalArea.getHeight(), 1080);
}

TEST_F(HarnessTest, DrivenClockFeedsBothCounters)
{
    EXPECT_EQ(WidgetClock::GetMilliseconds(), DrivenClock::kStart);
    clock.Advance(50);
    EXPECT_EQ(WidgetClock::GetMilliseconds(), DrivenClock::kStart + 50);
    // Puts the 32-bit counter 10 ms before its wrap: 2^32 - 10 is 0xFFFFFFF6.
    clock.SetBeforeWrap(10);
    EXPECT_EQ(WidgetClock::GetMillisecondCounter(), 0xFFFFFFF6u);
    const juce::uint32 deadline = WidgetClock::GetMillisecondCounter() + 100; // wraps to 90
    EXPECT_FALSE(WidgetClock::HasPassed(WidgetClock::GetMillisecondCounter(), deadline));
    // The counter is now at 90, equal to the deadline. Reaching a deadline does not count as
    // passing it; that takes one millisecond more.
    clock.Advance(100);
    EXPECT_FALSE(WidgetClock::HasPassed(WidgetClock::GetMillisecondCounter(), deadline));
    clock.Advance(1);
    EXPECT_TRUE(WidgetClock::HasPassed(WidgetClock::GetMillisecondCounter(), deadline));
    // The 64-bit reading does not wrap: 2^32 - 10 + 100 + 1 is 2^32 + 91, while the 32-bit counter
    // reads 91.
    EXPECT_EQ(WidgetClock::GetMilliseconds(), (juce::int64{1} << 32) + 91);
}

TEST_F(HarnessTest, PumpUntilRunsTheMessageLoop)
{
    bool called = false;
    // The callback is only queued here and runs once the message loop is pumped, so the flag is
    // still false when PumpUntil starts.
    juce::MessageManager::callAsync([&called] { called = true; });
    EXPECT_TRUE(PumpUntil([&called] { return called; }));
    // A condition that stays false ends the pump at its time limit, and the result tells the two
    // endings apart.
    EXPECT_FALSE(PumpUntil([] { return false; }, 20));
}

TEST(WidgetClockTest, RealClockNeverGoesBack)
{
    // A plain TEST without the fixture, so no driven clock is set up. Both readings may fall in
    // the same millisecond, hence "greater or equal".
    const auto first = WidgetClock::GetMilliseconds();
    EXPECT_GE(WidgetClock::GetMilliseconds(), first);
}

TEST_F(HarnessTest, MouseEventCarriesButtonsKeysAndPosition)
{
    juce::Component component;
    component.setBounds(10, 20, 100, 50);
    const auto event = MouseEventBuilder(component).At(5, 6).Right().WithKeys(juce::ModifierKeys::shiftModifier).Build();
    EXPECT_TRUE(event.mods.isRightButtonDown());
    EXPECT_FALSE(event.mods.isLeftButtonDown());
    EXPECT_TRUE(event.mods.isShiftDown());
    EXPECT_EQ(event.getPosition(), juce::Point<int>(5, 6));
    // With no DownAt() the mouse-down position is the one given to At(). Both are relative to the
    // component, so its own offset of (10, 20) does not show.
    EXPECT_EQ(event.getMouseDownPosition(), juce::Point<int>(5, 6));
    EXPECT_EQ(event.eventComponent, &component);
    EXPECT_TRUE(event.source.isMouse());
}

TEST_F(HarnessTest, MouseEventAsAParentListenerGetsIt)
{
    juce::Component parent, child;
    parent.setBounds(0, 0, 200, 200);
    parent.addAndMakeVisible(child);
    child.setBounds(30, 40, 50, 50);
    const auto event = MouseEventBuilder(child).At(5, 6).DownAt(1, 2).Left().BuildFor(parent);
    EXPECT_EQ(event.eventComponent, &parent);
    EXPECT_EQ(event.originalComponent, &child);
    // Both positions move by the child's offset in its parent: (5 + 30, 6 + 40) and (1 + 30, 2 +
    // 40).
    EXPECT_EQ(event.getPosition(), juce::Point<int>(35, 46));
    EXPECT_EQ(event.getMouseDownPosition(), juce::Point<int>(31, 42));
}

TEST_F(HarnessTest, PenSourceIsMadeAndTouchFallsBackToTheMouse)
{
    juce::Component component;
    component.setSize(10, 10);
    // The framework makes no touch sources on Linux.
    const auto touch = MouseEventBuilder(component).From(juce::MouseInputSource::InputSourceType::touch, 1).Build();
    EXPECT_TRUE(touch.source.isMouse());
    const auto pen = MouseEventBuilder(component).From(juce::MouseInputSource::InputSourceType::pen).Build();
    EXPECT_TRUE(pen.source.isPen());
}

TEST_F(HarnessTest, SnapshotProbesAndFile)
{
    struct Painted : juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            g.setColour(juce::Colours::red);
            g.fillRect(4, 3, 6, 2);
        }
    } component;
    component.setSize(16, 8);
    const auto shot = Snapshot::Take(component, "probe");
    EXPECT_EQ(shot.ColourAt(5, 3).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(shot.ColourAt(0, 0).getARGB(), 0u);
    // Probing outside the image is allowed and reads as transparent.
    EXPECT_EQ(shot.ColourAt(-1, 100).getARGB(), 0u);
    EXPECT_EQ(shot.DrawnBounds(), juce::Rectangle<int>(4, 3, 6, 2));
    // The area holds the pixels (3, 3), just left of the red, and (4, 3), its first column, so
    // both colours turn up.
    EXPECT_EQ(shot.ColoursIn({3, 3, 2, 1}), (std::set<juce::uint32>{0u, 0xFFFF0000u}));
    // The filled rectangle has 6 x 2 pixels.
    EXPECT_EQ(shot.CountDrawn(component.getLocalBounds()), 12);
    EXPECT_EQ(shot.GetFile().getFileName(), "Painted-probe.png");
    const auto reread = juce::ImageFileFormat::loadFrom(shot.GetFile());
    ASSERT_TRUE(reread.isValid());
    EXPECT_EQ(reread.getPixelAt(5, 3).getARGB(), 0xFFFF0000u);
}

} // namespace

// The macro wants exactly one non-fatal failure whose message contains the given text. The first
// addItem() must therefore pass silently, and only the repeated id may report.
TEST_F(HarnessTest, AFrameworkAssertionFailsTheTest)
{
    // Duplicate item ids are one of the framework's assertions, in every build type.
    EXPECT_NONFATAL_FAILURE(
        {
            juce::ComboBox box;
            box.addItem("one", 1);
            box.addItem("again", 1);
        },
        "JUCE Assertion failure");
}
