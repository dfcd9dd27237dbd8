#pragma once

#include "app/widgets/ImgStripRotatySlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A channel strip's pan knob: a film-strip rotary slider from -127 to 127
    that a double click returns to the centre; while dragged it shows its value
    in a popup inside the strip. Message thread. */
class PanRotarySlider : public juce::Component
{
public:
    /** `strip` (not owned, outlives the knob) hosts the value popup. */
    explicit PanRotarySlider(juce::Component& strip);
    ~PanRotarySlider() override;

    /** The inner slider; the strip listens to it. */
    ImgStripRotatySlider& GetSlider() noexcept { return slider; }
    /** Whether a mouse button is down on the knob. */
    bool IsPressed() const noexcept { return pressed; }

    /** The slider fills the knob. */
    void resized() override;

    /** Press and release on the inner slider (this knob listens to its mouse). */
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:

    ImgStripRotatySlider slider;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanRotarySlider)
};
