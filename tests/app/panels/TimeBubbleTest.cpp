/*
 * Shows a TimeBubble over a fake anchor and checks where it stands, how it splits the time text,
 * how clicks step through its four formats and when its hide timer runs. ShowAt passes the anchor,
 * the text and the x to point at; tests that depend on visibility or the timer call Show first.
 * Timer expiry is played by calling timerCallback directly.
 */
#include "app/panels/TimeBubble.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

namespace
{

/** A strip at the bottom of the parent the bubble points at. */
struct FakeAnchor : juce::Component, TimeBubble::Anchor
{
    juce::Component& GetAnchorComponent() override { return *this; }
    bool IsPressHeld() const override { return held; }
    // Set by the test and read by the bubble through IsPressHeld, in place of a real mouse press.
    bool held = false;
};

class TimeBubbleTest : public GuiTest
{
  protected:
    // The anchor's top edge lies at y = 200, which is where the bubble's bottom has to end up.
    TimeBubbleTest()
    {
        parent.setBounds(0, 0, 600, 300);
        parent.addAndMakeVisible(anchor);
        anchor.setBounds(0, 200, 600, 40);
        parent.addChildComponent(bubble);
        const int u = DisplayLayout::getInstance()->Unit;
        bubble.setSize(3 * u, u);
    }

    juce::Component parent;
    FakeAnchor anchor;
    TimeBubble bubble;
};

TEST_F(TimeBubbleTest, StandsOnTheAnchorAtXAndKeepsHalfAMarginFromTheEdges)
{
    const int w = bubble.getWidth();
    const int h = bubble.getHeight();
    // With a width of 120 and a margin of 8, the bubble's x stays between 4 and 596 - 120 = 476.
    // For x = 10 a centred bubble would start at -50; it is held at 4 instead and its pointer
    // moves to 6, so that the tip still meets x.
    const float half = static_cast<float>(DisplayLayout::getInstance()->Margin) * 0.5f;
    const int leftX = static_cast<int>(half);
    const int rightX = static_cast<int>(600.0f - half) - w;
    const struct
    {
        const char* name;
        float x;
        int bubbleX, pointerX;
    } cases[] = {
        {"middle", 300.0f, static_cast<int>(300.0f - static_cast<float>(w) / 2.0f), w / 2},
        {"left edge", 10.0f, leftX, 10 - leftX},
        {"right edge", 595.0f, rightX, 595 - rightX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bubble.ShowAt(anchor, "00:00:01", c.x);
        EXPECT_EQ(bubble.getX(), c.bubbleX);
        EXPECT_EQ(bubble.getY(), 200 - h) << "the pointer's tip stands on the anchor's top edge";
        EXPECT_EQ(bubble.GetPointerX(), c.pointerX);
        // The tolerance covers whole-pixel cuts: for a width of 121 the bubble starts at 239 and
        // the pointer is at 60, which makes 299 for x = 300.
        EXPECT_NEAR(bubble.getX() + bubble.GetPointerX(), c.x, 1.0) << "the tip points at x";
    }
}

TEST_F(TimeBubbleTest, SplitsTheTextAtTwoColonsOnly)
{
    bubble.ShowAt(anchor, "123:04:05", 300.0f);
    EXPECT_EQ(bubble.GetHours(), "123");
    EXPECT_EQ(bubble.GetMinutes(), "04");
    EXPECT_EQ(bubble.GetSeconds(), "05");
    // Texts with fewer than two colons are ignored, so the parts of "123:04:05" from the call
    // above must still be there.
    for (const char* text : {"", "12", "12:34", "1234:"})
    {
        SCOPED_TRACE(text);
        bubble.ShowAt(anchor, text, 300.0f);
        EXPECT_EQ(bubble.GetHours(), "123");
        EXPECT_EQ(bubble.GetMinutes(), "04");
        EXPECT_EQ(bubble.GetSeconds(), "05");
    }
    bubble.ShowAt(anchor, "1:2:3:4", 300.0f);
    EXPECT_EQ(bubble.GetSeconds(), "3:4") << "seconds take the rest after the second colon";
}

TEST_F(TimeBubbleTest, FormatButtonCyclesAndKeepsTheBubbleUp)
{
    bubble.Show();
    for (int click = 1; click <= 4; ++click)
    {
        SCOPED_TRACE(click);
        // With the timer stopped first, a timer running after the click can only have been started
        // by that click.
        bubble.stopTimer();
        bubble.OnPushButton_Clicked(&bubble.GetFormatButton());
        EXPECT_EQ(bubble.GetFormat(), click % 4);
        EXPECT_TRUE(bubble.isTimerRunning()) << "each click keeps the bubble for another 2000 ms";
        EXPECT_EQ(bubble.getTimerInterval(), TimeBubble::kHideMilliseconds);
    }
    bubble.timerCallback();
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_FALSE(bubble.isTimerRunning());
    EXPECT_EQ(bubble.GetFormat(), 0) << "the format survives hiding";
}

TEST_F(TimeBubbleTest, HeldPressOnTheAnchorStopsTheHideTimer)
{
    bubble.Show();
    // The timer has to run already, as the test is about what ShowAt does to it: left alone
    // without a press, stopped with one.
    bubble.StartHideTimer();
    bubble.ShowAt(anchor, "00:00:02", 100.0f);
    EXPECT_TRUE(bubble.isTimerRunning()) << "no press held";
    anchor.held = true;
    bubble.ShowAt(anchor, "00:00:03", 120.0f);
    EXPECT_FALSE(bubble.isTimerRunning());
}

TEST_F(TimeBubbleTest, SnapshotsFrameTheCellOfTheFormat)
{
    bubble.Show();
    bubble.ShowAt(anchor, "01:23:45", 300.0f);
    const int m = DisplayLayout::getInstance()->Margin;
    // Cells are c wide and c + m apart. A width of 120 and a margin of 8 give c = (120 - 48) / 4 =
    // 18 and cells at 8, 34 and 60.
    const float c = (static_cast<float>(bubble.getWidth()) - 6.0f * static_cast<float>(m)) * 0.25f;
    // The top-centre pixel of each cell's frame (a rounded outline in the accent colour).
    const int cellX[] = {m, static_cast<int>(static_cast<float>(m) + c + static_cast<float>(m)),
                         static_cast<int>((c + static_cast<float>(m)) * 2.0f + static_cast<float>(m))};
    const int d = static_cast<int>(c);
    for (int format = 0; format < 4; ++format)
    {
        SCOPED_TRACE(format);
        const auto shot = Snapshot::Take(bubble, "format-" + juce::String(format));
        EXPECT_EQ(shot.ColourAt(1, 1), juce::Colours::white) << "white body";
        for (int cell = 0; cell < 3; ++cell)
        {
            // The middle half of the frame's top edge, two pixels high, which keeps clear of the
            // rounded corners.
            const juce::Rectangle<int> frameTop(cellX[cell] + d / 4, m - 1, d / 2, 2);
            // Format 0 frames no cell; formats 1 to 3 frame cells 0 to 2.
            const bool framed = format == cell + 1;
            EXPECT_EQ(shot.CountDrawn(frameTop, juce::Colours::white) > 0, framed) << "cell " << cell;
        }
        bubble.OnPushButton_Clicked(&bubble.GetFormatButton());
    }
    bubble.ShowAt(anchor, "00:00:05", 10.0f);
    const auto edge = Snapshot::Take(bubble, "left-edge");
    EXPECT_EQ(edge.ColourAt(bubble.GetPointerX(), bubble.getHeight() - 2).getAlpha(), 255)
        << "the pointer's tip is drawn where it points";
}

} // namespace
