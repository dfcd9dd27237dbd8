/*
 * Runs real threads through start, periodic step, wake event, stop, restart, detach and deletion,
 * and checks which handler calls arrive, how often and on which thread. The thread under test
 * calls a handler that records under a mutex, and the test polls those records with a time bound
 * instead of sleeping for fixed times. Gates hold a handler call open, so that a signal, a stop or
 * a deletion can be placed in the middle of a step. Handlers, events, gates and managers must
 * outlive the thread that uses them, so tests that detach a thread wait for the abandoned count to
 * reach zero before their locals go. The last test covers the manager's list on its own, with
 * threads that are not started.
 */
#include "net/platform/PosixThread.h"

#include "net/platform/NamedEvent.h"
#include "net/platform/ThreadManager.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace QVG
{
namespace
{

using TestSupport::WaitUntil;

// Upper limit for waits that should end much sooner. It turns a missed call into a failed check
// instead of a test run that hangs, and it is no measure of expected speed.
constexpr auto kBound = std::chrono::seconds(10);

/** Records the calls it receives and lets the test wait for them. Optional
    actions run inside the calls. */
class RecordingHandler : public IThreadNotificationHandler
{
  public:
    // Runs on the new thread, so the name, ID, policy and nice value read here belong to that
    // thread and not to the test's thread.
    void OnThreadStart() override
    {
        // Larger than the 16 bytes Linux allows for a thread name with its terminator, so a name
        // that is too short was cut when it was set and not when it was read.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        Record(
            [&]
            {
                ++starts;
                threadName = name;
                threadID = std::this_thread::get_id();
                // An ID of 0 means the caller, which on Linux is the calling thread.
                policy = sched_getscheduler(0);
                errno = 0;
                // Linux keeps a nice value per thread, so the kernel's thread ID is passed to get
                // the value of this thread and not that of the main thread.
                nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            });
    }
    void OnThreadTimeout() override
    {
        // The count changes before the action runs, and the lock is free again by then. The action
        // may therefore call Record itself or block in a gate while the test's WaitFor still sees
        // the new count.
        Record([&] { ++timeouts; });
        if (onTimeout)
            onTimeout();
    }
    void OnThreadEvent() override
    {
        // Counted first for the same reason as a timeout: a test can wait for events == 1 and know
        // that the step is under way, even though its action has not returned.
        Record([&] { ++events; });
        if (onEvent)
            onEvent();
    }
    void OnThreadStopRequest() override
    {
        Record(
            [&]
            {
                ++stopRequests;
                // The request can come from the stopping thread or from the thread itself, so the
                // caller's ID is kept for the test to compare.
                stopRequestThread = std::this_thread::get_id();
            });
    }
    void OnThreadStop() override
    {
        Record(
            [&]
            {
                ++stops;
                // Normally the thread's own ID. For a thread that was given up on, it is the ID of
                // the thread that called the stop.
                stopThread = std::this_thread::get_id();
            });
    }

    /** Waits, at most kBound, until the predicate holds (read under the lock). */
    bool WaitFor(const std::function<bool()>& predicate)
    {
        // Polls and takes the lock anew for each look, so the handler can record between two
        // looks. The predicate runs with the mutex held and must not call Record or lock the mutex
        // itself, since the mutex is not recursive.
        return WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                return predicate();
            },
            kBound);
    }

    // The one way handler calls change the recorded data. Tests also use it for their own flags,
    // such as entered, so that a WaitFor predicate reads them under the same lock. The change must
    // not call Record again.
    template <typename Change> void Record(Change change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change();
    }

    // Guards the records below while a thread may still be running. Some tests read them without
    // it, but only after the thread has stopped.
    std::mutex mutex;
    int starts = 0;
    int timeouts = 0;
    int events = 0;
    int stopRequests = 0;
    int stops = 0;
    std::string threadName;
    std::thread::id threadID;
    std::thread::id stopRequestThread;
    std::thread::id stopThread;
    // Starts at a value that is not a scheduling policy, so a check for SCHED_OTHER cannot pass
    // unless OnThreadStart ran.
    int policy = -1;
    int nice = 0;
    // Both actions are set before Start and are called without the lock, since the thread reads
    // them while it runs.
    std::function<void()> onTimeout;
    std::function<void()> onEvent;
};

