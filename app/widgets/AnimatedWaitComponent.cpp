/*
 * Paints a dimmed overlay with a busy animation or a result mark and runs its own time-out.
 * SetState changes only what is drawn, while Show and Hide control visibility and the timer, so
 * the state can change without moving the deadline. A tick either hides the overlay or advances
 * the frame that PaintBusy reads. Sizes are read from DisplayLayout at every paint, so a changed
 * layout shows at the next repaint.
 */
#include "app/widgets/AnimatedWaitComponent.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/WidgetClock.h"

namespace
{

constexpr int kFrameMs = 100;

const char* const kCheckMarkSvg =
    "M 129.67349,464.27494 L 139.13334,494.53419 L 202.82478,384.61513 L 226.39096,381.40041 "
    "C 197.96959,422.05309 171.76814,470.03777 148.55176,516.78337 C 128.17196,557.81758 "
    "129.32648,525.71547 104.28828,478.34571 L 129.67349,464.27494 z";

/** The path fitted with kept proportions and centred into box (unit square). */
juce::Path FittedInto(juce::Path path, juce::Rectangle<float> box)
{
    path.applyTransform(path.getTransformToScaleToFit(box, true, juce::Justification::centred));
    return path;
}

} // namespace

AnimatedWaitComponent::~AnimatedWaitComponent()
{
    stopTimer();
}

void AnimatedWaitComponent::SetState(const juce::String& newText, int newState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    text = newText;
    state = newState;
    repaint();
}

void AnimatedWaitComponent::Show(int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    deadline = WidgetClock::GetMillisecondCounter() + static_cast<uint32_t>(timeoutMs);
    setVisible(true);
    toFront(false);
    startTimer(kFrameMs);
}

void AnimatedWaitComponent::Hide()
{
    stopTimer();
    setVisible(false);
}

void AnimatedWaitComponent::timerCallback()
{
    // Compared across the wrap: the 32-bit counter wraps after about 49.7
    // days, and a plain unsigned comparison would then hide it at once.
    if (WidgetClock::HasPassed(WidgetClock::GetMillisecondCounter(), deadline))
    {
        Hide();
        return;
    }
    ++frame;
    repaint();
}

void AnimatedWaitComponent::PaintBusy(juce::Graphics& g, float x, float y, float size) const
{
    const auto diameter = 2.0f * static_cast<float>(DisplayLayout::getInstance()->CornerRadius);
    const float quarter = size * 0.25f;
    for (int i = 0; i < 3; ++i)
    {
        // Centres are cut to whole pixels: with size 120 and x 90.5 the dots sit at 120, 150 and
        // 180.
        const auto centreX = static_cast<float>(static_cast<int>(x + quarter * static_cast<float>(i + 1)));
        const auto centreY = static_cast<float>(static_cast<int>(y + size * 0.5f));
        g.setColour(i == frame % 3 ? juce::Colours::white : juce::Colour(128, 128, 128));
        g.fillEllipse(centreX - diameter * 0.5f, centreY - diameter * 0.5f, diameter, diameter);
    }
}

void AnimatedWaitComponent::PaintMark(juce::Graphics& g, int markState, float x, float y, float size)
{
    // Scales first, then moves: with size 120, the point 0.1 of the unit square lands 12 pixels
    // inside the black square's edge.
    const auto transform = juce::AffineTransform::scale(size).translated(x, y);
    if (markState == kDone)
    {
        // Fitting the mark into the middle 80% of a unit square makes the scale of the path's own
        // coordinates irrelevant.
        const auto mark = FittedInto(juce::Drawable::parseSVGPath(kCheckMarkSvg), {0.1f, 0.1f, 0.8f, 0.8f});
        g.setColour(juce::Colour(0, 128, 0));
        g.fillPath(mark, transform);
        return;
    }
    juce::Path cross;
    cross.startNewSubPath(0.0f, 0.0f);
    cross.lineTo(6.0f, 6.0f);
    cross.startNewSubPath(0.0f, 6.0f);
    cross.lineTo(6.0f, 0.0f);
    g.setColour(juce::Colours::red);
    // The transform is applied to the points before the stroke is built, so the line width is in
    // pixels and not scaled again: 12 for size 120.
    g.strokePath(FittedInto(cross, {0.2f, 0.2f, 0.6f, 0.6f}),
                 juce::PathStrokeType(size * 0.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                 transform);
}

void AnimatedWaitComponent::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    g.fillAll(layout->OverlayColour);

    const auto size = 3.0f * static_cast<float>(layout->Unit);
    const float x = (width - size) * 0.5f;
    const float y = (height - size) * 0.5f;
    const float quarter = size * 0.25f;
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(x, y, size, size, static_cast<float>(layout->CornerRadius));
    // Any other state value leaves the square empty.
    if (state == kBusy)
        PaintBusy(g, x, y, size);
    else if (state == kDone || state == kFailed)
        PaintMark(g, state, x, y, size);

    if (text.isNotEmpty())
    {
        g.setColour(juce::Colours::white);
        g.setFont(layout->RegularFont.withHeight(quarter));
        // The strip ends at the square's top edge: with size 120 it is 60 pixels high and holds
        // 30-pixel text.
        g.drawText(text, 0, static_cast<int>(y - 2.0f * quarter), getWidth(),
                   static_cast<int>(2.0f * quarter), juce::Justification::centred, true);
    }
}
