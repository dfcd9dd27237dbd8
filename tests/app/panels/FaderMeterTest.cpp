/*
 * Tests a single fader with its level meter and large popup, and the pan knob, by calling their
 * mouse and timer handlers directly. A value can be set at once or arrive as a report, which waits
 * while the knob is held and for 400 ms after its release. Those waits run on the test clock and
 * end only when the fader's timer callback is called after the clock has moved on. What the user
 * does is read back from a recording listener, which the popup's fader reaches too.
 */
#include "app/panels/FaderMeter.h"
#include "app/panels/PanRotarySlider.h"

#include "tests/app/panels/FakeViewHost.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <atomic>
#include <thread>

namespace
{

/** What a fader told its listener, in order. */
class RecordingListener : public FaderMeter::Listener
{
public:
    void OnFaderMeter_DragStarted(FaderMeter*) override { ++dragsStarted; }
    void OnFaderMeter_ValueChanged(FaderMeter*, int value) override { values.push_back(value); }

    int dragsStarted = 0;
    std::vector<int> values;
};

// The fader is 110 x 600 on purpose: the pixel positions and drag distances in the tests are
// worked out from that size.
class FaderMeterTest : public GuiTest
{
protected:
    FaderMeterTest()
    {
        fader.AddListener(&listener);
        host.addAndMakeVisible(fader);
        fader.setBounds(10, 10, 110, 600);
    }

    // A test may end with its popup open inside the host, so it is closed while both the fader and
    // the host still exist.
    ~FaderMeterTest() override { fader.ClosePopup(); }

    /** Makes the theme small-screen (or not) and lays the fader out again. */
    void SetSmallScreen(bool small)
    {
        DisplayLayout::getInstance()->SetScreenSize(1200, small ? 600 : 900);
        // A new theme alone does not lay the fader out, and JUCE ignores a setSize to the same
        // size. One pixel more and back again forces the layout and restores the width.
        fader.setSize(fader.getWidth() + 1, fader.getHeight());
        fader.setSize(fader.getWidth() - 1, fader.getHeight());
    }

    FaderMeter::Cursor& Knob() { return fader.GetCursor(); }
    void PressKnob() { Knob().mouseDown(MouseEventBuilder(Knob()).At(5, 5).Left().Build()); }
    void ReleaseKnob(bool left = true)
    {
        MouseEventBuilder event(Knob());
        event.At(5, 5);
        if (left)
            event.Left();
        else
            event.Right();
        Knob().mouseUp(event.Build());
    }
    /** Drags the knob so that the pointer is at `y` in the fader's coordinates. */
    void DragKnobTo(int y)
    {
        // The knob moves during a drag, so its current position is subtracted each time; a fixed
        // offset would be wrong from the second drag on.
        const float knobY = static_cast<float>(y - Knob().getY());
        Knob().mouseDrag(MouseEventBuilder(Knob()).DownAt(5, 5).At(5, knobY).Left().Dragged().Build());
    }
    // Only the release is delivered; the fader takes the distance from the press position stored
    // in the event, so x1 - x0 decides between tap and drag.
    void ReleaseOnFader(float x0, float x1)
    {
        fader.mouseUp(MouseEventBuilder(fader).DownAt(x0, 300).At(x1, 300).Left().Build());
    }

