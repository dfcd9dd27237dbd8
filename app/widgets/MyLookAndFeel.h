#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's default look-and-feel: the two embedded Open Sans faces drawn
    through the FreeType registry, and combo boxes in the theme's style. Every
    other drawing is the base class's. Message thread. */
class MyLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** Registers the embedded regular and bold Open Sans faces (hinted at height 16). */
    MyLookAndFeel();

    /** The registry's typeface for `font`; the framework's own when it has none. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    /** White rounded box with a light outline and a filled button with a grey
        downward arrow; the button-down state does not change it. */
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    /** The theme's regular font at min(0.85 x box height, 0.5 x row unit). */
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    /** A new empty label (caller owns it). */
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;

    /** The label fills the box left of the square button, inset by 1. */
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyLookAndFeel)
};
