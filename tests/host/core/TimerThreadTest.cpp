/*
 * Tests the timer thread in two ways: as a running thread whose handlers report back what they
 * saw, and as single steps called by the test on a driven clock. The core lock is the shared
 * state: handlers run with it held, tests take it to create timers or read plain results, and it
 * must be free when the thread is stopped.
 */
#include "host/core/TimerThread.h"

#include "host/core/NetworkClock.h"
#include "host/core/NotificationManager_MOXI.h"
#include "host/core/NotificationQueue.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/host/core/NotificationTestSupport.h"
#include "tests/host/core/TimerTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

namespace QVMOXI
{
namespace
{

using test::FakeNotificationCore;
using test::RecordingGlobalTimerHandler;
using test::RecordingTimerHandler;

/** The host core's parts that the timer thread uses. */
class TimerThreadTest : public ::testing::Test
{
  protected:
    FakeNotificationCore core;
    CNotificationQueue queue{core};
    NotificationManager_MOXI notifications{queue};
    CNetworkClock networkClock{core.mutex, notifications, core};
};

/** What a handler saw of the thread that called it. */
struct CallingThread
{
    // Written last by the handler, so a test that reads true may also read the plain id and name.
    std::atomic<bool> called{false};
    std::atomic<bool> lockHeld{false};
    std::thread::id id;
    std::string name;
};

TEST_F(TimerThreadTest, TimersFireOnTheTimerThreadWithTheCoreLockHeld)
{
    TimerThread thread(core, core.mutex, networkClock, nullptr);
    EXPECT_EQ(thread.GetThread().GetPeriod(), TimerThread::kFirstPeriod);
    ASSERT_TRUE(thread.Start());

    CallingThread seen;
    RecordingTimerHandler handler;
    handler.onCall = [&](QVNS::ITimer*) {
        if (seen.called.load())
            return;
        // Sixteen bytes is the Linux limit for a thread name with its terminator.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen.name = name;
        seen.id = std::this_thread::get_id();
        seen.lockHeld = core.mutex.IsHeldByCurrentThread();
        seen.called = true;
    };
    RecordingGlobalTimerHandler global;
    {
        // Held just for this block; the timer thread needs the lock before it can call any
        // handler.
        QVG::CNamedMutexLock lock(core.mutex);
        QVNS::ITimer* timer = thread.GetTimers().CreateTimer(&handler);
        ASSERT_NE(timer, nullptr);
        timer->Start(5, false);
        ASSERT_TRUE(thread.GetGlobalTimer().Register(0xFFFF, &global));
    }
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return handler.count.load() >= 3; }));
    EXPECT_TRUE(seen.called.load());
    EXPECT_NE(seen.id, std::this_thread::get_id());
    EXPECT_EQ(seen.name, "Timer Thread");
    EXPECT_TRUE(seen.lockHeld.load());
    // The handlers were declared after the thread and are destroyed before it, so the thread has
    // to stop here, while they still exist.
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    QVG::CNamedMutexLock lock(core.mutex);
    EXPECT_FALSE(global.calls.empty()); // the first global tick reports the current phase
    EXPECT_EQ(core.registry.GetCount(), 1u);
}

TEST_F(TimerThreadTest, DestroyingTheThreadStopsItAndDeletesEveryTimer)
{
    RecordingTimerHandler handler;
    RecordingGlobalTimerHandler global;
    {
        TimerThread thread(core, core.mutex, networkClock, nullptr);
        ASSERT_TRUE(thread.Start());
        // Declared after the thread, so it is released before the thread's destructor stops it.
        // The handlers outside the block outlive both.
        QVG::CNamedMutexLock lock(core.mutex);
        thread.GetTimers().CreateTimer(&handler)->Start(1, false);
        thread.GetTimers().CreateTimer(&handler);
        ASSERT_TRUE(thread.GetGlobalTimer().Register(1, &global));
        EXPECT_EQ(core.registry.GetCount(), 2u);
    }
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

/** The step on a driven clock, without the thread. */
class TimerStepTest : public TimerThreadTest
{
  protected:
    TimerStepTest()
    {
        source.SetMilliseconds(1000);
        core.mutex.Lock();
    }
    // The thread member is destroyed after this body, so the lock is free by then.
    ~TimerStepTest() override { core.mutex.Unlock(); }

    QVG::CManualClockSource source;
    QVG::CScopedClockSource scopedSource{source};
    TimerThread thread{core, core.mutex, networkClock, nullptr};
};

TEST_F(TimerStepTest, PeriodFollowsTheNextDueTimerBetweenOneAnd50Milliseconds)
{
    RecordingTimerHandler handler;
    EXPECT_EQ(thread.Step(1000), 40u); // no timer
    EXPECT_EQ(thread.GetPeriod(), 40u);
    QVNS::ITimer* timer = thread.GetTimers().CreateTimer(&handler);
    timer->Start(3, false);
    EXPECT_EQ(thread.Step(1000), 3u);
    EXPECT_EQ(thread.Step(1003), 3u);
    EXPECT_EQ(handler.count.load(), 1);
    // The zero wait is raised to the shortest period.
    timer->Start(0, false); // due at every tick
    // The step takes its network time from this clock: 1004 ms becomes 1004000 us.
    source.SetMilliseconds(1004);
    EXPECT_EQ(thread.Step(1004), TimerThread::kShortestPeriod);
    EXPECT_EQ(handler.Calls().back().networkTime, 1004000u); // the network time of the step
}

#ifndef NDEBUG
TEST_F(TimerThreadTest, StoppingWithTheCoreLockHeldIsAContractBreach)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TimerThread thread(core, core.mutex, networkClock, nullptr);
    // The statement runs in a child process, so the lock taken there does not stay held in this
    // one.
    EXPECT_DEATH(
        {
            core.mutex.Lock();
            thread.Stop();
        },
        "IsHeldByCurrentThread");
}
#endif

} // namespace
} // namespace QVMOXI
