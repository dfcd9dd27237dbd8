// Lock order: the core lock, then "DelayedJobManager". Actions and the
// release of a job's target run without "DelayedJobManager": a target's final
// release comes back here to cancel its jobs.
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

#include "host/core/DelayedJobManager.h"

#include "host/core/MOXIObject.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace QVMOXI
{
namespace
{

// Flush waits at most this many 1 ms steps for other walkers to finish.
constexpr uint32_t kFlushAttempts = 2000;

void Sleep(uint32_t milliseconds) noexcept
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool IsDue(uint32_t dueTime, uint32_t now) noexcept
{
    return static_cast<int32_t>(now - dueTime) > 0;
}

} // namespace

DelayedJobManager::DelayedJob::~DelayedJob()
{
    if (target != nullptr)
        target->Release();
}

DelayedJobManager::DelayedJobManager() noexcept : sleep_(&Sleep) {}

void DelayedJobManager::SetSleepFunction(SleepFunction sleep) noexcept
{
    MORVIK_ASSERT(!flushing_.load());
    sleep_ = sleep != nullptr ? sleep : &Sleep;
}

DelayedJobManager::~DelayedJobManager()
{
    DelayedJob* jobs = nullptr;
    {
        QVG::CNamedMutexLock lock(mutex_);
        jobs = head_;
        head_ = tail_ = nullptr;
        count_ = 0;
    }
    DeleteChain(jobs);
}

void DelayedJobManager::DeleteChain(DelayedJob* job) noexcept
{
    // Outside the lock: releasing a target may finalise it, and its final
    // release comes back here to cancel its jobs.
    while (job != nullptr)
    {
        DelayedJob* next = job->next;
        delete job;
        job = next;
    }
}

bool DelayedJobManager::AddJob(CMOXIObject* target, uint32_t argument1, uint32_t argument2,
                               uint32_t dueTime) noexcept
{
    if (target == nullptr || flushing_.load() || target->AreDelayedJobsCancelled())
        return false;
    if (target->AddRef() == 0)
        return false;
    DelayedJob* job = new (std::nothrow) DelayedJob(target, argument1, argument2, dueTime);
    if (job == nullptr)
    {
        target->Release();
        return false;
    }
    QVG::CNamedMutexLock lock(mutex_);
    if (tail_ != nullptr)
        tail_->next = job;
    else
        head_ = job;
    tail_ = job;
    ++count_;
    return true;
}

void DelayedJobManager::Tick(uint32_t now) noexcept
{
    DelayedJob* job = nullptr;
    {
        QVG::CNamedMutexLock lock(mutex_);
        ++walkers_;
        job = head_;
    }
    while (job != nullptr)
    {
        bool run = false;
        {
            QVG::CNamedMutexLock lock(mutex_);
            if (!job->done)
            {
                // A job whose target is going is dropped, never run.
                if (job->target->AreDelayedJobsCancelled())
                    job->done = true;
                else if (IsDue(job->dueTime, now))
                    run = job->done = true;
            }
        }
        if (run)
        {
            // Actions run with the core lock held (the protocol thread's step).
            MORVIK_ASSERT(job->target->GetCore() == nullptr
                          || job->target->GetCore()->IsLockHeldByCurrentThread());
            try
            {
                job->target->OnDelayedJob(job->argument1, job->argument2);
            }
            catch (...)
            {
                // One failing job must not stop the protocol thread's tick.
                QVG::Log("DelayedJobManager : a delayed job on object %u threw\n",
                            static_cast<unsigned>(job->target->GetObjectID()));
            }
        }
        QVG::CNamedMutexLock lock(mutex_);
        job = job->next;
    }

    DelayedJob* dropped = nullptr;
    {
        QVG::CNamedMutexLock lock(mutex_);
        if (--walkers_ == 0)
            dropped = UnlinkDoneLocked();
    }
    DeleteChain(dropped);
}

DelayedJobManager::DelayedJob* DelayedJobManager::UnlinkDoneLocked() noexcept
{
    mutex_.AssertHeld();
    DelayedJob* dropped = nullptr;
    DelayedJob** link = &head_;
    tail_ = nullptr;
    while (*link != nullptr)
    {
        DelayedJob* job = *link;
        if (job->done)
        {
            *link = job->next;
            job->next = dropped;
            dropped = job;
            --count_;
        }
        else
        {
            tail_ = job;
            link = &job->next;
        }
    }
    return dropped;
}

void DelayedJobManager::CancelJobsFor(CMOXIObject* object) noexcept
{
    if (object == nullptr)
        return;
    QVG::CNamedMutexLock lock(mutex_);
    for (DelayedJob* job = head_; job != nullptr; job = job->next)
    {
        if (job->target != object)
            continue;
        object->MarkDelayedJobsCancelled();
        job->done = true;
        job->dueTime = 0;
    }
}

void DelayedJobManager::Flush() noexcept
{
    flushing_.store(true);
    for (uint32_t attempt = 0; attempt < kFlushAttempts; ++attempt)
    {
        // Marked again on every attempt: an AddJob that passed its flushing
        // test just before the flag was set may have appended since.
        {
            QVG::CNamedMutexLock lock(mutex_);
            for (DelayedJob* job = head_; job != nullptr; job = job->next)
            {
                job->done = true;
                job->dueTime = 0;
                job->target->MarkDelayedJobsCancelled();
            }
        }
        Tick(0);
        if (GetJobCount() == 0)
            break;
        sleep_(1);
    }
    flushing_.store(false);
}

uint32_t DelayedJobManager::GetJobCount() noexcept
{
    QVG::CNamedMutexLock lock(mutex_);
    return count_;
}

} // namespace QVMOXI
