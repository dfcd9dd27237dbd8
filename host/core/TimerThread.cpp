/*
 * Runs one periodic thread whose period is chosen anew at each step. OnThreadTimeout takes the
 * core lock and calls Step, which reads the network time once, ticks both timer sets with it and
 * turns the application timers' wait into the next period.
 */
#include "host/core/TimerThread.h"

#include "host/core/NetworkClock.h"
#include "net/platform/Clock.h"
#include "net/platform/NamedMutex.h"
#include "net/types/Contract.h"

#include <algorithm>

namespace QVMOXI
{

TimerThread::TimerThread(IMOXIObjectCore& core, QVG::CNamedMutex& coreLock, CNetworkClock& networkClock,
                         QVG::CThreadManager* threadManager, QVG::CTimingStatistics* globalTimerProbe) noexcept
    : coreLock_(coreLock), networkClock_(networkClock), timers_(core, coreLock),
      globalTimer_(core, coreLock, globalTimerProbe)
{
    thread_.ConfigurePeriodic(this, true, "Timer Thread", threadManager);
    thread_.SetPeriod(kFirstPeriod);
}

TimerThread::~TimerThread()
{
    // The thread goes first: its step walks the members below.
    Stop();
    QVG::CNamedMutexLock lock(coreLock_);
    // Both deletions need the lock. It is let go before the members are destroyed, so the
    // destructor of timers_ can take it again.
    globalTimer_.DeleteAll();
    timers_.DeleteAll();
}

bool TimerThread::Start() noexcept
{
    MORVIK_ASSERT(!coreLock_.IsHeldByCurrentThread());
    period_.store(kInitialPeriod);
    // A previous run leaves its last step's period in the thread, so a restart sets the first wait
    // again.
    thread_.SetPeriod(kFirstPeriod);
    return thread_.Start();
}

void TimerThread::Stop() noexcept
{
    // The step takes the core lock: stopping with it held would wait for a
    // thread that waits for us.
    MORVIK_ASSERT(!coreLock_.IsHeldByCurrentThread());
    thread_.StopIfRunning();
}

uint32_t TimerThread::Step(uint32_t now) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    const uint64_t networkTime = networkClock_.GetTimeUs();
    const uint32_t untilDue = timers_.Tick(now, networkTime);
    // The result is dropped: only the application timers' wait shapes the next period.
    static_cast<void>(globalTimer_.Tick(now, networkTime));
    // An overdue timer gives 0, which becomes 1 ms; a wait of 12 stays 12.
    const uint32_t period = std::min(std::max(untilDue, kShortestPeriod), kLongestPeriod);
    period_.store(period);
    return period;
}

void TimerThread::OnThreadTimeout()
{
    QVG::CNamedMutexLock lock(coreLock_);
    thread_.SetPeriod(Step(QVG::GetTimeMilliseconds()));
}

} // namespace QVMOXI
