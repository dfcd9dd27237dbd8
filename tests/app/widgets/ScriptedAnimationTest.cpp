/*
 * Plays short scripts of text, picture, fade, wait and stop steps, and checks which items exist,
 * how opaque they are and where they lie. Time comes from a driven clock and the tests call the
 * timer callback themselves, so a script moves on just when a test says so. One tick runs steps
 * until it meets a wait that is not over or a stop. Tests therefore need a first tick after Start
 * before there is an item to look at.
 */
#include "app/widgets/ScriptedAnimation.h"

#include "tests/app/support/GuiTest.h"

namespace
{

using Step = ScriptedAnimation::Step;
const juce::Colour kWhite = juce::Colours::white;

class ScriptedAnimationTest : public GuiTest
{
  protected:
    ScriptedAnimationTest() { animation.setSize(400, 100); }

    /** Ticks every 50 ms of the driven clock for `milliseconds`. */
    void RunFor(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += ScriptedAnimation::kTickMilliseconds)
        {
            clock.Advance(ScriptedAnimation::kTickMilliseconds);
            animation.timerCallback();
        }
    }

    /** Advances the clock by `milliseconds` and ticks once. */
    void TickAfter(int milliseconds)
    {
        // The clock has to move before the tick, which judges waits and fades by the time it
        // reads.
        clock.Advance(milliseconds);
        animation.timerCallback();
    }

    float OpacityOf(int id) const
    {
        const auto* item = animation.FindItem(id);
        // -1 marks a missing item and cannot be confused with an opacity of 0.
        return item != nullptr ? item->opacity : -1.0f;
    }

    // A cleared image; the tests use its size and never its content.
    static juce::Image Picture(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }

    ScriptedAnimation animation;
};

TEST_F(ScriptedAnimationTest, StepsRunUntilAWaitAndFadesFollowTheClock)
{
    animation.AddStep(Step::Text(1, kWhite, "one", 0.5f, 0.5f, 0.4f));
    animation.AddStep(Step::FadeIn(1, 1000));
    animation.AddStep(Step::Wait(1000));
    // No length is given, and the default is 1000 ms: 250 ms later the opacity is 0.75.
    animation.AddStep(Step::FadeOut(1));
    animation.AddStep(Step::Wait(500));
    animation.AddStep(Step::Stop());
    animation.Start();
    EXPECT_TRUE(animation.isTimerRunning());
    // Runs the text, the fade-in and the wait in one tick. The fade starts now, so the opacity is
    // still 0.
    TickAfter(0);
    ASSERT_EQ(animation.GetNumItems(), 1);
    EXPECT_FLOAT_EQ(OpacityOf(1), 0.0f);
    TickAfter(500);
    EXPECT_FLOAT_EQ(OpacityOf(1), 0.5f);
    TickAfter(500); // exactly the wait: not yet past it
    EXPECT_FLOAT_EQ(OpacityOf(1), 1.0f);
    EXPECT_EQ(animation.GetNextStep(), 3);
    TickAfter(1); // past the wait: the fade-out starts, the fade-in ends
    // The fade-out and the second wait both ran in this tick, leaving the stop at index 5 as the
    // next step.
    EXPECT_EQ(animation.GetNextStep(), 5);
    // One item has one fade at a time, so the fade-in does not go on against the fade-out.
    EXPECT_EQ(animation.GetNumFades(), 1);
    TickAfter(250);
    EXPECT_FLOAT_EQ(OpacityOf(1), 0.75f);
    // 250 + 251 = 501 ms, one past the wait, since a wait has to be exceeded and not just reached.
    TickAfter(251); // past the 500 ms wait: the stop step
    EXPECT_FALSE(animation.isTimerRunning());
    EXPECT_EQ(animation.GetNumItems(), 1) << "a stop keeps the items";
}

TEST_F(ScriptedAnimationTest, AScriptWithoutStopPlaysAgainFromAClearedScreen)
{
    animation.AddStep(Step::Text(1, kWhite, "one", 0.5f, 0.5f, 0.4f));
    animation.AddStep(Step::Wait(100));
    animation.AddStep(Step::Text(2, kWhite, "two", 0.5f, 0.5f, 0.4f));
    animation.Start();
    TickAfter(0);
    EXPECT_EQ(animation.GetNumItems(), 1);
    TickAfter(101);
    EXPECT_EQ(animation.GetNumItems(), 2);
    // The script is back at its beginning, but both items stay on screen until the next tick
    // clears them.
    EXPECT_EQ(animation.GetNextStep(), 0);
    TickAfter(50);
    EXPECT_EQ(animation.GetNumItems(), 1) << "the replay starts on a cleared screen";
    EXPECT_NE(animation.FindItem(1), nullptr);
}

