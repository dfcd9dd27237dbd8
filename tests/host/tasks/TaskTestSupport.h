#pragma once

#include "host/tasks/AsyncStatus.h"
#include "host/tasks/BaseTask.h"
#include "host/tasks/IAsync.h"
#include "host/tasks/ITaskManagerHandler.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "net/platform/NamedMutex.h"
#include "net/wire/CQVContainerMessage.h"

#include <functional>
#include <string>
#include <vector>

namespace QVG
{
namespace test
{

/** The core's side of the task manager: records sends, wake-ups and
    deliveries; sends succeed unless refused. */
class FakeTaskManagerHandler : public ITaskManagerHandler
{
  public:
    bool SendContainer(CQVContainerMessage& /*container*/, bool delayed) noexcept override
    {
        ++sends;
        lastDelayed = delayed;
        return acceptSends;
    }
    void WakeUp() noexcept override { ++wakeUps; }
    void ProcessPendingNotifications() noexcept override
    {
        ++deliveries;
        if (onProcess)
            onProcess();
    }

    bool acceptSends = true;
    bool lastDelayed = false;
    int sends = 0;
    int wakeUps = 0;
    int deliveries = 0;
    std::function<void()> onProcess;
};

/** One send of a task: attempt, TID and the tick time it went out at. */
struct SentRequest
{
    uint32_t attempt;
    uint16_t tid;
    uint32_t time;
};

/** A task that sends through the handler and records what happens to it;
    the hooks let a test act from inside its calls. */
class RecordingTask : public CBaseTask, public QVNS::IAsync
{
  public:
    explicit RecordingTask(int* deleted = nullptr, uint16_t type = TaskType::kFindFirstDevice)
        : CBaseTask(type, "RecordingTask"), deleted_(deleted)
    {
    }
    ~RecordingTask() override
    {
        if (deleted_ != nullptr)
            ++*deleted_;
    }

    uint32_t GetUserData() const noexcept override { return GetUserValue(); }

    /** Registers with the usual search values: no owner, retry 2000 ms, 4
        resends, this task as handle. */
    bool RegisterWith(CTaskManager& manager, const QVNS::DeviceID& destination = QVNS::DeviceID(),
                      uint32_t retryInterval = 2000, uint32_t resendLimit = 4)
    {
        return Register(nullptr, destination, manager, 7, retryInterval, resendLimit, this);
    }

    using CBaseTask::MarkDone;

    std::vector<SentRequest> sent;
    std::vector<std::string> finishes; // "queue/timedOut"
    int replies = 0;
    std::vector<uint32_t> ticks;
    std::function<void()> onSend;
    std::function<void()> onFinish;
    std::function<void()> onReply;

  protected:
    void Send(uint32_t attempt) override
    {
        sent.push_back({attempt, GetTID(), GetLastTickTime()});
        CQVContainerMessage container;
        SendContainer(container, false);
        if (onSend)
            onSend();
    }
    void OnFinish(bool queue, bool timedOut) override
    {
        finishes.push_back(std::to_string(queue) + "/" + std::to_string(timedOut));
        if (onFinish)
            onFinish();
    }
    void OnReply(const CQVMessage_Generic&) override
    {
        ++replies;
        if (onReply)
            onReply();
    }
    void OnTick(uint32_t sinceSend) override { ticks.push_back(sinceSend); }

  private:
    int* deleted_;
};

/** A task manager on a driven clock, with the core lock held by the test
    thread for the fixture's lifetime. */
class TaskManagerFixture
{
  public:
    TaskManagerFixture() { coreLock.Lock(); }
    ~TaskManagerFixture()
    {
        manager.Clear(true);
        manager.Tick(now);
        coreLock.Unlock();
    }

    /** Ticks every step ms until the clock reaches until (ms). */
    void RunUntil(uint32_t until, uint32_t step = 1)
    {
        while (now < until)
        {
            now += step;
            clock.SetMilliseconds(now);
            manager.Tick(now);
        }
    }

    CManualClockSource clock;
    CScopedClockSource scopedClock{clock};
    CNamedMutex coreLock{"MOXICore"};
    FakeTaskManagerHandler handler;
    CTaskManager manager{handler, coreLock};
    uint32_t now = 1000;
};

} // namespace test
} // namespace QVG