/** A gate that a handler call blocks on until the test opens it. */
class Gate
{
  public:
    // The flag is set under the lock, so a waiter cannot test it, find it false and then miss the
    // notification. Opening before anybody waits works too, because the flag stays set.
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        // Sent after the lock is released, so a woken waiter can take the mutex at once.
        changed_.notify_all();
    }
    /** Blocks until the gate is open, at most kBound. */
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers spurious wakeups and a gate that is already open. A timeout is not
        // reported: the handler call simply goes on, so a failing test can still finish.
        changed_.wait_for(lock, kBound, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Goes from false to true once and does not go back, so later passes do not block.
    bool open_ = false;
};

TEST(PosixThreadTest, PeriodicThreadRunsNamedAndStopsOnce)
{
    // The handler and the manager are declared before the thread and so are destroyed after it. If
    // an ASSERT leaves the test early, the thread's destructor still finds them alive.
    RecordingHandler handler;
    CThreadManager manager;
    CPosixThread thread;
    thread.ConfigurePeriodic(&handler, true, "TransportThread", &manager);
    thread.SetPeriod(1);
    // The priority follows from the true passed to ConfigurePeriodic; no SetPriority call is made
    // here.
    EXPECT_EQ(thread.GetPriority(), CThread::kPriorityTimeCritical);
    EXPECT_EQ(thread.GetState(), CThread::kStateIdle);

    ASSERT_TRUE(thread.Start());
    // Three timeouts show that the step repeats. The check is >= because more steps may run
    // between two polls.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.timeouts >= 3; }));
    EXPECT_EQ(thread.GetState(), CThread::kStateRunning);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(manager.Contains(&thread));

    thread.StopIfRunning();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetState(), CThread::kStateIdle);
    // Stopping also takes the thread out of the manager's list, so the manager keeps no pointer to
    // a stopped thread.
    EXPECT_FALSE(manager.Contains(&thread));
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_EQ(handler.starts, 1);
    EXPECT_EQ(handler.stops, 1);
    EXPECT_EQ(handler.stopRequests, 1);
    EXPECT_EQ(handler.events, 0);
    EXPECT_EQ(handler.threadName, "TransportThread");
    // In an orderly stop the two calls come from different threads: OnThreadStop from the ending
    // thread itself, OnThreadStopRequest from the caller of StopIfRunning.
    EXPECT_EQ(handler.stopThread, handler.threadID);
    EXPECT_EQ(handler.stopRequestThread, std::this_thread::get_id());
    // Time critical never becomes real-time scheduling.
    EXPECT_EQ(handler.policy, SCHED_OTHER);
}

TEST(PosixThreadTest, LongNamesAreCutTo15Characters)
{
    RecordingHandler handler;
    CPosixThread thread;
    // The name has 25 characters. Linux takes 15 plus the terminator and rejects longer names
    // instead of cutting them, so the name must be shortened before it is set; the first 15
    // characters give "AVeryLongThread".
    thread.ConfigurePeriodic(&handler, false, "AVeryLongThreadNameIndeed", nullptr);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 1; }));
    // Stopping first means that the thread no longer writes the record, so the name can be read
    // without the lock.
    thread.Stop();
    EXPECT_EQ(handler.threadName, "AVeryLongThread");
}

TEST(PosixThreadTest, BelowNormalRaisesTheNiceValue)
{
    RecordingHandler handler;
    CPosixThread thread;
    thread.ConfigurePeriodic(&handler, false, "NiceThread", nullptr);
    // Set before Start, so the nice value is already in place when OnThreadStart reads it.
    thread.SetPriority(CThread::kPriorityBelowNormal);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 1; }));
    thread.Stop();
    const int processNice = getpriority(PRIO_PROCESS, 0);
    // The thread must be nicer than its process. With a process value of 0 it needs at least 1. At
    // 19, the highest nice value, nothing greater exists, so the limit drops to 18 and 19 passes.
    EXPECT_GT(handler.nice, processNice < 19 ? processNice : 18);
}

