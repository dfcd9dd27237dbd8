// browser-bench: the file browser and the home page with the software renderer
// on a 1200 x 753 page. The browser's rebuild of 1,000 and 10,000 entries
// (the rows made and laid out, then one frame painted; goal for 1,000 under
// 50 ms), one step of a row sliding to delete (the drag and the repaint of
// the row it marks; goal under 8 ms), and a frame of the remote display showing a song and a playlist of
// 100 rows. Figures in ms, median and 99th percentile. The theme reads the
// main display: run it on a server of its own with
// tests/app/support/run-on-own-xvfb.sh build/bench/browser-bench.
#include "app/panels/FilePanel.h"
#include "app/panels/HomePanel.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/MyLookAndFeel.h"
#include "bench/BenchSupport.h"
#include "tests/app/panels/FakeViewHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 753;
constexpr double kRebuildGoalMilliseconds = 50.0;
constexpr double kSlideGoalMilliseconds = 8.0;

/** The times of `runs` calls of `work` (given the run's number), in ms. */
std::vector<double> Measure(int runs, const std::function<void(int)>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = Clock::now();
        work(run);
        times.push_back(MillisecondsSince(start));
    }
    return times;
}

/** Paints `component` into `frame`; only `dirty` when it is not empty, as
    the window repaints the region a repaint() marked. */
void Paint(juce::Component& component, juce::Image& frame, juce::Rectangle<int> dirty = {})
{
    juce::Graphics g(frame);
    if (!dirty.isEmpty())
        g.reduceClipRegion(dirty);
    component.paintEntireComponent(g, true);
}

/** Reports the times; with a goal, 0 when the median and the p99 meet it, else 1. */
int Report(const char* what, std::vector<double> times, double goal)
{
    ReportTimes(what, times); // sorts
    if (goal <= 0.0)
        return 0;
    const double p99 = times[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(times.size()))) - 1];
    const bool met = times[times.size() / 2] < goal && p99 < goal;
    std::printf("  goal: %s under %.0f ms (median and p99): %s\n", what, goal, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

void FillListing(FakeViewHost& host, int entries)
{
    host.model.Lock();
    auto& list = host.model.state.browserEntries;
    list.clear();
    list.add(new BrowserEntry(BrowserEntry::FromOption(0, "[Up]")));
    list.add(new BrowserEntry(BrowserEntry::FromOption(1, "[Root]")));
    for (int i = 0; i < entries; ++i)
    {
        const auto value = static_cast<uint16_t>(i + 2);
        auto* entry = new BrowserEntry(BrowserEntry::FromOption(value, "/MultiTrack/Song " + juce::String(i + 1)));
        entry->typedValue = static_cast<uint16_t>((i % 5 == 0 ? 0x1000 : 0x3000) | (i & 0x0FFF));
        list.add(entry);
    }
    host.model.Unlock();
}

int BrowserFigures()
{
    FakeViewHost host;
    host.setSize(kPageWidth, kPageHeight);
    FilePanel panel(host);
    host.addAndMakeVisible(panel);
    panel.setBounds(host.getLocalBounds());
    juce::Image frame(juce::Image::ARGB, kPageWidth, kPageHeight, true, juce::SoftwareImageType());
    std::printf("browser-bench: file browser, %d x %d, software renderer\n", kPageWidth, kPageHeight);

    int status = 0;
    for (const int entries : {1000, 10000})
    {
        FillListing(host, entries);
        const auto figures = Measure(entries > 1000 ? 11 : 31, [&](int) {
            panel.OnBrowserListChanged();
            Paint(panel, frame);
        });
        const auto what = "rebuild of " + std::to_string(entries) + " entries and a frame";
        status |= Report(what.c_str(), figures, entries == 1000 ? kRebuildGoalMilliseconds : 0.0);
    }

    FillListing(host, 1000);
    panel.OnBrowserListChanged();
    auto* row = panel.GetRow(1);
    const auto event = [&](int dx, bool drag)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float>(600.0f + dx, 10.0f),
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, row, row, juce::Time(), {600.0f, 10.0f}, juce::Time(), 1, drag);
    };
    row->mouseDown(event(0, false));
    const auto slide = Measure(400, [&](int step) {
        row->mouseDrag(event(-(step % 700), true));
        Paint(panel, frame, panel.getLocalArea(row, row->getLocalBounds()));
    });
    row->mouseUp(event(-10, true));
    return status | Report("slide step and the row repainted", slide, kSlideGoalMilliseconds);
}

void RemoteDisplayFigures()
{
    FakeViewHost host;
    host.setSize(kPageWidth, kPageHeight);
    HomePanel home(host);
    host.addAndMakeVisible(home);
    home.setBounds(host.getLocalBounds());
    auto& display = home.GetDisplay();
    juce::Image frame(juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());
    std::printf("browser-bench: remote display, %d x %d, software renderer\n", display.getWidth(), display.getHeight());

    host.model.Lock();
    auto& s = host.model.state;
    s.transportState = 4;
    s.playbackActivity = 1;
    s.songName = "Song 1";
    s.nextSongName = "Song 2";
    s.elapsedText = "00:01:15";
    s.remainingText = "00:03:00";
    s.playbackModeText = "Single";
    for (int i = 0; i < 100; ++i)
        s.playlistItems.add(new MorvikPlaylistItem(MorvikPlaylistItem::FromOption(
            static_cast<uint16_t>(i + 1), "Song " + juce::String(i + 1) + "|/Playlist/" + juce::String(i) + "|"
                                              + juce::String(i % 3) + "|" + juce::String(i % 7 - 3))));
    host.model.Unlock();
    display.OnStatusChanged();
    Report("song frame", Measure(200, [&](int) { Paint(display, frame); }), 0.0);

    host.model.Lock();
    s.playbackActivity = 2;
    s.playlistName = "Evening set";
    s.playlistItem = 1;
    s.playlistEntryState = 1;
    s.playlistEntryNumber = -5;
    host.model.Unlock();
    display.OnPlaylistItemsChanged();
    display.OnStatusChanged();
    Report("playlist frame, 100 rows", Measure(200, [&](int) { Paint(display, frame); }), 0.0);
}

// The typefaces log every face they make; the figures are all this prints.
class QuietLogger : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger(&quiet);
    MyLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const int status = BrowserFigures();
    RemoteDisplayFigures();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Logger::setCurrentLogger(nullptr);
    return status;
}
