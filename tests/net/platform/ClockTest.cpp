#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "net/platform/Timer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace QVG
{
namespace
{

constexpr uint64_t kNanosecondsPerMicrosecond = 1000;
constexpr uint64_t kTwoTo32 = 0x100000000ull;

TEST(ClockTest, ScaleCounterIsExactWhereThePlainProductOverflows)
{
    struct Case
    {
        uint64_t counter;
        uint64_t frequency;
        uint64_t units;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 10000000, 1000000, 0},
        {12345, 10000000, 1000000, 1234}, // 1.2345 ms at 10 MHz, truncated
        // 30 days at 10 MHz: counter * 1,000,000 would be about 2.6e19.
        {30ull * 86400 * 10000000, 10000000, 1000000, 30ull * 86400 * 1000000},
        // 200 days of nanoseconds to microseconds: the product would be 1.7e25.
        {200ull * 86400 * 1000000000 + 999, 1000000000, 1000000, 200ull * 86400 * 1000000},
        // An odd frequency: 3 counts per second, 7 counts = 2333 ms.
        {7, 3, 1000, 2333},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(ScaleCounter(c.counter, c.frequency, c.units), c.expected);
    }
}

TEST(ClockTest, TickCountUntilACounterIsSelectedThenTheCounter)
{
    // 1.234567891 s: the tick count has millisecond resolution, the counter
    // does not, so the two paths read differently.
    CManualClockSource source(10000000, 1234567891);
    CScopedClockSource scope(source);

    EXPECT_FALSE(IsPerformanceCounterInUse());
    EXPECT_EQ(GetTimeMilliseconds(), 1234u);
    EXPECT_EQ(GetTimeMicroseconds(), 1234000u);

    ASSERT_TRUE(SelectClockSource());
    EXPECT_TRUE(IsPerformanceCounterInUse());
    EXPECT_EQ(GetTimeMilliseconds(), 1234u);
    EXPECT_EQ(GetTimeMicroseconds(), 1234567u);
}

TEST(ClockTest, FailedFrequencyQueryKeepsTheTickCount)
{
    CManualClockSource source(10000000, 1234567891);
    source.SetCounterAvailable(false);
    CScopedClockSource scope(source);

    EXPECT_FALSE(SelectClockSource());
    EXPECT_FALSE(IsPerformanceCounterInUse());
    EXPECT_EQ(GetTimeMicroseconds(), 1234000u);
}

TEST(ClockTest, MicrosecondsGrowPast32BitsOnBothPaths)
{
    // Whole milliseconds, so that the tick count reads them exactly too:
    // from just below 2^32 microseconds (71.6 minutes) to just above.
    constexpr uint64_t kBefore = 4294000000;
    constexpr uint64_t kAfter = 4299000000;
    static_assert(kBefore < kTwoTo32 && kAfter > kTwoTo32, "the readings straddle 2^32");
    for (const bool counter : {false, true})
    {
        SCOPED_TRACE(counter ? "counter" : "tick count");
        CManualClockSource source(10000000, kBefore * kNanosecondsPerMicrosecond);
        source.SetCounterAvailable(counter);
        CScopedClockSource scope(source);
        SelectClockSource();

        EXPECT_EQ(GetTimeMicroseconds(), kBefore);
        source.AdvanceMicroseconds(kAfter - kBefore);
        EXPECT_EQ(GetTimeMicroseconds(), kAfter);
    }
}

TEST(ClockTest, MicrosecondsStayExactAfterMonthsOfUptime)
{
    // A 10 MHz counter after 45 days; the plain counter * 1,000,000 overflows.
    const uint64_t microseconds = 45ull * 86400 * 1000000 + 123456;
    CManualClockSource source(10000000, microseconds * kNanosecondsPerMicrosecond);
    CScopedClockSource scope(source);
    ASSERT_TRUE(SelectClockSource());
    EXPECT_EQ(GetTimeMicroseconds(), microseconds);
}

TEST(ClockTest, MillisecondIntervalAcrossThe32BitWrap)
{
    for (const bool counter : {false, true})
    {
        SCOPED_TRACE(counter ? "counter" : "tick count");
        CManualClockSource source(10000000);
        source.SetCounterAvailable(counter);
        source.SetMilliseconds(kTwoTo32 - 10);
        CScopedClockSource scope(source);
        SelectClockSource();

        const uint32_t before = GetTimeMilliseconds();
        EXPECT_EQ(before, 0xFFFFFFF6u);
        CTimer timer;
        timer.Start();
        source.AdvanceMilliseconds(25);
        const uint32_t after = GetTimeMilliseconds();
        EXPECT_EQ(after, 15u);
        EXPECT_EQ(static_cast<uint32_t>(after - before), 25u);
        EXPECT_EQ(timer.GetElapsed(), 25u);
    }
}

TEST(ClockTest, SystemClockSelectsTheCounterAndDoesNotGoBack)
{
    // The system source: both readings come from CLOCK_MONOTONIC.
    EXPECT_TRUE(SelectClockSource());
    const uint64_t first = GetTimeMicroseconds();
    const uint64_t second = GetTimeMicroseconds();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
}

TEST(TimerTest, StartsOnceResetsAndStartsAutomatically)
{
    CManualClockSource source(10000000);
    source.SetMilliseconds(0); // a start at clock value 0 is still a start
    CScopedClockSource scope(source);

    CTimer timer;
    EXPECT_FALSE(timer.IsStarted());
    source.AdvanceMilliseconds(7);
    EXPECT_EQ(timer.GetElapsed(), 0u);

    source.SetMilliseconds(0);
    timer.Start();
    source.AdvanceMilliseconds(10);
    timer.Start(); // already started: keeps the first start
    source.AdvanceMilliseconds(5);
    EXPECT_EQ(timer.GetElapsed(), 15u);

    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0u);

    CAutoStartTimer automatic;
    source.AdvanceMilliseconds(3);
    EXPECT_EQ(automatic.GetElapsed(), 3u);
}

} // namespace
} // namespace QVG
