#pragma once

#include "host/core/GlobalTimer.h"
#include "host/core/TimerCollection.h"
#include "net/platform/PosixThread.h"

#include <atomic>
#include <cstdint>

namespace QVG
{
class CNamedMutex;
class CThreadManager;
class CTimingStatistics;
} // namespace QVG

namespace QVMOXI
{

class CNetworkClock;
class IMOXIObjectCore;

/** The "Timer Thread": steps the application timers and the global timer
    with the network time, under the core lock, waking every 1 to 50 ms as
    the next timer falls due (250 ms before the first step, 40 ms while no
    timer runs).

    The host core owns it and injects what it needs: itself (object
    registry, host interface, application-call probe), its lock (taken for
    each step), its network clock, its thread manager (may be null) and the
    probe that times the global timer's ticks (may be null). None is owned. */
class TimerThread : public QVG::IThreadNotificationHandler
{
  public:
    static constexpr uint32_t kFirstPeriod = 250;
    static constexpr uint32_t kInitialPeriod = 40;
    static constexpr uint32_t kShortestPeriod = 1;
    static constexpr uint32_t kLongestPeriod = 50;

    TimerThread(IMOXIObjectCore& core, QVG::CNamedMutex& coreLock, CNetworkClock& networkClock,
                QVG::CThreadManager* threadManager, QVG::CTimingStatistics* globalTimerProbe = nullptr) noexcept;
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;
    /** Stops the thread (without the core lock), deletes every global-timer
        item and every timer. */
    ~TimerThread() override;

    /** Starts the thread; its first step follows after 250 ms. False when
        the thread cannot be created. Owner's thread, without the core lock. */
    [[nodiscard]] bool Start() noexcept;
    /** Stops the thread and waits for it (bounded); nothing when it is not
        running. Must not be called with the core lock held (the thread's
        step takes it): asserted. */
    void Stop() noexcept;
    bool IsRunning() const noexcept { return thread_.GetState() > QVG::CThread::kStateStopping; }

    /** One step at now (ms): the timers' tick with the network time, the
        global timer's tick; gives the next period (1 to 50 ms). Core lock
        (asserted); the thread's own step, or a test's. */
    uint32_t Step(uint32_t now) noexcept;

    /** The thread's periodic call: takes the core lock, Step with the
        current milliseconds, sets the next period. On the timer thread. */
    void OnThreadTimeout() override;

    CTimerCollection& GetTimers() noexcept { return timers_; }
    CGlobalTimer& GetGlobalTimer() noexcept { return globalTimer_; }
    /** The period chosen by the last step (ms). */
    uint32_t GetPeriod() const noexcept { return period_.load(); }
    QVG::CPosixThread& GetThread() noexcept { return thread_; }

  private:
    QVG::CNamedMutex& coreLock_;
    CNetworkClock& networkClock_;
    QVG::CPosixThread thread_;
    CTimerCollection timers_;
    CGlobalTimer globalTimer_;
    std::atomic<uint32_t> period_{kInitialPeriod};
};

} // namespace QVMOXI
