/*
 * Turns raw clock readings into process-wide millisecond and microsecond times. Both time
 * functions fetch the installed source, then scale its counter when a usable frequency has been
 * selected, or fall back to its tick count. The choice lives in three atomics shared by all
 * threads, so reading the time takes no lock. SelectClockSource must run again after a source is
 * swapped in, because the swap puts the clocks back on tick counts.
 */
#include "net/platform/Clock.h"

#include <atomic>
#include <ctime>

namespace QVG
{
namespace
{

class CSystemClockSource final : public IClockSource
{
  public:
    bool QueryCounterFrequency(int64_t& countsPerSecond) const noexcept override
    {
        timespec resolution{};
        // Only the success of this call matters. The resolution is discarded, since ReadCounter
        // always counts in nanoseconds whatever the clock's real granularity.
        if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
            return false;
        countsPerSecond = kNanosecondsPerSecond;
        return true;
    }

    int64_t ReadCounter() const noexcept override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    }

    uint64_t ReadTickCount() const noexcept override
    {
        // Derived from the same nanosecond reading as the counter, so switching between the two
        // with this source does not shift the time.
        return static_cast<uint64_t>(ReadCounter()) / 1000000u;
    }

  private:
    static constexpr int64_t kNanosecondsPerSecond = 1000000000;
};

const CSystemClockSource gSystemSource;

// The selection is process-wide. The frequency is stored before the switch
// is turned on (release), and read after the switch (acquire).
std::atomic<const IClockSource*> gSource{&gSystemSource};
std::atomic<bool> gUseCounter{false};
std::atomic<int64_t> gFrequency{0};

const IClockSource& Source() noexcept
{
    return *gSource.load(std::memory_order_acquire);
}

// Gives the counter frequency in use, 0 while the tick count is in use.
uint64_t CounterFrequencyInUse() noexcept
{
    if (!gUseCounter.load(std::memory_order_acquire))
        return 0;
    const int64_t frequency = gFrequency.load(std::memory_order_relaxed);
    return frequency > 0 ? static_cast<uint64_t>(frequency) : 0;
}

uint64_t ReadCounterUnsigned(const IClockSource& source) noexcept
{
    const int64_t counter = source.ReadCounter();
    // A negative reading becomes 0; cast directly it would turn into a huge unsigned time.
    return counter > 0 ? static_cast<uint64_t>(counter) : 0;
}

} // namespace

uint64_t ScaleCounter(uint64_t counter, uint64_t countsPerSecond, uint64_t unitsPerSecond) noexcept
{
    // Whole seconds and the remainder apart: the remainder is below the
    // frequency, so its product stays small for any real counter.
    const uint64_t seconds = counter / countsPerSecond;
    const uint64_t rest = counter % countsPerSecond;
    // Multiplying before dividing keeps the fraction: 25,000,000 counts at 10,000,000 per second
    // in milliseconds give 2 * 1000 + 5,000,000 * 1000 / 10,000,000 = 2500.
    return seconds * unitsPerSecond + rest * unitsPerSecond / countsPerSecond;
}

bool SelectClockSource() noexcept
{
    int64_t frequency = 0;
    // A frequency of 0 counts as unavailable, as ScaleCounter divides by it.
    const bool available = Source().QueryCounterFrequency(frequency) && frequency > 0;
    if (available)
        gFrequency.store(frequency, std::memory_order_relaxed);
    gUseCounter.store(available, std::memory_order_release);
    return available;
}

bool IsPerformanceCounterInUse() noexcept
{
    return gUseCounter.load(std::memory_order_acquire);
}

uint32_t GetTimeMilliseconds() noexcept
{
    const IClockSource& source = Source();
    const uint64_t frequency = CounterFrequencyInUse();
    if (frequency != 0)
        return static_cast<uint32_t>(ScaleCounter(ReadCounterUnsigned(source), frequency, 1000u));
    // The cast keeps the low 32 bits, so the result wraps after about 49.7 days.
    return static_cast<uint32_t>(source.ReadTickCount());
}

uint64_t GetTimeMicroseconds() noexcept
{
    const IClockSource& source = Source();
    const uint64_t frequency = CounterFrequencyInUse();
    if (frequency != 0)
        return ScaleCounter(ReadCounterUnsigned(source), frequency, 1000000u);
    return source.ReadTickCount() * 1000u;
}

CScopedClockSource::CScopedClockSource(const IClockSource& source) noexcept
    : previousSource_(gSource.load(std::memory_order_acquire)),
      previousUseCounter_(gUseCounter.load(std::memory_order_acquire)),
      previousFrequency_(gFrequency.load(std::memory_order_relaxed))
{
    // Switched off before the source changes, because the stored frequency belongs to the old
    // source.
    gUseCounter.store(false, std::memory_order_release);
    gSource.store(&source, std::memory_order_release);
}

CScopedClockSource::~CScopedClockSource()
{
    gUseCounter.store(false, std::memory_order_release);
    gSource.store(previousSource_, std::memory_order_release);
    gFrequency.store(previousFrequency_, std::memory_order_relaxed);
    // Restored last, so that the release publishes the frequency stored just above.
    gUseCounter.store(previousUseCounter_, std::memory_order_release);
}

} // namespace QVG
