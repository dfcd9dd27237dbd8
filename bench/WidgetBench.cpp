// widget-bench: how long the widget kit takes to get ready, and to repaint.
// Start-up of the four faces the program draws with (Open Sans regular and
// bold, each unhinted and hinted at 16), kerning included; goal: under 100 ms
// for the four together. For comparison, the kerning found by asking FreeType
// for every pair of the character map, which the typefaces no longer do.
// Then the software renderer's repaint of a 1200 x 753 page of 24 push buttons
// (ms per frame, median and 99th percentile). Then one drag step on a 1200 px
// progress bar with 200 markers and a loop (move, bubble, repaint; goal under
// 8 ms at the median and p99), and, on a display, the CPU the transport area
// takes over 20 s (or the seconds given as the first argument) idle, with
// play pulsing and with Disk Full blinking (goal under 3 % of a core). The
// theme reads the main display: run it on a server of its own with
// tests/app/support/run-on-own-xvfb.sh build/bench/widget-bench.
#include "app/model/Morvik.h"
#include "app/panels/ProgressBarPanel.h"
#include "app/panels/StatusHeader.h"
#include "app/panels/TransportKeys.h"
#include "app/resources/BinaryData.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/DisplayLayout.h"
#include "bench/BenchSupport.h"
#include "bench/WidgetBenchmarks.h"
#include "app/widgets/FreeTypeFaces.h"
#include "app/widgets/FreeTypeHelpers.h"
#include "app/widgets/MyLookAndFeel.h"
#include "app/widgets/PushButton.h"
#include "tests/app/support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace
{

constexpr int kRuns = 15;
constexpr double kGoalMilliseconds = 100.0;

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
    double median;
    double worst;
};

Figures Measure(const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run)
        runs.push_back(Milliseconds(work));
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.back()};
}

const juce::Font kFaces[] = {
    juce::Font("Open Sans", 20.0f, juce::Font::plain),
    juce::Font("Open Sans", "Bold", 20.0f),
    juce::Font("Open Sans", 16.0f, juce::Font::plain),
    juce::Font("Open Sans", "Bold", 16.0f),
};
const char* const kFaceNames[] = {"regular, unhinted", "bold, unhinted", "regular, hinted 16", "bold, hinted 16"};

int FaceStartUp()
{
    double total = 0.0;
    for (size_t i = 0; i < std::size(kFaces); ++i)
    {
        const auto figures = Measure([i] { (void) FreeTypeFaces::createTypefaceForFont(kFaces[i]); });
        std::printf("  %-20s median %7.2f ms, worst %7.2f ms\n", kFaceNames[i], figures.median, figures.worst);
        total += figures.median;
    }
    const auto together = Measure([] {
        for (const auto& font : kFaces)
            (void) FreeTypeFaces::createTypefaceForFont(font);
    });
    std::printf("  four faces together: median %.2f ms, worst %.2f ms (sum of medians %.2f); goal under %.0f ms: %s\n",
                together.median, together.worst, total, kGoalMilliseconds,
                together.median < kGoalMilliseconds ? "met" : "MISSED");
    return together.median < kGoalMilliseconds ? 0 : 1;
}

void KerningWalkForComparison()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    const std::pair<const char*, int> files[] = {{BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize},
                                                 {BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize}};
    double walk = 0.0, table = 0.0;
    for (const auto& [data, size] : files)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), size, 0, &face) != 0)
            continue;
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        walk += Milliseconds([face] { (void) KerningByWalk(face, FT_KERNING_UNSCALED); });
        table += Milliseconds([face] { (void) KerningFromTable(face, FT_KERNING_UNSCALED); });
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    std::printf("  kerning of both faces, once each: every pair walked %.1f ms, table pairs %.1f ms "
                "(the four faces would take twice that)\n",
                walk, table);
}

constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 753;
constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kFrames = 300;

/** A page of push buttons as the views use them: captions of every length (a
    few scroll), icons with and without captions, every blink mode. */
void FillPage(juce::Component& page, juce::OwnedArray<PushButton>& buttons)
{
    const auto* theme = DisplayLayout::getInstance();
    const juce::Path* icons[] = {&theme->MarkerIcon, &theme->SaveIcon, &theme->PlaylistIcon, &theme->ClockIcon};
    const char* const captions[] = {"Play", "Marker list", "Save Mixer to Song", "", "Exit Playlist",
                                    "A caption much too long to fit its button"};
    const int cellWidth = kPageWidth / kColumns;
    const int cellHeight = kPageHeight / kRows;
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        auto* button = buttons.add(new PushButton());
        page.addAndMakeVisible(button);
        button->setBounds((i % kColumns) * cellWidth + 4, (i / kColumns) * cellHeight + 4, cellWidth - 8,
                          cellHeight / 3);
        button->SetText(captions[i % std::size(captions)]);
        if (i % 3 != 0)
            button->SetIcon(*icons[i % std::size(icons)], 0.0f);
        button->SetBlinkMode(i % 4);
    }
}

void PushButtonPage()
{
    juce::Component page;
    page.setSize(kPageWidth, kPageHeight);
    juce::OwnedArray<PushButton> buttons;
    FillPage(page, buttons);
    juce::Image frame(juce::Image::ARGB, kPageWidth, kPageHeight, true, juce::SoftwareImageType());
    std::vector<double> runs;
    for (int run = 0; run < kFrames; ++run)
        runs.push_back(Milliseconds([&] {
            juce::Graphics g(frame);
            g.fillAll(DisplayLayout::getInstance()->BackgroundColour);
            page.paintEntireComponent(g, true);
        }));
    std::sort(runs.begin(), runs.end());
    const auto p99 = runs[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(runs.size()))) - 1];
    std::printf("widget-bench: repaint of a %d x %d page of %d push buttons, software renderer, %d frames\n",
                kPageWidth, kPageHeight, buttons.size(), kFrames);
    std::printf("  median %.2f ms per frame, p99 %.2f ms\n", runs[runs.size() / 2], p99);
}

