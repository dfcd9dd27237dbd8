/*
 * Moves a task from registration through its start delay, first send and resends to a single end.
 * Each Tick compares the caller's clock with referenceTime_ and calls the subclass's Send, or
 * CheckRetry once the interval has run out. A task ends through Finish, which lets OnFinish give
 * the result, or directly through MarkDone; done_ then turns later ticks into no-ops. The flags
 * carry no lock of their own, so callers must hold the core lock.
 */
#include "host/tasks/BaseTask.h"

#include "host/tasks/ITaskManagerHandler.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/platform/NamedMutex.h"
#include "net/types/Contract.h"

namespace QVG
{

CBaseTask::CBaseTask(uint16_t type, const char* name) noexcept : type_(type), name_(name != nullptr ? name : "")
{
}

CBaseTask::~CBaseTask() = default;

bool CBaseTask::Register(QVMOXI::CMOXIObject* owner, const QVNS::DeviceID& destination, CTaskManager& manager,
                         uint32_t userValue, uint32_t retryInterval, uint32_t resendLimit,
                         QVNS::IAsync* handle) noexcept
{
    MORVIK_ASSERT(manager.GetCoreLock().IsHeldByCurrentThread());
    MORVIK_ASSERT(manager_ == nullptr);
    handler_ = &manager.GetHandler();
    manager_ = &manager;
    destination_ = destination;
    userValue_ = userValue;
    retryInterval_ = retryInterval;
    resendLimit_ = resendLimit;
    handle_ = handle;
    startDelay_ = kDefaultStartDelay;
    sent_ = done_ = finishing_ = false;
    referenceTime_ = lastTickTime_ = 0;
    resendCount_ = 0;
    startTime_ = 0;
    startRecorded_ = false;
    // A refusal puts the task back to unregistered, so Register may be called again without
    // tripping the assertion above. The owner is shared only after success, which leaves no
    // reference to give back here.
    if (!manager.Add(*this))
    {
        manager_ = nullptr;
        handler_ = nullptr;
        return false;
    }
    owner_ = QVNS::ObjectRef<QVMOXI::CMOXIObject>::Share(owner);
    return true;
}

bool CBaseTask::IsCoreLockHeld() const noexcept
{
    // An unregistered task has no manager whose lock could be checked, so it passes.
    return manager_ == nullptr || manager_->GetCoreLock().IsHeldByCurrentThread();
}

// Only useful after Register, which sets the start delay back to 50 ms.
void CBaseTask::StartNow() noexcept
{
    MORVIK_ASSERT(IsCoreLockHeld());
    startDelay_ = 0;
    sent_ = false;
    if (handler_ != nullptr)
        handler_->WakeUp();
}

// The resend count and the grown retry interval carry over; only the sending starts again.
void CBaseTask::Restart() noexcept
{
    MORVIK_ASSERT(IsCoreLockHeld());
    if (manager_ != nullptr && !manager_->AssignTID(*this))
        Log("Task %s keeps TID %u: no TID is free\n", name_, tid_);
    StartNow();
}

void CBaseTask::Tick(uint32_t now) noexcept
{
    MORVIK_ASSERT(IsCoreLockHeld());
    if (done_)
        return;
    lastTickTime_ = now;
    // Zero means no tick yet, so the start delay counts from the first tick, not from
    // registration: first ticked at 1000, the task sends at 1051 at the earliest.
    if (referenceTime_ == 0)
        referenceTime_ = now;
    if (startDelay_ != 0 && now - referenceTime_ > startDelay_)
    {
        referenceTime_ = now;
        startDelay_ = 0;
    }
    if (startDelay_ == 0 && !sent_)
    {
        if (!startRecorded_) // a restarted task (the next chunk) keeps its first send's time
        {
            startTime_ = static_cast<int64_t>(GetTimeMicroseconds());
            startRecorded_ = true;
        }
        // Set before Send, which may already finish the task when the container is refused.
        sent_ = true;
        referenceTime_ = now;
        Send(0);
    }
    else if (sent_ && retryInterval_ != 0 && now - referenceTime_ > retryInterval_)
    {
        CheckRetry(now);
    }
    // Tested again because the send or time-out above may have ended the task.
    if (!done_)
        OnTick(sent_ ? now - referenceTime_ : 0);
}

// With interval 2000 and limit 2, the resends follow after more than 2000 and 2200 ms, and the
// time-out after more than 2400 ms more. A limit of 0 times out at the first expiry.
void CBaseTask::CheckRetry(uint32_t now) noexcept
{
    if (resendCount_ == resendLimit_)
    {
        Finish(true, true);
        return;
    }
    // Every attempt gets a TID of its own, so a late reply to an earlier
    // attempt finds no task.
    if (manager_ != nullptr && !manager_->AssignTID(*this))
        Log("Task %s resends with TID %u: no TID is free\n", name_, tid_);
    ++resendCount_;
    retryInterval_ += kRetryIntervalGrowth;
    referenceTime_ = now;
    Send(resendCount_);
}

void CBaseTask::Finish(bool queue, bool timedOut) noexcept
{
    MORVIK_ASSERT(IsCoreLockHeld());
    // finishing_ stays set after the end, so a later cancel of a task that ended here also takes
    // this branch.
    if (finishing_)
    {
        // A cancel that meets a task in the middle of finishing still
        // returns only after the task's result has been delivered.
        if (!queue && handler_ != nullptr)
            handler_->ProcessPendingNotifications();
        return;
    }
    if (done_)
        return;
    finishing_ = true;
    try
    {
        OnFinish(queue, timedOut);
    }
    catch (...)
    {
        // The exception stops here because this function is noexcept, and the task must still be
        // marked done.
        Log("Task %s: its finish threw\n", name_);
    }
    MarkDone();
}

bool CBaseTask::IsReplySource(const QVNS::DeviceID& source) const noexcept
{
    if (destination_.IsNull())
        return true;
    return source.GetRootDeviceID() == destination_.GetRootDeviceID();
}

void CBaseTask::AddUse() noexcept
{
    useCount_.fetch_add(1);
}

void CBaseTask::ReleaseUse() noexcept
{
    // The count before the drop: 1 means the last use went, 0 a release without a matching AddUse.
    const int32_t previous = useCount_.fetch_sub(1);
    MORVIK_ASSERT(previous > 0);
    static_cast<void>(previous);
}

void CBaseTask::OnReply(const CQVMessage_Generic& /*message*/) {}

void CBaseTask::OnTick(uint32_t /*sinceSend*/) {}

bool CBaseTask::SendContainer(CQVContainerMessage& container, bool delayed) noexcept
{
    MORVIK_ASSERT(IsCoreLockHeld());
    if (handler_ != nullptr && handler_->SendContainer(container, delayed))
        return true;
    if (!finishing_ && !done_)
        Finish(true, false);
    return false;
}

void CBaseTask::MarkDone() noexcept
{
    if (done_)
        return;
    StampElapsedTime();
    done_ = true;
}

void CBaseTask::StampElapsedTime() noexcept
{
    // startTime_ changes meaning here, from start to duration: 5000000 stamped at 5120000 becomes
    // 120000. Clearing startRecorded_ prevents a second subtraction.
    if (startRecorded_)
        startTime_ = static_cast<int64_t>(GetTimeMicroseconds()) - startTime_;
    startRecorded_ = false;
}

void CBaseTaskQuery::OnInternalControlReply(const CQVMessage_Generic& /*message*/, const QVNS::Endpoint& /*source*/) {}

} // namespace QVG
