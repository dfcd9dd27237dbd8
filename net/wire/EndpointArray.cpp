#include "net/wire/EndpointArray.h"

#include <new>

namespace QVG
{

void EndpointArray::Free() noexcept
{
    entries_.reset();
    capacity_ = 0;
    count_ = 0;
}

bool EndpointArray::Allocate(uint16_t n) noexcept
{
    Free();
    if (n == 0)
        return true;
    entries_.reset(new (std::nothrow) QVNS::Endpoint[n]());
    if (!entries_)
        return false;
    capacity_ = n;
    return true;
}

bool EndpointArray::Append(const QVNS::Endpoint& endpoint) noexcept
{
    if (count_ >= capacity_)
        return false;
    entries_[count_++] = endpoint;
    return true;
}

const QVNS::Endpoint& EndpointArray::GetAt(uint16_t i) const noexcept
{
    // Bounded by the count, not the capacity: unused entries are no endpoints.
    return i < count_ ? entries_[i] : QVNS::kNullEndpoint;
}

bool EndpointArray::ContainsDevice(const QVNS::Endpoint& endpoint) const noexcept
{
    // Bounded by the count: the zeroed spare entries would otherwise match the null device.
    for (uint16_t i = 0; i < count_; ++i)
    {
        if (entries_[i].id == endpoint.id)
            return true;
    }
    return false;
}

bool EndpointArray::CopyTo(EndpointArray& target) const noexcept
{
    if (&target == this)
        return true;
    if (!target.Allocate(capacity_))
        return false;
    for (uint16_t i = 0; i < count_; ++i)
        target.Append(entries_[i]);
    return true;
}

} // namespace QVG
