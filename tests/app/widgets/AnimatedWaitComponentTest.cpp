/*
 * Checks a wait indicator: how long it stays up, how its frame counter advances and what it
 * paints. Timing tests move the driven clock by hand and run the timer's callback through Tick, so
 * they need not wait in real time; one leaves the callback to the framework's timer. Painting
 * tests take a Snapshot and look for colours at places worked out from the layout unit.
 */
#include "app/widgets/AnimatedWaitComponent.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

namespace
{

constexpr int kTickMs = 100;

class AnimatedWaitComponentTest : public GuiTest
{
  protected:
    AnimatedWaitComponentTest()
    {
        parent.setSize(400, 300);
        // Added without being made visible, so that Show has to do it.
        parent.addChildComponent(wait);
        wait.setBounds(parent.getLocalBounds());
    }

    /** Moves the clock on by `milliseconds` and runs the timer's tick, as the
        100 ms timer would, when it is running. */
    void Tick(int milliseconds = kTickMs)
    {
        // The clock moves first, so that the callback sees the new time. With the timer stopped
        // nothing but the clock changes, which keeps a hidden indicator's callback from running by
        // mistake.
        clock.Advance(milliseconds);
        if (wait.isTimerRunning())
            wait.timerCallback();
    }

    /** Where the dots and marks are drawn: the square of three units in the middle. */
    juce::Rectangle<int> Square() const
    {
        const int side = 3 * DisplayLayout::getInstance()->Unit;
        return juce::Rectangle<int>(side, side).withCentre(wait.getLocalBounds().getCentre());
    }

    juce::Component parent;
    AnimatedWaitComponent wait;
};

TEST_F(AnimatedWaitComponentTest, HidesItselfOnceTheDeadlineHasPassed)
{
    // Starts near the 32-bit counter's wrap too: the deadline then lies past
    // it, and an unsigned comparison would hide the indicator at once.
    const struct
    {
        const char* label;
        juce::int64 beforeWrap; // 0: the fixture's start
    } starts[] = {{"ordinary start", 0},
                  {"deadline across the wrap", 5000},
                  {"deadline at the wrap", 20000},
                  {"one before the wrap", 1}};
    // In 32 bits the deadlines of the three wrapping rows are 15000, 0 and 19999. The ordinary row
    // must stay first, since it sets no clock and relies on the fixture's start.
    for (const auto& start : starts)
    {
        SCOPED_TRACE(start.label);
        if (start.beforeWrap != 0)
            clock.SetBeforeWrap(start.beforeWrap);
        wait.Show(20000);
        ASSERT_TRUE(wait.isVisible());
        Tick(kTickMs);
        EXPECT_TRUE(wait.isVisible()) << "shown for its whole time-out";
        // Brings the total to exactly 20000; the indicator goes one millisecond later, at 20001.
        Tick(20000 - kTickMs);
        EXPECT_TRUE(wait.isVisible()) << "still shown at the deadline itself";
        Tick(1);
        EXPECT_FALSE(wait.isVisible());
        EXPECT_FALSE(wait.isTimerRunning());
    }
}

TEST_F(AnimatedWaitComponentTest, HidesOnTheFrameworkTimer)
{
    wait.Show(3000);
    clock.Advance(3001);
    EXPECT_TRUE(PumpUntil([this] { return !wait.isVisible(); }));
}

// The second Show at 900 moves the deadline from 1000 to 1900, so the indicator is still up at
// 1800 and gone at 1901. Frame 2 after two ticks shows that Show does not restart the count.
TEST_F(AnimatedWaitComponentTest, ShowingAgainMovesTheDeadlineAndKeepsAnimating)
{
    wait.Show(1000);
    Tick(900);
    wait.Show(1000);
    Tick(900);
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.GetFrame(), 2);
    Tick(101);
    EXPECT_FALSE(wait.isVisible());
}