TEST(PosixThreadTest, StopOfAThreadWithoutEventDoesNotWaitOutItsPeriod)
{
    RecordingHandler handler;
    CPosixThread thread;
    thread.ConfigurePeriodic(&handler, false, "SleepyThread", nullptr);
    // Long enough not to run out during the test, so the return of Stop below cannot be due to the
    // period ending.
    thread.SetPeriod(3600000);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 1; }));

    // The steady clock does not jump when the system time is set, so the measured span is
    // reliable.
    const auto before = std::chrono::steady_clock::now();
    thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, kBound);
    EXPECT_FALSE(thread.IsRunning());
    // Zero timeouts show that the stop ended the wait without the wakeup being taken for an
    // elapsed period.
    EXPECT_EQ(handler.timeouts, 0);
    EXPECT_EQ(handler.stops, 1);
}

TEST(PosixThreadTest, WakeEventCallsOnEventAndASignalDuringAStepIsKept)
{
    RecordingHandler handler;
    // Declared before the thread, because the thread waits on this event until it is stopped.
    CNamedEvent event("MOXICore");
    Gate gate;
    // Only the handler thread touches this flag once the thread runs, so it needs no lock.
    bool first = true;
    handler.onEvent = [&]
    {
        if (first)
        {
            first = false;
            gate.Pass();
        }
    };
    CPosixThread thread;
    thread.Configure(&handler, &event, "MOXI Thread", nullptr);
    thread.SetPeriod(3600000); // only the event can wake it within the test
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 1; }));

    event.Signal();
    // Returns while the handler is still held in the gate, since the event is counted before the
    // action runs. That places the next signal inside the running step.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.events == 1; }));
    event.Signal(); // while the first step still runs
    gate.Open();
    // If a signal during a step were dropped, the thread would wait for its long period, and this
    // wait would end at kBound with one event.
    EXPECT_TRUE(handler.WaitFor([&] { return handler.events == 2; }));

    thread.Stop();
    EXPECT_EQ(handler.timeouts, 0);
    EXPECT_EQ(handler.stops, 1);
}

TEST(PosixThreadTest, RequestStopFromItsOwnHandlerEndsAfterTheStep)
{
    RecordingHandler handler;
    CThreadManager manager;
    CPosixThread thread;
    // Asks for the stop from inside a step. The call must return for the step to end, so it cannot
    // wait for the thread.
    handler.onTimeout = [&] { thread.RequestStopIfRunning(); };
    thread.ConfigurePeriodic(&handler, true, "FindKSRThread", &manager);
    thread.SetPeriod(1);
    ASSERT_TRUE(thread.Start());

    ASSERT_TRUE(handler.WaitFor([&] { return handler.stops == 1; }));
    // OnThreadStop is called before the thread has fully ended, so IsRunning can still be true for
    // a moment and is polled.
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    // With a period of 1 a second step would follow soon, so a count of exactly 1 shows that the
    // loop checks the request before the next step.
    EXPECT_EQ(handler.timeouts, 1);
    EXPECT_EQ(handler.stopRequests, 1);
    // No other thread took part in this stop, so the request is reported on the thread itself.
    EXPECT_EQ(handler.stopRequestThread, handler.threadID);
    EXPECT_EQ(thread.GetState(), CThread::kStateIdle);
    EXPECT_FALSE(manager.Contains(&thread));
}

TEST(PosixThreadTest, StopFromItsOwnHandlerActsAsRequestStop)
{
    RecordingHandler handler;
    CPosixThread thread;
    handler.onTimeout = [&] { thread.Stop(); }; // must neither wait for itself nor deadlock
    thread.ConfigurePeriodic(&handler, true, "SelfStopper", nullptr);
    thread.SetPeriod(1);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.stops == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    // The step that called Stop ran to its end, and no further one began.
    EXPECT_EQ(handler.timeouts, 1);
}

