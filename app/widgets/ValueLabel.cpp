/*
 * Turns a number into a side letter and a value text, drawn at the two ends of one box. The texts
 * are made anew at each paint, while the font is fitted in resized, so it follows the size of the
 * label and not its value.
 */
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
    // Text width grows with font height, so one scaling fits the sample: height 40, room 60 and
    // width 80 give 30. A negative room ends at the lower limit, 0.1.
    if (widest > 0.0f && !(widest < room))
        font = font.withHeight(juce::jlimit(0.1f, 10000.0f, font.getHeight() * room / widest));
}

juce::String ValueLabel::GetValueText() const
{
    // The cast drops the fraction: -12.7 shows as 12, its sign left to GetSideText.
    if (panMode)
        return juce::String(static_cast<int>(std::abs(value)));
    return value <= kSilentDecibels ? juce::String("-oo") : juce::String(value, 1);
}

juce::String ValueLabel::GetSideText() const
{
    if (!panMode || value == 0.0)
        return {};
    return value < 0.0 ? "L" : "R";
}

void ValueLabel::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(DisplayLayout::getInstance()->CornerRadius));
    g.setColour(kTextColour);
    g.setFont(font);
    const juce::Rectangle<int> box(2, 0, getWidth() - 4, getHeight());
    g.drawText(GetSideText(), box, juce::Justification::centredLeft, false);
    g.drawText(GetValueText(), box, juce::Justification::centredRight, false);
}
