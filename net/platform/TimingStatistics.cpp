#include "net/platform/TimingStatistics.h"

#include "net/platform/Clock.h"

namespace QVG
{

CTimingStatistics::CTimingStatistics() noexcept
{
    Reset();
}

void CTimingStatistics::Reset() noexcept
{
    start_.store(0);
    total_.store(0);
    count_.store(0);
    maximum_.store(0);
    minimum_.store(kNoMinimum);
}

void CTimingStatistics::Start() noexcept
{
    // 0 means "not running", so a clock that reads exactly 0 starts at 1.
    const uint64_t now = GetTimeMicroseconds();
    uint64_t idle = 0;
    start_.compare_exchange_strong(idle, now != 0 ? now : 1);
}

uint64_t CTimingStatistics::Stop() noexcept
{
    const uint64_t now = GetTimeMicroseconds();
    // Taking the start out in one step lets only one of two racing stops
    // record the span.
    const uint64_t start = start_.exchange(0);
    if (start == 0)
        return 0;
    const uint64_t duration = now > start ? now - start : 0;
    AddSample(duration);
    previousStart_.store(start);
    return duration;
}

void CTimingStatistics::AddSample(uint64_t duration) noexcept
{
    count_.fetch_add(1);
    total_.fetch_add(duration);
    uint64_t minimum = minimum_.load();
    while (duration < minimum && !minimum_.compare_exchange_weak(minimum, duration))
    {
    }
    uint64_t maximum = maximum_.load();
    while (duration > maximum && !maximum_.compare_exchange_weak(maximum, duration))
    {
    }
    last_.store(duration);
}

CTimingStatistics::Snapshot CTimingStatistics::GetSnapshot() const noexcept
{
    return Snapshot{start_.load(),   previousStart_.load(), total_.load(), count_.load(),
                    minimum_.load(), maximum_.load(),       last_.load()};
}

} // namespace QVG