TEST(PosixThreadTest, StartOnARunningThreadStopsItFirst)
{
    RecordingHandler handler;
    CPosixThread thread;
    thread.ConfigurePeriodic(&handler, true, "Restarted", nullptr);
    thread.SetPeriod(1);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.timeouts >= 1; }));

    // Start returns only after the earlier run has ended, which is why the stop count can be
    // checked at once, without waiting.
    ASSERT_TRUE(thread.Start());
    {
        // The second run may already be recording, so this read needs the lock.
        std::lock_guard<std::mutex> lock(handler.mutex);
        EXPECT_EQ(handler.stops, 1);
    }
    // Waits until the second run has begun, so the Stop below ends a run that has reported its
    // start.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 2; }));
    thread.Stop();
    EXPECT_EQ(handler.stops, 2);
}

TEST(PosixThreadTest, AThreadThatEndedCanBeStartedAgain)
{
    RecordingHandler handler;
    CPosixThread thread;
    handler.onTimeout = [&] { thread.RequestStopIfRunning(); };
    thread.ConfigurePeriodic(&handler, true, "Again", nullptr);
    thread.SetPeriod(1);
    ASSERT_TRUE(thread.Start());
    // Waits for OnThreadStop only, not for IsRunning to become false. The next Start can therefore
    // meet a thread that is just ending, and must cope with it.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.stops == 1; }));
    ASSERT_TRUE(thread.Start());
    // The same action is still set, so the second run also ends itself after one step and brings
    // the count to 2.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.stops == 2; }));
    EXPECT_EQ(handler.starts, 2);
}

TEST(PosixThreadTest, StopRightAfterStartIsNotLost)
{
    // Whether the stop comes before or after the thread's first actions depends on scheduling, so
    // many rounds are run to meet different orders.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        RecordingHandler handler;
        CPosixThread thread;
        thread.SetStopTimeout(60000); // a lost stop would show as a hang, not a detach
        thread.ConfigurePeriodic(&handler, true, "Quick", nullptr);
        thread.SetPeriod(3600000);
        ASSERT_TRUE(thread.Start());
        thread.Stop();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(CPosixThread::GetAbandonedThreadCount(), 0u);
        std::lock_guard<std::mutex> lock(handler.mutex);
        // The two counts are compared with each other and not with 1. What matters here is that a
        // reported start is matched by exactly one reported stop.
        EXPECT_EQ(handler.starts, handler.stops);
    }
}

TEST(PosixThreadTest, StartTwiceAtOnceEndsTheFirstRun)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        RecordingHandler handler;
        CNamedEvent event("MOXICore");
        CPosixThread thread;
        thread.SetStopTimeout(60000);
        thread.Configure(&handler, &event, "Twice", nullptr);
        thread.SetPeriod(3600000);  // a first run left waiting would hang the second Start
        ASSERT_TRUE(thread.Start());
        // Follows at once, so the first run may not have reached its wait yet. The stop inside
        // this Start must still reach it.
        ASSERT_TRUE(thread.Start());
        // Needs a start report from both runs, so the first run may not vanish silently.
        ASSERT_TRUE(handler.WaitFor([&] { return handler.starts == 2; }));
        thread.Stop();
        std::lock_guard<std::mutex> lock(handler.mutex);
        EXPECT_EQ(handler.stops, handler.starts);
        EXPECT_EQ(CPosixThread::GetAbandonedThreadCount(), 0u);
    }
}

TEST(PosixThreadTest, DestroyingARunningThreadStopsIt)
{
    RecordingHandler handler;
    {
        // The inner block ends the thread's life before the handler is checked.
        CPosixThread thread;
        thread.ConfigurePeriodic(&handler, true, "Destroyed", nullptr);
        thread.SetPeriod(1);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(handler.WaitFor([&] { return handler.timeouts >= 1; }));
    }
    // The destructor forgets the handler before it stops the thread.
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_EQ(handler.stops, 0);
    EXPECT_EQ(handler.stopRequests, 0);
}

