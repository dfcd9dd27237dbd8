/*
 * Carries the user's gestures to the model as commands and shows the recorder's reports on the
 * same widgets. Gestures arrive through the listener callbacks, which send only while the strip is
 * active. Pan, solo and mute reports arrive through the setters, which change the widgets without
 * notification, so a report is not sent back as a command.
 */
#include "app/panels/DSPMChannelStrip.h"

#include "app/resources/BinaryData.h"
#include "app/widgets/DisplayLayout.h"
#include "app/widgets/StaticImageCache.h"

#include <algorithm>

namespace
{

juce::Image Strip(const void* data, int size)
{
    // The cache finds an image by its data address, so strips can share one decoded picture.
    return juce::ImageCache::getFromMemory(data, size);
}

void SetUpButton(ImgStripPushButton& button, const juce::String& caption, const juce::Image& on)
{
    button.SetImages(Strip(BinaryData::squarebutton_png, BinaryData::squarebutton_pngSize), on);
    button.setButtonText(caption);
    button.Bold = true;
    button.CaptionOffColour = juce::Colours::white;
    button.CaptionOnColour = juce::Colours::white;
}

} // namespace

DSPMChannelStrip::DSPMChannelStrip(ViewHost& host, int channelIndex)
    : model(host.GetModel()), channel(channelIndex), fader(host, channelIndex, false)
{
    SetUpButton(solo, "S", Strip(BinaryData::squarebutton_orange_png, BinaryData::squarebutton_orange_pngSize));
    SetUpButton(mute, "M", Strip(BinaryData::squarebutton_red_png, BinaryData::squarebutton_red_pngSize));
    label.SetText(juce::String(channel + 1));
    label.SetCharCount(4);
    // The number lies over the foot of the fader, as resized() places it and as the last child
    // added, so clicks must pass through it.
    label.setInterceptsMouseClicks(false, false);

    fader.AddListener(this);
    solo.addListener(this);
    mute.addListener(this);
    pan.GetSlider().addListener(this);
    for (auto* child : std::initializer_list<juce::Component*>{&solo, &mute, &pan, &fader, &label})
        addAndMakeVisible(child);
    // The strip's own surface ignores clicks while its children receive them, until SetActive()
    // sets both together.
    setInterceptsMouseClicks(false, true);
    StaticImageCache::Install(*this).AddLive(fader.GetMeter());
}

DSPMChannelStrip::~DSPMChannelStrip()
{
    pan.GetSlider().removeListener(this);
    mute.removeListener(this);
    solo.removeListener(this);
    fader.RemoveListener(this);
}

void DSPMChannelStrip::SetActive(bool active)
{
    inactive = !active;
    const float alpha = active ? 1.0f : 0.2f;
    for (auto* child : std::initializer_list<juce::Component*>{&fader, &solo, &mute, &pan, &label})
        child->setAlpha(alpha);
    // Blocks the mouse for the strip and its children alike; the callbacks test `inactive` as
    // well, which also covers changes that don't come from the mouse.
    setInterceptsMouseClicks(active, active);
}

void DSPMChannelStrip::SetPanValue(int value)
{
    // Moves the centre to 0 and keeps the signed high byte: 0xC000 becomes 0x4000 and then 64,
    // 0x0000 gives -128 and 0xFFFF gives 127.
    const int position = static_cast<int16_t>(static_cast<uint16_t>(value - 0x8000)) >> 8;
    auto& slider = pan.GetSlider();
    // A report that arrives while the knob is held is dropped, not stored, so the knob doesn't
    // jump under the user's hand.
    if (static_cast<int>(slider.getValue()) != position && !pan.IsPressed())
        slider.setValue(position, juce::dontSendNotification);
}

void DSPMChannelStrip::SetSolo(bool on)
{
    solo.setToggleState(on, juce::dontSendNotification);
}

void DSPMChannelStrip::SetMute(bool on)
{
    mute.setToggleState(on, juce::dontSendNotification);
}

void DSPMChannelStrip::OnFaderMeter_DragStarted(FaderMeter*) {}

void DSPMChannelStrip::OnFaderMeter_ValueChanged(FaderMeter*, int value)
{
    if (!inactive)
        model.SetFaderLevel(channel, value);
}

void DSPMChannelStrip::buttonClicked(juce::Button* button)
{
    // The lights follow the recorder's answer, never the click.
    if (inactive)
        return;
    // Solo and mute block each other: a click on one sends nothing while the other is lit.
    if (button == &mute && !solo.getToggleState())
        model.ToggleMute(channel);
    else if (button == &solo && !mute.getToggleState())
        model.ToggleSolo(channel);
}

void DSPMChannelStrip::sliderValueChanged(juce::Slider* slider)
{
    if (!inactive)
        model.SetPan(channel, (static_cast<int>(slider->getValue()) + 128) << 8);
}

void DSPMChannelStrip::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(128, 128, 128));
    g.drawRoundedRectangle(getLocalBounds().toFloat(), 4.0f, 1.0f);
}

void DSPMChannelStrip::resized()
{
    const auto* layout = DisplayLayout::getInstance();
    const int w = getWidth();
    const int h = getHeight();
    const int u2 = layout->RowUnit;
    // Centres a square button in each half: a width of 100 with a unit of 40 gives 5, so the
    // buttons start at 5 and 55.
    const int b = (w / 2 - u2) / 2;
    solo.setBounds(b, 4, u2, u2);
    mute.setBounds(w / 2 + b, 4, u2, u2);
    const int knob = layout->SmallHeight ? u2 : std::min(2 * u2, 128);
    pan.setBounds(0, mute.getBottom(), w, knob);
    const int labelHeight = std::clamp(static_cast<int>(h * 0.05), 16, 30);
    label.setBounds(0, h - labelHeight, w, labelHeight);
    const int faderWidth = std::max(0, std::min(w - 4, 110));
    // The fader runs to 4 pixels above the bottom edge, behind the number; the limits at 0 keep a
    // very small strip from getting negative sizes.
    fader.setBounds((w - faderWidth) / 2, pan.getBottom(), faderWidth, std::max(0, h - pan.getBottom() - 4));
}
