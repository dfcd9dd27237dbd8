#pragma once

#include "app/widgets/WidgetClock.h"

/** Drives the widget kit's clock by hand while it exists; restores the real
    clock when destroyed. One at a time, on the test's thread. */
class DrivenClock : public WidgetClock::Source
{
public:
    /** A start far from 0, so that no press time looks like "never". */
    static constexpr juce::int64 kStart = 1000000;

    explicit DrivenClock(juce::int64 start = kStart) : now(start) { WidgetClock::SetSource(this); }
    ~DrivenClock() override { WidgetClock::SetSource(nullptr); }

    juce::int64 GetMilliseconds() override { return now; }

    /** Moves the clock to `milliseconds` (tests keep it monotonic). */
    void Set(juce::int64 milliseconds) { now = milliseconds; }

    /** Moves the clock on by `milliseconds`. */
    void Advance(juce::int64 milliseconds) { now += milliseconds; }

    /** Puts the 32-bit counter `beforeWrap` milliseconds before it wraps to 0. */
    void SetBeforeWrap(juce::int64 beforeWrap) { now = (juce::int64{1} << 32) - beforeWrap; }

private:
    juce::int64 now;

    JUCE_DECLARE_NON_COPYABLE(DrivenClock)
};
