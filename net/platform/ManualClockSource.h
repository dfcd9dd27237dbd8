#pragma once

#include "net/platform/Clock.h"

#include <atomic>
#include <cstdint>

namespace QVG
{

/** A clock source driven by hand, for tests of code that reads the clocks:
    one master time in nanoseconds from which both the counter (at the
    configured frequency) and the tick count are derived. Install it with
    CScopedClockSource. Every operation is atomic; any thread. */
class CManualClockSource final : public IClockSource
{
  public:
    /** Counter frequency in counts per second (above 0) and the starting
        time in nanoseconds. */
    explicit CManualClockSource(int64_t countsPerSecond = 10000000, uint64_t startNanoseconds = 0) noexcept;

    bool QueryCounterFrequency(int64_t& countsPerSecond) const noexcept override;
    int64_t ReadCounter() const noexcept override;
    uint64_t ReadTickCount() const noexcept override;

    /** Whether QueryCounterFrequency succeeds (default true). */
    void SetCounterAvailable(bool available) noexcept;

    void SetNanoseconds(uint64_t nanoseconds) noexcept;
    void SetMicroseconds(uint64_t microseconds) noexcept;
    void SetMilliseconds(uint64_t milliseconds) noexcept;
    void AdvanceNanoseconds(uint64_t nanoseconds) noexcept;
    void AdvanceMicroseconds(uint64_t microseconds) noexcept;
    void AdvanceMilliseconds(uint64_t milliseconds) noexcept;
    uint64_t GetNanoseconds() const noexcept;

  private:
    const int64_t countsPerSecond_;
    std::atomic<bool> counterAvailable_{true};
    std::atomic<uint64_t> nanoseconds_;
};

} // namespace QVG
