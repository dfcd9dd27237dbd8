// Drag and snap frame times of a settings-like list in the swipe container,
// painted with the software renderer.

#include "bench/BenchSupport.h"
#include "bench/WidgetBenchmarks.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/MyLookAndFeel.h"
#include "app/widgets/MySlider.h"
#include "app/widgets/SwipeComponent.h"
#include "app/widgets/SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int kRows = 200;
constexpr int kWidth = 1200;
constexpr int kHeight = 753;
constexpr int kGestures = 10;
constexpr int kStepsPerGesture = 60;
// Negative is upwards. A gesture of 60 steps travels 720 pixels, nearly the full height of 753.
constexpr int kStepPixels = -12;
constexpr double kGoalMilliseconds = 8.0;

/** A settings row: a caption, a switch and a slider, the controls marked NOSWIPE. */
class SettingsLikeRow : public juce::Component
{
public:
    SettingsLikeRow(int index, bool alternate) : caption("Setting " + juce::String(index)), alternateColour(alternate)
    {
        slider.SetRange(0.0f, 10.0f, 1.0f, " dB");
        // The remainder stays within the slider's range of 0 to 10: row 10 shows 10 and row 11
        // starts again at 0.
        slider.SetValue(static_cast<float>(index % 11));
        toggle.SetState(index % 2 == 0);
        for (auto* control : {static_cast<juce::Component*>(&toggle), static_cast<juce::Component*>(&slider)})
        {
            control->getProperties().set(SwipeComponent::kNoSwipe, true);
            addAndMakeVisible(control);
        }
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced(DisplayLayout::getInstance()->SmallMargin);
        // removeFromRight shrinks the area, so the order matters: the slider takes the right third
        // and the switch sits to its left. An area 1190 wide and 40 high gives a slider of 396 and
        // a switch of 90 pixels.
        slider.setBounds(area.removeFromRight(area.getWidth() / 3));
        toggle.setBounds(area.removeFromRight(area.getHeight() * 2 + 10));
    }

    void paint(juce::Graphics& g) override
    {
        const auto& theme = *DisplayLayout::getInstance();
        g.fillAll(alternateColour ? theme.ListAltColour : theme.ListColour);
        g.setColour(juce::Colours::white);
        g.setFont(theme.RegularFont.withHeight(static_cast<float>(getHeight()) * 0.5f));
        g.drawText(caption, getLocalBounds().reduced(theme.Margin, 0), juce::Justification::centredLeft, true);
    }

private:
    juce::String caption;
    bool alternateColour;
    SwitchButton toggle;
    MySlider slider;
};

class SettingsLikeList : public SwipeComponentContent
{
public:
    SettingsLikeList()
    {
        for (int i = 0; i < kRows; ++i)
        {
            rows.push_back(std::make_unique<SettingsLikeRow>(i, i % 2 == 1));
            addAndMakeVisible(*rows.back());
        }
    }

    // The content takes the height of all 200 rows whatever the height offered, so it is taller
    // than the container and has room to scroll. With a row unit of 50 it would be 10,000 pixels
    // high.
    void LayoutForWidth(int width, int) override
    {
        const auto rowHeight = DisplayLayout::getInstance()->RowUnit;
        setSize(width, kRows * rowHeight);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->setBounds(0, static_cast<int>(i) * rowHeight, width, rowHeight);
    }

    juce::Component& Row(size_t index) { return *rows.at(index); }

private:
    std::vector<std::unique_ptr<SettingsLikeRow>> rows;
};

// Clears the image first, so pixels of the previous frame cannot remain where the container paints
// nothing.
void PaintVisibleArea(juce::Component& container, juce::Image& frame)
{
    juce::Graphics g(frame);
    g.fillAll(juce::Colours::black);
    container.paintEntireComponent(g, false);
}

/** Paints the visible area after every move of the content while active, and
    records how long the notification and the paint took. */
struct FramePainter : juce::ComponentListener
{
    FramePainter(juce::Component& visible, juce::Image& target, std::vector<double>& times)
        : container(visible), frame(target), frames(times)
    {
    }

    void componentMovedOrResized(juce::Component&, bool wasMoved, bool) override
    {
        // The listener stays attached for the whole benchmark and is switched by this flag. While
        // it is off, moves made by a drag are not painted here, since the drag loop paints and
        // times them itself.
        if (!active || !wasMoved)
            return;
        const auto start = Clock::now();
        PaintVisibleArea(container, frame);
        frames.push_back(MillisecondsSince(start));
    }

    juce::Component& container;
    juce::Image& frame;
    std::vector<double>& frames;
    bool active = false;
};

