#pragma once

#include <cerrno>

struct pollfd;

namespace QVG
{

/** Runs a system call again for as long as it fails with EINTR, so that no
    caller mistakes a signal for an error. Gives the call's last result; errno
    is left as the call set it. Any thread. Not for close(), which must never
    be repeated on Linux, nor for poll() with a time-out (use PollFor). */
template <typename Call>
auto RetryOnInterrupt(Call&& call) noexcept -> decltype(call())
{
    for (;;)
    {
        const auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

/** True for the "try again" errors of a non-blocking call (EAGAIN and
    EWOULDBLOCK, which are one value on Linux). */
inline bool IsWouldBlock(int error) noexcept
{
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

/** poll() on one descriptor with a time-out in milliseconds (-1: no limit)
    that survives EINTR: an interrupted wait goes on for the time still left.
    Gives what poll gives (> 0 ready, 0 timed out, -1 failed with errno set),
    never EINTR. Any thread. */
int PollFor(pollfd& descriptor, int timeoutMilliseconds) noexcept;

} // namespace QVG
