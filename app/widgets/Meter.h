#pragma once

#include "app/widgets/LevelCell.h"
#include "app/widgets/LogScale.h"

#include <juce_gui_basics/juce_gui_basics.h>


/** One vertical level bar on a LogScale, with a falling bar, a held peak
    marker and an overflow mark. Levels come in on any thread and wait in a
    cell; the meter's 50 ms tick takes them on the message thread. */
class Meter : public juce::Component, public juce::Timer
{
public:
    /** Ticks while the bar holds after a rise, and while the peak marker holds. */
    static constexpr int kBarHoldTicks = 4;
    static constexpr int kPeakHoldTicks = 20;
    /** Levels below this show an empty bar. */
    static constexpr int kEmptyBelow = -5500;
    /** Bar and peak y while nothing is shown: below any bottom. */
    static constexpr int kHidden = 9999;

    /** Follows `scale` (not owned; outlives the meter) and starts the 50 ms tick. */
    explicit Meter(const LogScale& scale);
    ~Meter() override;

    /** Feeds one level (hundredths of a dB) with the channel's overflow flag.
        Any thread; touches no component. The highest level since the last tick
        and the last flag are applied by the next tick. */
    void SetLevel(int level, bool overflow) noexcept;

    /** One tick: applies the waiting level, then lets the bar fall and the peak
        marker drop; repaints only when what is drawn changed. Message thread. */
    void timerCallback() override;

    // What the meter shows, in its own coordinates. Message thread.
    int GetBarY() const noexcept { return barY; }
    int GetPeakY() const noexcept { return peakY; }
    int GetBarHoldCount() const noexcept { return barHoldCount; }
    int GetPeakHoldCount() const noexcept { return peakHoldCount; }
    bool HasOverflow() const noexcept { return overflow; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    struct Drawn
    {
        int bar, peak;
        bool overflow;
        bool operator==(const Drawn& other) const noexcept
        {
            return bar == other.bar && peak == other.peak && overflow == other.overflow;
        }
    };

    void ApplyLevel(int level, bool overflowFlag);
    void Step();
    int BottomRow() const;
    Drawn WhatIsDrawn() const;
    juce::Colour BandColour(int y) const;

    const LogScale& scale;

    // The cell between the feeding thread and the tick.
    LevelCell waiting;

    // Message thread only.
    int peakHoldCount = 0;
    int peakY = kHidden;
    int barY = kHidden;
    int barHoldCount = 0;
    int minus9Y = 0;
    int minus3Y = 0;
    bool overflow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Meter)
};
