/*
 * Builds the theme's icon shapes once and recomputes its sizes whenever the screen or window size
 * is set. The constructor takes the main display's metrics and two fonts, then turns outline
 * strings into paths; the loop-mode words need the regular font. SetMetrics stores a screen
 * profile and hands over to SetScreenSize, which derives one unit and from it the row height,
 * margins and corner radius. The icons do not depend on that unit, so a resize leaves them alone.
 */
#include "app/widgets/DisplayLayout.h"

#include <algorithm>

namespace
{

DisplayLayout* instance = nullptr;

// Icon outlines in a 96-unit square, kept in the program's read-only data.
constexpr const char* kSaveSvg =
    "M16 8 H72 L88 24 V80 Q88 88 80 88 H16 Q8 88 8 80 V16 Q8 8 16 8 Z "
    "M28 12 V36 H68 V12 Z M56 16 H64 V32 H56 Z M24 52 V84 H72 V52 Z";
constexpr const char* kNoteSvg =
    "M46 70 A14 11 0 1 1 18 70 A14 11 0 1 1 46 70 Z M40 10 H46 V70 H40 Z "
    "M46 10 C54 22 72 26 70 46 C66 34 58 30 46 30 Z";
// The outer circle runs clockwise and the inner one anticlockwise, so non-zero winding leaves a
// hollow ring; the hands run clockwise and stay filled.
constexpr const char* kClockSvg =
    "M48 8 A40 40 0 0 1 48 88 A40 40 0 0 1 48 8 Z M48 16 A32 32 0 0 0 48 80 A32 32 0 0 0 48 16 Z "
    "M44 22 H52 V46.3 L65.7 60 L60 65.7 L44 49.7 Z";
constexpr const char* kPlaySvg = "M20 8 L84 48 L20 88 Z";
constexpr const char* kPauseSvg = "M16 8 H40 V88 H16 Z M56 8 H80 V88 H56 Z";
// Two bands of radius 28 (23 to 33) about (48, 48): A on the left from 215 to
// 90 degrees, B on the right from 35 to -90 degrees; each ends where its
// arrowhead sits.
constexpr const char* kArcASvg = "M20.97 29.07 A33 33 0 0 0 48 81 L48 71 A23 23 0 0 1 29.16 34.81 Z";
// Arc A turned half a circle about (48, 48): (20.97, 29.07) becomes (75.03, 66.93). Change both
// together.
constexpr const char* kArcBSvg = "M75.03 66.93 A33 33 0 0 0 48 15 L48 25 A23 23 0 0 1 66.84 61.19 Z";

// Keeps the proportions and centres the outline in the box: the play triangle, 64 by 80, becomes
// 0.64 by 0.8 in the 0.8 square.
juce::Path SvgIcon(const char* svg, juce::Rectangle<float> box)
{
    juce::Path path = juce::Drawable::parseSVGPath(svg);
    path.applyTransform(path.getTransformToScaleToFit(box, true));
    return path;
}

juce::Path WordPath(const juce::Font& font, const juce::String& word)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font.withHeight(0.4f), word, 0.0f, 0.3f, 1.0f, 0.4f, juce::Justification::centred, 1, 1.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

} // namespace

// The pointer is set only after the constructor returns, so nothing the constructor runs may call
// getInstance: it would start a second construction.
DisplayLayout* DisplayLayout::getInstance()
{
    if (instance == nullptr)
        instance = new DisplayLayout();
    return instance;
}

DisplayLayout::DisplayLayout()
    : Metrics(ScreenMetrics::FromMainDisplay()),
      RegularFont("Open Sans", 18.0f, juce::Font::plain),
      BoldFont("Open Sans", "Bold", 18.0f)
{
    BuildIcons();
    BuildLoopModeIcons();
}

DisplayLayout::~DisplayLayout()
{
    if (instance == this)
        instance = nullptr;
}

void DisplayLayout::SetMetrics(const ScreenMetrics& metrics)
{
    // Copied first, because SetScreenSize reads the layout, resolution and scale from Metrics.
    Metrics = metrics;
    SetScreenSize(metrics.Width, metrics.Height);
}

void DisplayLayout::SetScreenSize(int width, int height)
{
    Metrics.SetSize(width, height);
    const double eighth = static_cast<double>(std::min(Metrics.HeightCm, Metrics.WidthCm)) / 8.0;
    // At most one centimetre in logical pixels: at 96 dpi and scale 1, 1 / 2.54 * 96 = 37.8, cut
    // to 37. A width of 400 then lowers it to 25, since 16 * 37 is 592.
    int unit = static_cast<int>(std::min(1.0, eighth) / 2.54 * Metrics.Dpi / Metrics.Scale);
    if (16 * unit > width)
        unit = width / 16;
    if (8 * unit > height)
        unit = height / 16; // a sixteenth, not an eighth, of the height
    Unit = unit;

    const bool desktop = Metrics.Layout == ScreenMetrics::kDesktop;
    RowUnit = desktop ? unit : static_cast<int>(0.8 * unit);
    Margin = static_cast<int>(0.2 * unit);
    SmallMargin = static_cast<int>(0.15 * unit);
    // Taken before the phone layout halves Margin: with a unit of 37, Margin goes from 7 to 3 but
    // the radius stays 5.
    CornerRadius = static_cast<int>(0.8 * Margin);
    if (Metrics.Layout == ScreenMetrics::kPhone)
        Margin /= 2;
    SmallHeight = height < 640;
}