TEST_F(AnimatedWaitComponentTest, OutcomeStatesStillHideAtTheDeadline)
{
    for (const int state : {AnimatedWaitComponent::kDone, AnimatedWaitComponent::kFailed})
    {
        SCOPED_TRACE(state);
        wait.SetState("Format successful", state);
        EXPECT_FALSE(wait.isVisible()) << "setting the state does not show it";
        // Read before Show and compared as a difference, so the second state need not start from
        // frame 0.
        const int frame = wait.GetFrame();
        wait.Show(3000);
        // Thirty ticks of 100 ms end exactly at the 3000 ms deadline; the next one passes it.
        for (int i = 0; i < 30; ++i)
            Tick();
        EXPECT_TRUE(wait.isVisible());
        EXPECT_EQ(wait.GetFrame(), frame + 30) << "the frame keeps counting";
        Tick();
        EXPECT_FALSE(wait.isVisible());
    }
}

TEST_F(AnimatedWaitComponentTest, HideStopsAtOnce)
{
    // An hour's time-out, so that the deadline cannot be what hides it.
    wait.Show(3600000);
    wait.Hide();
    EXPECT_FALSE(wait.isVisible());
    EXPECT_FALSE(wait.isTimerRunning());
}

TEST_F(AnimatedWaitComponentTest, BusyDotLightsLeftToRight)
{
    const auto* theme = DisplayLayout::getInstance();
    const auto square = Square();
    // The dots sit at one, two and three quarters of the square: for a side of 120 at x offsets
    // 30, 60 and 90, at half height.
    const float quarter = static_cast<float>(square.getWidth()) * 0.25f;
    wait.SetState({}, AnimatedWaitComponent::kBusy);
    wait.Show(3600000);
    // Four frames for three dots: frame 3 must light the first dot again.
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        const auto shot = Snapshot::Take(wait, "busy-frame" + juce::String(frame));
        EXPECT_TRUE(ColourNear(shot.ColourAt(2, 2), theme->OverlayColour));
        for (int dot = 0; dot < 3; ++dot)
        {
            const auto centre =
                juce::Point<float>(square.toFloat().getX() + quarter * static_cast<float>(dot + 1),
                                   square.toFloat().getCentreY())
                    .toInt();
            EXPECT_EQ(shot.ColourAt(centre.x, centre.y),
                      dot == frame % 3 ? juce::Colours::white : juce::Colour(128, 128, 128))
                << "dot " << dot;
        }
        // A point near the left edge and a quarter down is clear of the dots, so it shows the
        // square's own background.
        EXPECT_EQ(shot.ColourAt(square.getX() + 2, square.getY() + square.getHeight() / 4),
                  juce::Colours::black);
        Tick();
    }
}

TEST_F(AnimatedWaitComponentTest, OutcomeMarksAndText)
{
    const struct
    {
        const char* name;
        int state;
        juce::uint32 markColour;
    } cases[] = {{"done", AnimatedWaitComponent::kDone, 0xFF008000},
                 {"failed", AnimatedWaitComponent::kFailed, 0xFFFF0000}};
    const auto square = Square();
    const int quarter = square.getWidth() / 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wait.SetState(c.name, c.state);
        // Painted without Show: painting a component directly does not ask whether it is visible,
        // and no timer is needed.
        const auto shot = Snapshot::Take(wait, c.name);
        // A set counts a colour as 0 or 1, so 1 means at least one pixel of exactly this colour,
        // whatever the smoothed edges hold.
        EXPECT_EQ(shot.ColoursIn(square).count(c.markColour), 1u) << "the mark is drawn in the square";
        const auto textBand =
            juce::Rectangle<int>(0, square.getY() - 2 * quarter, wait.getWidth(), 2 * quarter);
        EXPECT_EQ(shot.ColoursIn(textBand).count(0xFFFFFFFF), 1u) << "the text is drawn in white above";
        // An area of the square's size, two pixels below it, must hold no white, so the text is
        // not drawn there as well.
        EXPECT_EQ(shot.ColoursIn(square.withY(square.getBottom() + 2)).count(0xFFFFFFFF), 0u);
    }
}

} // namespace
