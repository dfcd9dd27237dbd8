/*
 * Drives a CNetworkClock from a hand-advanced local clock and checks how synchronisation samples
 * turn into an offset and a readable time. A test feeds samples whose remote time is built from a
 * chosen offset, moves the local clock by exact microseconds, and reads the result back. An
 * ordinary later sample moves the offset part of the way and may not turn the time back, while a
 * reset sample sets it outright and posts a notification. No on-demand handler is installed, so a
 * posted notification is in the log as soon as the sample has been applied.
 */
#include "host/core/NetworkClock.h"

#include "host/core/MOXINotificationCodes.h"
#include "host/core/NotificationManager_MOXI.h"
#include "host/core/NotificationQueue.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "net/wire/LMMessages.h"
#include "tests/host/core/NotificationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace
{

using test::EventLog;
using test::FakeNotificationCore;
using test::RecordingHandler;
using Entries = std::vector<std::string>;

constexpr uint64_t kLocalStart = 1000000; // µs

// Member order matters: the scoped source refers to the source, and the clock is built last from
// the core and the notifications, so it also goes first. The core mutex is held for the whole test
// body and released before any member is destroyed.
class NetworkClockTest : public ::testing::Test
{
  protected:
    NetworkClockTest()
    {
        QVG::SelectClockSource(); // the driven counter: microsecond resolution
        EXPECT_TRUE(notifications.AddHandler(&handler));
        core.mutex.Lock();
    }
    ~NetworkClockTest() override { core.mutex.Unlock(); }

    /** A sample whose network time lies offset µs from the local time now. */
    void ApplyOffset(int64_t offset, bool reset = false, bool flag = false)
    {
        // A negative offset wraps in the cast and the unsigned addition wraps back: -1000 at local
        // time 1000000 gives 999000.
        const uint64_t remote = source.GetNanoseconds() / 1000 + static_cast<uint64_t>(offset);
        clock->Apply(QVG::CQVMessage_LM_GlobalSynchronizedClock(remote, 0, 0x55, flag, reset));
    }
    void Advance(uint64_t microseconds) { source.AdvanceMicroseconds(microseconds); }

    QVG::CManualClockSource source{10000000, kLocalStart * 1000};
    QVG::CScopedClockSource scopedSource{source};
    FakeNotificationCore core;
    CNotificationQueue queue{core};
    NotificationManager_MOXI notifications{queue};
    EventLog log;
    RecordingHandler handler{log, "h"};
    std::unique_ptr<CNetworkClock> clock = std::make_unique<CNetworkClock>(core.mutex, notifications, core);
};

TEST_F(NetworkClockTest, BeforeAnySampleTheNetworkTimeIsTheLocalTime)
{
    EXPECT_EQ(clock->GetTimeUs(), kLocalStart);
    // The flag starts out set, which fits the first sample being taken exactly instead of being
    // approached.
    EXPECT_TRUE(clock->GetFlag());
    Advance(1234567);
    EXPECT_EQ(clock->GetTimeMs(), (kLocalStart + 1234567) / 1000);
}

TEST_F(NetworkClockTest, FirstSampleSetsTheOffsetExactly)
{
    ApplyOffset(4000000);
    EXPECT_EQ(clock->GetOffset(), 4000000);
    EXPECT_EQ(clock->GetTimeUs(), kLocalStart + 4000000);
    EXPECT_EQ(clock->GetValue(), 0x55u);
    EXPECT_FALSE(clock->GetFlag());
    EXPECT_EQ(clock->GetLastSampleLocalTime(), kLocalStart);
    Advance(10);
    EXPECT_EQ(clock->GetTimeUs(), kLocalStart + 4000010);
}

TEST_F(NetworkClockTest, LaterSamplesMoveTheOffsetAQuarterOrHalfWayRoundingDown)
{
    struct Case
    {
        int64_t first;
        int64_t second;
        int64_t expected;
    };
    // The last row lies 1001 below the first offset. Half of that rounds down to -501 and gives
    // -1501, where a truncating division would give -1500.
    const Case cases[] = {
        {4000000, 4000300, 4000075},   // 300 µs off: a quarter of the way
        {4000000, 3999700, 3999925},
        {4000000, 4000500, 4000125},   // 500 µs is still close
        {4000000, 4000501, 4000250},   // half way, rounded down
        {4000000, 4000800, 4000400},   // 800 µs off: half way
        {-1000, -999, -1000},          // shifted, not divided: towards minus infinity
        {-1000, -2001, -1501},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
        // The offset persists between samples, so each case needs a new clock for its first sample
        // to count as a first one.
        clock = std::make_unique<CNetworkClock>(core.mutex, notifications, core);
        ApplyOffset(c.first);
        ApplyOffset(c.second);
        EXPECT_EQ(clock->GetOffset(), c.expected);
    }
}

TEST_F(NetworkClockTest, LoweredOffsetHoldsTheTimeUntilTheLocalClockCatchesUp)
{
    ApplyOffset(4000000);
    const uint64_t before = clock->GetTimeUs();
    // The offset becomes 3999500, so the computed time drops from 5000000 to 4999500. After 499 µs
    // it is 4999999 and still held; 2 µs later it is 5000001, one past the held value.
    ApplyOffset(3999000); // half way: 500 µs lower
    EXPECT_EQ(clock->GetTimeUs(), before);
    Advance(499);
    EXPECT_EQ(clock->GetTimeUs(), before);
    Advance(2);
    EXPECT_EQ(clock->GetTimeUs(), before + 1);
}

TEST_F(NetworkClockTest, ResetSampleLetsTheTimeGoBackAndPostsNotification19Once)
{
    ApplyOffset(4000000);
    const uint64_t before = clock->GetTimeUs();
    ApplyOffset(1000000);
    EXPECT_TRUE(log.Entries().empty()); // an ordinary sample posts nothing
    ApplyOffset(1000000, true);
    EXPECT_EQ(clock->GetOffset(), 1000000);
    EXPECT_LT(clock->GetTimeUs(), before);
    EXPECT_EQ(log.Entries(), (Entries{"h:" + std::to_string(QVNS::MNT_NetworkClockReset)}));
}

TEST_F(NetworkClockTest, SampleWithItsFlagSetMakesTheNextOneStartAfresh)
{
    ApplyOffset(4000000, false, true);
    EXPECT_TRUE(clock->GetFlag());
    // Without the flag on the sample before, this one would move the offset half way, to 3000000.
    ApplyOffset(2000000);
    EXPECT_EQ(clock->GetOffset(), 2000000);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NetworkClockTest, AfterReconnectingToAManagerWhoseClockIsBehindTheTimeRunsAtOnce)
{
    ApplyOffset(10000000); // the first manager
    const uint64_t before = clock->GetTimeUs();
    // The time stood at 11000000 and the new manager's is 2000000. If the old reading still acted
    // as a lower limit, the time would stand still for 9 s.
    clock->Reset();        // connected again, to a manager 9 s behind
    EXPECT_EQ(clock->GetTimeUs(), before) << "the time runs on until the first sample";
    ApplyOffset(1000000);
    const uint64_t local = source.GetNanoseconds() / 1000;
    EXPECT_EQ(clock->GetTimeUs(), local + 1000000);
    Advance(1000);
    EXPECT_EQ(clock->GetTimeUs(), local + 1001000) << "network time must not freeze";
    EXPECT_TRUE(log.Entries().empty()); // the reset is no sample's
}

TEST_F(NetworkClockTest, ExtremeSampleTimesNeitherOverflowNorRunBackwards)
{
    const uint64_t extremes[] = {std::numeric_limits<uint64_t>::max(), 0, uint64_t{1} << 63,
                                 (uint64_t{1} << 63) - 1, 12345};
    uint64_t last = clock->GetTimeUs();
    for (uint64_t remote : extremes)
    {
        SCOPED_TRACE(remote);
        // Neither reset nor flag is set, so even a remote time of 0 right after the largest value
        // may not turn the reading back.
        clock->Apply(QVG::CQVMessage_LM_GlobalSynchronizedClock(remote, 0, 0, false, false));
        const uint64_t now = clock->GetTimeUs();
        EXPECT_GE(now, last);
        last = now;
    }
}

} // namespace
} // namespace QVMOXI