    FakeViewHost host;
    FaderMeter fader{host, 3, false};
    RecordingListener listener;
};

// The cases fit 516 steps to a decibel below 65535: 0xE7CF is 59343, and (65535 - 59343) / 516 =
// 12.0. The minus sign stays even at full scale, giving "-0.0dB".
TEST_F(FaderMeterTest, ReadoutIsTheLevelInTenthsOfADecibel)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {{65535, "-0.0dB"}, {32510, "-64.0dB"}, {0xE7CF, "-12.0dB"}, {0, "-127.0dB"}, {65000, "-1.0dB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FaderMeter::FormatReadout(c.value), c.text);
        fader.SetValue(c.value, true);
        EXPECT_EQ(fader.GetReadout(), c.text);
    }
}

TEST_F(FaderMeterTest, LayoutPlacesKnobScaleAndMeter)
{
    // 110 x 600, not compact: knob 32 x 85 at x 77, limits 42 and 558.
    EXPECT_FALSE(fader.IsCompact());
    EXPECT_EQ(Knob().getBounds().getWidth(), 32);
    EXPECT_EQ(Knob().getHeight(), 85);
    EXPECT_EQ(Knob().getX(), 77);
    // Half the knob's height, 85 / 2 = 42, is kept free at both ends: 600 - 42 = 558, and the
    // meter fills the 516 px between. The knob's x is 110 - 32 - 1 = 77.
    EXPECT_EQ(fader.GetTopLimit(), 42);
    EXPECT_EQ(fader.GetBottomLimit(), 558);
    EXPECT_EQ(fader.GetMeter().getBounds(), juce::Rectangle<int>(74, 42, 5, 516));
    fader.SetValue(65535, true);
    EXPECT_EQ(Knob().getBounds().getCentreY(), 42 + 1);
}

TEST_F(FaderMeterTest, TinyFaderKeepsItsLimitsApart)
{
    // All three heights are below the knob's usual 85, so limits of half a knob from each end
    // would cross: at height 50, 42 would be the top and 8 the bottom. The drags check that a
    // travel of no length is survived.
    for (const auto& size : {juce::Point<int>(0, 0), juce::Point<int>(3, 20), juce::Point<int>(110, 50)})
    {
        SCOPED_TRACE(size.toString());
        fader.setSize(size.x, size.y);
        EXPECT_LE(fader.GetTopLimit(), fader.GetBottomLimit());
        DragKnobTo(10);
        DragKnobTo(1000);
    }
}

// Positions beyond the ends are clamped before they become values, and each drag tells the
// listener once. The lower end of the travel is 32510, so values below it can be set but not
// dragged to.
TEST_F(FaderMeterTest, DragIsClampedToTheKnobLimits)
{
    PressKnob();
    EXPECT_EQ(listener.dragsStarted, 1);
    DragKnobTo(-200);
    DragKnobTo(5000);
    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(listener.values[0], 65535);
    EXPECT_EQ(listener.values[1], 32510); // -64 dB, not 0
    EXPECT_EQ(fader.GetValue(), 32510);
    EXPECT_EQ(fader.GetReadout(), "-64.0dB");
}

TEST_F(FaderMeterTest, ReportWhileHeldWaitsForTheHoldTimer)
{
    // Released on the knob or on the fader, the pending value shows 400 ms later.
    for (const bool onKnob : {true, false})
    {
        SCOPED_TRACE(onKnob);
        fader.SetValue(40000, true);
        PressKnob();
        // With false the value counts as a report: during the press it becomes the pending value
        // and the shown one stays.
        fader.SetValue(50000, false);
        EXPECT_EQ(fader.GetValue(), 40000);
        EXPECT_EQ(fader.GetPendingValue(), 50000);
        if (onKnob)
            ReleaseKnob();
        else
        {
            ReleaseKnob();
            ReleaseOnFader(20, 20);
        }
        // A report after the release but within the hold must wait as well, or the knob would jump
        // just after being let go.
        fader.SetValue(50000, false);
        EXPECT_EQ(fader.GetValue(), 40000);
        ASSERT_TRUE(fader.IsHoldTimerRunning());
        // The edge is exact: at 399 ms the old value stays and the timer goes on, and at 400 ms
        // the pending value is shown and the timer stops.
        clock.Advance(399);
        fader.timerCallback();
        EXPECT_TRUE(fader.IsHoldTimerRunning());
        EXPECT_EQ(fader.GetValue(), 40000);
        clock.Advance(1);
        fader.timerCallback();
        EXPECT_FALSE(fader.IsHoldTimerRunning());
        EXPECT_EQ(fader.GetValue(), 50000);
        // Moves well past the double-release window, so that the next pass's release is not paired
        // with this one.
        clock.Advance(1000);
    }
}

TEST_F(FaderMeterTest, ReportWithoutPressIsShownAtOnce)
{
    fader.SetValue(50000, false);
    EXPECT_EQ(fader.GetValue(), 50000);
    EXPECT_EQ(fader.GetReadout(), FaderMeter::FormatReadout(50000));
}

// Two left releases less than 400 ms apart send the default value; a gap of exactly 400 ms no
// longer counts, and neither does the right button.
TEST_F(FaderMeterTest, DoubleReleaseWithTheLeftButtonSendsTheDefault)
{
    const struct
    {
        int gap;
        bool left;
        bool sendsDefault;
    } cases[] = {{399, true, true}, {400, true, false}, {100, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        listener.values.clear();
        // Separates the cases, so that the first release here is not taken as the second one of
        // the previous case.
        clock.Advance(1000);
        PressKnob();
        ReleaseKnob(c.left);
        clock.Advance(c.gap);
        PressKnob();
        ReleaseKnob(c.left);
        EXPECT_EQ(listener.values, c.sendsDefault ? std::vector<int>{FaderMeter::kDefaultValue} : std::vector<int>{});
    }
}

TEST_F(FaderMeterTest, CompactTapOpensThePopupAndAHalfWidthDragDoesNot)
{
    SetSmallScreen(true);
    ASSERT_TRUE(fader.IsCompact());
    // In compact form the knob takes no input; the fader's whole area serves to open the popup.
    EXPECT_FALSE(Knob().isEnabled());
    EXPECT_EQ(Knob().getWidth(), 15);
    EXPECT_EQ(Knob().getHeight(), 40);

    // Half the width (55 px) or more is a drag: no popup, the hold timer runs.
    ReleaseOnFader(20, 20 + 55);
    EXPECT_EQ(fader.GetPopup(), nullptr);
    EXPECT_TRUE(fader.IsHoldTimerRunning());
    clock.Advance(400);
    fader.timerCallback();
    EXPECT_FALSE(fader.IsHoldTimerRunning());

    // A value unlike the default, to show that the popup's fader starts from the strip's value.
    fader.SetValue(50000, true);
    ReleaseOnFader(20, 20 + 54);
    auto* popup = fader.GetPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParentComponent(), &host);
    EXPECT_EQ(popup->getBounds(), juce::Rectangle<int>(0, 0, 1200, host.contentHeight));
    EXPECT_EQ(host.popups.GetNumPopups(), 1);
    EXPECT_EQ(popup->GetFader().GetValue(), 50000);
    // The popup's fader is twice the strip's width, 2 x 110 = 220, and centred, so it starts at x
    // = 490.
    EXPECT_EQ(popup->GetFader().getBounds(), juce::Rectangle<int>((1200 - 220) / 2, 0, 220, host.contentHeight));

    // The popup's fader reaches the same listener.
    auto& large = popup->GetFader().GetCursor();
    large.mouseDown(MouseEventBuilder(large).At(5, 5).Left().Build());
    EXPECT_EQ(listener.dragsStarted, 1);

    // Laid out at full size again, the strip fader closes its popup.
    SetSmallScreen(false);
    EXPECT_EQ(fader.GetPopup(), nullptr);
    EXPECT_EQ(host.popups.GetNumPopups(), 0);
}

// The band is wider than the fader inside it, 435 to 765 against 490 to 710, so a click that just
// misses the fader leaves the popup open.
TEST_F(FaderMeterTest, PopupClosesOnAClickBesideItsBand)
{
    const struct
    {
        float x;
        bool closes;
    } cases[] = {{100, true}, {434, true}, {436, false}, {600, false}, {764, false}, {800, true}};
    // W 1200, b 110: the band runs from a = 545 - 110 = 435 to 765.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        // After a case that left the popup open, this call meets an existing one and must still
        // leave a usable popup.
        fader.OpenPopup();
        auto* popup = fader.GetPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetBand(), juce::Rectangle<int>(435, 0, 330, host.contentHeight));
        popup->mouseUp(MouseEventBuilder(*popup).At(c.x, 100).Left().Build());
        EXPECT_EQ(fader.GetPopup() == nullptr, c.closes);
    }
    host.CloseAllPopups();
    EXPECT_EQ(fader.GetPopup(), nullptr);
}