TEST(PosixThreadTest, AStuckThreadIsDetachedNotKilledAndOnExitRunsOnce)
{
    RecordingHandler handler;
    Gate gate;
    // Written through Record and read in a WaitFor predicate, so the handler's mutex guards this
    // plain bool.
    bool entered = false;
    handler.onTimeout = [&]
    {
        handler.Record([&] { entered = true; });
        gate.Pass();
    };
    CThreadManager manager;
    // Held by pointer so that the test can choose the moment of destruction, between the stop and
    // the opening of the gate.
    auto thread = std::make_unique<CPosixThread>();
    // Far shorter than the time the gate can hold the step, so the stop gives up while the thread
    // is still blocked.
    thread->SetStopTimeout(50);
    thread->ConfigurePeriodic(&handler, true, "Stuck", &manager);
    thread->SetPeriod(1);
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(handler.WaitFor([&] { return entered; }));

    thread->StopIfRunning();
    // False although the system thread still sits in the gate: the object has let go of it and
    // counts it as abandoned instead.
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->GetState(), CThread::kStateIdle);
    EXPECT_FALSE(manager.Contains(thread.get()));
    EXPECT_EQ(CPosixThread::GetAbandonedThreadCount(), 1u);
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        EXPECT_EQ(handler.stops, 1);
        // The stuck thread cannot report its own end, so the stopping thread makes the
        // OnThreadStop call for it.
        EXPECT_EQ(handler.stopThread, std::this_thread::get_id());
    }

    // The object goes before the detached thread comes back: the thread must
    // not touch it any more (the sanitizers watch this).
    thread.reset();
    gate.Open();
    // The detached thread still uses the gate and the handler on this stack, so the test must not
    // return before the count is back at zero.
    ASSERT_TRUE(WaitUntil([] { return CPosixThread::GetAbandonedThreadCount() == 0; }));
    std::lock_guard<std::mutex> lock(handler.mutex);
    // Still 1: the thread that came back did not report its end a second time, and it began no
    // further step.
    EXPECT_EQ(handler.stops, 1);
    EXPECT_EQ(handler.timeouts, 1);
}

TEST(PosixThreadTest, AThreadStuckInOnThreadStartIsDetachedToo)
{
    // Blocks inside the start call, which RecordingHandler has no action for. Its fields are
    // atomic because they are read from the test's thread without a lock.
    class BlockingStart : public IThreadNotificationHandler
    {
      public:
        // Keeps a reference only, so the gate is declared before the handler and outlives it.
        explicit BlockingStart(Gate& gate) : gate_(gate) {}
        void OnThreadStart() override
        {
            entered = true;
            gate_.Pass();
        }
        void OnThreadStop() override { ++stops; }
        std::atomic<bool> entered{false};
        std::atomic<int> stops{0};

      private:
        Gate& gate_;
    };
    Gate gate;
    BlockingStart handler(gate);
    CThreadManager manager;
    auto thread = std::make_unique<CPosixThread>();
    thread->SetStopTimeout(50);
    thread->ConfigurePeriodic(&handler, true, "StuckAtStart", &manager);
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(WaitUntil([&] { return handler.entered.load(); }));

    // Runs into its short timeout, because the thread cannot look at the stop request until
    // OnThreadStart returns.
    thread->Stop();
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_FALSE(manager.Contains(thread.get()));
    thread.reset();
    gate.Open();
    // Also keeps the handler and the gate alive until the detached thread has left them.
    ASSERT_TRUE(WaitUntil([] { return CPosixThread::GetAbandonedThreadCount() == 0; }));
    // It never reached the running state, so it had nothing to stop.
    EXPECT_EQ(handler.stops.load(), 0);
}

