/*
 * Derives two clock readings from one atomic nanosecond value that the caller sets or advances, so
 * the counter and the tick count cannot drift apart. The setters and advancers convert their unit
 * to nanoseconds first; the readers convert back when asked.
 */
#include "net/platform/ManualClockSource.h"

namespace QVG
{

// A frequency of zero or less is replaced by 1, so the stored one is positive and converts to
// unsigned unchanged.
CManualClockSource::CManualClockSource(int64_t countsPerSecond, uint64_t startNanoseconds) noexcept
    : countsPerSecond_(countsPerSecond > 0 ? countsPerSecond : 1), nanoseconds_(startNanoseconds)
{
}

bool CManualClockSource::QueryCounterFrequency(int64_t& countsPerSecond) const noexcept
{
    // The flag affects this query alone; ReadCounter goes on following the time.
    if (!counterAvailable_.load())
        return false;
    countsPerSecond = countsPerSecond_;
    return true;
}

int64_t CManualClockSource::ReadCounter() const noexcept
{
    const uint64_t counts =
        ScaleCounter(nanoseconds_.load(), 1000000000u, static_cast<uint64_t>(countsPerSecond_));
    return static_cast<int64_t>(counts);
}

uint64_t CManualClockSource::ReadTickCount() const noexcept
{
    // Whole milliseconds, rounded down: 1999999 nanoseconds read as 1.
    return nanoseconds_.load() / 1000000u;
}

void CManualClockSource::SetCounterAvailable(bool available) noexcept
{
    counterAvailable_.store(available);
}

void CManualClockSource::SetNanoseconds(uint64_t nanoseconds) noexcept
{
    nanoseconds_.store(nanoseconds);
}

void CManualClockSource::SetMicroseconds(uint64_t microseconds) noexcept
{
    nanoseconds_.store(microseconds * 1000u);
}

void CManualClockSource::SetMilliseconds(uint64_t milliseconds) noexcept
{
    nanoseconds_.store(milliseconds * 1000000u);
}

void CManualClockSource::AdvanceNanoseconds(uint64_t nanoseconds) noexcept
{
    // One atomic addition, so advances made by several threads at once all count.
    nanoseconds_.fetch_add(nanoseconds);
}

void CManualClockSource::AdvanceMicroseconds(uint64_t microseconds) noexcept
{
    nanoseconds_.fetch_add(microseconds * 1000u);
}

void CManualClockSource::AdvanceMilliseconds(uint64_t milliseconds) noexcept
{
    nanoseconds_.fetch_add(milliseconds * 1000000u);
}

uint64_t CManualClockSource::GetNanoseconds() const noexcept
{
    return nanoseconds_.load();
}

} // namespace QVG
