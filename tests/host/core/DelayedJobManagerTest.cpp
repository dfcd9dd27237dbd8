/*
 * Checks when delayed jobs run, how they are cancelled or flushed, and who keeps their objects
 * alive meanwhile. The tests add jobs with a due time and drive the walk by passing chosen times
 * to Tick; the event log then shows actions, cleanups and deletions in order. NewObject hands out
 * one reference, which a test adopts or releases by hand, and a pending job holds another. Two
 * tests run Tick beside a second thread, once against a flush and once against cancels.
 */
#include "host/core/DelayedJobManager.h"

#include "host/core/ObjectRef.h"
#include "tests/host/core/FakeObjectCore.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace QVMOXI
{
namespace
{

using test::EventLog;
using test::FakeObjectCore;
using test::LoggingObject;
using Entries = std::vector<std::string>;

// Counts the calls so that a test can tell a single final release from a missing or repeated one.
class CountingHook : public QVNS::IObjectHook
{
  public:
    void OnObjectFinalRelease(QVNS::IObject*) noexcept override { ++calls; }
    int calls = 0;
};

class DelayedJobManagerTest : public ::testing::Test
{
  protected:
    LoggingObject* NewObject(const std::string& name)
    {
        auto* object = new LoggingObject(&core_, log_, name);
        // An ASSERT would not compile here, since it returns without a value; a failed
        // registration is recorded and the object is still returned.
        EXPECT_TRUE(object->Register(0));
        return object;
    }

    /** The protocol thread's step: a tick under the core lock. */
    void Tick(uint32_t now)
    {
        CCoreLock lock(&core_);
        jobs_.Tick(now);
    }

    // The log comes before the core so that it is destroyed after it: objects let go by the core's
    // destruction can still write their entries. The jobs reference is an alias into the core and
    // must follow it.
    EventLog log_;
    FakeObjectCore core_;
    DelayedJobManager& jobs_ = core_.jobs;
};

TEST_F(DelayedJobManagerTest, AJobRunsAtTheFirstTickAfterItsDueTimeOnce)
{
    auto object = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("a"));
    ASSERT_TRUE(jobs_.AddJob(object.Get(), 7, 8, 100));
    EXPECT_EQ(object->GetRefCount(), 2); // the job holds its own reference

    Tick(99);
    Tick(100); // due, but not before now
    EXPECT_EQ(log_.Entries(), Entries{});
    Tick(101);
    Tick(200);
    EXPECT_EQ(log_.Entries(), Entries{"a job 7,8"});
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    EXPECT_EQ(object->GetRefCount(), 1);
}

TEST_F(DelayedJobManagerTest, DueTimesCompareAcrossTheMillisecondWrap)
{
    auto object = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("a"));
    // The due time lies 16 ms before the counter wraps. The first tick is 16 ms early; the second,
    // 0x10, is 32 ms late, though a plain comparison would take it for the smaller number and
    // never run the job.
    ASSERT_TRUE(jobs_.AddJob(object.Get(), 1, 0, 0xFFFFFFF0u));
    Tick(0xFFFFFFE0u);
    EXPECT_EQ(log_.Entries(), Entries{});
    Tick(0x10u); // 32 ms later, after the wrap
    EXPECT_EQ(log_.Entries(), Entries{"a job 1,0"});
}

TEST_F(DelayedJobManagerTest, CancelledJobsNeverRunAndDropTheirReference)
{
    CountingHook hook;
    LoggingObject* object = NewObject("a");
    object->AddHook(&hook);
    ASSERT_TRUE(jobs_.AddJob(object, 1, 0, 10));
    ASSERT_TRUE(jobs_.AddJob(object, 2, 0, 20));
    object->Release(); // the application's reference; the jobs keep it alive
    EXPECT_EQ(log_.Entries(), Entries{});

    jobs_.CancelJobsFor(object);
    // The test has given up its own reference and still uses the object here, so cancelled jobs
    // must keep theirs until the next walk.
    EXPECT_TRUE(object->AreDelayedJobsCancelled());
    EXPECT_FALSE(jobs_.AddJob(object, 3, 0, 0)); // no new job for a going object
    Tick(1000);

    // Dropping the jobs released the last references: the final release ran.
    EXPECT_EQ(log_.Entries(), (Entries{"a cleanup", "a deleted"}));
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    EXPECT_EQ(core_.registry.GetCount(), 0u);
}

TEST_F(DelayedJobManagerTest, AnActionMayCancelALaterJobOrAddANewOne)
{
    auto first = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("first"));
    auto second = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("second"));
    auto third = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("third"));
    first->onJob = [&](uint32_t, uint32_t)
    {
        // Both calls change the list while Tick is inside the first job's action, with the core
        // lock held.
        jobs_.CancelJobsFor(second.Get());
        EXPECT_TRUE(jobs_.AddJob(third.Get(), 3, 0, 0));
    };
    ASSERT_TRUE(jobs_.AddJob(first.Get(), 1, 0, 0));
    ASSERT_TRUE(jobs_.AddJob(second.Get(), 2, 0, 0));

    Tick(5);
    // The job appended during the walk is reached by the same walk.
    EXPECT_EQ(log_.Entries(), (Entries{"first job 1,0", "third job 3,0"}));
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    // Only the test's own reference is left, so the cancelled job gave its one back without
    // running.
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST_F(DelayedJobManagerTest, FlushDropsPendingJobsWithoutRunningThem)
{
    CountingHook hook;
    LoggingObject* object = NewObject("a");
    object->AddHook(&hook);
    ASSERT_TRUE(jobs_.AddJob(object, 1, 0, 0));
    object->Release();

    // The job was due at time 0, yet the log must show no action, only the cleanup and deletion
    // that follow from dropping the last reference.
    jobs_.Flush();
    EXPECT_EQ(log_.Entries(), (Entries{"a cleanup", "a deleted"}));
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    EXPECT_FALSE(jobs_.IsFlushing());
}

