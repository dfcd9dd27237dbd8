#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A push or toggle button drawn from two-state image strips (upper half the
    released look, lower half the pressed look): the normal image while off, the
    toggled image while on, the other one while held. Without images it draws
    its caption only. Message thread only. */
// juce::Button is already a juce::SettableTooltipClient (setTooltip).
class ImgStripPushButton : public juce::Button
{
public:
    /** A button named "ImgStripPushButton"; like every juce::Button its caption
        starts as its name until the owner sets one. */
    ImgStripPushButton();

    /** The strips for the off and on states (shared; either may be null). */
    void SetImages(const juce::Image& normal, const juce::Image& toggled);

    /** Caption colour while the toggle state is off; set by the owner. */
    juce::Colour CaptionOffColour{juce::Colours::white};
    /** Caption colour while the toggle state is on; set by the owner. */
    juce::Colour CaptionOnColour{juce::Colours::white};
    /** Bold caption; takes effect at the next resize. */
    bool Bold = false;

    /** The caption font fitted by the last resize. */
    [[nodiscard]] const juce::Font& GetCaptionFont() const noexcept { return captionFont; }

    void resized() override;

protected:
    void paintButton(juce::Graphics& g, bool mouseOver, bool drawAsDown) override;

private:
    juce::Image normalImage;
    juce::Image toggledImage;
    juce::Font captionFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImgStripPushButton)
};