TEST_F(ScriptedAnimationTest, ZeroLengthFadeAndFadeOfAMissingItem)
{
    animation.AddStep(Step::Text(1, kWhite, "one", 0.5f, 0.5f, 0.4f));
    animation.AddStep(Step::FadeIn(7, 1000)); // no item 7
    // Takes effect within the same tick and leaves no fade behind, so the item is fully visible
    // although no time has passed.
    animation.AddStep(Step::FadeIn(1, 0));
    animation.AddStep(Step::Stop());
    animation.Start();
    TickAfter(0);
    EXPECT_FLOAT_EQ(OpacityOf(1), 1.0f);
    EXPECT_EQ(animation.GetNumFades(), 0);
}

TEST_F(ScriptedAnimationTest, WaitsAcrossTheCounterWrap)
{
    // The wait starts 30 ms before the millisecond counter returns to 0. Elapsed time must be
    // taken as a difference that survives the wrap; comparing with an end time would go wrong
    // here.
    clock.SetBeforeWrap(30);
    animation.AddStep(Step::Wait(100));
    animation.AddStep(Step::Text(1, kWhite, "one", 0.5f, 0.5f, 0.4f));
    animation.AddStep(Step::Stop());
    animation.Start();
    TickAfter(0);
    TickAfter(60); // wrapped, 60 ms into the wait
    EXPECT_EQ(animation.GetNumItems(), 0);
    // 60 + 41 = 101 ms, just past the wait of 100.
    TickAfter(41);
    EXPECT_EQ(animation.GetNumItems(), 1);
}

TEST_F(ScriptedAnimationTest, ItemsAreCentredAndKeptInside)
{
    struct Case
    {
        float x, y, size;
        juce::Rectangle<float> box;
    };
    const auto picture = Picture(200, 100);
    // The size is a fraction of the component's height: 0.5 of 100 is 50 high, and the 2:1 picture
    // makes that 100 wide, centred on (200, 50). In the last case the centre (40, 90) would put
    // the corner at (-60, 40), so the box is pushed back inside to (0, 0).
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, {150.0f, 25.0f, 100.0f, 50.0f}},
        {0.0f, 0.0f, 0.5f, {0.0f, 0.0f, 100.0f, 50.0f}},
        {1.0f, 1.0f, 0.5f, {300.0f, 50.0f, 100.0f, 50.0f}},
        {0.1f, 0.9f, 1.0f, {0.0f, 0.0f, 200.0f, 100.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y) + ", " + juce::String(c.size));
        ScriptedAnimation a;
        a.setSize(400, 100);
        a.AddStep(Step::Picture(1, kWhite, {picture}, c.x, c.y, c.size));
        a.AddStep(Step::Stop());
        a.Start();
        a.timerCallback();
        ASSERT_EQ(a.GetNumItems(), 1);
        EXPECT_EQ(a.GetItem(0).Bounds(), c.box);
    }
}

TEST_F(ScriptedAnimationTest, PicksTheLargestImageNarrowerThanTheItem)
{
    const juce::Array<juce::Image> images{Picture(236, 59), Picture(472, 118), Picture(1888, 472)};
    // The pictures are four times as wide as high. At height 100 the item is 60 high and 240 wide,
    // so 236 fits and 472 does not; at 200 it is 480 wide and 472 is taken. At 10 it is just 24
    // wide, no picture is narrower, and the smallest one is used.
    const std::pair<int, int> cases[] = {{100, 236}, {200, 472}, {1000, 1888}, {10, 236}};
    for (const auto& [height, chosen] : cases)
    {
        SCOPED_TRACE(height);
        ScriptedAnimation a;
        // Wide enough for the largest item, 600 high and 2400 wide.
        a.setSize(4000, height);
        a.AddStep(Step::Picture(4, kWhite, images, 0.5f, 0.5f, 0.6f));
        a.AddStep(Step::Stop());
        a.Start();
        a.timerCallback();
        ASSERT_EQ(a.GetNumItems(), 1);
        EXPECT_EQ(a.GetItem(0).image.getWidth(), chosen);
    }
}

TEST_F(ScriptedAnimationTest, ResizingARunningAnimationRestartsIt)
{
    animation.AddStep(Step::Text(1, kWhite, "one", 0.5f, 0.5f, 0.4f));
    animation.AddStep(Step::Wait(1000));
    animation.AddStep(Step::Stop());
    animation.Start();
    TickAfter(0);
    EXPECT_EQ(animation.GetNextStep(), 2);
    animation.setSize(300, 100);
    // The resize itself rewinds the script and clears the items, whose boxes were worked out for
    // the old size. The next tick builds them again.
    EXPECT_EQ(animation.GetNextStep(), 0);
    EXPECT_EQ(animation.GetNumItems(), 0);
    TickAfter(0);
    EXPECT_EQ(animation.GetNumItems(), 1);
    // Stopped by hand before the script reached its stop step, so the resize must not take the
    // remaining steps as a reason to start again.
    animation.Stop();
    animation.setSize(200, 100);
    EXPECT_FALSE(animation.isTimerRunning()) << "a stopped animation stays stopped";
}

} // namespace
