// The Settings view's speed: the full menu with the MADI pages at 1200 x 753,
// painted with the software renderer. Rebuild (with its refresh), a refresh
// after one report, a drag step and the snap animation's frames.
// Goals: rebuild under 50 ms, refresh under 5 ms, drag step under 8 ms.

#include "app/panels/MenusPanel.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/MyLookAndFeel.h"
#include "bench/BenchSupport.h"
#include "tests/app/support/XErrors.h"

namespace
{
constexpr int kWidth = 1200;
constexpr int kHeight = 753;
constexpr int kRuns = 100;

// Drops log messages, so that writing them neither mixes with the results nor takes part in the
// times.
struct QuietLogger : juce::Logger
{
    void logMessage(const juce::String&) override {}
};

// Takes the middle element as the median, so the times must already be in ascending order; Run
// calls ReportTimes on the same vector first. With 100 times it reads index 50, the 51st smallest.
// An empty vector prints nothing.
void Goal(const char* what, const std::vector<double>& sorted, double goal)
{
    if (!sorted.empty())
        std::printf("  goal: %s under %.0f ms (median): %s\n", what, goal,
                    sorted[sorted.size() / 2] < goal ? "met" : "MISSED");
}

// Paints synchronously into the image, so a caller's timer covers the whole paint without waiting
// for the message loop to deliver a repaint.
void Paint(juce::Component& menu, juce::Image& frame)
{
    juce::Graphics g(frame);
    menu.paintEntireComponent(g, false);
}

/** Paints the menu after every move of the pages while active, timed. */
struct SnapFrames : juce::ComponentListener
{
    // Holds references only: the menu and the image must outlive it, and it must be taken off the
    // content's listeners before it goes.
    SnapFrames(juce::Component& shown, juce::Image& target) : menu(shown), frame(target) {}
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool) override
    {
        // A change of size alone is not a frame of the animation.
        if (!wasMoved)
            return;
        const auto start = Clock::now();
        Paint(menu, frame);
        times.push_back(MillisecondsSince(start));
    }
    juce::Component& menu;
    juce::Image& frame;
    std::vector<double> times;
};

void Run()
{
    BenchHost host;
    host.model.state.madiPresent = true;
    MenusPanel menu(host);
    menu.setBounds(0, 0, kWidth, kHeight);
    juce::Image frame(juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    std::printf("settings-bench: full menu with MADI, %d x %d, software renderer\n", kWidth, kHeight);

    std::vector<double> rebuilds;
    for (int i = 0; i < kRuns / 4; ++i)
    {
        const auto start = Clock::now();
        // Called directly because no message loop is running at this point. The time covers the
        // rebuild but no paint.
        menu.timerCallback();
        rebuilds.push_back(MillisecondsSince(start));
    }
    ReportTimes("rebuild with refresh", rebuilds);
    Goal("a rebuild", rebuilds, 50.0);

    std::vector<double> refreshes;
    for (int i = 0; i < kRuns; ++i)
    {
        // Cycles through 1, 2, 3, 4, so from the second pass on each refresh finds a value
        // different from the one before.
        host.model.state.sampleRate = 1 + i % 4;
        const auto start = Clock::now();
        menu.OnSettingsChanged();
        refreshes.push_back(MillisecondsSince(start));
    }
    // The snap phase below runs the message loop, where a timer still active could start a rebuild
    // in the middle of the measured frames.
    menu.stopTimer();
    ReportTimes("refresh after one report", refreshes);
    Goal("a refresh", refreshes, 5.0);

    auto& viewport = menu.GetSwipe().GetViewport();
    std::vector<double> drags;
    SnapFrames snap(menu, frame);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    double snapSeconds = 0.0;
    for (int gesture = 0; gesture < 10; ++gesture)
    {
        const int direction = gesture % 2 == 0 ? -1 : 1;
        for (int step = 1; step <= 40; ++step)
        {
            const auto start = Clock::now();
            // The offset grows by 9 pixels a step, from 9 to 360 in size. Its sign alternates
            // between gestures, so the content goes back and forth instead of staying at one end.
            viewport.DragContent({0, direction * step * 9}, false);
            Paint(menu, frame);
            drags.push_back(MillisecondsSince(start));
        }
        // Attached only for the snap. During the drag the listener would paint each move a second
        // time and add drag moves to the snap frames.
        menu.GetContent().addComponentListener(&snap);
        const auto start = Clock::now();
        viewport.SnapContent(false, 0, 0);
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        // The animation advances only while messages are dispatched, so the loop runs in slices of
        // 5 ms. The deadline ends the wait after 2 seconds if the animation has not finished.
        while (animator.isAnimating(&menu.GetContent()) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        // Wall time including the gaps between frames, so the rate printed at the end is what the
        // animation achieved: 90 frames over 1.5 s give 60 per second.
        snapSeconds += MillisecondsSince(start) / 1000.0;
        menu.GetContent().removeComponentListener(&snap);
    }
    ReportTimes("drag step (move + repaint)", drags);
    Goal("a drag step", drags, 8.0);
    const auto frames = static_cast<double>(snap.times.size());
    ReportTimes("snap frame (move + repaint)", snap.times);
    if (snapSeconds > 0.0)
        std::printf("  snap animation: %.0f frames per second\n", frames / snapSeconds);
}
} // namespace

int main()
{
    IgnoreXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger(&quiet);
    {
        // The inner block makes the look and feel outlive the menu that Run creates, and the
        // default is reset before the object is destroyed. The display metrics are set before Run
        // builds any widget.
        MyLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        DisplayLayout::getInstance()->SetMetrics(ScreenMetrics(kWidth, 900, 96, 1, "Desktop"));
        Run();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    juce::Logger::setCurrentLogger(nullptr);
    return 0;
}
