#pragma once

#include "host/tasks/BaseTask.h"
#include "net/types/DeviceTypes.h"
#include "net/types/QVList.h"

#include <cstdint>

namespace QVNS
{
class IAsync;
}

namespace QVG
{

class CNamedMutex;
class CQVMessage_Generic;
class ITaskManagerHandler;

/** The core's list of tasks: gives them their TIDs, ticks them from the
    protocol thread's periodic step, hands them their replies, finishes and
    deletes them.

    Ownership: owns every registered task; deletes a done task at the first
    step in which nobody holds it. Clear takes every task out of the list at
    once, but a task that a queued result (or a caller) still holds is kept
    aside and deleted only once its last use is gone.

    Threads: every operation runs under the core lock (asserted); the
    manager takes no lock of its own. */
class CTaskManager : public QVList<CBaseTask>
{
  public:
    /** handler: the core (outlives the manager); coreLock: the lock every
        call must hold. Empty list, next TID 1. */
    CTaskManager(ITaskManagerHandler& handler, const CNamedMutex& coreLock) noexcept;
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;
    /** Deletes every task left (the core has delivered its notifications
        before; a task still held then is logged). */
    ~CTaskManager();

    /** Gives task a TID that no task in the list carries, never 0, starting
        from the next-TID counter; the counter moves past it. False, TID
        unchanged, when all 65535 are taken. */
    [[nodiscard]] bool AssignTID(CBaseTask& task) noexcept;
    /** Appends task, counts it, gives it a TID and raises the highest
        count. False, task not added, when no TID is free. */
    [[nodiscard]] bool Add(CBaseTask& task) noexcept;

    /** One step at now (ms): ticks every task that is not done and deletes
        the done ones that nobody holds (also those kept aside by Clear). */
    void Tick(uint32_t now) noexcept;

    /** Hands message to the task with that TID when it is not done and
        accepts source as the replying device (CBaseTask::IsReplySource);
        the task is held during the call. False when no task took it (the
        reply is dropped). */
    bool DispatchReply(uint16_t tid, const QVNS::DeviceID& source, const CQVMessage_Generic& message) noexcept;
    /** The task with that TID, held, when it is not done and accepts source;
        empty otherwise. For the internal-control replies. */
    CHeldTask FindByTID(uint16_t tid, const QVNS::DeviceID& source) noexcept;
    /** The first signal-query task (type 0x1001) that is not done, held. */
    CHeldTask FindSignalQuery() noexcept;

    /** Finishes (queued, not timed out) every task addressed to the device
        (maker, model and device number; any sub-device; tasks without
        destination never match). True when any matched. */
    bool CancelTasksForDevice(const QVNS::DeviceID& device) noexcept;
    /** Finishes every task with that queue flag (not timed out). */
    void FinishAll(bool queue) noexcept;
    /** FinishAll(queue), then takes every task out of the list: deleted at
        once when nobody holds it, else kept aside until its last use goes. */
    void Clear(bool queue) noexcept;
    /** Finishes the first task whose handle is handle, delivering its result
        before this returns. True when such a task is in the list. */
    bool CancelByAsync(const QVNS::IAsync* handle) noexcept;
    /** Whether a task with that handle exists (done or not, in the list or
        kept aside for a held result): the handle is still valid. */
    bool IsAsyncPending(const QVNS::IAsync* handle) const noexcept;

    /** The highest task count ever reached. */
    uint16_t GetHighestCount() const noexcept { return highestCount_; }
    /** The task at index in list order, held; empty past the end. */
    CHeldTask GetTaskAt(uint16_t index) noexcept;
    /** The next task after task of the same type, held; empty when none. */
    CHeldTask FindNextOfSameType(const CBaseTask& task) noexcept;
    /** Tasks out of the list waiting for their last use to go. */
    uint32_t GetRetiredCount() const noexcept { return retired_.GetCount(); }

    /** The TID counter: the first candidate of the next assignment. */
    uint16_t GetNextTID() const noexcept { return nextTID_; }
    /** Moves the TID counter (tests of the wrap; diagnostics). */
    void SetNextTID(uint16_t tid) noexcept { nextTID_ = tid; }
    ITaskManagerHandler& GetHandler() const noexcept { return handler_; }
    const CNamedMutex& GetCoreLock() const noexcept { return coreLock_; }

  private:
    /** Calls visit for every task in list order, holding it and the next
        one; stops when a Clear ran meanwhile. reapDone: a done task that
        only the walk holds is unlinked and deleted after its visit. */
    template <class Visit> void ForEachHeld(bool reapDone, Visit visit) noexcept;
    bool IsTIDInUse(uint16_t tid) const noexcept;
    CBaseTask* FindLiveTask(uint16_t tid, const QVNS::DeviceID& source) const noexcept;
    void DeleteUnheldRetired() noexcept;
    void DeleteTask(CBaseTask* task) noexcept;

    uint16_t nextTID_ = 1;
    uint16_t highestCount_ = 0;
    ITaskManagerHandler& handler_;
    const CNamedMutex& coreLock_;
    QVList<CBaseTask> retired_; // out of the list by Clear, still held
    uint32_t clearCount_ = 0;   // a walk stops when a Clear ran during a task's step
    bool ticking_ = false;
};

} // namespace QVG
