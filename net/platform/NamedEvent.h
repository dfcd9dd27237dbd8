#pragma once

#include "net/platform/TimingStatistics.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QVG
{

/** A named auto-reset wake-up event: Signal sets it, the one waiting thread
    (its owner) consumes it. Several signals before a wake give one wake. The
    statistics measure the latency from the first signal not yet handled; the
    owner stops them when it handles the wake-up. The name is only kept. */
class CNamedEvent
{
  public:
    /** Not signalled; the name is not copied and must outlive the event. */
    explicit CNamedEvent(const char* name) noexcept;
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;
    /** No thread may be waiting. */
    ~CNamedEvent() = default;

    /** Starts the latency statistics (unless running), then sets the event
        and wakes the waiting thread. Any thread. */
    void Signal() noexcept;

    /** Waits at most timeoutMilliseconds for the event. True when it was (or
        became) signalled, which also clears it; false after the time-out.
        The owner's thread. */
    bool Wait(uint32_t timeoutMilliseconds) noexcept;

    /** Whether the event is set, without consuming it. Any thread. */
    bool IsSignalled() const noexcept;

    const char* GetName() const noexcept { return name_; }
    /** Wake-up latency statistics. */
    CTimingStatistics& GetStatistics() noexcept { return latency_; }
    const CTimingStatistics& GetStatistics() const noexcept { return latency_; }

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
    const char* name_;
    CTimingStatistics latency_;
};

} // namespace QVG
