#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** A decibel scale: draws its labels and ticks, and maps levels (hundredths of
    a dB, -6400 to 0), 16-bit fader values (-127 dB to 0 dB) and pixel heights
    onto each other. Inert (every level on one row) until SetScaleArea. Message
    thread only; the mappings read the components' positions. */
class LogScale : public juce::Component
{
public:
    static constexpr int kSilence = -6400;
    static constexpr int kMaxFaderValue = 65535;

    /** Labels on both sides (ticks stop short of the right column) or on the
        left only; with fine ticks, minor ticks between the upper labels. */
    LogScale(bool bothSides, bool fineTicks);

    /** Puts the 0 dB end at height `y` of `reference` and makes the scale
        `length` pixels long (below 1 counts as 1). Relayouts and repaints only
        when either changes. */
    void SetScaleArea(const juce::Component& reference, int y, int length);

    /** The label column's width in pixels; set by the owner before layout. */
    void SetLabelColumnWidth(int width) noexcept { labelColumnWidth = width; }
    int GetLabelColumnWidth() const noexcept { return labelColumnWidth; }

    int GetOrigin() const noexcept { return origin; }
    int GetLength() const noexcept { return length; }
    /** The label font and its height, as the last layout fitted them. */
    const juce::Font& GetLabelFont() const noexcept { return labelFont; }

    /** The y in `target`'s coordinates at which `level` lies; below -64 dB at
        the bottom, above 0 dB at the top. With the message manager's lock held
        (the message thread, or an OpenGL paint). */
    int LevelToY(const juce::Component& target, int level) const;
    /** The same for a fader value. */
    int FaderValueToY(const juce::Component& target, int value) const;
    /** The fader value (0..65535) for height `y` in `source`'s coordinates;
        below the bottom the lowest segment goes on down to 0. */
    int YToFaderValue(const juce::Component& source, int y) const;

    /** A label the scale draws: its level in whole dB, its y in the scale's
        coordinates and its text. */
    struct Label
    {
        int decibels;
        int y;
        juce::String text;
    };
    /** The labels drawn, bottom to top: overlapping ones and those within one
        font height below 0 dB are left out; the first reads "-oo". */
    std::vector<Label> VisibleLabels() const;

    /** The level of a fader value: ((value x 12700) >> 16) - 12700. */
    static int FaderValueToLevel(int value) noexcept;

    /** Pixels above the bottom for a level, clamped to 0..length. */
    int LevelToHeight(int level) const noexcept;
    /** The level for a height above the bottom, extrapolated past both ends. */
    int HeightToLevel(int height) const noexcept;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    static constexpr int kPoints = 7;
    /** The segments' ends, bottom to top: -64, -48, -24, -12, -6, -3 and 0 dB. */
    static constexpr std::array<int, kPoints> kLevels{-6400, -4800, -2400, -1200, -600, -300, 0};

    int LocalY(int level) const noexcept { return origin + length - LevelToHeight(level); }
    void PaintLabel(juce::Graphics& g, const juce::String& text, int y) const;
    void PaintFineTicks(juce::Graphics& g, int y, int previousY, int tickEnd) const;

    const bool bothSides;
    const bool fineTicks;
    int origin = 8;
    int length = 1;
    int labelColumnWidth = 36;
    /** Heights above the bottom of each level in kLevels. */
    std::array<int, kPoints> heights{};
    juce::Font labelFont;
    int labelWidth = 0;
    float labelFontHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LogScale)
};
