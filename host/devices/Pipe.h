#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IPipe.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <map>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;

/** A two-way channel of a local device to the pipes of other devices: its
    peers, senders, send container and hold. Owned by its device's pipe
    tree. The entry points below run with the core lock held. */
class CPipe final : public CMOXIObject, public QVNS::IPipe
{
  public:
    static constexpr uint16_t kObjectType = 5;
    static constexpr uint32_t kReleaseLevel = 13;

    /** A new pipe with that ID and kind, registered; one reference for the caller; null on failure. */
    static CPipe* Create(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept;

    // QVNS::IPipe
    QVNS::IBaseLocalDevice* GetDevice() noexcept override;
    void AddNotificationHandler(QVNS::IPipe_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IPipe_NotificationHandler* handler) noexcept override;
    uint16_t GetID() noexcept override { return id_; }
    uint8_t GetKind() noexcept override { return kind_; }
    bool HasPeer() noexcept override;
    void CloseAll() noexcept override;
    uint8_t Open(const QVNS::Endpoint& peer) noexcept override;
    uint8_t Close(const QVNS::Endpoint& peer) noexcept override;
    uint8_t KeepOnlyPeer(const QVNS::Endpoint& peer) noexcept override;
    uint16_t GetPeerCount() noexcept override;
    QVNS::Endpoint GetPeer(uint16_t index) noexcept override;
    bool CanSend() noexcept override;
    uint8_t SendMessage(QVNS::IBaseMessage* message) noexcept override;
    uint8_t SendMessageEx(QVNS::IBaseMessage* message, bool flush) noexcept override;
    uint8_t Flush() noexcept override;
    uint8_t SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                       const char* text, const QVG::EndpointRecord* record) noexcept override;
    uint8_t SendPeerControl70() noexcept override;

    // --- What the device calls (core lock held) ---
    void DeliverAppMessages(const QVG::CQVContainerMessage& container) noexcept;
    void DeliverMessage(QVNS::IBaseMessage& message) noexcept;
    /** Internal control addressed to the pipe, with or without the return mark. */
    void OnInternalControl(CAppInternalControlMessage& message) noexcept;
    void OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    void OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    void RenumberPeers(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
    bool RefreshSourceDevice(const QVNS::DeviceID& device) noexcept;
    void ReleaseHandlers() noexcept;
    CBaseLocalDevice& GetOwnerDevice() const noexcept { return device_; }

  private:
    CPipe(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept;
    void Cleanup() override;

    CBaseLocalDevice& device_;
    uint16_t id_ = 0xFFFF;
    uint8_t kind_ = 0;
};

/** A local device's pipes keyed by ID (0xFFFE downwards in creation
    order). Every call under the core lock. */
class CPipeTree
{
  public:
    static constexpr uint16_t kMaximumCount = 0x7FFE;

    CPipeTree() noexcept = default;
    CPipeTree(const CPipeTree&) = delete;
    CPipeTree& operator=(const CPipeTree&) = delete;
    ~CPipeTree() { ReleaseAll(); }

    /** A new pipe with ID 0xFFFE minus the count; null when no ID is left
        or on failure. Owned by the tree. */
    CPipe* Create(CBaseLocalDevice& device, uint8_t kind) noexcept;
    CPipe* Get(uint16_t id) const noexcept;
    /** The highest ID: the first pipe created. */
    CPipe* GetLast() const noexcept;
    /** The pipe with the next lower ID; null when id is unknown or has none. */
    CPipe* GetPreviousByID(uint16_t id) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(pipes_.size()); }

    /** Typed application messages of the container to the pipe with that ID. */
    void DeliverAppMessages(uint16_t id, const QVG::CQVContainerMessage& container) noexcept;
    void DeliverMessage(uint16_t id, QVNS::IBaseMessage& message) noexcept;
    void OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    void OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    void RenumberPeers(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
    bool RefreshSourceDevice(const QVNS::DeviceID& device) noexcept;
    void ReleaseHandlers() noexcept;
    void ReleaseAll() noexcept;

  private:
    std::map<uint16_t, QVNS::ObjectRef<CPipe>> pipes_;
};

} // namespace QVMOXI
