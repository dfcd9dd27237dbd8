#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** A local device's table of the remote devices its outputs, controllers
    and pipes send to: one reference-counted entry per device with its
    reachability. Lists hold 16-bit indexes into it, which stay valid while
    their references are held. Under the core lock. */
class CDeviceIDDestinationCollection
{
  public:
    static constexpr uint32_t kStateFree = 0;
    static constexpr uint32_t kStateReachable = 1;
    static constexpr uint32_t kStateUnconfirmed = 2;
    static constexpr uint32_t kStateExpired = 3;
    static constexpr uint16_t kGrowth = 2;

    struct Entry
    {
        QVNS::DeviceID address;
        uint16_t references = 0;
        uint32_t state = kStateFree;
        uint8_t age = 0;
    };

    /** Two free slots. */
    CDeviceIDDestinationCollection() { entries_.resize(kGrowth); }

    /** The entry of the endpoint's device with one more reference (a new one
        is unconfirmed); 0xFFFF when the table cannot grow. */
    uint16_t Add(const QVNS::Endpoint& endpoint) noexcept;
    /** One reference less on the entry of address; true when it became free. */
    bool Release(const QVNS::DeviceID& address) noexcept;
    /** The same for one index. */
    bool ReleaseIndex(uint16_t index) noexcept;
    /** Matching reachable entries become unconfirmed (the empty identity
        matches all; a root identity its sub-devices too); true on a change. */
    bool MarkUnreachable(const QVNS::DeviceID& address) noexcept;
    /** Matching entries not reachable become reachable; true on a change. */
    bool MarkReachable(const QVNS::DeviceID& address) noexcept;
    /** n slots, keeping every used one; false, unchanged, without memory. */
    bool Resize(uint16_t n) noexcept;

    /** The entry's address; empty for a free or out-of-range index. */
    QVNS::DeviceID GetAddress(uint16_t index) const noexcept;
    /** The entry's state; free for an out-of-range index. */
    uint32_t GetState(uint16_t index) const noexcept;
    uint16_t GetReferences(uint16_t index) const noexcept;
    uint16_t CountReachable() const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(entries_.size()); }

  private:
    bool IsUsed(uint16_t index) const noexcept { return index < entries_.size() && entries_[index].references != 0; }
    void ShrinkWhenUnused() noexcept;
    template <class Change> bool ChangeMatching(const QVNS::DeviceID& address, Change change) noexcept;

    std::vector<Entry> entries_;
};

/** A local device's table of the remote devices that send to its inputs
    and pipes, and of its watchers. Under the core lock. */
class CDeviceIDSourceCollection
{
  public:
    static constexpr uint16_t kGrowth = 2;

    CDeviceIDSourceCollection() { entries_.resize(kGrowth); }

    /** The entry of address with one more reference; 0xFFFF when the table
        cannot grow or the entry holds 0xFFFF references already. */
    uint16_t Add(const QVNS::DeviceID& address) noexcept;
    /** One reference less; at 0 the entry is free. */
    void ReleaseIndex(uint16_t index) noexcept;
    bool Resize(uint16_t n) noexcept;
    QVNS::DeviceID GetAddress(uint16_t index) const noexcept;
    uint16_t GetReferences(uint16_t index) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(entries_.size()); }

  private:
    struct Entry
    {
        QVNS::DeviceID address;
        uint16_t references = 0;
    };
    std::vector<Entry> entries_;
};

} // namespace QVMOXI
