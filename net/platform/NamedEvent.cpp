/*
 * A flag under a mutex carries the wake-up from Signal to Wait, so a signal sent before the owner
 * waits is not lost.
 */
#include "net/platform/NamedEvent.h"

#include <chrono>

namespace QVG
{

CNamedEvent::CNamedEvent(const char* name) noexcept : name_(name != nullptr ? name : "")
{
    latency_.Reset();
}

void CNamedEvent::Signal() noexcept
{
    latency_.Start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    wake_.notify_one();
}

bool CNamedEvent::Wait(uint32_t timeoutMilliseconds) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool woken =
        wake_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [this] { return signalled_; });
    // Harmless after a time-out: the predicate has just found the flag false under this same lock.
    signalled_ = false;
    return woken;
}

bool CNamedEvent::IsSignalled() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

} // namespace QVG
