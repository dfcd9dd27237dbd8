#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The centred caption of a mixer channel strip: its own component name, in
    grey bold text at a size that fits a fixed number of characters, so every
    strip shows its name at the same size whatever its length. Message thread
    only. */
class StripLabel : public juce::Component
{
  public:
    StripLabel() = default;

    /** Sets the name shown and repaints; the font follows at the next layout. */
    void SetText(const juce::String& text);
    /** Fits the font to n letters "M" (a negative n: to the name's length)
        and lays out again. */
    void SetCharCount(int n);
    /** The fitted font. */
    const juce::Font& GetFont() const { return font; }

    /** Fits the font to the label's size (nothing while the width is 0). */
    void resized() override;
    /** Draws the name centred in grey, with an ellipsis when too long. */
    void paint(juce::Graphics& g) override;

  private:
    int charCount = -1;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StripLabel)
};
