#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rounded numeric readout in orange on black: a level with one decimal
    ("-oo" at -64 or lower), or in pan mode a side letter and a whole number.
    Message thread. */
class ValueLabel : public juce::Component
{
public:
    static constexpr double kSilentDecibels = -64.0;

    ValueLabel();

    /** Shows `value`; repaints when it changed. */
    void SetValue(double value);
    double GetValue() const noexcept { return value; }

    /** Pan mode: "L" or "R" on the left, the magnitude on the right. */
    void SetPanMode(bool pan);
    bool IsPanMode() const noexcept { return panMode; }

    const juce::Font& GetFont() const noexcept { return font; }
    /** The right-aligned text: one decimal or "-oo"; in pan mode the magnitude. */
    juce::String GetValueText() const;
    /** The left-aligned text: "L" or "R" in pan mode off the centre, else empty. */
    juce::String GetSideText() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Font font;
    double value = 0.0;
    bool panMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueLabel)
};