TEST_F(FaderMeterTest, LevelsReachTheOpenPopupOnTheMessageThread)
{
    fader.OpenPopup();
    auto& large = fader.GetPopup()->GetFader();
    fader.SetLevel(-600, false);
    // SetLevel only hands the level over; the meter's bar moves at its next tick, made here by
    // hand.
    fader.GetMeter().timerCallback();
    EXPECT_LT(fader.GetMeter().GetBarY(), Meter::kHidden);
    // The popup's meter takes the level once the feed moved it over.
    EXPECT_TRUE(PumpUntil([&] {
        large.GetMeter().timerCallback();
        return large.GetMeter().GetBarY() < Meter::kHidden;
    }));
}

// The levels come from another thread while popups are created and destroyed on this one, so a
// level can arrive at any stage of a popup's life. Getting to the end is the whole check.
TEST_F(FaderMeterTest, LevelsFromAThreadWhileThePopupOpensAndCloses)
{
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (int i = 0; i < 20000 && !stop; ++i)
            fader.SetLevel(-6400 + (i % 6400), (i % 100) == 0);
    });
    for (int i = 0; i < 50; ++i)
    {
        fader.OpenPopup();
        PumpUntil([] { return false; }, 5);
        juce::ignoreUnused(fader.createComponentSnapshot(fader.getLocalBounds()));
        fader.ClosePopup();
    }
    stop = true;
    // The thread must be joined before it is destroyed, as a std::thread that is still joinable
    // ends the program.
    feeder.join();
    SUCCEED();
}

