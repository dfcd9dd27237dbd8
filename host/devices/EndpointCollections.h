#pragma once

// The address lists of a local device's endpoints over its two address
// tables: destination lists of outputs, controllers and pipes, source lists
// of inputs and pipes, and the watchers of this host's devices. Each names an
// endpoint by a table index plus an endpoint number and writes its endpoints
// into an outgoing container (12 bytes each, within 1420 bytes). Under the
// core lock.

#include "host/devices/AddressTables.h"
#include "host/messages/IAppMessageHost.h"
#include "net/types/DeviceTypes.h"
#include "net/types/ResultCodes.h"

#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

class CFlowControl;

/** A destination list (at most maximum entries) over the destination table. */
class CDestinationCollection : public IMessageAddressList
{
  public:
    struct Item
    {
        uint16_t index = 0xFFFF;
        uint16_t number = 0xFFFF;
        uint16_t flags = 0;   ///< bit 0: the destination announced 0x200000 in its HelloReturn
        uint8_t clockRate = 0; ///< sub-code 69's rate; 0 none
    };

    /** Both outlive the list; flowControl may be null (always flow-ready). */
    CDestinationCollection(CDeviceIDDestinationCollection& table, CFlowControl* flowControl, uint16_t maximum) noexcept
        : table_(table), flowControl_(flowControl), maximum_(maximum)
    {
    }
    ~CDestinationCollection() override { Clear(); }
    CDestinationCollection(const CDestinationCollection&) = delete;
    CDestinationCollection& operator=(const CDestinationCollection&) = delete;

    /** False with result 0 for an endpoint already listed, false with 23
        when full (or the table cannot grow); else appended, true. */
    bool Add(const QVNS::Endpoint& endpoint, uint16_t* result) noexcept;
    bool RemoveAt(uint16_t position) noexcept;
    bool Remove(const QVNS::Endpoint& endpoint) noexcept;
    /** The old endpoint's entry takes the new one (same device: only the number changes). */
    bool Replace(const QVNS::Endpoint& oldEndpoint, const QVNS::Endpoint& newEndpoint) noexcept;
    void Clear() noexcept;
    void SetSingle(const QVNS::Endpoint& endpoint) noexcept;
    /** The entry's endpoint, disabled unless reachable; null past the end. */
    QVNS::Endpoint GetEndpoint(uint16_t position) const noexcept;
    bool Contains(const QVNS::Endpoint& endpoint) const noexcept;
    uint16_t CountActive() const noexcept;
    bool HasActive() const noexcept { return CountActive() != 0; }
    bool IsActiveAt(uint16_t position, bool* unconfirmed) const noexcept;
    bool IsExpiredAt(uint16_t position) const noexcept;
    /** False when an active entry's device is over its flow window. */
    bool IsFlowReady() const noexcept;
    bool SetHelloFlag(const QVNS::Endpoint& source, uint32_t value) noexcept;
    void SetClockRate(const QVNS::Endpoint& source, uint8_t rate) noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(items_.size()); }
    const Item* GetItem(uint16_t position) const noexcept;

    /** Head flags | 0x84, sender, group mask, every active endpoint: 21 none
        active, 23 too big, 13 one unconfirmed, else 0. */
    QVNS::Result AddToContainer(QVG::CQVContainerMessage& container, uint16_t family, const QVNS::Endpoint& sender,
                                uint32_t groupMask, bool flaggedOnly) noexcept override;

  private:
    int Find(const QVNS::Endpoint& endpoint) const noexcept;

    CDeviceIDDestinationCollection& table_;
    CFlowControl* const flowControl_;
    const uint16_t maximum_;
    std::vector<Item> items_;
};

/** A source list over the source table; also the shape of the watchers. */
class CSourceCollection : public IMessageAddressList
{
  public:
    static constexpr uint8_t kTimeToLive = 4;

    explicit CSourceCollection(CDeviceIDSourceCollection& table) noexcept : table_(table) {}
    ~CSourceCollection() override { Clear(); }
    CSourceCollection(const CSourceCollection&) = delete;
    CSourceCollection& operator=(const CSourceCollection&) = delete;

    /** A listed endpoint gets time to live 4; a new one is appended asking
        for reports. True when it was new. */
    bool Add(const QVNS::Endpoint& endpoint) noexcept;
    bool Remove(const QVNS::Endpoint& endpoint) noexcept;
    /** Time to live 4 on every entry of exactly that device. */
    bool RefreshDevice(const QVNS::DeviceID& device) noexcept;
    /** Time to live 0 on every entry of a lost device (a root or the null identity stands for more). */
    bool ExpireDevice(const QVNS::DeviceID& device) noexcept;
    void SetReportFlag(const QVNS::Endpoint& endpoint, bool wants) noexcept;
    bool Contains(const QVNS::Endpoint& endpoint) const noexcept;
    QVNS::Endpoint GetEndpoint(uint16_t position) const noexcept;
    /** Every non-zero time to live drops by one. */
    void Age() noexcept;
    /** The first entry whose time to live is 0, removed; the null endpoint when none. */
    QVNS::Endpoint PopExpired() noexcept;
    void Clear() noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(items_.size()); }
    uint8_t GetTimeToLive(uint16_t position) const noexcept;

    /** Head flags | 0x44, sender, group mask, the entries (optionally those
        asking for reports only, and none the container lists already): 23
        too big, else 0. */
    QVNS::Result AddToContainer(QVG::CQVContainerMessage& container, uint16_t family, const QVNS::Endpoint& sender,
                                uint32_t groupMask, bool flaggedOnly) noexcept override;

  protected:
    struct Item
    {
        uint16_t index = 0xFFFF;
        uint16_t number = 0xFFFF;
        uint8_t timeToLive = kTimeToLive;
        uint8_t flags = 1;
        uint16_t mask = 0;
    };
    int Find(const QVNS::Endpoint& endpoint) const noexcept;
    /** Appends a new item for endpoint; false when the table cannot grow. */
    bool Append(const QVNS::Endpoint& endpoint, uint16_t mask) noexcept;
    QVNS::Endpoint EndpointOf(const Item& item) const noexcept;

    CDeviceIDSourceCollection& table_;
    std::vector<Item> items_;
};

/** The remote watchers of this host's devices, each with its watch mask. */
class CWatchers : public CSourceCollection
{
  public:
    using CSourceCollection::CSourceCollection;

    /** A listed watcher gets time to live 4 and the new mask; a new one is
        appended. True when it was new. */
    bool Add(const QVNS::Endpoint& endpoint, uint16_t mask) noexcept;
    uint16_t GetMask(uint16_t position) const noexcept;
    /** Head 0x2344, every watcher whose mask shares a bit with mask and that
        the container does not list yet: 23 too big, else 0. */
    QVNS::Result AddWatchersToContainer(uint16_t mask, QVG::CQVContainerMessage& container,
                                        const QVNS::Endpoint& source, uint32_t groupMask) noexcept;
};

} // namespace QVMOXI
