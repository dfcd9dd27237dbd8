/*
 * Derives a screen's physical size, aspect name and layout class from its logical size, density
 * and scale. Both constructors and SetSize end in Compute, which rebuilds the derived fields
 * together, and Describe only formats what is stored. The inputs are public fields, so writing one
 * directly leaves the derived values stale until SetSize runs.
 */
#include "app/widgets/ScreenMetrics.h"

#include <cmath>

namespace
{

constexpr int kFallbackWidth = 1200;
constexpr int kFallbackHeight = 900;
constexpr int kFallbackDpi = 96;

struct AspectCandidate
{
    const char* name;
    float ratio;
};

// Tested in this order; a tie for the nearest leaves the ratio unnamed.
constexpr AspectCandidate kAspects[] = {
    {"4:3", 1.3333334f}, {"5:3", 1.6666666f}, {"5:4", 1.25f}, {"16:9", 1.7777778f}, {"16:10", 1.6f}};

// Picks the nearest listed ratio however far away it is: 2.33 is still named 16:9.
juce::String NameAspect(float ratio)
{
    const char* best = "?";
    float bestDistance = std::numeric_limits<float>::max();
    bool tie = false;
    for (const auto& candidate : kAspects)
    {
        const float distance = std::abs(ratio - candidate.ratio);
        if (distance < bestDistance)
        {
            best = candidate.name;
            bestDistance = distance;
            // A nearer candidate cancels a tie found among farther ones; only a tie at the final
            // distance counts.
            tie = false;
        }
        else if (distance == bestDistance)
        {
            tie = true;
        }
    }
    return tie ? juce::String("?") : juce::String(best);
}

juce::String DescribeSide(const char* label, int logical, int physical, float inches, float cm)
{
    return juce::String(label) + juce::String(logical) + "px, real " + juce::String(physical) + "px ("
           + juce::String(inches, 2) + "\", " + juce::String(cm, 2) + "cm)\n";
}

} // namespace

// Delegating first fills every field with the fallbacks, so a null display can simply return.
ScreenMetrics::ScreenMetrics(const juce::Displays::Display* display)
    : ScreenMetrics(kFallbackWidth, kFallbackHeight, kFallbackDpi, 1, "-")
{
    if (display == nullptr)
        return;
    // A density or scale the display does not report reads as the defaults.
    const int dpi = static_cast<int>(display->dpi);
    // The fraction is dropped: 2.75 becomes 2, and 0.75 becomes 0, which the check below turns
    // into 1.
    const int scale = static_cast<int>(display->scale);
    Dpi = dpi > 0 ? dpi : kFallbackDpi;
    Scale = scale >= 1 ? scale : 1;
    // This comes last because the computation uses the Dpi and Scale just stored.
    SetSize(display->userArea.getWidth(), display->userArea.getHeight());
}

ScreenMetrics::ScreenMetrics(int width, int height, int dpi, int scale, const juce::String& name)
    : Width(width), Height(height), Dpi(dpi > 0 ? dpi : kFallbackDpi), Scale(scale >= 1 ? scale : 1), Name(name)
{
    Compute();
}

ScreenMetrics ScreenMetrics::FromMainDisplay()
{
    // A null primary display is passed on and gives the fallback screen.
    return ScreenMetrics(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
}

void ScreenMetrics::SetSize(int width, int height)
{
    Width = width;
    Height = height;
    Compute();
}

void ScreenMetrics::Compute()
{
    PhysicalWidth = Width * Scale;
    PhysicalHeight = Height * Scale;
    // The fallback screen gives 1200 / 96 = 12.5 inches by 900 / 96 = 9.375 inches, a diagonal of
    // about 15.6 and so the desktop class.
    WidthInches = static_cast<float>(PhysicalWidth) / static_cast<float>(Dpi);
    HeightInches = static_cast<float>(PhysicalHeight) / static_cast<float>(Dpi);
    WidthCm = WidthInches * 2.54f;
    HeightCm = HeightInches * 2.54f;
    // This is height over width, 0.75 for 1200 x 900, unlike the name below, which uses the longer
    // side over the shorter so that portrait and landscape share it.
    Aspect = Width != 0 ? static_cast<float>(Height) / static_cast<float>(Width) : 0.0f;

    const int longer = std::max(Width, Height);
    const int shorter = std::min(Width, Height);
    AspectName = shorter > 0 ? NameAspect(static_cast<float>(longer) / static_cast<float>(shorter)) : juce::String("?");

    const float diagonal = std::sqrt(WidthInches * WidthInches + HeightInches * HeightInches);
    // The limits belong to the larger class: exactly 6 inches is a tablet, exactly 14 a desktop.
    Layout = diagonal < 6.0f ? kPhone : (diagonal < 14.0f ? kTablet : kDesktop);
}

juce::String ScreenMetrics::Describe() const
{
    static const char* const kLayoutNames[] = {"Phone", "Tablet", "Desktop"};
    // Layout is a public int, so it is limited to 0..2 before it indexes the names.
    return "DPI:" + juce::String(Dpi) + " Scale: " + juce::String(Scale) + "\n"
           + DescribeSide("Width: ", Width, PhysicalWidth, WidthInches, WidthCm)
           + DescribeSide("Height: ", Height, PhysicalHeight, HeightInches, HeightCm)
           + "Ratio: " + juce::String(Aspect, 2) + " " + AspectName + "\n"
           + "Layout mode: " + kLayoutNames[juce::jlimit(0, 2, Layout)];
}
