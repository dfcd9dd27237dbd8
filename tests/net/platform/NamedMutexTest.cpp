/*
 * Checks the ownership rules of a named mutex and the wait times it records. The contention tests
 * hold the lock, start a second thread and poll the statistics until its wait has begun; only then
 * do they unlock, so the waiter is known to have met a held mutex. Tests of broken contracts are
 * built only where assertions are active.
 */
#include "net/platform/NamedMutex.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace QVG
{
namespace
{

using TestSupport::WaitUntil;

TEST(NamedMutexTest, ReentrantOnOneThreadAndFreeAfterAsManyUnlocks)
{
    CNamedMutex mutex("TestMtx");
    EXPECT_STREQ(mutex.GetName(), "TestMtx");

    mutex.Lock();
    mutex.Lock();
    EXPECT_EQ(mutex.GetBusyCount(), 2u);

    std::atomic<bool> acquired{false};
    std::thread other(
        [&]
        {
            mutex.Lock();
            acquired = true;
            mutex.Unlock();
        });
    // The waiter has begun its wait once the statistics run.
    ASSERT_TRUE(WaitUntil([&] { return mutex.GetStatistics().IsRunning(); }));

    mutex.Unlock();
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    // The count covers the holder's nested locks and not the waiting thread: 2 went to 1, so the
    // mutex is still held.
    EXPECT_EQ(mutex.GetBusyCount(), 1u);
    EXPECT_FALSE(acquired.load());

    mutex.Unlock();
    EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
    // The other thread sets its flag before it unlocks, so only the join ensures that the count
    // read below is back to 0.
    other.join();
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
    EXPECT_EQ(mutex.GetBusyCount(), 0u);
}

TEST(NamedMutexTest, StatisticsRecordTheTimeSpentWaiting)
{
    CManualClockSource source(1000000, 5000000000);
    CScopedClockSource scope(source);
    ASSERT_TRUE(SelectClockSource());

    CNamedMutex mutex("TestMtx");
    {
        CNamedMutexLock lock(mutex); // uncontended: a wait of 0
    }
    EXPECT_EQ(mutex.GetStatistics().GetCount(), 1u);
    EXPECT_EQ(mutex.GetStatistics().GetLast(), 0u);

    mutex.Lock();
    std::thread waiter([&] { CNamedMutexLock lock(mutex); });
    // The clock may move only after the wait has begun; advanced earlier, it would leave the
    // waiter less than the expected 2500.
    ASSERT_TRUE(WaitUntil([&] { return mutex.GetStatistics().IsRunning(); }));
    source.AdvanceMicroseconds(2500);
    mutex.Unlock();
    waiter.join();

    // The guard, the test's own Lock and the waiter's.
    EXPECT_EQ(mutex.GetStatistics().GetCount(), 3u);
    // The three recorded waits are 0, 0 and 2500, which gives the last, maximum and minimum below.
    EXPECT_EQ(mutex.GetStatistics().GetLast(), 2500u);
    EXPECT_EQ(mutex.GetStatistics().GetMaximum(), 2500u);
    EXPECT_EQ(mutex.GetStatistics().GetMinimum(), 0u);
}

} // namespace
} // namespace QVG

#ifndef NDEBUG
namespace
{

// Each block runs in a child process that must die with the failed assertion's expression in its
// error output.
TEST(NamedMutexDeathTest, BrokenLockContractsAbort)
{
    EXPECT_DEATH(
        {
            QVG::CNamedMutex mutex("NotHeld");
            mutex.Unlock();
        },
        "IsHeldByCurrentThread");
    EXPECT_DEATH(
        {
            QVG::CNamedMutex mutex("NotHeld");
            mutex.AssertHeld();
        },
        "IsHeldByCurrentThread");
    EXPECT_DEATH(
        {
            auto* mutex = new QVG::CNamedMutex("DestroyedHeld");
            mutex->Lock();
            delete mutex;
        },
        "busyCount_");
}

TEST(NamedMutexTest, AssertHeldPassesForTheHolderOnly)
{
    QVG::CNamedMutex mutex("Held");
    QVG::CNamedMutexLock lock(mutex);
    mutex.AssertHeld();
    // Starts as true so that the check passes only if the other thread really stored false.
    bool heldElsewhere = true;
    std::thread([&] { heldElsewhere = mutex.IsHeldByCurrentThread(); }).join();
    EXPECT_FALSE(heldElsewhere);
}

} // namespace
#endif
