/*
 * Handlers that store each timer call and then run an optional callback, so a test can delete or
 * unregister timers from inside the call. The call is stored first, so the callback finds it
 * recorded.
 */
#pragma once

#include "host/core/ITimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** One call of a timer handler. */
struct TimerCall
{
    QVNS::IMOXI* moxi;
    QVNS::ITimer* timer;
    uint64_t networkTime;
};

/** Records its calls (thread-safe) and may act during them. */
class RecordingTimerHandler : public QVNS::IMOXI_Timer_NotificationHandler
{
  public:
    void OnMOXI_Timer(QVNS::IMOXI* moxi, QVNS::ITimer* timer, uint64_t networkTime) override
    {
        {
            // The inner block releases the mutex before the callback runs; std::mutex is not
            // recursive, so a callback that asks for Calls() would otherwise lock it twice.
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({moxi, timer, networkTime});
        }
        // Raised after the call is stored, so whoever sees a count of 3 finds at least three
        // calls.
        ++count;
        if (onCall)
            onCall(timer);
    }
    std::vector<TimerCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    std::atomic<int> count{0};
    std::function<void(QVNS::ITimer*)> onCall;

  private:
    mutable std::mutex mutex_;
    std::vector<TimerCall> calls_;
};

/** One call of a global-timer handler. */
struct GlobalTimerCall
{
    uint64_t networkTime;
    uint32_t changedBits;
};

// Has no lock of its own, so reads must be kept apart from a running timer thread, for instance by
// holding the core lock.
class RecordingGlobalTimerHandler : public QVNS::IMOXI_GlobalTimer_NotificationHandler
{
  public:
    void OnMOXI_GlobalTimer(QVNS::IMOXI* /*moxi*/, uint64_t networkTime, uint32_t changedBits) override
    {
        calls.push_back({networkTime, changedBits});
        if (onCall)
            onCall();
    }
    std::vector<GlobalTimerCall> calls;
    std::function<void()> onCall;
};

} // namespace test
} // namespace QVMOXI