TEST(PosixThreadTest, DeletingTheThreadFromItsOwnHandler)
{
    RecordingHandler handler;
    // A plain pointer, since the handler deletes the object and an owning pointer would delete it
    // again.
    CPosixThread* thread = new CPosixThread;
    handler.onTimeout = [&]
    {
        // The destructor runs on the very thread it has to end, so it cannot wait for that thread.
        // After this line the thread's loop must not use the object.
        delete thread;
        // Set under the handler's lock after the delete has returned, so the test can read the
        // pointer safely and knows that the destructor is done.
        handler.Record([&] { thread = nullptr; });
    };
    thread->ConfigurePeriodic(&handler, true, "SelfDeleting", nullptr);
    thread->SetPeriod(1);
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(handler.WaitFor([&] { return handler.timeouts == 1; }));
    // The null pointer only shows that the delete returned, while the thread is still inside the
    // handler call. The count of zero is checked as well, so that no abandoned thread is left when
    // the locals go.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(handler.mutex);
            return thread == nullptr && CPosixThread::GetAbandonedThreadCount() == 0;
        }));
    EXPECT_EQ(handler.timeouts, 1);
}

// The object stays while a Stop waits on another thread, and that Stop
// returns once the handler has deleted the thread, not at the stop bound.
TEST(PosixThreadTest, DeletingTheThreadFromItsOwnHandlerWhileAStopWaits)
{
    RecordingHandler handler;
    Gate gate;
    CPosixThread* thread = new CPosixThread;
    // So long that a Stop which the deletion does not wake would still be waiting when the check
    // below gives up.
    thread->SetStopTimeout(60000);
    bool entered = false;
    handler.onTimeout = [&]
    {
        handler.Record([&] { entered = true; });
        gate.Pass();
        delete thread;
    };
    thread->ConfigurePeriodic(&handler, true, "DeletedInStop", nullptr);
    thread->SetPeriod(1);
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(handler.WaitFor([&] { return entered; }));

    std::atomic<bool> stopped{false};
    std::thread stopper(
        [&]
        {
            thread->Stop();
            stopped = true;
        });
    // The stopper is inside Stop once the stop request reached the handler.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.stopRequests == 1; }));
    // Releases the step, which now deletes the object while the stopper is still waiting in it.
    gate.Open();
    // The result is taken before the join, because the join waits for as long as Stop takes and
    // would hide a late return.
    const bool returned = TestSupport::WaitUntil([&] { return stopped.load(); });
    stopper.join();
    EXPECT_TRUE(returned) << "the waiting Stop returned once the thread deleted itself";
    ASSERT_TRUE(TestSupport::WaitUntil([] { return CPosixThread::GetAbandonedThreadCount() == 0; }));
}

/** Runs Stop on the thread from a helper thread and tells whether it
    returned within a bound: a Stop that waits for the control lock does not.
    The helper is joined on destruction, outside any handler call. */
class HelperStop
{
  public:
    // Destroying a std::thread that is still joinable ends the program, so the join must come
    // first.
    ~HelperStop() { Join(); }
    void Join()
    {
        // Makes a second call harmless, as when a test joins explicitly and the destructor
        // follows.
        if (helper_.joinable())
            helper_.join();
    }
    // Call it once per helper: assigning to a thread that is still joinable ends the program. On
    // false the helper may still be inside Stop, and Join collects it later, when the lock is free
    // again.
    bool Returns(CPosixThread& thread)
    {
        helper_ = std::thread(
            [this, &thread]
            {
                thread.Stop();
                stopped_ = true;
            });
        return TestSupport::WaitUntil([this] { return stopped_.load(); }, std::chrono::seconds(3));
    }

  private:
    std::atomic<bool> stopped_{false};
    std::thread helper_;
};

