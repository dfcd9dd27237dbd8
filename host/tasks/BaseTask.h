#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/tasks/IAsyncTask.h"
#include "net/types/DeviceTypes.h"
#include "net/types/QVList.h"

#include <atomic>
#include <cstdint>

namespace QVNS
{
class IAsync;
}

namespace QVG
{

class CQVContainerMessage;
class CQVMessage_Generic;
class CTaskManager;
class ITaskManagerHandler;

/** Type codes of the tasks. The high nibble tells the kind: 0x1xxx internal
    exchanges of the host, 0x2xxx requests that the application started,
    0x3xxx answers to a peer's request. */
namespace TaskType
{
constexpr uint16_t kFakeIAsync = 0x0000;
constexpr uint16_t kSignalQuery = 0x1001;
constexpr uint16_t kRemoteDeviceDelayedNotification = 0x1002;
constexpr uint16_t kSmartConnectInitiator = 0x1003;
constexpr uint16_t kSmartConnectTarget = 0x1004;
constexpr uint16_t kFindFirstDevice = 0x2000;
constexpr uint16_t kFindForeignDevice = 0x2001;
constexpr uint16_t kFilteredDeviceSearch = 0x2002;
constexpr uint16_t kRestoreSnapshotData = 0x2003;
constexpr uint16_t kDeviceInfoGetPerfMsgInfo = 0x2004;
constexpr uint16_t kDeviceInfoGetName = 0x2005;
constexpr uint16_t kDeviceInfoGetInputOutputControllerInfo = 0x2006;
constexpr uint16_t kDeviceInfoGetInfo = 0x2007;
constexpr uint16_t kDeviceInfoGetDestination = 0x2008;
constexpr uint16_t kCollectSnapshotData = 0x2009;
constexpr uint16_t kDeviceInfoGetProperty = 0x200B;
constexpr uint16_t kProcessSMRestoreSnapshotData = 0x3100;
constexpr uint16_t kProcessSMGetDeviceInfo = 0x3101;
constexpr uint16_t kProcessSMCollectSnapshotData = 0x3102;
constexpr uint16_t kProcessSIGConnectedDevices = 0x3103;
} // namespace TaskType

/** One exchange that waits for an answer: a request the host sends and
    resends until a reply, a failure, a cancel or a time-out ends it, or a
    peer's request that the host answers later. A task lives in one task
    manager's list; it gets a transaction identifier (TID) there, sends its
    first request after a start delay (50 ms, none after StartNow), resends
    with a fresh TID and a retry interval that grows by 200 ms each time, and
    finishes exactly once.

    Ownership: created with new by its class's creation function, registered
    with Register; from then on the manager owns it and deletes it on the
    first manager step after it is done in which nobody holds it (use count
    0). A task holds one reference on its owner object while it exists.

    Threads: everything runs under the core lock, on the thread that holds
    it (the protocol thread, or an application thread inside the host
    interface); the use count alone is an atomic word. */
class CBaseTask : public QVListItem<CBaseTask>, public IAsyncTask
{
  public:
    /** Start delay given at registration (ms). */
    static constexpr uint16_t kDefaultStartDelay = 50;
    /** Added to the retry interval at every resend (ms). */
    static constexpr uint32_t kRetryIntervalGrowth = 200;

    /** Type code (TaskType) and name (a constant text, not copied; the
        watchdog prints it). Every field clear, no TID yet, not registered. */
    CBaseTask(uint16_t type, const char* name) noexcept;
    CBaseTask(const CBaseTask&) = delete;
    CBaseTask& operator=(const CBaseTask&) = delete;
    /** Releases the owner reference (which may be the owner's last). */
    ~CBaseTask() override;

