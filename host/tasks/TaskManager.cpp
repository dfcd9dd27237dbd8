/*
 * Keeps registered tasks in the list that is the class's own base and holds a task while calling
 * into it, because such a call can come back here. Add gives a task its TID and links it; Tick
 * then drives it, DispatchReply hands it replies, and the cancel functions finish it. Finishing
 * does not unlink: a finished task stays until Tick reaps it or Clear takes it out. Clear and the
 * walks share clearCount_, by which a walk notices that the list was emptied underneath it.
 */
#include "host/tasks/TaskManager.h"

#include "host/tasks/ITaskManagerHandler.h"
#include "net/platform/Log.h"
#include "net/platform/NamedMutex.h"
#include "net/types/Contract.h"

#include <algorithm>
#include <utility>

namespace QVG
{

namespace
{

/** Adds a use and hands it to a holder. */
CHeldTask Hold(CBaseTask* task) noexcept
{
    // Null becomes an empty holder, so a list end or a failed search can be passed in directly.
    if (task == nullptr)
        return CHeldTask();
    task->AddUse();
    return CHeldTask::Adopt(task);
}

} // namespace

CTaskManager::CTaskManager(ITaskManagerHandler& handler, const CNamedMutex& coreLock) noexcept
    : handler_(handler), coreLock_(coreLock)
{
}

CTaskManager::~CTaskManager()
{
    // The cast gives both entries the same pointer type, which the initializer list needs. Tasks
    // are deleted here whatever their use count, so every CHeldTask must be gone before the
    // manager is.
    for (QVList<CBaseTask>* list : {static_cast<QVList<CBaseTask>*>(this), &retired_})
    {
        while (CBaseTask* task = list->RemoveFirst())
        {
            if (task->GetUseCount() != 0)
                Log("Task %s (TID %u) is deleted with %d uses left\n", task->GetName(), task->GetTID(),
                    static_cast<int>(task->GetUseCount()));
            DeleteTask(task);
        }
    }
}

bool CTaskManager::IsTIDInUse(uint16_t tid) const noexcept
{
    // Done tasks count too, so a TID is not given again while its old task is still linked. Tasks
    // in retired_ do not count: FindLiveTask does not search them, so a reply cannot reach them.
    for (const CBaseTask* task = GetFirst(); task != nullptr; task = task->GetNext())
        if (task->GetTID() == tid)
            return true;
    return false;
}

bool CTaskManager::AssignTID(CBaseTask& task) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    // TID 0 is never given (the port takes it for a destination probe), and
    // no two tasks share one: a reply must find exactly its own request.
    uint16_t candidate = nextTID_;
    // tries has 32 bits because a 16-bit counter could not pass 0xFFFF and the loop would not end.
    // The candidate does wrap: after 65535 comes 0, which is skipped, then 1.
    for (uint32_t tries = 0; tries <= 0xFFFF; ++tries, ++candidate)
    {
        if (candidate == 0 || IsTIDInUse(candidate))
            continue;
        task.SetTID(candidate);
        nextTID_ = static_cast<uint16_t>(candidate + 1);
        return true;
    }
    return false;
}

bool CTaskManager::Add(CBaseTask& task) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    // The TID comes first, so that a failure leaves nothing to unlink.
    if (!AssignTID(task))
    {
        Log("Task %s not added: every TID is taken\n", task.GetName());
        return false;
    }
    Append(&task);
    highestCount_ = static_cast<uint16_t>(std::max<uint32_t>(highestCount_, std::min<uint32_t>(GetCount(), 0xFFFF)));
    return true;
}

template <class Visit> void CTaskManager::ForEachHeld(bool reapDone, Visit visit) noexcept
{
    const uint32_t clears = clearCount_;
    CHeldTask current = Hold(GetFirst());
    while (current)
    {
        // The next task is held too, so that neither can be deleted while
        // the current one calls out.
        CHeldTask next = Hold(current->GetNext());
        visit(*current.Get());
        // After a Clear the held next task may sit in retired_, and going on from it would walk
        // the wrong list.
        if (clearCount_ != clears)
            return; // a Clear emptied the list during the call
        // A count of 1 is the walk's own hold. It is dropped before the deletion, while next stays
        // held, so application code run by the deletion cannot get the following task deleted.
        if (reapDone && current->IsDone() && current->GetUseCount() == 1)
        {
            CBaseTask* task = current.Get();
            current.Reset();
            Remove(task);
            DeleteTask(task);
        }
        current = std::move(next);
    }
}

void CTaskManager::Tick(uint32_t now) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (ticking_)
        return; // re-entered from a task's call: the outer walk goes on
    ticking_ = true;
    ForEachHeld(true, [now](CBaseTask& task) {
        if (!task.IsDone())
            task.Tick(now);
    });
    // Still under ticking_, so a Tick re-entered from a deletion returns at once. This also runs
    // after a Clear cut the walk short, and then deletes the tasks that only the walk was holding.
    DeleteUnheldRetired();
    ticking_ = false;
}

