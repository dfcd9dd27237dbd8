/*
 * Holds the platform-independent half of a thread: configuration, the state word and the On...
 * steps that forward to the handler. OnStart lists the thread with its manager and sets the state
 * to running; OnExit undoes both. Because a handler call may outlast the object, those two steps
 * take a StepGuard before touching members again.
 */
#include "net/platform/Thread.h"

#include "net/platform/ThreadManager.h"
#include "net/types/Contract.h"

namespace QVG
{
CThread::RunState*& CThread::CurrentRun() noexcept
{
    // The run of the operating-system thread that executes a thread
    // procedure; null on every other thread.
    thread_local RunState* run = nullptr;
    return run;
}

CThread::StepGuard::StepGuard(const CThread* thread) noexcept
{
    // Only the address of thread is compared, never its contents, so this works even after the
    // object is gone. The mutex is not recursive, so guards for the same run must not be nested.
    RunState* run = CurrentRun();
    if (run != nullptr && run->thread == thread)
    {
        run_ = run;
        run_->mutex.lock();
    }
}

CThread::StepGuard::~StepGuard()
{
    if (run_ != nullptr)
        run_->mutex.unlock();
}

void CThread::BindCurrentRun(RunState* run) noexcept
{
    CurrentRun() = run;
}

bool CThread::IsCurrentThread() const noexcept
{
    const RunState* run = CurrentRun();
    return run != nullptr && run->thread == this;
}

CThread::~CThread()
{
    // Harmless after OnExit has already unlinked the thread, since Remove ignores one that is not
    // listed.
    if (manager_ != nullptr)
        manager_->Remove(this);
}

void CThread::Configure(IThreadNotificationHandler* handler, CNamedEvent* wakeEvent, const char* name,
                        CThreadManager* manager) noexcept
{
    MORVIK_ASSERT(!IsRunning()); // before Start
    handler_.store(handler);
    wakeEvent_ = wakeEvent;
    name_ = name != nullptr ? name : "";
    manager_ = manager;
    state_.store(kStateIdle);
    priority_.store(kPriorityTimeCritical);
}

void CThread::ConfigurePeriodic(IThreadNotificationHandler* handler, bool timeCritical, const char* name,
                                CThreadManager* manager) noexcept
{
    Configure(handler, nullptr, name, manager);
    // Has to follow Configure, which sets the priority to time critical.
    priority_.store(timeCritical ? kPriorityTimeCritical : kPriorityNormal);
}

void CThread::SetPriority(uint8_t priority) noexcept
{
    priority_.store(priority);
    ApplyPriority();
}

void CThread::StopIfRunning() noexcept
{
    uint32_t running = kStateRunning;
    // The exchange lets only one of several racing callers move running to stopping and so call
    // Stop.
    if (state_.compare_exchange_strong(running, kStateStopping))
        Stop();
    state_.store(kStateIdle);
}

void CThread::RequestStopIfRunning() noexcept
{
    uint32_t running = kStateRunning;
    if (state_.compare_exchange_strong(running, kStateStopping))
        RequestStop();
}

void CThread::OnStart() noexcept
{
    if (manager_ != nullptr)
        manager_->Add(this);
    if (IThreadNotificationHandler* handler = handler_.load())
        handler->OnThreadStart();
    // The handler may have blocked until the thread was abandoned and its
    // object destroyed: touch nothing then.
    StepGuard guard(this);
    if (guard.Abandoned())
        return;
    state_.store(kStateRunning);
}

void CThread::OnTimeout() noexcept
{
    // One load into a local: ForgetHandler may clear the member between the test and the call.
    if (IThreadNotificationHandler* handler = handler_.load())
        handler->OnThreadTimeout();
}

void CThread::OnEvent() noexcept
{
    if (IThreadNotificationHandler* handler = handler_.load())
        handler->OnThreadEvent();
}

void CThread::OnStopRequest() noexcept
{
    if (IThreadNotificationHandler* handler = handler_.load())
        handler->OnThreadStopRequest();
}

void CThread::OnExit() noexcept
{
    // Makes a repeated call after a completed exit do nothing, so OnThreadStop is not delivered
    // again.
    if (state_.load() == kStateIdle)
        return;
    if (IThreadNotificationHandler* handler = handler_.load())
        handler->OnThreadStop();
    StepGuard guard(this);
    if (guard.Abandoned())
        return;
    state_.store(kStateIdle);
    if (manager_ != nullptr)
        manager_->Remove(this);
}

} // namespace QVG