void Publish(BenchHost& host, const std::function<void(MorvikState&)>& change)
{
    host.model.Lock();
    change(host.model.state);
    host.model.Unlock();
    host.model.NotifyStatusChanged();
    host.model.NotifyPositionChanged();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

constexpr double kDragGoalMilliseconds = 8.0;
constexpr int kDragSteps = 400;

int ProgressBarDrag()
{
    BenchHost host;
    host.window.setSize(1200, 900);
    PushButton loopButton;
    ProgressBarPanel bar(host, loopButton);
    host.window.addAndMakeVisible(bar);
    bar.setBounds(0, 780, 1200, 44);
    Publish(host, [](MorvikState& s) {
        s.transportState = 4;
        s.songLength = 4000;
        s.songName = "Bench";
        for (int i = 0; i < 200; ++i)
            s.markerSeconds.add(i * 20);
        s.positionFlag = true;
        s.loopStartSeconds = 1000;
        s.loopEndSeconds = 3000;
        s.elapsedSeconds = 1500;
    });
    juce::Image frame(juce::Image::ARGB, 1200, 900, true, juce::SoftwareImageType());
    const auto at = [&bar](float x) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, 22.0f},
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                juce::Time::getCurrentTime(), {100.0f, 22.0f}, juce::Time::getCurrentTime(), 1,
                                true);
    };
    bar.mouseDown(at(100.0f));
    std::vector<double> runs;
    for (int step = 0; step < kDragSteps; ++step)
        runs.push_back(Milliseconds([&] {
            bar.mouseDrag(at(100.0f + static_cast<float>(step) * 2.5f));
            juce::Graphics g(frame);
            host.window.paintEntireComponent(g, true);
        }));
    bar.mouseUp(at(1100.0f));
    std::sort(runs.begin(), runs.end());
    const auto median = runs[runs.size() / 2];
    const auto p99 = runs[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(runs.size()))) - 1];
    const bool met = median < kDragGoalMilliseconds && p99 < kDragGoalMilliseconds;
    std::printf("widget-bench: drag step on a 1200 px progress bar, 200 markers, a loop, software renderer\n");
    std::printf("  median %.2f ms, p99 %.2f ms per step; goal under %.0f ms: %s\n", median, p99,
                kDragGoalMilliseconds, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

constexpr double kCpuGoalPercent = 3.0;

/** CPU share of one core while the message loop runs for `seconds`. */
double CpuPercent(int seconds)
{
    const auto cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(seconds * 1000);
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return 100.0 * cpu / wall;
}

int TransportAreaCpu(int seconds)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::printf("widget-bench: no display, CPU of the transport area not measured\n");
        return 0;
    }
    IgnoreXErrors();
    BenchHost host;
    host.window.setSize(1200, 140);
    PushButton loopButton;
    ProgressBarPanel bar(host, loopButton);
    TransportKeys keys(host);
    StatusHeader header(host);
    for (auto* child : std::initializer_list<juce::Component*>{&bar, &keys, &header})
        host.window.addAndMakeVisible(child);
    bar.setBounds(0, 40, 1200, 44);
    keys.setBounds(300, 90, static_cast<int>(TransportKeys::GetIdealWidth()), 37);
    header.setBounds(600, 0, 600, 37);
    // The framework's timed loop polls every millisecond: its own cost, with
    // nothing on screen, is taken off the figures.
    const double loop = CpuPercent(seconds);
    host.window.addToDesktop(0);
    host.window.setVisible(true);
    const struct
    {
        const char* name;
        std::function<void(MorvikState&)> change;
    } scenes[] = {
        {"idle", [](MorvikState& s) { s.transportState = 0; s.songLength = 400; s.statusValue2Reported = true; s.statusValue2 = 600; }},
        {"play pulsing", [](MorvikState& s) { s.transportState = 2; }},
        {"Disk Full blinking", [](MorvikState& s) { s.transportState = 0; s.statusValue2 = 20; }},
    };
    int status = 0;
    std::printf("widget-bench: CPU of the transport area on screen, %d s each, beyond the message loop's own "
                "%.2f %% of a core\n",
                seconds, loop);
    for (const auto& scene : scenes)
    {
        Publish(host, scene.change);
        const double percent = CpuPercent(seconds) - loop;
        std::printf("  %-20s %.2f %% of a core; goal under %.0f %%: %s\n", scene.name, percent, kCpuGoalPercent,
                    percent < kCpuGoalPercent ? "met" : "MISSED");
        status |= percent < kCpuGoalPercent ? 0 : 1;
    }
    host.window.removeFromDesktop();
    return status;
}

} // namespace

// The registry logs every face it makes; the figures are all this prints.
class QuietLogger : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger(&quiet);
    MyLookAndFeel lookAndFeel; // registers the faces
    std::printf("widget-bench: face start-up, %d runs each\n", kRuns);
    const int faces = FaceStartUp();
    KerningWalkForComparison();
    PushButtonPage();
    RunSwipeBenchmark();
    int status = faces;
    status |= ProgressBarDrag();
    status |= TransportAreaCpu(argc > 1 ? std::max(1, std::atoi(argv[1])) : 20);
    juce::Logger::setCurrentLogger(nullptr);
    return status;
}
