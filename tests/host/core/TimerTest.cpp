/*
 * Drives the timer collection and the global timer by hand: tests pass the local and network time
 * to each tick, so no test waits for real time. Both fixtures hold the core lock on the test
 * thread from constructor to destructor, which lets test bodies call timers and ticks directly.
 * The collection's tests look at when handlers fire, at the wait a tick returns and at deletion
 * during a walk. The global timer's tests look at the bits a tick reports, the mask that limits
 * them for each handler, and the 20 s cycle from which the phase is computed.
 */
#include "host/core/GlobalTimer.h"
#include "host/core/TimerCollection.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/host/core/NotificationTestSupport.h"
#include "tests/host/core/TimerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace
{

using test::FakeNotificationCore;
using test::RecordingGlobalTimerHandler;
using test::RecordingTimerHandler;
using Times = std::vector<uint32_t>;

/** Timers on a driven clock, the core lock held by the test thread. */
class TimerCollectionTest : public ::testing::Test
{
  protected:
    // Members are initialized before this body runs, so now already holds 1000 and the driven
    // clock agrees with the first tick.
    TimerCollectionTest()
    {
        source.SetMilliseconds(now);
        core.mutex.Lock();
    }
    // Timers are deleted while the lock is still held; the collection itself is destroyed later,
    // after the unlock, and then has none left.
    ~TimerCollectionTest() override
    {
        timers.DeleteAll();
        core.mutex.Unlock();
    }

    /** The network time the tests pass with each tick. */
    static uint64_t NetworkTime(uint32_t ms) { return uint64_t{ms} * 1000 + 7; }

    /** Ticks every step ms up to until; gives the ticks on which handler was
        called. */
    Times RunUntil(uint32_t until, uint32_t step, const RecordingTimerHandler& handler)
    {
        // The first tick comes one step after now, and none goes past until. From 1000 to 1500 in
        // steps of 7 there are 71 ticks, the last at 1497, and now stays there for the next run.
        Times fired;
        while (now + step <= until)
        {
            now += step;
            source.SetMilliseconds(now);
            // Comparing the count before and after notes a tick once, even if the handler were
            // called twice in it.
            const int before = handler.count.load();
            timers.Tick(now, NetworkTime(now));
            if (handler.count.load() != before)
                fired.push_back(now);
        }
        return fired;
    }

    // The collection keeps the timer. A test need not delete it, as the fixture's destructor
    // removes what is left.
    QVNS::ITimer* Create(RecordingTimerHandler& handler)
    {
        QVNS::ITimer* timer = timers.CreateTimer(&handler);
        EXPECT_NE(timer, nullptr);
        return timer;
    }

    // Declaration order matters: the scoped source is built from source, and the collection from
    // the core and its mutex. Destruction runs the other way round.
    QVG::CManualClockSource source;
    QVG::CScopedClockSource scopedSource{source};
    FakeNotificationCore core;
    CTimerCollection timers{core, core.mutex};
    uint32_t now = 1000;
};

// The fifteenth tick is 1105, the first at or after 1100. The next firing is due at 1205 and comes
// at 1210. Counted from the start instead, it would be due at 1200 and come at 1203, so the
// expected list tells the two rules apart.
TEST_F(TimerCollectionTest, RepeatingTimerKeepsItsPeriodFromTheTickItFiredOn)
{
    RecordingTimerHandler handler;
    QVNS::ITimer* timer = Create(handler);
    timer->Start(100, false);
    timers.Tick(now, NetworkTime(now)); // the start makes the collection look at once
    // Ticks every 7 ms: first at or after 1100, then at or after each firing + 100.
    EXPECT_EQ(RunUntil(1500, 7, handler), (Times{1105, 1210, 1315, 1420}));
    const std::vector<test::TimerCall> calls = handler.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].timer, timer);
    EXPECT_EQ(calls[0].moxi, &core.moxi);
    EXPECT_EQ(calls[0].networkTime, NetworkTime(1105));
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(core.applicationCalls.GetCount(), 4u); // each call is timed
}

