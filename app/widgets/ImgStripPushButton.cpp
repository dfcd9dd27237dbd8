/*
 * Paints half of a strip chosen by toggle and pressed state, then the caption in a font that is
 * fitted only in resized(), so a caption set later keeps the earlier fit until the next resize.
 */
#include "app/widgets/ImgStripPushButton.h"

ImgStripPushButton::ImgStripPushButton() : juce::Button("ImgStripPushButton") {}

void ImgStripPushButton::SetImages(const juce::Image& normal, const juce::Image& toggled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    normalImage = normal;
    toggledImage = toggled;
    repaint();
}

void ImgStripPushButton::paintButton(juce::Graphics& g, bool, bool drawAsDown)
{
    const auto on = getToggleState();
    // Off and released or on and held gives the normal image, the other two cases the toggled one,
    // so a held button already shows the image of the state a click leads to.
    const auto& image = on == drawAsDown ? normalImage : toggledImage;
    if (image.isValid())
    {
        const auto half = image.getHeight() / 2;
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, drawAsDown ? half : 0, image.getWidth(), half);
    }
    const auto caption = getButtonText();
    if (caption.isEmpty())
        return;
    g.setColour(on ? CaptionOnColour : CaptionOffColour);
    g.setFont(captionFont);
    g.drawText(caption, getLocalBounds(), juce::Justification::centred, true);
}

void ImgStripPushButton::resized()
{
    auto base = juce::Font();
    if (Bold)
        base = base.boldened();
    auto height = static_cast<int>(static_cast<float>(getHeight()) * 0.6f);
    captionFont = base.withHeight(static_cast<float>(height));
    const auto caption = getButtonText();
    const auto room = static_cast<float>(getWidth() - 10);
    // With so little room the caption keeps its starting height, 60% of the button's.
    if (room <= 10.0f || caption.isEmpty())
        return;
    // Each step lowers the height by at least one pixel, so this ends.
    for (auto width = captionFont.getStringWidthFloat(caption); width > room && height > 1;
         width = captionFont.getStringWidthFloat(caption))
    {
        // A height of 20 with text 150 wide and room for 100 goes straight to 13; the height - 1
        // bound forces progress when the ratio rounds to no change.
        height = juce::jmin(height - 1, static_cast<int>(room / width * static_cast<float>(height)));
        captionFont = base.withHeight(static_cast<float>(height));
    }
}
