/*
 * Checks a slider by sending mouse events straight to its cursor component and reading back the
 * value, the texts, the cursor position and the listener calls. Drags and SetValue take different
 * paths: a drag turns a pointer position into a value and notifies the listeners, while SetValue
 * stores a value silently and moves the cursor only if it is not held. Painting matters as well,
 * since the side of the value text is checked after a paint and depends on earlier ones. The last
 * tests cover missing ranges or tracks and the disabled state.
 */
#include "app/widgets/MySlider.h"

#include "tests/app/support/GuiTest.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A slider 332 x 40: cursor 32 x 32, track from x 16 to x 316 (300 pixels).
constexpr int kWidth = 332;
constexpr int kHeight = 40;
constexpr int kTrackLeft = 16;
// The cursor's centre travels along the track, so half a cursor is lost at each end: 332 - 2 * 16
// = 300. These constants have to change together.
constexpr int kTrackWidth = 300;

// Keeps every notification in order together with its sender, so tests can count the calls as well
// as check the values.
struct Recorder : MySlider::Listener
{
    void OnMySlider_ValueChanged(MySlider* slider, float value) override { calls.emplace_back(slider, value); }
    std::vector<std::pair<MySlider*, float>> calls;
};

class MySliderTest : public GuiTest
{
protected:
    MySliderTest()
    {
        slider.SetRange(0.0f, 10.0f, 1.0f, " dB");
        slider.setSize(kWidth, kHeight);
        slider.addListener(&recorder);
    }

    /** A drag of the cursor to slider x `x`. */
    void DragTo(int x)
    {
        auto& cursor = slider.GetCursor();
        // Event positions are relative to the cursor, which itself moves with each drag.
        // Subtracting its current x keeps `x` in slider coordinates over several calls.
        const auto event = MouseEventBuilder(cursor).At(static_cast<float>(x - cursor.getX()), 16.0f).Left().Build();
        cursor.mouseDrag(event);
    }
    void Press() { slider.GetCursor().mouseDown(MouseEventBuilder(slider.GetCursor()).At(16, 16).Left().Build()); }
    void Release() { slider.GetCursor().mouseUp(MouseEventBuilder(slider.GetCursor()).At(16, 16).Build()); }
    int CursorCentre() const { return slider.GetCursor().getX() + slider.GetCursor().getWidth() / 2; }
    void Paint()
    {
        juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
        juce::Graphics g(image);
        // Paints the slider and its child components into a throwaway image, so no window is
        // needed. Callers want the state that painting leaves behind, not the pixels.
        slider.paintEntireComponent(g, false);
    }

    MySlider slider;
    Recorder recorder;
};

TEST_F(MySliderTest, LayoutFromTheHeight)
{
    EXPECT_EQ(slider.GetCursor().getBounds(), juce::Rectangle<int>(0, 4, 32, 32));
    EXPECT_EQ(slider.GetTrackLeft(), kTrackLeft);
    EXPECT_EQ(slider.GetTrackRight(), kTrackLeft + kTrackWidth);
    // The text band below the track: 40 - (20 + 5 / 2) = 18 pixels.
    EXPECT_EQ(slider.GetFont().getHeight(), 18.0f);
}

