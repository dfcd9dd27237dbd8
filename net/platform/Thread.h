#pragma once

#include "net/types/QVList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QVG
{

class CNamedEvent;
class CThreadManager;

/** What a thread does, supplied by its owner. Every operation has an empty
    default. OnThreadStart, OnThreadTimeout, OnThreadEvent and OnThreadStop
    run on the thread itself; OnThreadStopRequest runs on the thread that
    asks for the stop, so that it can unblock a blocking call (close a socket).
    OnThreadStart and OnThreadStop must not block. */
class IThreadNotificationHandler
{
  public:
    virtual ~IThreadNotificationHandler() = default;
    /** On the new thread, before the loop. */
    virtual void OnThreadStart() {}
    /** The period passed without a wake-up. */
    virtual void OnThreadTimeout() {}
    /** The wake event was signalled. */
    virtual void OnThreadEvent() {}
    /** A stop was asked for (on the asking thread). */
    virtual void OnThreadStopRequest() {}
    /** The thread is ending. */
    virtual void OnThreadStop() {}
};

/** One thread of the host stack: a loop that waits on its wake event (or,
    without one, sleeps its period) and then calls its handler. Configure it,
    then Start it; the same object may be started again after it ended. The
    platform layer (CPosixThread) supplies Start, Stop, RequestStop and
    ApplyPriority. State, stop and running flags are atomic words, so owners
    poll them from any thread. Lives in its manager's list while it runs. */
class CThread : public QVListItem<CThread>
{
  public:
    static constexpr uint32_t kStateIdle = 0;
    static constexpr uint32_t kStateStopping = 1;
    static constexpr uint32_t kStateRunning = 2;

    static constexpr uint8_t kPriorityBelowNormal = 0;
    static constexpr uint8_t kPriorityNormal = 1;
    static constexpr uint8_t kPriorityTimeCritical = 2;

    static constexpr uint32_t kDefaultPeriodMilliseconds = 1000;

    CThread() noexcept = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    /** Leaves the manager's list when still in it. */
    ~CThread() override;

    /** Creates and starts the operating-system thread (a running one is
        stopped first). False when it could not be created, or when called
        from the thread itself. Owner's thread. */
    virtual bool Start() noexcept = 0;
    /** Asks the thread to stop and waits for it, with a bound; from the
        thread itself it acts as RequestStop. Any thread that holds no lock
        the thread's handler needs. */
    virtual void Stop() noexcept = 0;
    /** Asks the thread to stop without waiting: OnStopRequest, stop flag,
        wake. The form a thread uses on itself; any thread. */
    virtual void RequestStop() noexcept = 0;
    /** Applies the stored priority to the running thread. Any thread. */
    virtual void ApplyPriority() noexcept = 0;

    /** Adds the thread to its manager, calls the handler's OnThreadStart,
        state running. On the thread. */
    virtual void OnStart() noexcept;
    /** Calls the handler's OnThreadTimeout. On the thread. */
    virtual void OnTimeout() noexcept;
    /** Calls the handler's OnThreadEvent. On the thread. */
    virtual void OnEvent() noexcept;
    /** Calls the handler's OnThreadStopRequest. On the asking thread. */
    virtual void OnStopRequest() noexcept;
    /** Nothing when idle; otherwise the handler's OnThreadStop, state idle,
        out of the manager's list. On the thread (or on the stopping thread
        when the thread had to be abandoned). */
    virtual void OnExit() noexcept;

    /** Before Start: handler, wake event (may be null: the thread then only
        sleeps its period), name (constant text, at most 15 characters are
        shown by the system), manager (may be null). State idle, priority
        time critical. None of the pointers is owned. Not while the thread
        runs (asserted). */
    void Configure(IThreadNotificationHandler* handler, CNamedEvent* wakeEvent, const char* name,
                   CThreadManager* manager) noexcept;
    /** Before Start: as Configure without a wake event; priority time
        critical when the flag is set, else normal. */
    void ConfigurePeriodic(IThreadNotificationHandler* handler, bool timeCritical, const char* name,
                           CThreadManager* manager) noexcept;

    /** Stores the priority (kPriority...) and applies it at once. */
    void SetPriority(uint8_t priority) noexcept;
    uint8_t GetPriority() const noexcept { return priority_.load(); }

    /** The wait before each step; read before every wait, so a handler may
        change it during a step. Any thread. */
    void SetPeriod(uint32_t milliseconds) noexcept { period_.store(milliseconds); }
    uint32_t GetPeriod() const noexcept { return period_.load(); }

    /** kStateIdle, kStateStopping or kStateRunning. Any thread. */
    uint32_t GetState() const noexcept { return state_.load(); }
    /** Owners mark transitions with it (the stop routines below). */
    void SetState(uint32_t state) noexcept { state_.store(state); }

    /** The owners' stop: when running, state stopping and Stop (waits);
        then state idle. Not from the thread itself (use the request form). */
    void StopIfRunning() noexcept;
    /** The request form, which a thread uses on itself: when running, state
        stopping and RequestStop; the state stays stopping until OnExit. */
    void RequestStopIfRunning() noexcept;

    /** Whether the thread's procedure is executing. Any thread. */
    bool IsRunning() const noexcept { return running_.load(); }
    bool IsStopRequested() const noexcept { return stopRequested_.load(); }
    const char* GetName() const noexcept { return name_; }
    CNamedEvent* GetWakeEvent() const noexcept { return wakeEvent_; }
    CThreadManager* GetManager() const noexcept { return manager_; }
    IThreadNotificationHandler* GetHandler() const noexcept { return handler_.load(); }

  protected:
    /** One run of the procedure, shared by the thread object and its
        operating-system thread. A run that had to be abandoned (detached)
        must not touch the thread object again: every write after a handler
        call goes through StepGuard. */
    struct RunState
    {
        explicit RunState(const CThread* owner) noexcept : thread(owner) {}
        const CThread* const thread;
        std::mutex mutex;
        std::condition_variable changed;
        bool inStep = false;                             // inside a notification operation
        std::chrono::steady_clock::time_point stepStart; // when that step began
        bool exitClaimed = false;                        // OnExit has run or is running
        bool abandoned = false;                          // detached; the object may be gone
        bool finished = false;                           // the procedure is done with the object
    };

    /** Locks the run of the calling operating-system thread when it is this
        object's own run; Abandoned() then tells whether the object must not
        be touched any more. On any other thread it locks nothing and
        Abandoned() is false. */
    class StepGuard
    {
      public:
        explicit StepGuard(const CThread* thread) noexcept;
        ~StepGuard();
        StepGuard(const StepGuard&) = delete;
        StepGuard& operator=(const StepGuard&) = delete;
        bool Abandoned() const noexcept { return run_ != nullptr && run_->abandoned; }

      private:
        RunState* run_ = nullptr;
    };

    /** Binds the calling operating-system thread to a run (null unbinds). */
    static void BindCurrentRun(RunState* run) noexcept;
    /** Whether the caller runs on this object's own operating-system thread. */
    bool IsCurrentThread() const noexcept;
    /** The run of the calling operating-system thread when it is this
        object's own (null otherwise). It lives as long as that thread. */
    RunState* GetOwnRun() const noexcept { return IsCurrentThread() ? CurrentRun() : nullptr; }

    void SetRunning(bool running) noexcept { running_.store(running); }
    void SetStopRequested(bool requested) noexcept { stopRequested_.store(requested); }
    /** The destructor's first step: no handler call after it. */
    void ForgetHandler() noexcept { handler_.store(nullptr); }

  private:
    static RunState*& CurrentRun() noexcept;

    std::atomic<uint32_t> state_{kStateIdle};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<IThreadNotificationHandler*> handler_{nullptr};
    CNamedEvent* wakeEvent_ = nullptr;
    const char* name_ = "";
    CThreadManager* manager_ = nullptr;
    std::atomic<uint32_t> period_{kDefaultPeriodMilliseconds};
    std::atomic<uint8_t> priority_{kPriorityNormal};
};

} // namespace QVG
