#pragma once

#include <cstdint>

namespace QVG
{

/** Base of the UDP and TCP socket classes: counts the live socket objects of
    the process. BSD sockets need no process-wide start-up or clean-up, so the
    count only tells whether sockets are in use (footprint report, tests).
    The count is atomic; any thread. */
class CPosixSockets
{
public:
    /** One socket user more. */
    CPosixSockets() noexcept;
    /** One socket user less. */
    virtual ~CPosixSockets();

    CPosixSockets(const CPosixSockets&) = delete;
    CPosixSockets& operator=(const CPosixSockets&) = delete;

    /** Live socket objects of the process. Any thread. */
    static uint32_t UserCount() noexcept;
    /** True while at least one socket object lives. Any thread. */
    static bool IsStarted() noexcept { return UserCount() != 0; }
};

} // namespace QVG
