/*
 * Checks that a named event holds at most one pending wake however often it is signalled, that its
 * statistics time runs from the first signal to the wake, and that Wait gives true for a signal
 * and false when its time runs out.
 */
#include "net/platform/NamedEvent.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace QVG
{
namespace
{

TEST(NamedEventTest, TwoSignalsBeforeAWakeGiveOneWake)
{
    CNamedEvent event("TestEvent");
    EXPECT_FALSE(event.Wait(0));
    event.Signal();
    event.Signal();
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.IsSignalled());
    EXPECT_FALSE(event.Wait(0));
}

TEST(NamedEventTest, LatencyCountsFromTheFirstSignal)
{
    CManualClockSource source(1000000, 1000000000);
    CScopedClockSource scope(source);
    ASSERT_TRUE(SelectClockSource());

    CNamedEvent event("TestEvent");
    event.Signal();
    // The clock moves only by these steps, so the result is exact: 300 + 700 = 1000, where
    // counting from the second signal would give 700.
    source.AdvanceMicroseconds(300);
    event.Signal();
    source.AdvanceMicroseconds(700);
    ASSERT_TRUE(event.Wait(0));
    EXPECT_EQ(event.GetStatistics().Stop(), 1000u);
}

TEST(NamedEventTest, SignalWakesAWaitingThread)
{
    CNamedEvent event("TestEvent");
    std::atomic<bool> waiting{false};
    // A long wait that only the signal can end within the test's bound.
    auto woken = std::async(std::launch::async,
                            [&]
                            {
                                waiting = true;
                                return event.Wait(60000);
                            });
    // The flag shows only that the thread is about to call Wait. A signal that comes first still
    // passes, because it stays pending until a wait takes it.
    while (!waiting.load())
        std::this_thread::yield();
    event.Signal();
    ASSERT_EQ(woken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(woken.get());
}

TEST(NamedEventTest, WaitTimesOutWithoutASignal)
{
    CNamedEvent event("TestEvent");
    EXPECT_FALSE(event.Wait(5));
}

} // namespace
} // namespace QVG