/** Mouse events as the container gets them from the row under the pointer. */
juce::MouseEvent RowEvent(juce::Component& swipe, juce::Component& row, juce::Point<int> pointer,
                          juce::Point<int> pressed, bool buttonDown)
{
    // Both points are converted from the container to the row at the row's present position. The
    // row moves with the content, so the two shift together and their difference stays the true
    // drag distance: -36 pixels after three steps of -12.
    const auto at = row.getLocalPoint(&swipe, pointer).toFloat();
    const auto down = row.getLocalPoint(&swipe, pressed).toFloat();
    const auto mods = juce::ModifierKeys(buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &row, &row, now, down, now, 1, true);
}

} // namespace

void RunSwipeBenchmark()
{
    // Declared first so that it outlives the widgets below, which use it as the default look and
    // feel.
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    DisplayLayout::getInstance()->SetMetrics(ScreenMetrics(1200, 900, 96, 1, "Desktop"));
    std::printf("widget-bench: swipe container, %d gestures of %d drag steps each\n", kGestures, kStepsPerGesture);
    SettingsLikeList list;
    SwipeComponent swipe;
    swipe.setBounds(0, 0, kWidth, kHeight);
    swipe.setVisible(true);
    swipe.SetContent(&list);
    swipe.SetPaging(DisplayLayout::getInstance()->RowUnit, 3);
    juce::Image frame(juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    // One paint outside the measurements, so work done only on a first paint does not fall into
    // the first drag step.
    PaintVisibleArea(swipe, frame);

    std::vector<double> dragSteps;
    std::vector<double> snapFrames;
    FramePainter snapTimer(swipe, frame, snapFrames);
    list.addComponentListener(&snapTimer);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int gesture = 0; gesture < kGestures; ++gesture)
    {
        // Alternate directions so that every gesture has room to move.
        const auto step = gesture % 2 == 0 ? kStepPixels : -kStepPixels;
        // Upward gestures start near the bottom at y = 713 and downward ones at y = 40. The
        // pointer ends at -7 or 760, just outside the container, which is possible because the
        // events are built by hand.
        const juce::Point<int> pressed(200, gesture % 2 == 0 ? kHeight - 40 : 40);
        auto* under = swipe.getComponentAt(pressed);
        // getComponentAt can return the row itself or something inside it. The parent search does
        // not consider the component it starts from, so the direct cast has to come first.
        auto* rowUnder = dynamic_cast<SettingsLikeRow*>(under);
        if (rowUnder == nullptr && under != nullptr)
            rowUnder = under->findParentComponentOfClass<SettingsLikeRow>();
        // Without a row under the pointer no event can be built, and the benchmark ends with the
        // times collected so far, possibly none.
        if (rowUnder == nullptr)
            break;
        auto& row = *rowUnder;
        auto pointer = pressed;
        swipe.mouseDown(RowEvent(swipe, row, pointer, pressed, true));
        for (int i = 0; i < kStepsPerGesture; ++i)
        {
            pointer.y += step;
            // The time covers the container's handling of the drag, including any move of the
            // content, and a full paint afterwards.
            const auto start = Clock::now();
            swipe.mouseDrag(RowEvent(swipe, row, pointer, pressed, true));
            PaintVisibleArea(swipe, frame);
            dragSteps.push_back(MillisecondsSince(start));
        }
        swipe.mouseUp(RowEvent(swipe, row, pointer, pressed, false));
        // The animator moves the content from its own timer while the message
        // loop runs; each move it makes is painted and timed with the move's
        // notification (the move itself happens just before).
        snapTimer.active = true;
        // Ends the wait after 2 seconds, so an animation that does not finish cannot hang the
        // benchmark.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (animator.isAnimating(&list) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        // Switched off before the next gesture, whose drag steps would otherwise be painted twice
        // and recorded as snap frames.
        snapTimer.active = false;
    }
    ReportTimes("swipe drag step (move + repaint 1200x753, 200 rows)", dragSteps);
    // Full gestures give 600 times, and index 300 serves as the median, which relies on the vector
    // being in order after ReportTimes.
    if (!dragSteps.empty())
        std::printf("  goal: a drag step under %.0f ms (median): %s\n", kGoalMilliseconds,
                    dragSteps[dragSteps.size() / 2] < kGoalMilliseconds ? "met" : "MISSED");
    ReportTimes("swipe snap animator frame (move + repaint)", snapFrames);
    // The listener is destroyed before the list, so it has to be removed while both exist. The
    // container likewise gives up its content, and the default look and feel is reset before the
    // local object goes.
    list.removeComponentListener(&snapTimer);
    swipe.SetContent(nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
