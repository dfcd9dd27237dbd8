#pragma once

#include <juce_core/juce_core.h>

/** The widget kit's one clock: a monotonic millisecond counter that never steps
    with the wall clock. Press times use its 64-bit value, deadlines its low 32
    bits (which wrap after about 49.7 days). Tests replace its source to drive
    time by hand. Message thread (the source may be read from any thread). */
class WidgetClock
{
public:
    /** Where the milliseconds come from; tests install one of their own. */
    class Source
    {
    public:
        virtual ~Source() = default;
        /** Milliseconds since an arbitrary start; must never go back. */
        virtual juce::int64 GetMilliseconds() = 0;
    };

    /** The counter, 64 bits: for press times and durations. */
    static juce::int64 GetMilliseconds();

    /** The counter's low 32 bits: for deadlines, compared with HasPassed. */
    static juce::uint32 GetMillisecondCounter();

    /** True when the 32-bit counter value `now` lies after `deadline`, also when
        the counter wrapped between the two (valid for spans under 24.8 days). */
    static bool HasPassed(juce::uint32 now, juce::uint32 deadline) noexcept
    {
        return static_cast<juce::int32>(now - deadline) > 0;
    }

    /** Replaces the source (not owned; it must outlive its use); nullptr restores
        the steady system clock. Call on the message thread while no widget times. */
    static void SetSource(Source* source) noexcept;

private:
    WidgetClock() = delete;
};
