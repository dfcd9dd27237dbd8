/*
 * Drives a task manager one tick at a time on a manual clock and checks when tasks send, resend,
 * time out, finish and are deleted. A recording task is registered, the clock is moved by RunUntil
 * or a single Tick, and the task's own records are compared with what is expected. Finishing and
 * deleting are separate steps: a done task lives on while anyone holds a use of it, and goes at a
 * later tick. Tests that read a task after its end therefore hold it, while tests that count
 * deletions do not.
 */
#include "host/tasks/TaskManager.h"

#include "net/wire/LMMessages.h"
#include "tests/host/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace QVG
{
namespace
{

using test::RecordingTask;
using test::TaskManagerFixture;

// The holds are members of this class, so they are destroyed before the fixture base runs its
// destructor. By the time that calls Clear and Tick, no use is left to keep a task alive.
class TaskManagerTest : public ::testing::Test, public TaskManagerFixture
{
  protected:
    /** A registered task; the manager owns it. Unless the test counts its
        deletion, the test holds it until its end, so it may be read after
        it is done. */
    RecordingTask* NewTask(const QVNS::DeviceID& destination = QVNS::DeviceID(), uint32_t retryInterval = 2000,
                           uint32_t resendLimit = 4, int* deleted = nullptr)
    {
        // EXPECT and not ASSERT below, because a fatal assertion can't be used in a function that
        // returns a value.
        auto* task = new RecordingTask(deleted);
        EXPECT_TRUE(task->RegisterWith(manager, destination, retryInterval, resendLimit));
        // A use held here would keep the task from being deleted, so a test that counts deletions
        // gets none and must not touch the task after it may be gone.
        if (deleted == nullptr)
            holds.push_back(std::make_unique<CTaskUse>(task));
        return task;
    }

    // One use for each task that is not counted, released together when the test object is
    // destroyed.
    std::vector<std::unique_ptr<CTaskUse>> holds;
};

// ---------------------------------------------------------------------------
// Resend schedule

struct ScheduleCase
{
    uint32_t retryInterval;
    // Resends only; the first send is extra, so a limit of 4 gives five sends.
    uint32_t resendLimit;
    std::vector<uint32_t> sendsAfterFirst; // ms after the first send
    // When the wait after the last send runs out, in nominal ms from the first send.
    uint32_t timeOutAfterFirst;
};

class ResendScheduleTest : public ::testing::TestWithParam<ScheduleCase>, public TaskManagerFixture
{
};

// The nth wait is the retry interval plus 200 ms for each resend already made. The task is stepped
// in single milliseconds, so that the bounds below can be as tight as one tick per wait.
TEST_P(ResendScheduleTest, ResendsWithGrowingIntervalsAndFreshTIDsThenTimesOutQueued)
{
    const ScheduleCase& expected = GetParam();
    auto* task = new RecordingTask();
    ASSERT_TRUE(task->RegisterWith(manager, QVNS::DeviceID(), expected.retryInterval, expected.resendLimit));
    const CTaskUse hold(task); // read after it timed out
    const uint32_t registered = now;

    // Zero can stand for "not finished", because the clock starts at 1000.
    uint32_t finishedAt = 0;
    task->onFinish = [&] { finishedAt = now; };
    // The 60 second cap turns a task that never finishes into failed checks below instead of an
    // endless loop.
    while (finishedAt == 0 && now < registered + 60000)
        RunUntil(now + 1);
    // The hook refers to a local variable, while the task stays with the manager until the fixture
    // is destroyed, after this body has ended.
    task->onFinish = nullptr;

    ASSERT_EQ(task->sent.size(), expected.sendsAfterFirst.size());
    const uint32_t first = task->sent.front().time;
    EXPECT_GT(first - registered, CBaseTask::kDefaultStartDelay); // after the start delay
    EXPECT_LE(first - registered, CBaseTask::kDefaultStartDelay + 2u);
    std::set<uint16_t> tids;
    for (size_t i = 0; i < task->sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(task->sent[i].attempt, i);
        // Each wait is "more than" the interval, so every send comes 1 ms
        // later per step than the nominal schedule at most.
        EXPECT_GE(task->sent[i].time - first, expected.sendsAfterFirst[i]);
        // The lateness adds up: the fifth send, nominally at 9200 ms, may come as late as 9205.
        EXPECT_LE(task->sent[i].time - first, expected.sendsAfterFirst[i] + i + 1);
        EXPECT_NE(task->sent[i].tid, 0u);
        tids.insert(task->sent[i].tid);
    }
    EXPECT_EQ(tids.size(), task->sent.size()) << "every attempt has a TID of its own";
    EXPECT_EQ(task->finishes, (std::vector<std::string>{"1/1"})); // queued, timed out
    EXPECT_GE(finishedAt - first, expected.timeOutAfterFirst);
    // One late tick for each wait and a little slack: with 2000 ms and 4 resends the end must lie
    // between 12000 and 12006.
    EXPECT_LE(finishedAt - first, expected.timeOutAfterFirst + expected.resendLimit + 2);
    EXPECT_TRUE(task->IsDone());
}

// For 2000 ms and 4 resends the waits are 2000, 2200, 2400, 2600 and a last one of 2800, which
// gives sends at 0, 2000, 4200, 6600 and 9200 and the end at 12000. With a limit of 0 the single
// send is followed by one plain interval.
INSTANTIATE_TEST_SUITE_P(
    Tasks, ResendScheduleTest,
    ::testing::Values(ScheduleCase{2000, 4, {0, 2000, 4200, 6600, 9200}, 12000},
                      ScheduleCase{500, 10, {0, 500, 1200, 2100, 3200, 4500, 6000, 7700, 9600, 11700, 14000}, 16500},
                      ScheduleCase{2000, 2, {0, 2000, 4200}, 6600},
                      ScheduleCase{20000, 0, {0}, 20000}));

// An interval of 0 switches the schedule off altogether: the resend limit of 4 has no effect, and
// only a reply, a cancel or a clear can end the task.
TEST_F(TaskManagerTest, TaskWithoutRetryIntervalNeverResendsNorTimesOut)
{
    RecordingTask* task = NewTask(QVNS::DeviceID(), 0, 4);
    RunUntil(now + 100000, 10);
    EXPECT_EQ(task->sent.size(), 1u);
    EXPECT_TRUE(task->finishes.empty());
    EXPECT_FALSE(task->IsDone());
}

// StartNow does not send by itself. It drops the rest of the start delay and wakes the handler's
// thread, and the send happens in the next tick.
TEST_F(TaskManagerTest, StartNowSendsOnTheNextTickAndWakesTheProtocolThread)
{
    RecordingTask* task = NewTask();
    manager.Tick(now);
    EXPECT_TRUE(task->sent.empty()); // still in its start delay
    task->StartNow();
    EXPECT_EQ(handler.wakeUps, 1);
    RunUntil(now + 1);
    ASSERT_EQ(task->sent.size(), 1u);
    EXPECT_EQ(task->sent[0].attempt, 0u);
}

// The second send comes one tick after the first, far inside the 2000 ms interval, and is counted
// as attempt 0 and not as a resend.
TEST_F(TaskManagerTest, RestartSendsAttemptZeroAgainWithAFreshTID)
{
    RecordingTask* task = NewTask();
    task->StartNow();
    RunUntil(now + 1);
    const uint16_t firstTID = task->GetTID();
    task->Restart();
    RunUntil(now + 1);
    ASSERT_EQ(task->sent.size(), 2u);
    EXPECT_EQ(task->sent[1].attempt, 0u);
    EXPECT_NE(task->sent[1].tid, firstTID);
}

// The clock starts at 1000 and moves by 10. The first tick, at 1010, reports 0; the send falls at
// 1070, so the last tick, at 1110, reports 1110 - 1070 = 40.
TEST_F(TaskManagerTest, TickHookCountsFromTheLastSend)
{
    RecordingTask* task = NewTask();
    RunUntil(now + 10, 10);
    EXPECT_EQ(task->ticks.back(), 0u); // not sent yet
    RunUntil(now + 100, 10);           // sent 60 ms after the first tick
    EXPECT_EQ(task->ticks.back(), 40u);
}

// ---------------------------------------------------------------------------
// TIDs

TEST_F(TaskManagerTest, TIDsStartAtOneAndCountUp)
{
    // The TID is given at registration, before anything is sent.
    EXPECT_EQ(NewTask()->GetTID(), 1u);
    EXPECT_EQ(NewTask()->GetTID(), 2u);
    EXPECT_EQ(manager.GetNextTID(), 3u);
}

TEST_F(TaskManagerTest, TIDCounterWrapsPastZeroAndEveryLiveTID)
{
    // Where the counter stands, which TIDs are taken, and which one the next task must get.
    struct Case
    {
        uint16_t counter;
        std::vector<uint16_t> live;
        uint16_t expected;
    };
    const Case cases[] = {
        {0xFFFF, {}, 0xFFFF},
        {0, {}, 1},                        // 0 is never given
        {0xFFFF, {0xFFFF}, 1},             // wraps past 0
        {0xFFFF, {0xFFFF, 1, 2}, 3},       // and past every live TID, not just one
        {5, {5, 6, 7}, 8},
        {0xFFFE, {0xFFFE, 0xFFFF, 1}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "counter " << c.counter << ", " << c.live.size() << " live");
        for (uint16_t tid : c.live)
        {
            // Putting the counter on the wanted value first makes the new task take exactly this
            // TID.
            manager.SetNextTID(tid);
            ASSERT_EQ(NewTask()->GetTID(), tid);
        }
        manager.SetNextTID(c.counter);
        RecordingTask* task = NewTask();
        EXPECT_EQ(task->GetTID(), c.expected);
        // The counter may itself rest on 0: after 0xFFFF the sum is cut to 16 bits and gives 0.
        // That value is skipped only when the next TID is handed out.
        EXPECT_EQ(manager.GetNextTID(), static_cast<uint16_t>(c.expected + 1));
        // Takes this case's tasks out of the list. The test still holds them, so they are only
        // retired, yet the next case can use their TIDs again: 0xFFFF is taken anew in several
        // cases.
        manager.Clear(true);
    }
}

TEST_F(TaskManagerTest, ResendTakesATIDThatNoOtherTaskCarries)
{
    RecordingTask* resending = NewTask(); // TID 1
    manager.SetNextTID(2);
    RecordingTask* other = NewTask(); // TID 2
    resending->StartNow();
    RunUntil(now + 1);
    // Registration of the other task had moved the counter on to 3; it is set back so that the
    // resend meets the taken 2 first and has to go on to 3.
    manager.SetNextTID(2); // the resend's first candidate is the other's TID
    // One millisecond more than the interval, since a wait ends only when it has been exceeded.
    RunUntil(now + 2001);
    ASSERT_EQ(resending->sent.size(), 2u);
    EXPECT_NE(resending->sent[1].tid, other->GetTID());
    EXPECT_NE(resending->sent[1].tid, 0u);
    EXPECT_EQ(resending->sent[1].tid, 3u);
}

// ---------------------------------------------------------------------------
// Replies

TEST_F(TaskManagerTest, ReplyIsMatchedByTIDAndByItsSourceDevice)
{
    // Maker, model and device number must agree, while the sub-device is ignored. A default
    // destination accepts a reply from any source, but a default source does not match an
    // addressed task.
    const QVNS::DeviceID destination(0x11, 0x22, 0x1234, 0);
    struct Case
    {
        const char* what;
        QVNS::DeviceID destination;
        QVNS::DeviceID source;
        bool taken;
    };
    const Case cases[] = {
        {"the addressed device", destination, destination, true},
        {"a sub-device of it", destination, QVNS::DeviceID(0x11, 0x22, 0x1234, 3), true},
        {"another device number", destination, QVNS::DeviceID(0x11, 0x22, 0x1235, 0), false},
        {"another model", destination, QVNS::DeviceID(0x11, 0x23, 0x1234, 0), false},
        {"another maker", destination, QVNS::DeviceID(0x12, 0x22, 0x1234, 0), false},
        {"the network manager", destination, QVNS::DeviceID(), false},
        {"anyone, to a search", QVNS::DeviceID(), QVNS::DeviceID(0x77, 0x1, 0x9, 0), true},
    };
    const CQVMessage_LM_NetworkModified message;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingTask* task = NewTask(c.destination);
        task->StartNow();
        RunUntil(now + 1);
        EXPECT_EQ(manager.DispatchReply(task->GetTID(), c.source, message), c.taken);
        EXPECT_EQ(task->replies, c.taken ? 1 : 0);
        // The search follows the same rule as the dispatch. A reply alone does not end the task,
        // so a matched one can still be found here.
        EXPECT_EQ(static_cast<bool>(manager.FindByTID(task->GetTID(), c.source)), c.taken);
        // Each case starts with an empty list; the test's hold keeps the task itself readable.
        manager.Clear(true);
    }
}

// Only the TID of the latest attempt counts. After the resend the first TID is as unknown as
// 0x7777, and once the task is done even its current TID finds nothing, although the task is still
// in the list.
TEST_F(TaskManagerTest, LateReplyToAnEarlierAttemptOrToADoneTaskIsDropped)
{
    const CQVMessage_LM_NetworkModified message;
    RecordingTask* task = NewTask();
    task->StartNow();
    RunUntil(now + 1);
    const uint16_t firstTID = task->GetTID();
    RunUntil(now + 2001); // resent with a new TID
    ASSERT_EQ(task->sent.size(), 2u);
    EXPECT_FALSE(manager.DispatchReply(firstTID, QVNS::DeviceID(), message));
    EXPECT_FALSE(manager.DispatchReply(0x7777, QVNS::DeviceID(), message));
    EXPECT_EQ(task->replies, 0);

    task->MarkDone();
    EXPECT_FALSE(manager.DispatchReply(task->GetTID(), QVNS::DeviceID(), message));
    EXPECT_FALSE(manager.FindByTID(task->GetTID(), QVNS::DeviceID()));
    EXPECT_EQ(task->replies, 0);
}

// The task is marked done and a tick runs while its own reply hook is executing. Deleting it there
// would destroy the hook, a member of the task, under the running call. The single use counted is
// the one the dispatch takes, and the next tick after it deletes the task.
TEST_F(TaskManagerTest, TaskIsHeldWhileItHandlesItsReply)
{
    const CQVMessage_LM_NetworkModified message;
    int deleted = 0;
    RecordingTask* task = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    int usesDuringReply = 0;
    task->onReply = [&] {
        usesDuringReply = task->GetUseCount();
        task->MarkDone();
        manager.Tick(now); // a step during the reply: the task is held, nothing is deleted
    };
    EXPECT_TRUE(manager.DispatchReply(task->GetTID(), QVNS::DeviceID(), message));
    EXPECT_EQ(usesDuringReply, 1);
    EXPECT_EQ(deleted, 0);
    manager.Tick(now);
    EXPECT_EQ(deleted, 1);
}

// ---------------------------------------------------------------------------
// Finishing, cancelling, deleting

TEST_F(TaskManagerTest, RefusedSendFinishesQueuedWithoutTimeOut)
{
    // The recording task ignores the result of its send, so it is the base class that ends the
    // task when the handler refuses the container. There is no second attempt.
    handler.acceptSends = false;
    RecordingTask* task = NewTask();
    task->StartNow();
    RunUntil(now + 1);
    EXPECT_EQ(task->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_TRUE(task->IsDone());
}

// Three cancels of one task: the outer one finishes it, the one inside the finish hook finds it
// done already and only delivers, and so does the last one. All three return true; a null handle
// returns false.
TEST_F(TaskManagerTest, CancelDeliversAtOnceAndACancelFromInsideTheFinishOnlyDelivers)
{
    RecordingTask* task = NewTask();
    bool innerCancel = false;
    task->onFinish = [&] { innerCancel = manager.CancelByAsync(task); };
    EXPECT_TRUE(manager.CancelByAsync(task));
    EXPECT_TRUE(innerCancel);
    EXPECT_EQ(task->finishes, (std::vector<std::string>{"0/0"})); // once, neither queued nor timed out
    EXPECT_EQ(handler.deliveries, 1);                             // from the cancel inside the finish
    // Done: not finished again; the pending results are delivered, so the
    // cancel still returns only after them.
    EXPECT_TRUE(manager.CancelByAsync(task));
    EXPECT_EQ(task->finishes.size(), 1u);
    EXPECT_EQ(handler.deliveries, 2);
    EXPECT_FALSE(manager.CancelByAsync(nullptr));
    // The hook refers to innerCancel, which ends with this body, while the task lives on in the
    // fixture.
    task->onFinish = nullptr;
}

TEST_F(TaskManagerTest, DoneTaskIsDeletedAtTheFirstStepInWhichNobodyHoldsIt)
{
    int deleted = 0;
    RecordingTask* task = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    ASSERT_TRUE(manager.CancelByAsync(task));
    {
        // Holds a use for this block only, so the first tick must leave the done task in place and
        // its handle valid; the tick after the block deletes it.
        CHeldTask held = manager.GetTaskAt(0);
        ASSERT_EQ(held.Get(), task);
        manager.Tick(now);
        EXPECT_EQ(deleted, 0);
        EXPECT_TRUE(manager.IsAsyncPending(task));
    }
    manager.Tick(now);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(manager.GetCount(), 0u);
}

// Sub-device 9 belongs to no task here, yet the tasks of sub-devices 0 and 4 both end, because
// only the device behind them is compared. Their results are queued, unlike those of a cancel by
// handle.
TEST_F(TaskManagerTest, CancelTasksForDeviceEndsEverySubDeviceButNoUnaddressedTask)
{
    RecordingTask* root = NewTask(QVNS::DeviceID(1, 2, 3, 0));
    RecordingTask* sub = NewTask(QVNS::DeviceID(1, 2, 3, 4));
    RecordingTask* other = NewTask(QVNS::DeviceID(1, 2, 5, 0));
    RecordingTask* search = NewTask();
    EXPECT_TRUE(manager.CancelTasksForDevice(QVNS::DeviceID(1, 2, 3, 9)));
    EXPECT_EQ(root->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_EQ(sub->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_TRUE(other->finishes.empty());
    EXPECT_TRUE(search->finishes.empty());
    EXPECT_FALSE(manager.CancelTasksForDevice(QVNS::DeviceID(9, 9, 9, 0)));
    // A default ID cancels nothing, even though the search task has exactly that destination.
    EXPECT_FALSE(manager.CancelTasksForDevice(QVNS::DeviceID()));
}

TEST_F(TaskManagerTest, ClearFinishesWithItsFlagAndDeletesUnheldTasks)
{
    int deleted = 0;
    RecordingTask* first = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    RecordingTask* second = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    // The hooks copy each finish record out, because Clear deletes the tasks and their own records
    // with them.
    std::vector<std::string> finishes;
    first->onFinish = [&] { finishes.push_back(first->finishes.back()); };
    second->onFinish = [&] { finishes.push_back(second->finishes.back()); };
    manager.Clear(false);
    EXPECT_EQ(finishes, (std::vector<std::string>{"0/0", "0/0"}));
    // Clear deletes tasks that nobody holds by itself, without waiting for a tick.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(manager.GetCount(), 0u);
    EXPECT_EQ(manager.GetRetiredCount(), 0u);
}

// The finish hook takes a use, so Clear empties the list but moves the task to the retired ones.
// Releasing the use does not delete it; that is left to the next tick.
TEST_F(TaskManagerTest, ClearKeepsAHeldTaskUntilItsLastUseGoes)
{
    int deleted = 0;
    RecordingTask* task = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    std::unique_ptr<CTaskUse> queuedResult;
    task->onFinish = [&] { queuedResult = std::make_unique<CTaskUse>(task); }; // what a queued result holds
    manager.Clear(true);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(manager.GetCount(), 0u);
    EXPECT_EQ(manager.GetRetiredCount(), 1u);
    EXPECT_TRUE(manager.IsAsyncPending(task)); // the handle is still valid for the result
    EXPECT_EQ(queuedResult->Get()->GetHandle(), task);

    manager.Tick(now);
    EXPECT_EQ(deleted, 0);
    queuedResult.reset(); // the result was delivered
    manager.Tick(now);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(manager.GetRetiredCount(), 0u);
    EXPECT_FALSE(manager.IsAsyncPending(task));
}

// The first task's send clears the list the tick is walking. The third task, held by nobody, is
// deleted by Clear; the first goes when the walk releases it; the second is retired while watch
// holds it. That makes two deletions in this tick, and the third follows once watch is gone.
TEST_F(TaskManagerTest, ClearFromInsideATasksSendStopsTheWalkSafely)
{
    int deleted = 0;
    RecordingTask* first = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    RecordingTask* second = NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    NewTask(QVNS::DeviceID(), 2000, 4, &deleted);
    first->StartNow();
    second->StartNow();
    first->onSend = [&] { manager.Clear(true); }; // a send that disconnects
    {
        const CTaskUse watch(second); // read below
        manager.Tick(now);
        EXPECT_EQ(manager.GetCount(), 0u);
        EXPECT_EQ(second->sent.size(), 0u); // the walk stopped: the list was cleared
        EXPECT_EQ(deleted, 2);              // the one the walk held went once it let go
        EXPECT_EQ(manager.GetRetiredCount(), 1u);
    }
    manager.Tick(now);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(manager.GetRetiredCount(), 0u);
}

// The second call finds both tasks done and adds no record.
TEST_F(TaskManagerTest, FinishAllFinishesEveryTaskOnceWithItsQueueFlag)
{
    RecordingTask* first = NewTask();
    RecordingTask* second = NewTask();
    manager.FinishAll(true);
    manager.FinishAll(true);
    EXPECT_EQ(first->finishes, (std::vector<std::string>{"1/0"}));
    EXPECT_EQ(second->finishes, (std::vector<std::string>{"1/0"}));
}

TEST_F(TaskManagerTest, ListAccessorsHoldWhatTheyReturn)
{
    RecordingTask* first = NewTask();
    // Registered directly and not held by the test, so the use counts below show only what the
    // accessors take. It stays readable after MarkDone because no tick follows.
    auto* query = new RecordingTask(nullptr, TaskType::kSignalQuery);
    ASSERT_TRUE(query->RegisterWith(manager));
    RecordingTask* third = NewTask();
    EXPECT_EQ(manager.GetHighestCount(), 3u);
    {
        CHeldTask found = manager.FindSignalQuery();
        ASSERT_EQ(found.Get(), query);
        EXPECT_EQ(query->GetUseCount(), 1);
        // The query lies between the two and is skipped, since its type differs from that of the
        // first task.
        CHeldTask next = manager.FindNextOfSameType(*first);
        EXPECT_EQ(next.Get(), third);
        // Index 3 is one past the end of three tasks and gives an empty hold.
        EXPECT_FALSE(manager.GetTaskAt(3));
    }
    EXPECT_EQ(query->GetUseCount(), 0);
    query->MarkDone();
    EXPECT_FALSE(manager.FindSignalQuery());
}

TEST_F(TaskManagerTest, OwnerIsHeldWhileTheTaskExists)
{
    // An owner object without a core: counted, never registered.
    class Owner : public QVMOXI::CMOXIObject
    {
      public:
        Owner() : CMOXIObject(0x8001, nullptr) {}

      protected:
        void Cleanup() override {}
    };
    auto* owner = new Owner();
    auto* task = new RecordingTask();
    // The task adds its own reference to the one the test created, which makes 2. Clear deletes
    // the task and so gives its reference back, and the test then releases the last one.
    ASSERT_TRUE(task->Register(owner, QVNS::DeviceID(), manager, 0, 0, 0, nullptr));
    EXPECT_EQ(owner->GetRefCount(), 2);
    EXPECT_EQ(task->GetOwner(), owner);
    manager.Clear(true);
    EXPECT_EQ(owner->GetRefCount(), 1);
    owner->Release();
}

// The value is in microseconds and changes its meaning at the finish. The send at 1001 ms is
// stored as 1001000; finishing at 1301 ms replaces it with 300 * 1000 = 300000.
TEST_F(TaskManagerTest, ElapsedTimeReplacesTheStartTimeWhenTheTaskFinishes)
{
    RecordingTask* unsent = NewTask();
    ASSERT_TRUE(manager.CancelByAsync(unsent));
    EXPECT_EQ(unsent->GetStartOrElapsedTime(), 0); // nothing was ever sent

    RecordingTask* sent = NewTask();
    sent->StartNow();
    RunUntil(now + 1);
    EXPECT_EQ(sent->GetStartOrElapsedTime(), static_cast<int64_t>(now) * 1000);
    RunUntil(now + 300);
    manager.FinishAll(true);
    EXPECT_EQ(sent->GetStartOrElapsedTime(), 300000);
}

} // namespace
} // namespace QVG
