/*
 * Paints the song's marker count as a pill in the upper right of a button, whose click asks the
 * host to toggle the marker list. The count is read from the model at each paint, so no copy is
 * kept here that could go stale.
 */
#include "app/panels/MarkerListButton.h"

#include "app/model/Morvik.h"
#include "app/widgets/DisplayLayout.h"

#include <cmath>

MarkerListButton::MarkerListButton(ViewHost& viewHost) : host(viewHost)
{
    SetIcon(DisplayLayout::getInstance()->MarkerIcon, 0.0f);
}

void MarkerListButton::Clicked()
{
    host.ToggleMarkerList();
}

juce::Font MarkerListButton::BadgeFont() const
{
    return DisplayLayout::getInstance()->RegularFont.withHeight(static_cast<float>(getHeight()) * 0.4f);
}

juce::Rectangle<float> MarkerListButton::BadgeBounds(const juce::String& text) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float badgeHeight = h * 0.4f;
    const float r = badgeHeight * 0.5f;
    // The text gets 0.6 of the badge height as side room, and a narrow text widens to a circle: at
    // height 50, r is 10, so a 7 pixel text gives 19 and becomes 20.
    int badgeWidth = static_cast<int>(r * 1.2f + std::ceil(BadgeFont().getStringWidthFloat(text)));
    if (2.0f * r > static_cast<float>(badgeWidth))
        badgeWidth = static_cast<int>(2.0f * r);
    return {w - static_cast<float>(badgeWidth), h * 0.1f, static_cast<float>(badgeWidth), badgeHeight};
}

void MarkerListButton::paintOverChildren(juce::Graphics& g)
{
    auto& model = host.GetModel();
    // The lock covers just the count, not the drawing.
    model.Lock();
    const juce::String text(model.state.markerSeconds.size());
    model.Unlock();

    const auto badge = BadgeBounds(text);
    const float r = badge.getHeight() * 0.5f;
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(badge, r);
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(badge, r, 1.0f);
    g.setFont(BadgeFont());
    g.drawText(text, badge, juce::Justification::centred, true);
}
