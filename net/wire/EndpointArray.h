#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <memory>

namespace QVG
{

/** A counted array of endpoints with a fixed capacity (the destination and
    recording-destination lists of a container). Owns its entries. Not
    thread-safe. */
class EndpointArray
{
public:
    EndpointArray() noexcept = default;
    EndpointArray(const EndpointArray&) = delete;
    EndpointArray& operator=(const EndpointArray&) = delete;

    /** Frees the entries (capacity and count 0), then for n > 0 allocates n
        zeroed entries. True also for n = 0; false without memory. */
    bool Allocate(uint16_t n) noexcept;
    /** Frees the entries (capacity and count 0). */
    void Free() noexcept;
    /** Appends an entry; false when the count has reached the capacity. */
    bool Append(const QVNS::Endpoint& endpoint) noexcept;
    /** Entry i, or the null endpoint when i is not below the count. */
    const QVNS::Endpoint& GetAt(uint16_t i) const noexcept;
    /** True when an entry below the count has the endpoint's maker, model, device and sub-device. */
    bool ContainsDevice(const QVNS::Endpoint& endpoint) const noexcept;
    /** Allocates target with this array's capacity and copies the entries in order.
        False without memory (target then empty). */
    bool CopyTo(EndpointArray& target) const noexcept;

    uint16_t GetCount() const noexcept { return count_; }
    uint16_t GetCapacity() const noexcept { return capacity_; }
    bool IsFull() const noexcept { return count_ >= capacity_; }

private:
    std::unique_ptr<QVNS::Endpoint[]> entries_;
    uint16_t capacity_ = 0;
    uint16_t count_ = 0;
};

} // namespace QVG
