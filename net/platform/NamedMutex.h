#pragma once

#include "net/platform/TimingStatistics.h"
#include "net/types/Contract.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace QVG
{

/** A named re-entrant lock that measures how long each acquisition waited.
    Any thread may lock it; the owning thread may lock it again and must
    unlock it as often. The name is a constant text that is not copied. */
class CNamedMutex
{
  public:
    /** Stores the name (not copied; it must outlive the lock). */
    explicit CNamedMutex(const char* name) noexcept;
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;
    /** The lock must not be held (asserted). */
    ~CNamedMutex();

    /** Waits for the lock and records the wait in the statistics (started
        before the wait, stopped once held: two contending threads share the
        earliest start). Any thread. */
    void Lock() noexcept;
    /** Leaves the lock once; the calling thread must hold it (asserted). */
    void Unlock() noexcept;

    /** How many times the owner holds the lock (0 = free). Any thread. */
    uint32_t GetBusyCount() const noexcept { return busyCount_.load(); }
    /** Whether the calling thread holds the lock, for assertions. */
    bool IsHeldByCurrentThread() const noexcept { return owner_.load() == std::this_thread::get_id(); }
    /** Asserts that the calling thread holds the lock: the check of a
        "caller holds the lock" contract. Nothing in optimised builds. */
    void AssertHeld() const noexcept { MORVIK_ASSERT(IsHeldByCurrentThread()); }
    const char* GetName() const noexcept { return name_; }
    /** Lock-wait statistics. */
    CTimingStatistics& GetStatistics() noexcept { return waits_; }
    const CTimingStatistics& GetStatistics() const noexcept { return waits_; }

  private:
    std::atomic<uint32_t> busyCount_{0};
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    const char* name_;
    CTimingStatistics waits_;
};

/** Holds a CNamedMutex for its scope (Lock in the constructor, Unlock in the
    destructor). */
class CNamedMutexLock
{
  public:
    explicit CNamedMutexLock(CNamedMutex& mutex) noexcept : mutex_(mutex) { mutex_.Lock(); }
    ~CNamedMutexLock() { mutex_.Unlock(); }
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

  private:
    CNamedMutex& mutex_;
};

} // namespace QVG
