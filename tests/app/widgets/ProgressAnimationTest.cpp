/*
 * Drives a progress ring through its setter and its hide call, then checks the value it reports
 * and the pixels it paints. The fixture puts the ring on a parent but leaves it hidden, so a test
 * can see what makes it appear. The pixel test snapshots the ring and samples points on a circle
 * inside its band. That geometry relies on the ring keeping the 100 by 100 size set in the
 * fixture.
 */
#include "app/widgets/ProgressAnimation.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/app/widgets/WidgetProbes.h"

#include <cmath>

namespace
{

class ProgressAnimationTest : public GuiTest
{
  protected:
    ProgressAnimationTest()
    {
        parent.setSize(300, 300);
        parent.addChildComponent(ring);
        ring.setBounds(10, 10, 100, 100);
    }

    /** The ring's colour at `degrees` clockwise from twelve o'clock, midway
        between its inner and outer radius. */
    static juce::Colour RingColourAt(const Snapshot& shot, float degrees)
    {
        // The centre is (50, 50) and y grows downwards, so the cosine is subtracted: 0 degrees
        // gives (50, 50 - radius), 90 degrees gives (50 + radius, 50).
        const float margin = static_cast<float>(DisplayLayout::getInstance()->Margin);
        const float outer = (100.0f - 2.0f * margin) * 0.5f;
        const float radius = outer * 0.75f;
        const float angle = juce::degreesToRadians(degrees);
        return shot.ColourAt(juce::roundToInt(50.0f + radius * std::sin(angle)),
                             juce::roundToInt(50.0f - radius * std::cos(angle)));
    }

    juce::Component parent;
    ProgressAnimation ring;
};

TEST_F(ProgressAnimationTest, ProgressStartsFivePercentAheadAndStopsFull)
{
    const struct
    {
        // The head start is added first and the sum capped at 1: 0.97 gives 1.02, shown as 1.
        float given, shown;
    } cases[] = {{0.0f, 0.05f}, {0.5f, 0.55f}, {0.95f, 1.0f}, {0.97f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        ring.SetProgress(c.given);
        EXPECT_FLOAT_EQ(ring.GetProgress(), c.shown);
    }
}

TEST_F(ProgressAnimationTest, FirstProgressShowsTheRingAndHideNeedsAParent)
{
    ASSERT_FALSE(ring.isVisible());
    ring.SetProgress(0.0f);
    EXPECT_TRUE(ring.isVisible());
    ring.Hide();
    EXPECT_FALSE(ring.isVisible());

    ProgressAnimation orphan;
    orphan.setVisible(true);
    orphan.Hide();
    EXPECT_TRUE(orphan.isVisible()) << "a ring without a parent is left alone";
}

TEST_F(ProgressAnimationTest, RingFillsClockwiseFromTwelve)
{
    const auto* theme = DisplayLayout::getInstance();
    const struct
    {
        const char* name;
        float progress;
        // The 5 percent head start is included: 0.45 shows as 0.5, and half of 360 is 180.
        float litUpTo; // degrees: lit before, unlit after
    } cases[] = {{"start", 0.0f, 18.0f}, {"half", 0.45f, 180.0f}, {"full", 0.97f, 360.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ring.SetProgress(c.progress);
        const auto shot = Snapshot::Take(ring, c.name);
        EXPECT_TRUE(ColourNear(shot.ColourAt(50, 50), theme->OverlayColour)) << "the hole shows the backdrop";
        EXPECT_TRUE(ColourNear(shot.ColourAt(1, 50), theme->OverlayColour));
        for (float degrees = 5.0f; degrees < 360.0f; degrees += 10.0f)
        {
            SCOPED_TRACE(degrees);
            // Samples within 3 degrees of the edge may be blended, so they get a transparent
            // marker and are skipped. With the edge at 18, the sample at 15 is skipped and the one
            // at 25 must be unlit.
            const auto expected = degrees < c.litUpTo - 3.0f   ? juce::Colours::white
                                  : degrees > c.litUpTo + 3.0f ? theme->OverlayColour
                                                               : juce::Colour();
            if (!expected.isTransparent())
            {
                EXPECT_TRUE(ColourNear(RingColourAt(shot, degrees), expected));
            }
        }
    }
}

} // namespace