void DisplayLayout::BuildIcons()
{
    const juce::Rectangle<float> inner(0.1f, 0.1f, 0.8f, 0.8f);
    SaveIcon = SvgIcon(kSaveSvg, inner);

    // This assignment replaces the whole path, so the bars must be added after it. They shorten
    // downwards to leave the lower right corner to the note.
    PlaylistIcon = SvgIcon(kNoteSvg, {0.6f, 0.6f, 0.3f, 0.3f});
    PlaylistIcon.addRectangle(0.1f, 0.1f, 0.8f, 0.1f);
    PlaylistIcon.addRectangle(0.1f, 0.3f, 0.6f, 0.1f);
    PlaylistIcon.addRectangle(0.1f, 0.5f, 0.4f, 0.1f);
    PlaylistIcon.addRectangle(0.1f, 0.7f, 0.2f, 0.1f);

    MarkerIcon.addEllipse(0.25f, 0.19f, 0.5f, 0.5f);
    MarkerIcon.addTriangle(0.3f, 0.6f, 0.7f, 0.6f, 0.5f, 1.0f);

    ClockIcon = SvgIcon(kClockSvg, inner);
    PlayIcon = SvgIcon(kPlaySvg, inner);
    PauseIcon = SvgIcon(kPauseSvg, inner);

    // The shaft reaches -0.7, past the head's tip at -0.6, so the two overlap without a gap.
    DownArrowIcon.addRectangle(-0.04f, -0.7f, 0.08f, 0.7f);
    DownArrowIcon.addTriangle(0.3f, -1.0f, 0.0f, -0.6f, -0.3f, -1.0f);
    UpArrowIcon.addRectangle(-0.04f, -0.6f, 0.08f, 0.6f);
    UpArrowIcon.addTriangle(-0.3f, -0.6f, 0.0f, -1.0f, 0.3f, -0.6f);
}

void DisplayLayout::BuildLoopModeIcons()
{
    juce::Path arcA = juce::Drawable::parseSVGPath(kArcASvg);
    arcA.addTriangle(48.0f, 88.0f, 48.0f, 64.0f, 64.0f, 76.0f);
    juce::Path arcB = juce::Drawable::parseSVGPath(kArcBSvg);
    arcB.addTriangle(48.0f, 8.0f, 48.0f, 32.0f, 32.0f, 20.0f);

    // Both arcs move together so that the pair spans a height of 1; the bounds
    // include the arrowheads.
    const auto boundsA = arcA.getBounds();
    const auto boundsB = arcB.getBounds();
    // The arrowheads set the extent, 8 to 88, so the scale is 1 / 80 and dy is -8 / 80 = -0.1,
    // which puts the top at 0 and the bottom at 1.
    const float s = 1.0f / (boundsA.getBottom() - boundsB.getY());
    const float dx = static_cast<float>(static_cast<int>(-boundsA.getX() - 4.0f)) * s + 0.1f;
    const float dy = static_cast<float>(static_cast<int>(-boundsB.getY())) * s;
    const auto transform = juce::AffineTransform::scale(s).translated(dx, dy);
    arcA.applyTransform(transform);
    arcB.applyTransform(transform);

    juce::Path both(arcA);
    both.addPath(arcB);

    LoopModeIcons[0].Icon = both;

    LoopModeIcons[1].Icon = arcA;
    LoopModeIcons[1].Icon.addPath(WordPath(RegularFont, "In"));
    LoopModeIcons[1].Overlay = arcB;

    LoopModeIcons[2].Icon = arcB;
    LoopModeIcons[2].Icon.addPath(WordPath(RegularFont, "Out"));
    LoopModeIcons[2].Overlay = arcA;

    LoopModeIcons[3].Icon = both;
    LoopModeIcons[3].Icon.addTriangle(0.4f, 0.35f, 0.4f, 0.65f, 0.7f, 0.5f);

    LoopModeIcons[4].Icon.addLineSegment({0.4f, 0.4f, 0.6f, 0.6f}, 0.05f);
    LoopModeIcons[4].Icon.addLineSegment({0.4f, 0.6f, 0.6f, 0.4f}, 0.05f);
    LoopModeIcons[4].Overlay = both;
}
