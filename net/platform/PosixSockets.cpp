/*
 * The constructor and destructor of this base class raise and lower one atomic count shared by the
 * whole process.
 */
#include "net/platform/PosixSockets.h"

#include <atomic>

namespace QVG
{

namespace
{
std::atomic<uint32_t> socketUsers{0};
}

CPosixSockets::CPosixSockets() noexcept
{
    socketUsers.fetch_add(1, std::memory_order_acq_rel);
}

CPosixSockets::~CPosixSockets()
{
    socketUsers.fetch_sub(1, std::memory_order_acq_rel);
}

uint32_t CPosixSockets::UserCount() noexcept
{
    return socketUsers.load(std::memory_order_acquire);
}

} // namespace QVG
