/*
 * Repeats an interrupted poll against a fixed deadline, so that repeated signals cannot stretch
 * the wait.
 */
#include "net/platform/PosixCall.h"

#include <poll.h>

#include <chrono>

namespace QVG
{

int PollFor(pollfd& descriptor, int timeoutMilliseconds) noexcept
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int wait = timeoutMilliseconds;
    for (;;)
    {
        const int result = ::poll(&descriptor, 1, wait);
        if (!(result == -1 && errno == EINTR))
            return result;
        if (timeoutMilliseconds < 0)
            continue;
        // Rounded up, so that 0.3 ms left waits 1 ms instead of timing out early; a passed
        // deadline polls once more without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = left > 0 ? static_cast<int>(left) : 0;
    }
}

} // namespace QVG
