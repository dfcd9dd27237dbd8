/*
 * Sets up a film-strip slider for whole pan steps around 0, and tracks presses by listening to the
 * slider's mouse events.
 */
#include "app/panels/PanRotarySlider.h"

#include "app/resources/BinaryData.h"

namespace
{
constexpr int kFrames = 128;
}

PanRotarySlider::PanRotarySlider(juce::Component& strip)
{
    slider.SetImage(juce::ImageCache::getFromMemory(BinaryData::pan_128px_128st_png, BinaryData::pan_128px_128st_pngSize),
                    kFrames);
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange(-127.0, 127.0, 1.0);
    slider.setValue(0.0, juce::dontSendNotification);
    slider.setDoubleClickReturnValue(true, 0.0);
    slider.setPopupDisplayEnabled(true, false, &strip);
    // The slider covers the knob and receives the mouse itself, so mouseDown and mouseUp below
    // would not run for it without this. False leaves out events of the slider's own children.
    slider.addMouseListener(this, false);
    addAndMakeVisible(slider);
}

PanRotarySlider::~PanRotarySlider()
{
    slider.removeMouseListener(this);
}

void PanRotarySlider::resized()
{
    slider.setBounds(getLocalBounds());
}

void PanRotarySlider::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
}

void PanRotarySlider::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
}
