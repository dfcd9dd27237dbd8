#pragma once

#include "net/platform/NamedMutex.h"

#include <atomic>
#include <cstdint>

namespace QVMOXI
{

class CMOXIObject;

/** Runs actions on host objects later, from the protocol thread's time-out
    step, and drops the ones whose object is going away. Each job holds one
    reference to its target, so a target outlives its pending jobs; a job
    whose target's jobs were cancelled (final release, shutdown flush) never
    runs. The job list has its own lock, "DelayedJobManager", taken after the
    core lock (LOCK_ORDER.md); actions and the release of a job's target run
    without it.
    Any thread unless stated. */
class DelayedJobManager
{
  public:
    DelayedJobManager() noexcept;
    DelayedJobManager(const DelayedJobManager&) = delete;
    DelayedJobManager& operator=(const DelayedJobManager&) = delete;
    /** Drops every job left (their actions do not run), releasing the
        targets. */
    virtual ~DelayedJobManager();

    /** Appends a job: at the first Tick whose time is after dueTime (32-bit
        milliseconds, compared across the wrap), target's OnDelayedJob runs
        with the two arguments. The job takes its own reference to the target.
        False for no target, a target whose jobs were cancelled or whose last
        reference is gone, while flushing, or without memory. */
    bool AddJob(CMOXIObject* target, uint32_t argument1, uint32_t argument2, uint32_t dueTime) noexcept;

    /** Runs every job that is due (before now) and not done, in list order,
        then removes the done jobs and releases their targets. Protocol
        thread, with the core lock held. Actions may add or cancel jobs. */
    void Tick(uint32_t now) noexcept;

    /** Marks every job for the object done (it will not run; the next Tick
        drops it) and sets the object's cancelled flag. From the object's
        final release. */
    void CancelJobsFor(CMOXIObject* object) noexcept;

    /** Drops every pending job without running it: marks all done, sets
        their targets' cancelled flags and ticks until the list is empty
        (bounded, in 1 ms steps while another thread is still walking it).
        From the core's shutdown. */
    void Flush() noexcept;

    /** How Flush waits one step for another walker: by default a sleep of
        that many milliseconds. Tests inject their own. */
    using SleepFunction = void (*)(uint32_t milliseconds);
    /** Replaces the wait (null restores the sleep). Not while flushing. */
    void SetSleepFunction(SleepFunction sleep) noexcept;

    /** Jobs in the list, done ones included until the next Tick. */
    uint32_t GetJobCount() noexcept;
    bool IsFlushing() const noexcept { return flushing_.load(); }
    QVG::CNamedMutex& GetMutex() noexcept { return mutex_; }

    /** One pending action. Deleting it releases the target. */
    struct DelayedJob
    {
        DelayedJob(CMOXIObject* jobTarget, uint32_t first, uint32_t second, uint32_t due) noexcept
            : argument1(first), argument2(second), target(jobTarget), dueTime(due)
        {
        }
        virtual ~DelayedJob();
        DelayedJob(const DelayedJob&) = delete;
        DelayedJob& operator=(const DelayedJob&) = delete;

        DelayedJob* next = nullptr;
        uint32_t argument1;
        uint32_t argument2;
        CMOXIObject* target;
        uint32_t dueTime;
        bool done = false;
    };

  private:
    static void DeleteChain(DelayedJob* job) noexcept;
    DelayedJob* UnlinkDoneLocked() noexcept;

    QVG::CNamedMutex mutex_{"DelayedJobManager"};
    std::atomic<bool> flushing_{false};
    SleepFunction sleep_;
    DelayedJob* head_ = nullptr;
    DelayedJob* tail_ = nullptr;
    uint32_t count_ = 0;
    // Ticks walking the list. Done jobs are unlinked only when none walks, so
    // that a walker's next link never points at a deleted job.
    uint32_t walkers_ = 0;
};

} // namespace QVMOXI