    /** Fills the task and appends it to manager's list: owner (may be null;
        one reference taken), destination (all zero: not addressed to one
        device), user value, retry interval in ms (0: no resend and no
        time-out), resend limit, the application's handle (may be null; not
        owned). Start delay 50 ms, flags clear, counters 0. The task gets a
        free TID. False when the manager has no free TID left: the task is
        in no list, holds no owner, and the caller still owns (and deletes)
        it. Core lock. */
    [[nodiscard]] bool Register(QVMOXI::CMOXIObject* owner, const QVNS::DeviceID& destination,
                                CTaskManager& manager, uint32_t userValue, uint32_t retryInterval,
                                uint32_t resendLimit, QVNS::IAsync* handle) noexcept;

    /** No start delay and not sent yet; wakes the protocol thread so the
        first request goes out on the next tick. Core lock. */
    void StartNow() noexcept;
    /** A fresh TID, not sent, no start delay, then a wake-up: the task sends
        attempt 0 again on the next tick (a further request after a reply).
        Core lock. */
    void Restart() noexcept;

    /** One step at now (ms): start delay, first send, resend or time-out,
        then OnTick. Nothing for a done task. Called by the manager's Tick;
        core lock. */
    void Tick(uint32_t now) noexcept;
    /** Ends the task once: OnFinish(queue, timedOut), elapsed time, done.
        queue: the result notification is queued (true) or delivered before
        this returns (false). A task already finishing only has the pending
        notifications delivered (when queue is false); a done task is left
        alone. Core lock. */
    void Finish(bool queue, bool timedOut) noexcept;

    /** Whether a reply from source may be this task's answer: always for a
        task without destination, else when source is the destination
        device (maker, model and device number; any sub-device). Classes
        whose peer is not their destination override it. Core lock. */
    virtual bool IsReplySource(const QVNS::DeviceID& source) const noexcept;

    // IAsyncTask: the use count (atomic; any thread) and the handle.
    void AddUse() noexcept override;
    void ReleaseUse() noexcept override;
    QVNS::IAsync* GetHandle() noexcept override { return handle_; }
    int32_t GetUseCount() const noexcept { return useCount_.load(); }

    uint16_t GetTID() const noexcept { return tid_; }
    void SetTID(uint16_t tid) noexcept { tid_ = tid; }
    uint16_t GetType() const noexcept { return type_; }
    const char* GetName() const noexcept { return name_; }
    QVMOXI::CMOXIObject* GetOwner() const noexcept { return owner_.Get(); }
    uint32_t GetUserValue() const noexcept { return userValue_; }
    const QVNS::DeviceID& GetDestination() const noexcept { return destination_; }
    CTaskManager* GetManager() const noexcept { return manager_; }
    ITaskManagerHandler* GetHandler() const noexcept { return handler_; }
    uint32_t GetRetryInterval() const noexcept { return retryInterval_; }
    uint32_t GetResendCount() const noexcept { return resendCount_; }
    uint32_t GetResendLimit() const noexcept { return resendLimit_; }
    uint16_t GetStartDelay() const noexcept { return startDelay_; }
    uint32_t GetReferenceTime() const noexcept { return referenceTime_; }
    uint32_t GetLastTickTime() const noexcept { return lastTickTime_; }
    bool IsSent() const noexcept { return sent_; }
    bool IsFinishing() const noexcept { return finishing_; }
    bool IsDone() const noexcept { return done_; }
    /** µs: the start of the first send while running; the elapsed time from
        it once done (0 when nothing was ever sent). */
    int64_t GetStartOrElapsedTime() const noexcept { return startTime_; }
    /** Restarts the retry interval and the tick hook's count: reference
        time = last tick time. Core lock. */
    void ResetTimer() noexcept { referenceTime_ = lastTickTime_; }
    /** No resend and no time-out from now on (a task waiting on another's
        answer). Core lock. */
    void StopRetrying() noexcept { retryInterval_ = 0; }

    /** A text for the watchdog's warning; empty unless a class says more. */
    virtual const char* GetDescription() const noexcept { return ""; }
    /** A reply with this task's TID from an accepted source arrived. Does
        nothing unless a class overrides it. Core lock. */
    virtual void OnReply(const CQVMessage_Generic& message);