TEST_F(TimerCollectionTest, OneShotTimerFiresOnceAndCanBeArmedAgain)
{
    RecordingTimerHandler handler;
    QVNS::ITimer* timer = Create(handler);
    timer->Start(50, true);
    EXPECT_EQ(RunUntil(1300, 10, handler), (Times{1050}));
    EXPECT_FALSE(timer->IsRunning());
    // The earlier run left now at 1300, so 20 ms more make the timer due at 1320, and the ticks up
    // to 1400 bring no second call.
    timer->Start(20, true);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(RunUntil(1400, 10, handler), (Times{1320}));
}

TEST_F(TimerCollectionTest, TempoGivesThePeriodOfOneBeatAndZeroStops)
{
    RecordingTimerHandler handler;
    QVNS::ITimer* timer = Create(handler);
    auto* implementation = static_cast<CTimer*>(timer);
    // The period is 60000 ms divided by the beats, with the fraction dropped: 60000 / 7 gives
    // 8571, and 60000 / 65535 gives 0. That zero period still counts as running, unlike a tempo of
    // zero.
    const struct
    {
        uint16_t bpm;
        uint32_t period;
    } cases[] = {{120, 500}, {60, 1000}, {1, 60000}, {7, 8571}, {65535, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bpm);
        timer->StartTempo(c.bpm, false);
        EXPECT_TRUE(timer->IsRunning());
        EXPECT_EQ(implementation->GetPeriod(), c.period);
    }
    timer->StartTempo(0, false); // no period: stops instead of dividing by zero
    EXPECT_FALSE(timer->IsRunning());
}

// The early tick must not restart the wait: 15 ms after the first look 25 are left, and at 40 ms
// the full wait begins again.
TEST_F(TimerCollectionTest, WithoutTimersTheCollectionLooksEvery40Milliseconds)
{
    EXPECT_EQ(timers.Tick(now, 0), CTimerCollection::kLongestWait);
    EXPECT_EQ(timers.Tick(now + 15, 0), 25u); // not due yet: the rest of the wait
    EXPECT_EQ(timers.Tick(now + 40, 0), CTimerCollection::kLongestWait);
}

TEST_F(TimerCollectionTest, NextDueTimerShortensTheWait)
{
    RecordingTimerHandler handler;
    Create(handler)->Start(15, false);
    EXPECT_EQ(timers.Tick(now, 0), 15u);
    EXPECT_EQ(timers.Tick(now + 15, 0), 15u); // fired, due again 15 ms after that tick
}

TEST_F(TimerCollectionTest, HandlerDeletingItsOwnTimerDoesNotDisturbTheOthers)
{
    RecordingTimerHandler first, second, third;
    Create(first)->Start(10, false);
    Create(second)->Start(10, false);
    Create(third)->Start(10, false);
    const uint32_t registered = core.registry.GetCount();
    // The walk is still at this timer when it is deleted, so the third handler's count shows
    // whether the walk can go on from there.
    second.onCall = [this](QVNS::ITimer* timer) { EXPECT_TRUE(timers.DeleteTimer(timer)); };
    RunUntil(now + 10, 10, first);
    EXPECT_EQ(first.count.load(), 1);
    EXPECT_EQ(second.count.load(), 1);
    EXPECT_EQ(third.count.load(), 1);
    EXPECT_EQ(timers.GetCount(), 2u);
    EXPECT_EQ(core.registry.GetCount(), registered - 1); // finally released once the walk let go
}

