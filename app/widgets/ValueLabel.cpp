#include "app/widgets/ValueLabel.h"

#include "app/widgets/DisplayLayout.h"

#include <cmath>

namespace
{

const juce::Colour kTextColour{0xFFFFA500};

} // namespace

ValueLabel::ValueLabel() : font(DisplayLayout::getInstance()->RegularFont) {}

void ValueLabel::SetValue(double newValue)
{
    if (newValue == value)
        return;
    value = newValue;
    repaint();
}

void ValueLabel::SetPanMode(bool pan)
{
    if (pan == panMode)
        return;
    panMode = pan;
    repaint();
}

void ValueLabel::resized()
{
    font = font.withHeight(juce::jlimit(0.1f, 10000.0f, static_cast<float>(getHeight())));
    const float room = static_cast<float>(getWidth() - 4);
    const float widest = font.getStringWidthFloat("-12.3");
    if (widest > 0.0f && !(widest < room))
        font = font.withHeight(juce::jlimit(0.1f, 10000.0f, font.getHeight() * room / widest));
}

void ValueLabel::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(DisplayLayout::getInstance()->CornerRadius));
    g.setColour(kTextColour);
    g.setFont(font);
    const juce::Rectangle<int> box(2, 0, getWidth() - 4, getHeight());
    if (panMode)
    {
        if (value != 0.0)
            g.drawText(value < 0.0 ? "L" : "R", box, juce::Justification::centredLeft, false);
        g.drawText(juce::String(static_cast<int>(std::abs(value))), box, juce::Justification::centredRight, false);
        return;
    }
    const juce::String text = value <= kSilentDecibels ? juce::String("-oo") : juce::String(value, 1);
    g.drawText(text, box, juce::Justification::centredRight, false);
}