TEST(PosixThreadTest, NoHandlerCallIsMadeUnderTheControlLock)
{
    // The stop request, on the stopping thread.
    {
        HelperStop helper;
        CPosixThread thread;
        // The nested Stop may cause another stop request. The exchange lets only the first call
        // start the helper, which cannot be started twice.
        std::atomic<bool> first{true};
        std::atomic<bool> nestedStopReturned{false};
        class StopRequestHandler : public IThreadNotificationHandler
        {
          public:
            std::function<void()> onStopRequest;
            void OnThreadStopRequest() override { onStopRequest(); }
        } stopRequestHandler;
        stopRequestHandler.onStopRequest = [&]
        {
            if (first.exchange(false))
                nestedStopReturned = helper.Returns(thread);
        };
        thread.ConfigurePeriodic(&stopRequestHandler, true, "StopRequest", nullptr);
        thread.SetPeriod(1);
        ASSERT_TRUE(thread.Start());
        // Calls the handler on this thread, which then waits for the helper's Stop. If the control
        // lock were held around the call, the helper could not get it and Returns would give
        // false.
        thread.Stop();
        // The helper works through a reference to the thread object, so it must finish before that
        // object is destroyed.
        helper.Join();
        EXPECT_TRUE(nestedStopReturned.load()) << "OnThreadStopRequest";
        EXPECT_FALSE(thread.IsRunning());
    }
    // The exit of an abandoned thread, on the stopping thread.
    {
        Gate gate;
        std::atomic<bool> entered{false};
        std::atomic<bool> nestedStopReturned{false};
        HelperStop helper;
        auto owned = std::make_unique<CPosixThread>();
        CPosixThread& thread = *owned;
        class ExitHandler : public IThreadNotificationHandler
        {
          public:
            std::function<void()> onTimeout;
            std::function<void()> onStop;
            void OnThreadTimeout() override { onTimeout(); }
            void OnThreadStop() override { onStop(); }
        } exitHandler;
        exitHandler.onTimeout = [&]
        {
            entered = true;
            gate.Pass();
        };
        // Runs on the test's thread, inside StopIfRunning, once the stuck step has outlasted the
        // stop timeout.
        exitHandler.onStop = [&] { nestedStopReturned = helper.Returns(thread); };
        thread.SetStopTimeout(50);
        thread.ConfigurePeriodic(&exitHandler, true, "AbandonedExit", nullptr);
        thread.SetPeriod(1);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return entered.load(); }));
        thread.StopIfRunning();
        // Must come before the object is released below, since the helper may still be inside its
        // Stop.
        helper.Join();
        EXPECT_TRUE(nestedStopReturned.load()) << "OnThreadStop of an abandoned thread";
        owned.reset(); // before the detached thread comes back
        gate.Open();
        ASSERT_TRUE(TestSupport::WaitUntil([] { return CPosixThread::GetAbandonedThreadCount() == 0; }));
    }
}

TEST(ThreadManagerTest, AddsOnceRemovesQuietlyAndForgetsAll)
{
    // Declared before the manager and not started: only their place in the list matters here.
    CPosixThread first;
    CPosixThread second;
    auto manager = std::make_unique<CThreadManager>();
    EXPECT_FALSE(manager->Add(nullptr));
    EXPECT_TRUE(manager->Add(&first));
    // Adding a listed thread again succeeds but does not list it twice, which is why the count
    // below is 2 after three successful calls.
    EXPECT_TRUE(manager->Add(&first));
    EXPECT_TRUE(manager->Add(&second));
    EXPECT_EQ(manager->GetCount(), 2u);

    manager->Remove(&first);
    manager->Remove(&first); // not listed any more: nothing
    EXPECT_EQ(manager->GetCount(), 1u);
    EXPECT_FALSE(manager->Contains(&first));
    EXPECT_TRUE(manager->Contains(&second));

    manager.reset(); // unlinks without touching the thread
    // The links are kept in the thread objects. This thread was still listed when the manager
    // went, so its links must be cleared or they would point at a list that is gone.
    EXPECT_EQ(second.GetNext(), nullptr);
    EXPECT_EQ(second.GetPrevious(), nullptr);
}

} // namespace
} // namespace QVG