TEST_F(TimerCollectionTest, HandlerDeletingTheNextTimerHasTheRestTickedAtOnce)
{
    RecordingTimerHandler first, second, third;
    Create(first)->Start(10, false);
    QVNS::ITimer* next = Create(second);
    next->Start(10, false);
    Create(third)->Start(10, false);
    first.onCall = [this, next](QVNS::ITimer*) { EXPECT_TRUE(timers.DeleteTimer(next)); };
    now += 10;
    EXPECT_EQ(timers.Tick(now, 0), 0u); // the walk was cut short: look again at once
    EXPECT_EQ(second.count.load(), 0);
    // Ticked with the same time on purpose. The first timer is by now due 10 ms later, so its
    // handler does not run again and try to delete the same timer twice.
    timers.Tick(now, 0);
    EXPECT_EQ(third.count.load(), 1);
    // The callback holds a pointer to a deleted timer, so it is dropped once it has done its work.
    first.onCall = nullptr;
}

TEST_F(TimerCollectionTest, TimersAreRegisteredHostObjectsAndDeletedOnce)
{
    RecordingTimerHandler handler;
    const uint32_t before = core.registry.GetCount();
    QVNS::ITimer* timer = Create(handler);
    auto* implementation = static_cast<CTimer*>(timer);
    EXPECT_EQ(core.registry.GetCount(), before + 1);
    EXPECT_EQ(implementation->GetObjectType(), CTimer::kObjectKind);
    EXPECT_EQ(implementation->GetReleaseLevel(), CTimer::kReleaseLevel);
    EXPECT_TRUE(implementation->IsOneShot());
    EXPECT_FALSE(timer->IsRunning());

    RecordingTimerHandler otherHandler;
    // Shares the core, and so the registry, with the fixture's collection. The registry count
    // therefore rises by two in all and falls by one when the fixture's own timer is deleted.
    CTimerCollection other(core, core.mutex);
    QVNS::ITimer* foreign = other.CreateTimer(&otherHandler);
    EXPECT_FALSE(timers.DeleteTimer(foreign)); // not in this collection
    EXPECT_FALSE(timers.DeleteTimer(nullptr));
    EXPECT_TRUE(timers.DeleteTimer(timer));
    EXPECT_EQ(core.registry.GetCount(), before + 1); // the foreign one is left
    EXPECT_EQ(timers.GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// Global timer

class GlobalTimerTest : public ::testing::Test
{
  protected:
    GlobalTimerTest() { core.mutex.Lock(); }
    ~GlobalTimerTest() override { core.mutex.Unlock(); }

    FakeNotificationCore core;
    CGlobalTimer global{core, core.mutex};
};

TEST_F(GlobalTimerTest, PhaseWordFollowsTheQuartersSecondsAndHalfSeconds)
{
    // In these rows bits 0 and 1 count quarter seconds, bit 2 is set in odd seconds, and bits 3
    // and 4 count 5 s steps of the 20 s cycle. At 15 s that is 3 * 8 + 4 = 28. At 4999999 us,
    // second 4 is even, which leaves quarter 3.
    const struct
    {
        uint64_t offset;
        uint16_t phase;
    } cases[] = {
        {0, 0},           {249999, 0},       {250000, 0x01},    {500000, 0x02},    {750000, 0x03},
        {1000000, 0x04},  {1750000, 0x07},   {2000000, 0},      {4999999, 0x03},   {5000000, 12},
        {10000000, 16},   {15000000, 28},    {19999999, 0x1F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(CGlobalTimer::ComputePhase(c.offset), c.phase);
    }
}

TEST_F(GlobalTimerTest, FirstTickReportsTheHalfSecondEdgeAndTheSetPhaseBits)
{
    RecordingGlobalTimerHandler all, quarter, fiveSeconds;
    ASSERT_TRUE(global.Register(0xFFFF, &all));
    ASSERT_TRUE(global.Register(CGlobalTimer::kPhaseSecondQuarter, &quarter));
    ASSERT_TRUE(global.Register(CGlobalTimer::kPhaseQuarterMask, &fiveSeconds));
    // Phase 3 at 750000 us together with the half-second edge 0x4000 makes 0x4003. The third mask
    // shares no bit with it, so that handler is left out and two application calls are timed, not
    // three.
    EXPECT_EQ(global.Tick(1000, 750000), 0x4003u);
    ASSERT_EQ(all.calls.size(), 1u);
    EXPECT_EQ(all.calls[0].changedBits, 0x4003u);
    EXPECT_EQ(all.calls[0].networkTime, 750000u);
    ASSERT_EQ(quarter.calls.size(), 1u);
    EXPECT_EQ(quarter.calls[0].changedBits, 0x01u); // limited to its mask
    EXPECT_TRUE(fiveSeconds.calls.empty());
    EXPECT_EQ(core.applicationCalls.GetCount(), 2u);
}

TEST_F(GlobalTimerTest, SecondMaskIsCalledOncePerSecondAtTheTickAfterIt)
{
    // Ticks less than 50 ms after the last effective one are ignored, so every fifth tick counts:
    // 1000, 1050 and so on. Local time 2000 is among them, which is why the new second is first
    // seen at network time 2003000.
    RecordingGlobalTimerHandler seconds;
    ASSERT_TRUE(global.Register(CGlobalTimer::kEdgeSecondBegins, &seconds));
    // Network time runs with the local milliseconds; ticks every 10 ms.
    for (uint32_t now = 1000; now < 6000; now += 10)
        global.Tick(now, uint64_t{now} * 1000 + 3000);
    // The seconds that begin at 2, 3, 4 and 5 s (the first tick, at 1.003 s,
    // sees no second begin).
    ASSERT_EQ(seconds.calls.size(), 4u);
    for (size_t i = 0; i < seconds.calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seconds.calls[i].changedBits, CGlobalTimer::kEdgeSecondBegins);
        EXPECT_EQ(seconds.calls[i].networkTime % 1000000, 3000u); // the first tick of the second
    }
}

TEST_F(GlobalTimerTest, TicksCloserThan50MillisecondsDoNothing)
{
    RecordingGlobalTimerHandler all;
    ASSERT_TRUE(global.Register(0xFFFF, &all));
    EXPECT_NE(global.Tick(1000, 750000), 0u);
    // Network time 250000 would change the phase from 3 to 1, so the zero comes from the 49 ms
    // alone. The same network time is reported one millisecond later.
    EXPECT_EQ(global.Tick(1049, 250000), 0u);
    EXPECT_EQ(all.calls.size(), 1u);
    EXPECT_NE(global.Tick(1050, 250000), 0u);
}

TEST_F(GlobalTimerTest, CycleStartMovesOnOrIsRoundedDown)
{
    // The rows run in order on one timer, so each starts from the cycle start that the row before
    // it left.
    const struct
    {
        uint64_t networkTime;
        uint64_t cycleStart;
    } steps[] = {
        {5000000, 0},           // inside the first cycle
        {25000000, 20000000},   // one cycle on
        {100000000, 100000000}, // far ahead: rounded down
        {50000000, 40000000},   // behind: rounded down
        {59999999, 40000000},
    };
    uint32_t now = 1000;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.networkTime);
        global.Tick(now, step.networkTime);
        EXPECT_EQ(global.GetCycleStart(), step.cycleStart);
        // A smaller step would make the tick do nothing and leave the cycle start unchanged.
        now += 50;
    }
}

TEST_F(GlobalTimerTest, RegisteringAgainChangesTheMaskAndHandlersMayUnregisterDuringTheirCall)
{
    RecordingGlobalTimerHandler first, second;
    ASSERT_TRUE(global.Register(0x01, &first));
    // Changes the existing entry and adds none, so three successful registrations leave a count of
    // 2.
    ASSERT_TRUE(global.Register(0xFFFF, &first));
    ASSERT_TRUE(global.Register(0xFFFF, &second));
    EXPECT_EQ(global.GetCount(), 2u);
    first.onCall = [&] {
        EXPECT_TRUE(global.Unregister(&first));
        EXPECT_TRUE(global.Unregister(&second)); // the next one, before its turn
    };
    global.Tick(1000, 750000);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(global.GetCount(), 0u);
    EXPECT_FALSE(global.Unregister(&first));
    EXPECT_FALSE(global.Register(1, nullptr));
}

} // namespace
} // namespace QVMOXI
