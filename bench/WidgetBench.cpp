// widget-bench: speed of the widget kit with the software renderer. Not a test;
// run it by hand on an idle machine (a display is not needed to paint, but JUCE
// wants an X server: xvfb-run or tests/app/support/run-on-own-xvfb.sh).

#include "bench/WidgetBenchmarks.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/MyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>

void ReportTimes(const char* name, std::vector<double>& milliseconds)
{
    if (milliseconds.empty())
    {
        std::printf("%s: no samples\n", name);
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) {
        const auto index = static_cast<size_t>(fraction * static_cast<double>(milliseconds.size() - 1) + 0.5);
        return milliseconds[index];
    };
    std::printf("%s: %zu samples, median %.3f ms, p99 %.3f ms, max %.3f ms\n", name, milliseconds.size(), at(0.5),
                at(0.99), milliseconds.back());
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    DisplayLayout::getInstance()->SetMetrics(ScreenMetrics(1200, 900, 96, 1, "Desktop"));
    RunSwipeBenchmark();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return 0;
}
