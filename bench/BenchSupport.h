/*
 * Lets a view be built and timed without the real application around it. The host answers a view's
 * calls with fixed values, with nothing, or with objects it owns itself, so a view has to be gone
 * before its host. For the timing, a program takes Clock::now() before the work, collects what
 * MillisecondsSince returns after it, and passes the collection to ReportTimes.
 */
#pragma once

// What the GUI speed programs share: a host-less main component for the
// views, and the timing report.

#include "app/model/Morvik.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/AnimatedWaitComponent.h"
#include "app/widgets/ProgressAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

/** The main component as the views see it, with a host-less model; no
    recorder selected. */
class BenchHost : public ViewHost
{
  public:
    Morvik& GetModel() override { return model; }
    void AskStopPlayback() override {}
    void AskStopRecording() override {}
    int GetCurrentView() const override { return 1; }
    SelectedRecorder GetSelectedRecorder() const override { return {}; }
    void SetLoopMode(int) override {}
    juce::Component& GetViewParent() override { return window; }
    void LayoutHeader() override {}
    // Follows the window, so the program has to size `window` before a view asks for its height.
    int GetContentHeight() const override { return window.getHeight(); }
    void ToggleMarkerList() override {}
    juce::Component* GetMarkerButton() override { return nullptr; }
    void ShowView(int) override {}
    // Views up to 6 count as available, 7 and above do not.
    bool IsViewAvailable(int view) override { return view < 7; }
    void ToggleViewSelection() override {}
    BaseView* GetView(int) override { return nullptr; }
    juce::Component* GetViewButton() override { return nullptr; }
    void ShowPreviousView() override {}
    void AskFormatDrive() override {}
    void AskSaveSettings() override {}
    void AskLoadSettings() override {}
    juce::String GetSelectedRecorderName() override { return {}; }
    int RenameSelectedRecorder(const juce::String&) override { return 0; }
    // Popups go to a real list, so opening and closing them does its usual work here.
    void AddPopup(BasePopup* popup) override { popups.AddPopup(popup); }
    void RemovePopup(BasePopup* popup) override { popups.RemovePopup(popup); }
    void CloseAllPopups() override { popups.CloseAllPopups(); }
    void AskDeleteFile(int, const juce::String&) override {}
    AnimatedWaitComponent& GetBrowseWait() override { return browseWait; }
    void RefreshBrowserLists() override {}
    bool IsRecorderReachable() override { return true; }
    ProgressAnimation& GetLongPressRing() override { return longPressRing; }

    // Public, so a program can fill it directly. Declared first and therefore destroyed last,
    // after the window and the popup list.
    Morvik model;
    juce::Component window;
    PopupList popups;
    AnimatedWaitComponent browseWait;
    ProgressAnimation longPressRing;
};

using Clock = std::chrono::steady_clock;

/** Prints `name` with the median and 99th percentile of `milliseconds` (sorted in place). */
inline void ReportTimes(const char* name, std::vector<double>& milliseconds)
{
    // Without this return, size() - 1 below would wrap around and back() would have no element to
    // give.
    if (milliseconds.empty())
    {
        std::printf("  %s: no samples\n", name);
        return;
    }
    // Both the percentiles and the maximum are read by position, so the sort has to come first.
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double fraction) {
        // Picks the nearest sample without interpolating: of 31, the median is index 15 (15.5 cut
        // down) and p99 index 30, the largest. Of 4, the median is index 2, the upper of the
        // middle two.
        return milliseconds[static_cast<size_t>(fraction * static_cast<double>(milliseconds.size() - 1) + 0.5)];
    };
    std::printf("  %s: %zu samples, median %.3f ms, p99 %.3f ms, max %.3f ms\n", name, milliseconds.size(), at(0.5),
                at(0.99), milliseconds.back());
}

inline double MillisecondsSince(Clock::time_point start)
{
    // A floating-point duration keeps the fraction: 250 microseconds give 0.25.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