CBaseTask* CTaskManager::FindLiveTask(uint16_t tid, const QVNS::DeviceID& source) const noexcept
{
    // TIDs are unique in the list, so the first match decides and a refusal ends the search. The
    // result is not held yet; callers pass it to Hold before using it.
    for (CBaseTask* task = GetFirst(); task != nullptr; task = task->GetNext())
    {
        if (task->GetTID() != tid)
            continue;
        if (task->IsDone())
            return nullptr;
        if (!task->IsReplySource(source))
        {
            Log("Reply with TID %u for task %s from an unexpected device dropped\n", tid, task->GetName());
            return nullptr;
        }
        return task;
    }
    return nullptr;
}

bool CTaskManager::DispatchReply(uint16_t tid, const QVNS::DeviceID& source,
                                 const CQVMessage_Generic& message) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    CHeldTask task = Hold(FindLiveTask(tid, source));
    if (!task)
        return false;
    // An exception must not leave this noexcept function, as that would end the process. The reply
    // still counts as taken, and the task stays in the list for later ticks.
    try
    {
        task->OnReply(message);
    }
    catch (...)
    {
        Log("Task %s: its reply handling threw\n", task->GetName());
    }
    return true;
}

CHeldTask CTaskManager::FindByTID(uint16_t tid, const QVNS::DeviceID& source) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    return Hold(FindLiveTask(tid, source));
}

CHeldTask CTaskManager::FindSignalQuery() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    for (CBaseTask* task = GetFirst(); task != nullptr; task = task->GetNext())
        if (task->GetType() == TaskType::kSignalQuery && !task->IsDone())
            return Hold(task);
    return CHeldTask();
}

bool CTaskManager::CancelTasksForDevice(const QVNS::DeviceID& device) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    bool matched = false;
    ForEachHeld(false, [&device, &matched](CBaseTask& task) {
        // Both sides are reduced to the root device, so a task addressed to a sub-device matches
        // too. Done tasks not yet reaped also count as matches.
        if (task.GetDestination().IsNull() || task.GetDestination().GetRootDeviceID() != device.GetRootDeviceID())
            return;
        matched = true;
        task.Finish(true, false);
    });
    return matched;
}

void CTaskManager::FinishAll(bool queue) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    ForEachHeld(false, [queue](CBaseTask& task) { task.Finish(queue, false); });
}

void CTaskManager::Clear(bool queue) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    FinishAll(queue);
    // A walk further up the call stack compares this count after its visit. If a task's tick leads
    // here, that walk's current and next tasks go to retired_, and the same Tick deletes them at
    // its end if nobody else holds them.
    ++clearCount_;
    // Taken out first: deleting a task can release its owner and run
    // application code that registers new tasks, which stay.
    QVList<CBaseTask> cleared;
    while (CBaseTask* task = RemoveFirst())
        cleared.Append(task);
    while (CBaseTask* task = cleared.RemoveFirst())
    {
        // A queued result (or a caller) still holds it: it goes once the
        // last use is gone.
        if (task->GetUseCount() != 0)
            retired_.Append(task);
        else
            DeleteTask(task);
    }
}

bool CTaskManager::CancelByAsync(const QVNS::IAsync* handle) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (handle == nullptr)
        return false;
    for (CBaseTask* task = GetFirst(); task != nullptr; task = task->GetNext())
    {
        if (task->GetHandle() != handle)
            continue;
        // Finish can run application code that clears the list, so the task is held and the search
        // does not continue afterwards.
        CHeldTask held = Hold(task);
        held->Finish(false, false);
        return true;
    }
    return false;
}

bool CTaskManager::IsAsyncPending(const QVNS::IAsync* handle) const noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (handle == nullptr)
        return false;
    for (const QVList<CBaseTask>* list : {static_cast<const QVList<CBaseTask>*>(this), &retired_})
        for (CBaseTask* task = list->GetFirst(); task != nullptr; task = task->GetNext())
            if (task->GetHandle() == handle)
                return true;
    return false;
}

CHeldTask CTaskManager::GetTaskAt(uint16_t index) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    CBaseTask* task = GetFirst();
    // Positions shift when Tick reaps: once the first task is gone, the one at index 2 is found at
    // 1.
    for (uint16_t i = 0; task != nullptr && i < index; ++i)
        task = task->GetNext();
    return Hold(task);
}

CHeldTask CTaskManager::FindNextOfSameType(const CBaseTask& task) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    // The given task must still be linked, since the search follows its own next pointer. Done
    // tasks are returned too.
    for (CBaseTask* other = task.GetNext(); other != nullptr; other = other->GetNext())
        if (other->GetType() == task.GetType())
            return Hold(other);
    return CHeldTask();
}

void CTaskManager::DeleteUnheldRetired() noexcept
{
    CBaseTask* task = retired_.GetFirst();
    while (task != nullptr)
    {
        CBaseTask* next = task->GetNext();
        if (task->GetUseCount() == 0)
        {
            retired_.Remove(task);
            DeleteTask(task);
            // Deleting may have run application code; start again safely.
            next = retired_.GetFirst();
        }
        task = next;
    }
}

void CTaskManager::DeleteTask(CBaseTask* task) noexcept
{
    delete task;
}

} // namespace QVG
