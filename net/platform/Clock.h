#pragma once

#include <cstdint>

namespace QVG
{

/** Where the clocks take their raw readings from. The system source reads
    CLOCK_MONOTONIC for both its counter and its tick count; tests install a
    driven source (CManualClockSource) with CScopedClockSource. Implementations
    are read from any thread and must be thread-safe. */
class IClockSource
{
  public:
    virtual ~IClockSource() = default;

    /** Counts per second of the high-resolution counter. False when the
        source has no such counter (the clocks then keep the tick count). */
    virtual bool QueryCounterFrequency(int64_t& countsPerSecond) const noexcept = 0;
    /** The high-resolution counter, counting up from an arbitrary origin. */
    virtual int64_t ReadCounter() const noexcept = 0;
    /** The system tick count in milliseconds, 64 bits wide (never wraps). */
    virtual uint64_t ReadTickCount() const noexcept = 0;
};

/** Chooses the clocks' source for the whole process: queries the counter
    frequency of the installed source and switches both clocks to the counter
    exactly when the query succeeds, to the tick count otherwise. Until the
    first call the clocks read the tick count. Called by the host core's
    constructor; any thread. Gives whether the counter is now in use. */
bool SelectClockSource() noexcept;

/** Whether the clocks read the high-resolution counter. Any thread. */
bool IsPerformanceCounterInUse() noexcept;

/** Milliseconds as a wrapping 32-bit count: take intervals as the unsigned
    32-bit difference of two readings. Any thread. */
uint32_t GetTimeMilliseconds() noexcept;

/** Microseconds as a 64-bit count that does not wrap in practice; from the
    tick count it has the tick count's (1 ms) resolution. Any thread. */
uint64_t GetTimeMicroseconds() noexcept;

/** counter * unitsPerSecond / countsPerSecond without the overflow of the
    plain product (a 10 MHz counter times 1,000,000 overflows 63 bits after
    about ten days). countsPerSecond must be above 0. */
uint64_t ScaleCounter(uint64_t counter, uint64_t countsPerSecond, uint64_t unitsPerSecond) noexcept;

/** For tests: installs a clock source for its lifetime and resets the clock
    selection to the tick count, as at process start (call SelectClockSource
    to switch to the counter). The destructor restores the previous source and
    selection. The source must outlive this object; instances nest in LIFO
    order. Not meant for production code: threads that read the clocks while
    the source changes see a jump. */
class CScopedClockSource
{
  public:
    explicit CScopedClockSource(const IClockSource& source) noexcept;
    ~CScopedClockSource();
    CScopedClockSource(const CScopedClockSource&) = delete;
    CScopedClockSource& operator=(const CScopedClockSource&) = delete;

  private:
    const IClockSource* previousSource_;
    bool previousUseCounter_;
    int64_t previousFrequency_;
};

} // namespace QVG
