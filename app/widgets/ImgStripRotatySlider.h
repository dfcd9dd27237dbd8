#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary slider drawn as one frame of a vertical film strip of square frames
    (the mixer's pan knob). Draws nothing without an image or with a frame count
    below 1; a strip holding fewer frames than its count shows its last frame for
    the higher values. Message thread only. */
// juce::Slider is already a juce::SettableTooltipClient (setTooltip).
class ImgStripRotatySlider : public juce::Slider
{
public:
    /** A linear-horizontal slider without a text box, drawn from the strip. */
    ImgStripRotatySlider();

    /** The film strip (shared, may be null) and the number of frames it holds. */
    void SetImage(const juce::Image& filmStrip, int frameCount);

    /** The frame shown for the current value, or -1 when nothing is drawn. */
    [[nodiscard]] int GetFrameIndex();

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    int frames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImgStripRotatySlider)
};