// Sums the milliseconds asked for. It is atomic because the flushing thread adds to it while the
// action on the other thread reads it.
std::atomic<uint32_t> gFlushSleeps{0};

void CountFlushSleep(uint32_t milliseconds)
{
    gFlushSleeps.fetch_add(milliseconds);
}

TEST_F(DelayedJobManagerTest, FlushSleepsOnlyWhileAnotherWalkerHoldsJobs)
{
    gFlushSleeps = 0;
    jobs_.SetSleepFunction(&CountFlushSleep);
    jobs_.Flush();
    EXPECT_EQ(gFlushSleeps.load(), 0u) << "an empty list needs no wait";

    // A tick on the protocol thread is inside an action: the flush cannot
    // unlink the jobs that walk still stands on, and waits in 1 ms steps.
    auto walked = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("walked"));
    auto blocked = QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("blocked"));
    std::atomic<bool> inside{false};
    walked->onJob = [&](uint32_t, uint32_t)
    {
        inside = true;
        // The action stays inside the walk until the flush has asked for a sleep at least once.
        // Without this the tick could end first and the flush would find nothing to wait for.
        TestSupport::WaitUntil([&] { return gFlushSleeps.load() > 0; });
    };
    ASSERT_TRUE(jobs_.AddJob(walked.Get(), 1, 0, 0));
    ASSERT_TRUE(jobs_.AddJob(blocked.Get(), 2, 0, 0));
    std::thread protocol([&] { Tick(5); });
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return inside.load(); }));
    jobs_.Flush();
    protocol.join();
    EXPECT_GT(gFlushSleeps.load(), 0u);
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    EXPECT_EQ(log_.Entries(), Entries{"walked job 1,0"}) << "the flushed job never ran";
    jobs_.SetSleepFunction(nullptr);
}

TEST_F(DelayedJobManagerTest, NoJobForAnObjectInItsFinalRelease)
{
    LoggingObject* object = NewObject("a");
    // Starts as true so that the test also fails if the cleanup never runs.
    bool added = true;
    object->onCleanup = [&] { added = jobs_.AddJob(object, 1, 0, 0); };
    object->Release();
    EXPECT_FALSE(added);
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    EXPECT_FALSE(jobs_.AddJob(nullptr, 0, 0, 0));
}

TEST_F(DelayedJobManagerTest, TheManagerDropsItsJobsWhenItGoes)
{
    CountingHook hook;
    {
        // A core of its own, so that its destruction falls inside the test; the hook and the log
        // outlive it and can be checked afterwards.
        FakeObjectCore core;
        auto* object = new LoggingObject(&core, log_, "a");
        object->AddHook(&hook);
        ASSERT_TRUE(core.jobs.AddJob(object, 1, 0, 0));
        object->Release();
    }
    EXPECT_EQ(log_.Entries(), (Entries{"a cleanup", "a deleted"}));
    EXPECT_EQ(hook.calls, 1);
}

TEST_F(DelayedJobManagerTest, TicksAndCancelsFromTwoThreads)
{
    constexpr int kJobs = 200;
    std::vector<QVNS::ObjectRef<LoggingObject>> objects;
    for (int index = 0; index < kJobs; ++index)
    {
        objects.push_back(QVNS::ObjectRef<LoggingObject>::Adopt(NewObject("o")));
        ASSERT_TRUE(jobs_.AddJob(objects.back().Get(), 0, 0, static_cast<uint32_t>(index)));
    }
    std::thread canceller(
        [&]
        {
            // Cancels the odd indices from 199 down to 1 while the ticks run jobs from index 0
            // upwards, so the two threads meet somewhere in the list. Whether an odd job runs or
            // is cancelled depends on timing, so the test checks neither.
            for (int index = kJobs - 1; index >= 0; index -= 2)
                jobs_.CancelJobsFor(objects[static_cast<size_t>(index)].Get());
        });
    for (uint32_t now = 0; now <= kJobs + 1; ++now)
        Tick(now);
    canceller.join();
    // One more walk after the join clears jobs that were cancelled after the last tick of the loop
    // had passed them.
    Tick(kJobs + 2);
    EXPECT_EQ(jobs_.GetJobCount(), 0u);
    // Run or cancelled, each job must have dropped its reference exactly once.
    for (const auto& object : objects)
        EXPECT_EQ(object->GetRefCount(), 1);
}

} // namespace
} // namespace QVMOXI