TEST_F(FaderMeterTest, Snapshots)
{
    fader.SetValue(FaderMeter::kDefaultValue, true);
    fader.SetLevel(-1800, false);
    fader.GetMeter().timerCallback();
    auto strip = Snapshot::Take(fader, "strip");
    EXPECT_GT(strip.CountDrawn({0, 0, 110, 40}), 0); // the readout
    PressKnob();
    auto pressed = Snapshot::Take(fader, "pressed");
    const auto knob = Knob().getBounds();
    EXPECT_NE(strip.ColoursIn(knob), pressed.ColoursIn(knob));
    ReleaseKnob();

    fader.OpenPopup();
    auto* popup = fader.GetPopup();
    ASSERT_NE(popup, nullptr);
    // The level goes straight to the popup's own fader, so the picture does not depend on the feed
    // having moved it over.
    popup->GetFader().SetLevel(-1800, false);
    popup->GetFader().GetMeter().timerCallback();
    auto open = Snapshot::Take(*popup, "open");
    const auto* layout = DisplayLayout::getInstance();
    // The point (5, 5) is beside the band and shows the overlay; (450, 100) is inside the band,
    // which starts at 435, but left of the fader at 490, so it shows the plain background.
    EXPECT_EQ(open.ColourAt(5, 5).getAlpha(), layout->OverlayColour.getAlpha());
    EXPECT_EQ(open.ColourAt(450, 100), layout->BackgroundColour);
    EXPECT_GT(open.CountDrawn({0, 0, 435, host.contentHeight}, open.ColourAt(5, 5)), 0); // square and number
}

// The bare component stands for the strip that the knob is constructed with; it is declared first
// because the knob refers to it.
class PanRotarySliderTest : public GuiTest
{
protected:
    juce::Component strip;
    PanRotarySlider pan{strip};
};

TEST_F(PanRotarySliderTest, RangeAndCentre)
{
    auto& slider = pan.GetSlider();
    // The range is symmetric with whole steps, so 0 is exactly the middle and is also where a
    // double click returns.
    EXPECT_EQ(slider.getMinimum(), -127.0);
    EXPECT_EQ(slider.getMaximum(), 127.0);
    EXPECT_EQ(slider.getInterval(), 1.0);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_EQ(slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    pan.setSize(64, 64);
    EXPECT_EQ(slider.getBounds(), pan.getLocalBounds());
    slider.mouseDown(MouseEventBuilder(slider).At(5, 5).Left().Build());
    // The event starts on the slider but is passed on in the knob component's terms. Its own
    // mouseDown and mouseUp keep the pressed state, which holds the knob still against reports.
    pan.mouseDown(MouseEventBuilder(slider).At(5, 5).Left().BuildFor(pan));
    EXPECT_TRUE(pan.IsPressed());
    pan.mouseUp(MouseEventBuilder(slider).At(5, 5).Left().BuildFor(pan));
    EXPECT_FALSE(pan.IsPressed());
}

} // namespace
