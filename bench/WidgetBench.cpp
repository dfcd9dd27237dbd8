// widget-bench: how long the widget kit takes to get ready, and to repaint.
// Start-up of the four faces the program draws with (Open Sans regular and
// bold, each unhinted and hinted at 16), kerning included; goal: under 100 ms
// for the four together. For comparison, the kerning found by asking FreeType
// for every pair of the character map, which the typefaces no longer do.
// Then the software renderer's repaint of a 1200 x 753 page of 24 push buttons
// (ms per frame, median and 99th percentile). It opens no window, but the
// theme reads the main display: run it on a server of its own with
// tests/app/support/run-on-own-xvfb.sh build/bench/widget-bench.
#include "app/resources/BinaryData.h"
#include "bench/WidgetBenchmarks.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FreeTypeFaces.h"
#include "app/widgets/FreeTypeHelpers.h"
#include "app/widgets/MyLookAndFeel.h"
#include "app/widgets/PushButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

} // namespace

// The registry logs every face it makes; the figures are all this prints.
class QuietLogger : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger(&quiet);
    MyLookAndFeel lookAndFeel; // registers the faces
    std::printf("widget-bench: face start-up, %d runs each\n", kRuns);
    const int status = FaceStartUp();
    KerningWalkForComparison();
    RunSwipeBenchmark();
    PushButtonPage();
    juce::Logger::setCurrentLogger(nullptr);
    return status;
}