TEST_F(MySliderTest, PointerToValueAndTexts)
{
    struct Case
    {
        float minimum;
        float maximum;
        float interval;
        const char* suffix;
        int pointer;
        float value;
        const char* valueText;
        const char* minimumText;
        const char* maximumText;
    };
    // Pointer 111 of 300 is 0.37 of the range: 3.7 rounds to 4, and -12 + 8.88 = -3.12 goes to -3
    // in steps of 0.5. An interval of 0 means no rounding. With steps of 3, 9.5 becomes 9 although
    // the maximum is 10. Pointers beyond the track give the nearer end.
    const Case cases[] = {
        {0.0f, 10.0f, 1.0f, " dB", kTrackLeft + 111, 4.0f, "4 dB", "0 dB", "10 dB"},
        {-12.0f, 12.0f, 0.5f, " dB", kTrackLeft + 111, -3.0f, "-3 dB", "-12 dB", "12 dB"},
        {0.0f, 1.0f, 0.0f, "", kTrackLeft + 100, 1.0f / 3.0f, "0.333333", "0", "1"},
        {0.0f, 1000000.0f, 0.0f, "", kTrackLeft + kTrackWidth, 1000000.0f, "1e+06", "0", "1e+06"},
        {100.0f, 200.0f, 25.0f, "%", kTrackLeft + 150, 150.0f, "150%", "100%", "200%"},
        {0.0f, 10.0f, 3.0f, "", kTrackLeft + 285, 9.0f, "9", "0", "10"},
        {0.0f, 10.0f, 1.0f, " dB", kWidth + 100, 10.0f, "10 dB", "0 dB", "10 dB"},
        {0.0f, 10.0f, 1.0f, " dB", -50, 0.0f, "0 dB", "0 dB", "10 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.minimum) + ".." + juce::String(c.maximum) + " at " + juce::String(c.pointer));
        slider.SetRange(c.minimum, c.maximum, c.interval, c.suffix);
        slider.SetValue(c.minimum);
        // Calls from the previous case are dropped here, so that exactly one call can be demanded
        // for the drag.
        recorder.calls.clear();
        DragTo(c.pointer);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].first, &slider);
        EXPECT_FLOAT_EQ(recorder.calls[0].second, c.value);
        EXPECT_FLOAT_EQ(slider.GetValue(), c.value);
        EXPECT_EQ(slider.FormatValue(slider.GetValue()), c.valueText);
        EXPECT_EQ(slider.FormatValue(c.minimum), c.minimumText);
        EXPECT_EQ(slider.FormatValue(c.maximum), c.maximumText);
    }
}

TEST_F(MySliderTest, ContinuousValueCentresTheCursorUnderThePointer)
{
    slider.SetRange(0.0f, 1.0f, 0.0f, "");
    for (const int x : {16, 53, 160, 299, 316})
    {
        SCOPED_TRACE(x);
        DragTo(x);
        // The cursor sits on whole pixels, so one pixel of rounding is allowed.
        EXPECT_NEAR(CursorCentre(), x, 1);
    }
}

TEST_F(MySliderTest, EveryDragEventIsReportedChangedOrNot)
{
    DragTo(kTrackLeft + 111);
    // One pixel further gives 3.73 instead of 3.7. Both round to 4, so the second call reports an
    // unchanged value.
    DragTo(kTrackLeft + 112);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].second, 4.0f);

    Recorder later;
    slider.addListener(&later);
    // The recorder is already registered. Adding it again must not double its calls: the next drag
    // takes it from 2 to 3, not to 4.
    slider.addListener(&recorder);
    DragTo(kTrackLeft);
    EXPECT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(later.calls.size(), 1u);
    // `later` is a local and goes away before the slider does, so it has to be unregistered within
    // the test.
    slider.removeListener(&later);
    DragTo(kTrackLeft);
    EXPECT_EQ(later.calls.size(), 1u);
}