  protected:
    /** Every step after the sending logic: ms since the last send, or 0
        before the first. Empty by default. */
    virtual void OnTick(uint32_t sinceSend);
    /** Sends the request; attempt 0 first, then 1, 2, ... the resends. */
    virtual void Send(uint32_t attempt) = 0;
    /** The task ends: post or deliver the result (queue), with the time-out
        status when timedOut. Called once, from Finish. */
    virtual void OnFinish(bool queue, bool timedOut) = 0;

    /** Hands container to the core; a refused send finishes the task at
        once (queued, not timed out: status 132) unless it is already
        finishing or done. True when sent. Core lock. */
    bool SendContainer(CQVContainerMessage& container, bool delayed) noexcept;
    /** How a task that ends on a reply ends without OnFinish: elapsed time
        stamped, done. Core lock. */
    void MarkDone() noexcept;

  private:
    friend class CTaskManager;

    void StampElapsedTime() noexcept;
    void CheckRetry(uint32_t now) noexcept;
    bool IsCoreLockHeld() const noexcept;

    uint32_t referenceTime_ = 0;
    uint32_t retryInterval_ = 0;
    uint32_t resendCount_ = 0;
    uint32_t resendLimit_ = 0;
    std::atomic<int32_t> useCount_{0};
    uint16_t tid_ = 0;
    const uint16_t type_;
    uint32_t lastTickTime_ = 0;
    ITaskManagerHandler* handler_ = nullptr;
    QVNS::IAsync* handle_ = nullptr;
    CTaskManager* manager_ = nullptr;
    QVNS::ObjectRef<QVMOXI::CMOXIObject> owner_;
    const char* const name_;
    QVNS::DeviceID destination_;
    bool sent_ = false;
    bool done_ = false;
    bool finishing_ = false;
    uint16_t startDelay_ = 0;
    uint32_t userValue_ = 0;
    int64_t startTime_ = 0;
    bool startRecorded_ = false; // startTime_ holds a start, not yet an elapsed time
    bool retired_ = false; // out of the manager's list, waiting for its last use to go
};

/** The base of the tasks that also take internal-control replies (the
    smart-connect sessions): the port hands them the reply's message. */
class CBaseTaskQuery : public CBaseTask
{
  public:
    using CBaseTask::CBaseTask;

    /** An internal-control reply with this task's TID arrived. Does nothing
        unless a class overrides it. Core lock. */
    virtual void OnInternalControlReply(const CQVMessage_Generic& message);
};

/** Holds one use of a task that a lookup already counted (the lookup's
    result), and drops it when it goes. Move-only; empty: no task. Under the
    core lock, like the task. */
class CHeldTask
{
  public:
    CHeldTask() noexcept = default;
    /** Takes over a use that the caller has already added. */
    static CHeldTask Adopt(CBaseTask* task) noexcept
    {
        CHeldTask held;
        held.task_ = task;
        return held;
    }
    CHeldTask(CHeldTask&& other) noexcept : task_(other.task_) { other.task_ = nullptr; }
    CHeldTask& operator=(CHeldTask&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            task_ = other.task_;
            other.task_ = nullptr;
        }
        return *this;
    }
    CHeldTask(const CHeldTask&) = delete;
    CHeldTask& operator=(const CHeldTask&) = delete;
    ~CHeldTask() { Reset(); }

    /** Drops the use (the manager deletes the task later when it is done). */
    void Reset() noexcept
    {
        CBaseTask* task = task_;
        task_ = nullptr;
        if (task != nullptr)
            task->ReleaseUse();
    }
    CBaseTask* Get() const noexcept { return task_; }
    CBaseTask* operator->() const noexcept { return task_; }
    explicit operator bool() const noexcept { return task_ != nullptr; }

  private:
    CBaseTask* task_ = nullptr;
};

} // namespace QVG
