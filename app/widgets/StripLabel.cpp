#include "app/widgets/StripLabel.h"

#include "app/widgets/DisplayLayout.h"
#include "app/widgets/FitFont.h"

void StripLabel::SetText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName(text);
    repaint();
}

void StripLabel::SetCharCount(int n)
{
    charCount = n;
    resized();
}

void StripLabel::resized()
{
    if (getWidth() == 0)
        return;
    const int letters = charCount < 0 ? getName().length() : charCount;
    font = FitFont(DisplayLayout::getInstance()->BoldFont, juce::String::repeatedString("M", letters),
                   getWidth(), getHeight());
}

void StripLabel::paint(juce::Graphics& g)
{
    g.setColour(DisplayLayout::getInstance()->NeutralColour);
    g.setFont(font);
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred, true);
}
