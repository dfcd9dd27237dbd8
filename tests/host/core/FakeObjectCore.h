/*
 * Gives host objects a working lock, registry and job queue, and records the order in which they
 * are cleaned up, run their jobs and die. A LoggingObject writes to an EventLog passed in from
 * outside, and its two hooks let a test act from within Cleanup or OnDelayedJob. The log has to
 * outlive each object that writes to it, including those released while the job queue is
 * destroyed.
 */
#pragma once

#include "host/core/DelayedJobManager.h"
#include "host/core/IMOXIObjectCore.h"
#include "host/core/MOXIObject.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/TimingStatistics.h"
#include "net/platform/TrashCan.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** The least of a host core that host objects need, for the object tests. */
class FakeObjectCore : public IMOXIObjectCore
{
  public:
    void Lock() noexcept override
    {
        mutex.Lock();
        // Counted once the mutex is held. Unlock does not lower it, so this is a total and not a
        // depth.
        ++locks;
    }
    void Unlock() noexcept override { mutex.Unlock(); }
    bool IsLockHeldByCurrentThread() const noexcept override { return mutex.IsHeldByCurrentThread(); }
    QVG::CTrashCan& GetObjectRegistry() noexcept override { return registry; }
    DelayedJobManager& GetDelayedJobManager() noexcept override { return jobs; }
    QVG::CTimingStatistics& GetApplicationCallProbe() noexcept override { return applicationCalls; }
    QVNS::IMOXI* GetMOXIInterface() noexcept override { return nullptr; }

    // Declared before jobs and so destroyed after it: objects released by the destructor of jobs
    // can still lock.
    QVG::CNamedMutex mutex{"MOXICore"};
    std::atomic<int> locks{0};
    QVG::CTrashCan registry;
    QVG::CTimingStatistics applicationCalls;
    DelayedJobManager jobs; // last: its destructor may release objects
};

/** A thread-safe list of what happened, in order. */
class EventLog
{
  public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy, so that the caller can walk through it while other threads keep adding.
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

/** A host object that logs its cleanup, its delayed jobs and its deletion. */
class LoggingObject : public CMOXIObject
{
  public:
    LoggingObject(IMOXIObjectCore* core, EventLog& log, std::string name, uint16_t kind = 9)
        : CMOXIObject(kind, core), log_(log), name_(std::move(name))
    {
    }
    ~LoggingObject() override { log_.Add(name_ + " deleted"); }

    std::function<void()> onCleanup;
    std::function<void(uint32_t, uint32_t)> onJob;

  protected:
    void Cleanup() override
    {
        // Logged before the hook runs, so entries made by the hook follow this one.
        log_.Add(name_ + " cleanup");
        if (onCleanup)
            onCleanup();
    }
    void OnDelayedJob(uint32_t argument1, uint32_t argument2) override
    {
        log_.Add(name_ + " job " + std::to_string(argument1) + "," + std::to_string(argument2));
        if (onJob)
            onJob(argument1, argument2);
    }

  private:
    EventLog& log_;
    std::string name_;
};

} // namespace test
} // namespace QVMOXI
