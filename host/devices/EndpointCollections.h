#pragma once

// What the device model calls of the source, destination and watcher lists.
// The calling surfaces only; the bodies come with the device tables.

#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

/** The source list of an input or a pipe over its device's source table. */
class CSourceCollection
{
  public:
    /** True when the endpoint was new (time to live 4, wants values). */
    bool AddOrRefresh(const QVNS::Endpoint& endpoint) noexcept;
    bool RefreshDevice(const QVNS::DeviceID& device) noexcept;
    /** Time to live 0 for the device (or its sub-devices for sub-number 0). */
    bool MarkDeviceLost(const QVNS::DeviceID& device) noexcept;
    void SetWantsValues(const QVNS::Endpoint& endpoint, bool wants) noexcept;
    bool Contains(const QVNS::Endpoint& endpoint) const noexcept;
    QVNS::Endpoint GetEndpoint(uint16_t index) const noexcept;
    bool Remove(const QVNS::Endpoint& endpoint) noexcept;
    /** The first expired entry, removed; the null endpoint when none. */
    QVNS::Endpoint PopExpired() noexcept;
    /** 0, or 23 when the container plus 12 bytes per entry reaches 1420. */
    uint16_t AddToContainer(QVG::CQVContainerMessage& container, uint16_t headFamily, const QVNS::Endpoint& sender,
                            uint32_t groupMask, bool onePerDevice, bool wantsValuesOnly) noexcept;
    /** Releases every table slot the entries use, then empties the list. 0. */
    uint16_t Clear() noexcept;
};

/** A pipe's peer list over its device's destination table. */
class CDestinationCollection
{
  public:
    bool Add(const QVNS::Endpoint& endpoint, uint16_t* result) noexcept;
    bool Remove(const QVNS::Endpoint& endpoint) noexcept;
    bool Contains(const QVNS::Endpoint& endpoint) const noexcept;
    void Clear() noexcept;
    uint16_t CountActive() const noexcept;
    bool HasActive() const noexcept;
    bool IsUsable(uint16_t index, bool* unconfirmed) const noexcept;
    /** False when an active entry's device is over its flow-control window. */
    bool IsFlowReady() const noexcept;
    QVNS::Endpoint GetEndpoint(uint16_t index) const noexcept;
    void ReplaceDeviceNumber(const QVNS::Endpoint& oldEndpoint, const QVNS::Endpoint& newEndpoint) noexcept;
    /** 21 none active, 23 too big, 13 an active entry unconfirmed, else 0. */
    uint16_t AddToContainer(QVG::CQVContainerMessage& container, uint16_t headFamily, const QVNS::Endpoint& sender,
                            uint32_t groupMask) noexcept;
};

/** The watchers of this host's devices. */
class CWatchers
{
  public:
    /** True for a new watcher; a known one only gets time to live 4. */
    bool Add(const QVNS::Endpoint& endpoint, uint16_t mask) noexcept;
    QVNS::Endpoint PopExpired() noexcept;
    /** Header 0x2344 and the watchers whose mask has kindBit; 23 too big, else 0. */
    uint16_t AddToContainer(uint32_t kindBit, QVG::CQVContainerMessage& container, const QVNS::Endpoint& source,
                            uint32_t groupMask) noexcept;
};

} // namespace QVMOXI
