#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

/** Where a destination table's probes go: the owning local device. Called
    with the core lock held. */
class IAddressProbeSender
{
  public:
    /** The owning device's identity: the probes' source and requester. */
    virtual QVNS::DeviceID GetProbeSource() noexcept = 0;
    /** The port's send, at once (not delayed); false when refused. The
        container stays the caller's. */
    virtual bool SendProbe(QVG::CQVContainerMessage& container) noexcept = 0;

  protected:
    virtual ~IAddressProbeSender() = default;
};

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
    /** Ageing steps an unconfirmed entry takes to expire. */
    static constexpr uint8_t kAgeLimit = 60;
    /** The probe asks for the device information (info code 0x101). */
    static constexpr uint16_t kProbeInfoCode = 0x101;

    struct Entry
    {
        QVNS::DeviceID address;
        uint16_t references = 0;
        uint32_t state = kStateFree;
        uint8_t age = 0;
    };

    /** Two free slots. */
    CDeviceIDDestinationCollection() { entries_.resize(kGrowth); }

    /** The owning device that sends the probes (not owned; null: none is
        sent). Set by the owner after construction. */
    void SetProbeSender(IAddressProbeSender* sender) noexcept { probeSender_ = sender; }

    /** The entry of the endpoint's device with one more reference; a new one
        is unconfirmed and probed at once (to the endpoint). 0xFFFF when the
        table cannot grow or the entry holds 0xFFFF references already. */
    uint16_t Add(const QVNS::Endpoint& endpoint) noexcept;
    /** One ageing step: every unconfirmed entry ages by one, and one that has
        reaches 60 steps expires. The number of entries still unconfirmed. */
    uint16_t Age() noexcept;
    /** Probes (endpoint 0 of) every used entry in state; the number sent.
        The owner's periodic step: reachable ones every 1500 ms, unconfirmed
        ones every 2000 ms. */
    uint16_t ProbeEntries(uint32_t state) noexcept;
    /** The entry's age in ageing steps; 0 for a free or out-of-range index. */
    uint8_t GetAge(uint16_t index) const noexcept;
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
    /** Whether a used entry holds address (a new Add of it sends no probe then). */
    bool IsListed(const QVNS::DeviceID& address) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(entries_.size()); }

  private:
    bool IsUsed(uint16_t index) const noexcept { return index < entries_.size() && entries_[index].references != 0; }
    void ShrinkWhenUnused() noexcept;
    template <class Change> bool ChangeMatching(const QVNS::DeviceID& address, Change change) noexcept;
    bool Probe(const QVNS::Endpoint& destination) noexcept;

    std::vector<Entry> entries_;
    IAddressProbeSender* probeSender_ = nullptr;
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
