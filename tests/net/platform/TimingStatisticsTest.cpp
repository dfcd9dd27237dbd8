/*
 * Checks start and stop measurements and directly added samples against a clock that moves only
 * when a test advances it, so the expected spans are exact. The fixture installs that clock before
 * each test body runs. One running start is kept apart from the accumulated figures, and the tests
 * show which calls change which of the two.
 */
#include "net/platform/TimingStatistics.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"

#include <gtest/gtest.h>

namespace QVG
{
namespace
{

class TimingStatisticsTest : public ::testing::Test
{
  protected:
    TimingStatisticsTest() { SelectClockSource(); }

    CManualClockSource source_{1000000, 1000000000}; // 1 MHz, starting at 1 s
    // Declared after source_, because it takes a reference to it and must be destroyed first.
    CScopedClockSource scope_{source_};
};

TEST_F(TimingStatisticsTest, FreshAndResetFigures)
{
    CTimingStatistics statistics;
    // The largest signed 64-bit value stands for "no sample yet", so the first real sample is
    // smaller and becomes the minimum.
    EXPECT_EQ(statistics.GetMinimum(), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(statistics.GetMaximum(), 0u);
    EXPECT_EQ(statistics.GetCount(), 0u);

    statistics.Start();
    source_.AdvanceMicroseconds(40);
    statistics.Stop();
    // Leaves a second measurement running, so that Reset is seen to drop it as well as the
    // figures.
    statistics.Start();
    statistics.Reset();

    // Reset keeps the previous start and the last duration.
    EXPECT_FALSE(statistics.IsRunning());
    EXPECT_EQ(statistics.GetMinimum(), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(statistics.GetMaximum(), 0u);
    EXPECT_EQ(statistics.GetTotal(), 0u);
    EXPECT_EQ(statistics.GetCount(), 0u);
    EXPECT_EQ(statistics.GetLast(), 40u);
    // The finished measurement began at 1 s, which is 1000000 microseconds.
    EXPECT_EQ(statistics.GetPreviousStart(), 1000000u);
}

TEST_F(TimingStatisticsTest, StopWithoutStartChangesNothing)
{
    CTimingStatistics statistics;
    // Without a running measurement the span is 0, and it is not recorded as a sample. Recording
    // it would pull the minimum down to 0.
    EXPECT_EQ(statistics.Stop(), 0u);
    EXPECT_EQ(statistics.GetCount(), 0u);
    EXPECT_EQ(statistics.GetLast(), 0u);
    EXPECT_EQ(statistics.GetMinimum(), 0x7FFFFFFFFFFFFFFFu);
}

TEST_F(TimingStatisticsTest, EarliestStartWinsAndStopRecordsTheSpan)
{
    CTimingStatistics statistics;
    statistics.Start();
    source_.AdvanceMicroseconds(100);
    statistics.Start(); // ignored: a measurement is running
    source_.AdvanceMicroseconds(50);
    // 100 + 50, counted from the first Start. Had the second Start replaced it, this would be 50.
    EXPECT_EQ(statistics.Stop(), 150u);
    EXPECT_EQ(statistics.GetPreviousStart(), 1000000u);
    EXPECT_FALSE(statistics.IsRunning());

    statistics.Start();
    source_.AdvanceMicroseconds(30);
    EXPECT_EQ(statistics.Stop(), 30u);

    const CTimingStatistics::Snapshot figures = statistics.GetSnapshot();
    EXPECT_EQ(figures.count, 2u);
    EXPECT_EQ(figures.total, 180u);
    EXPECT_EQ(figures.minimum, 30u);
    EXPECT_EQ(figures.maximum, 150u);
    EXPECT_EQ(figures.last, 30u);
    // The second measurement began after 150 microseconds: 1000000 + 150.
    EXPECT_EQ(figures.previousStart, 1000150u);
    // Stop clears the start, so 0 here means that nothing is running.
    EXPECT_EQ(figures.start, 0u);
}

TEST_F(TimingStatisticsTest, AddSampleLeavesTheStartAlone)
{
    CTimingStatistics statistics;
    statistics.Start();
    statistics.AddSample(7);
    statistics.AddSample(3);
    EXPECT_TRUE(statistics.IsRunning());
    EXPECT_EQ(statistics.GetStart(), 1000000u);
    // Only a completed measurement moves the start to this figure, and samples added directly do
    // not.
    EXPECT_EQ(statistics.GetPreviousStart(), 0u);
    EXPECT_EQ(statistics.GetCount(), 2u);
    EXPECT_EQ(statistics.GetMinimum(), 3u);
    EXPECT_EQ(statistics.GetMaximum(), 7u);
    // The most recent sample, 3, which here is also the minimum.
    EXPECT_EQ(statistics.GetLast(), 3u);
}

} // namespace
} // namespace QVG