TEST_F(MySliderTest, SetValueIsSilentAndWaitsWhileTheCursorIsHeld)
{
    slider.SetValue(2.0f);
    EXPECT_EQ(CursorCentre(), kTrackLeft + 60);
    Press();
    EXPECT_TRUE(slider.GetCursor().IsHeld());
    slider.SetValue(8.0f);
    EXPECT_EQ(slider.GetValue(), 8.0f);
    // The value is already 8 but the cursor stays at 2, that is 2 / 10 * 300 = 60 px, so it is not
    // pulled from under the user's pointer.
    EXPECT_EQ(CursorCentre(), kTrackLeft + 60);
    Release();
    slider.SetValue(5.0f);
    EXPECT_EQ(CursorCentre(), kTrackLeft + 150);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(MySliderTest, HeldCursorGlowsToItsEdge)
{
    auto& cursor = slider.GetCursor();
    const auto& theme = *DisplayLayout::getInstance();
    // Radius 16 / 2.2 = 7.3, glow 11.6; held, the glow reaches 16.
    const auto idle = Snapshot::Take(cursor, "MySlider", "cursor");
    EXPECT_EQ(idle.ColourAt(16, 16), theme.CursorColour);
    // x 30 lies 14 px from the centre at 16: outside the idle glow of 11.6, inside the held one of
    // 16. That makes it a probe for the difference.
    EXPECT_EQ(idle.ColourAt(30, 16), juce::Colours::transparentBlack);
    Press();
    const auto held = Snapshot::Take(cursor, "MySlider", "cursor-held");
    EXPECT_EQ(held.ColourAt(30, 16), theme.CursorGlowColour);
    Release();
}

TEST_F(MySliderTest, ValueTextFlipsNearTheRightEndAndStays)
{
    EXPECT_FALSE(slider.IsValueLabelOnLeft());
    slider.SetValue(10.0f);
    Paint();
    EXPECT_TRUE(slider.IsValueLabelOnLeft());
    slider.SetValue(5.0f);
    Paint();
    // At 5 the text stays on the side that 10 put it on, though a slider that starts at 0 has it
    // on the right. The side therefore depends on the values painted before, and it returns only
    // once the cursor is back at the left end.
    EXPECT_TRUE(slider.IsValueLabelOnLeft());
    slider.SetValue(0.0f);
    Paint();
    EXPECT_FALSE(slider.IsValueLabelOnLeft());
}

TEST_F(MySliderTest, DrawsTrackRangeAndValue)
{
    const auto& theme = *DisplayLayout::getInstance();
    slider.SetValue(4.0f);
    const auto shot = Snapshot::Take(slider, "value");
    // Track line 5 pixels high through the middle.
    EXPECT_EQ(shot.ColourAt(kTrackLeft + 250, 19), theme.CursorColour);
    EXPECT_EQ(shot.ColourAt(kTrackLeft + 250, 12), juce::Colours::transparentBlack);
    // The range ends under the track, the value above it beside the cursor.
    EXPECT_GT(shot.CountDrawn({kTrackLeft, 23, 40, 17}), 0);
    EXPECT_GT(shot.CountDrawn({kTrackLeft + kTrackWidth - 50, 23, 50, 17}), 0);
    EXPECT_GT(shot.CountDrawn({CursorCentre() + 16, 0, 40, 17}), 0);
}

TEST_F(MySliderTest, NoRangeOrNoTrackRestsAtTheLeftEnd)
{
    struct Case
    {
        const char* name;
        float minimum;
        float maximum;
        int width;
    };
    // Widths 20 and 32 leave 20 - 32 = -12 and 32 - 32 = 0 pixels of track, and the first two
    // cases have no positive range, so no position can be worked out by dividing by either.
    const Case cases[] = {
        {"empty range", 5.0f, 5.0f, kWidth},
        {"reversed range", 10.0f, 0.0f, kWidth},
        {"no track", 0.0f, 10.0f, 20},
        {"track of one pixel less than none", 0.0f, 10.0f, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        slider.SetRange(c.minimum, c.maximum, 1.0f, "");
        slider.setSize(c.width, kHeight);
        slider.SetValue(7.0f);
        EXPECT_EQ(CursorCentre(), kTrackLeft);
        DragTo(c.width / 2);
        EXPECT_TRUE(recorder.calls.empty());
        // SetValue keeps 7 even where it lies outside the range, and the drag neither changes nor
        // reports it.
        EXPECT_EQ(slider.GetValue(), 7.0f);
        Paint();
        slider.SetValue(0.0f);
    }
}

TEST_F(MySliderTest, DisabledSliderIgnoresTheMouse)
{
    juce::Component parent;
    parent.addAndMakeVisible(slider);
    // A JUCE component counts as disabled when a parent is, so both ways are tried. Each pass
    // enables its component again, which leaves the parent as the only cause in the second.
    for (auto* disabled : {static_cast<juce::Component*>(&slider), &parent})
    {
        disabled->setEnabled(false);
        Press();
        EXPECT_FALSE(slider.GetCursor().IsHeld());
        DragTo(kTrackLeft + 111);
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_EQ(slider.GetValue(), 0.0f);
        disabled->setEnabled(true);
    }
}

TEST_F(MySliderTest, DisabledWhileHeldStillEndsTheHoldOnRelease)
{
    Press();
    slider.setEnabled(false);
    // The release has to be handled even though the slider is disabled. Otherwise the cursor would
    // stay held, and the SetValue below would store 5 without moving it.
    Release();
    EXPECT_FALSE(slider.GetCursor().IsHeld());
    slider.setEnabled(true);
    slider.SetValue(5.0f);
    EXPECT_EQ(CursorCentre(), kTrackLeft + 150);
}

} // namespace
