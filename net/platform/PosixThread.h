#pragma once

#include "net/platform/Thread.h"

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace QVG
{

/** The POSIX thread of the host stack. The operating-system thread is a
    pthread named after the thread (the first 15 characters). A thread that
    does not end within the stop bound (10 s unless configured) is never
    killed, since killing a thread that holds a lock deadlocks or corrupts
    the heap: it is logged and detached, its OnExit runs once on the stopping
    thread, and the detached thread touches the object no more once its
    handler call returns. */
class CPosixThread : public CThread
{
  public:
    static constexpr uint32_t kDefaultStopTimeoutMilliseconds = 10000;

    /** Idle, no operating-system thread, the process-wide stop bound. */
    CPosixThread() noexcept;
    /** Forgets the handler, then stops a running thread (bounded) and joins
        it. Deleting the object from its own handler detaches the thread; a
        Start or Stop waiting on another thread then returns first, and the
        object goes once it has. */
    ~CPosixThread() override;

    /** Stops a running thread first (state running: stopping, then Stop),
        waits for an ended one, clears the stop flag and creates a new
        operating-system thread; the priority is applied on it. False when the
        thread could not be created or when called from the thread itself.
        Owner's thread. */
    bool Start() noexcept override;
    /** Stop flag, OnStopRequest, signals the wake event; waits until the
        procedure ends, at most the stop bound while the thread is blocked in
        a handler call, and joins it. Handler calls (OnStopRequest, and the
        OnExit of a thread given up) are made without the control lock, so a
        handler may call Start or Stop from another thread. From the thread
        itself: RequestStop. */
    void Stop() noexcept override;
    /** OnStopRequest, stop flag, signals the wake event (or ends the sleep of
        a thread without one). Does not wait. Any thread. */
    void RequestStop() noexcept override;
    /** Below normal raises the thread's nice value a little; normal and time
        critical keep the nice value the thread started with (an ordinary
        user may not raise a thread's priority, so nothing more is asked and
        failures are ignored). Never real-time scheduling. Any thread. */
    void ApplyPriority() noexcept override;

    /** The bound on the wait of Stop for a thread blocked in a handler. */
    void SetStopTimeout(uint32_t milliseconds) noexcept { stopTimeout_.store(milliseconds); }
    uint32_t GetStopTimeout() const noexcept { return stopTimeout_.load(); }
    /** The bound given to threads constructed from now on (tests shorten it). */
    static void SetDefaultStopTimeout(uint32_t milliseconds) noexcept;
    static uint32_t GetDefaultStopTimeout() noexcept;

    /** Detached threads whose handler call has not returned yet. */
    static uint32_t GetAbandonedThreadCount() noexcept;

  private:
    struct StartArguments;

    static void* Procedure(void* arguments) noexcept;
    void Main(RunState& run) noexcept;
    void InitialiseOnThread(RunState& run) noexcept;
    void SleepPeriod(uint32_t milliseconds) noexcept;
    void WakeSleep() noexcept;
    // Static: once a step has returned, the object may be gone, and not even
    // a member function may be called on it before the run is checked.
    static bool EnterStep(RunState& run) noexcept;
    static bool LeaveStep(RunState& run) noexcept;
    template <typename Step> static void RunStep(const char* name, Step step) noexcept;
    /** Signals the wake event, or ends the sleep of a thread without one. */
    void WakeThread() noexcept;
    /** With the control lock held (control owns it): waits for the current
        run to end and joins it; a run blocked in one handler call for the
        stop bound is detached, and its OnExit is then called with the
        control lock left for the call. A run deleted by its own handler is
        detached. */
    void EndRun(std::unique_lock<std::mutex>& control) noexcept;
    /** The destructor's work when a handler deletes its own thread. */
    void DeleteOnOwnThread(RunState& own) noexcept;

    /** Counts a Start or Stop in progress, so that a thread that deletes
        itself meanwhile keeps the object until the call has left it. */
    class CallScope
    {
      public:
        explicit CallScope(CPosixThread& thread) noexcept;
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

      private:
        CPosixThread& thread_;
    };

    std::mutex control_; // Start, Stop, destruction; not re-entrant, never held in a handler call
    std::mutex callsMutex_;
    std::condition_variable callsEnded_;
    uint32_t calls_ = 0;
    pthread_t handle_{};
    bool hasHandle_ = false;
    std::shared_ptr<RunState> run_;
    std::atomic<uint32_t> stopTimeout_;
    std::atomic<pid_t> threadID_{0};
    std::atomic<int> startNice_{0};
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
};

} // namespace QVG
