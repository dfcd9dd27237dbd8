/*
 * Picks a film-strip frame from the slider's value and draws it centred in the largest square that
 * fits the component.
 */
#include "app/widgets/ImgStripRotatySlider.h"

ImgStripRotatySlider::ImgStripRotatySlider() : juce::Slider(LinearHorizontal, NoTextBox) {}

void ImgStripRotatySlider::SetImage(const juce::Image& filmStrip, int frameCount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    image = filmStrip;
    frames = frameCount;
    repaint();
}

int ImgStripRotatySlider::GetFrameIndex()
{
    if (frames < 1 || !image.isValid() || image.getWidth() < 1)
        return -1;
    // Frames are square, so a strip 40 wide and 2560 high holds 64; the width test above prevents
    // a division by zero.
    const auto framesHeld = image.getHeight() / image.getWidth();
    if (framesHeld < 1)
        return -1;
    const auto proportion = valueToProportionOfLength(getValue());
    // Truncation reserves the last frame for the very end of the range: 64 frames at proportion
    // 0.5 give 31.
    const auto index = static_cast<int>(static_cast<double>(frames - 1) * proportion);
    return juce::jlimit(0, framesHeld - 1, index);
}

void ImgStripRotatySlider::paint(juce::Graphics& g)
{
    const auto index = GetFrameIndex();
    if (index < 0)
        return;
    const auto s = image.getWidth();
    const auto side = juce::jmin(getWidth(), getHeight());
    const auto box = getLocalBounds().withSizeKeepingCentre(side, side);
    g.drawImage(image, box.getX(), box.getY(), side, side, 0, index * s, s, s);
}
