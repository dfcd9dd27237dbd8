/*
 * Draws a partial ring over a rounded backdrop from a single progress value, which SetProgress
 * stores and paint turns into an angle.
 */
#include "app/widgets/ProgressAnimation.h"

#include "app/widgets/DisplayLayout.h"

namespace
{

// Shown at once when a press begins, so the ring is visible from the start.
constexpr float kInitialProgress = 0.05f;

} // namespace

void ProgressAnimation::SetProgress(float p)
{
    // Only the upper end is clamped, so p must not be negative: 0.97 + 0.05 would be 1.02 and
    // becomes 1.
    JUCE_ASSERT_MESSAGE_THREAD
    progress = std::min(1.0f, p + kInitialProgress);
    if (!isVisible())
    {
        setVisible(true);
        toFront(false);
    }
    else
    {
        repaint();
    }
}

void ProgressAnimation::Hide()
{
    if (getParentComponent() != nullptr)
        setVisible(false);
}

void ProgressAnimation::paint(juce::Graphics& g)
{
    const auto* layout = DisplayLayout::getInstance();
    const auto margin = static_cast<float>(layout->Margin);
    g.setColour(layout->OverlayColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(layout->CornerRadius));
    juce::Path ring;
    // The last argument leaves a hole half as wide as the ring; a progress of 0.25 sweeps a
    // quarter turn.
    ring.addPieSegment(margin, margin, static_cast<float>(getWidth()) - 2.0f * margin,
                       static_cast<float>(getHeight()) - 2.0f * margin, 0.0f,
                       progress * juce::MathConstants<float>::twoPi, 0.5f);
    g.setColour(juce::Colours::white);
    g.fillPath(ring);
}
