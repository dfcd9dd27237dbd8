#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/core/PointerSet.h"
#include "host/devices/EndpointCollections.h"
#include "host/devices/IPipe.h"
#include "net/types/DeviceTypes.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>
#include <map>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseAppMessage;
class CBaseLocalDevice;
class IAppMessageHost;

/** A two-way channel of a local device to the pipes of other devices: its
    peers, senders, send container and hold. Owned by its device's pipe
    tree. The entry points below run with the core lock held. */
class CPipe final : public CMOXIObject, public QVNS::IPipe
{
  public:
    static constexpr uint16_t kObjectType = 5;
    static constexpr uint32_t kReleaseLevel = 13;
    static constexpr uint16_t kMaximumPeers = 32;
    /** At most this many senders: one past it is refused (its message dropped). */
    static constexpr uint16_t kMaximumSenders = 4096;
    /** The lowest endpoint number a peer may have. */
    static constexpr uint16_t kLowestPeerNumber = 0x8001;
    /** Result codes. */
    static constexpr uint8_t kResultRefused = 1;
    static constexpr uint8_t kResultNotPeer = 2;
    static constexpr uint8_t kResultUnconfirmed = 13;
    static constexpr uint8_t kResultSignalNotAllowed = 20;
    static constexpr uint8_t kResultNoPeer = 21;
    static constexpr uint8_t kResultNoMessage = 22;
    static constexpr uint8_t kResultFull = 23;
    static constexpr uint8_t kResultBusy = 30;
    static constexpr uint8_t kResultNumberTooLow = 38;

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

    /** 0 without peers, else 3 (2 when the first peer announced bit 0 of its flag word). */
    uint8_t GetConnectionState() const noexcept;
    /** Whether the send container must get its head and destinations first. */
    bool NeedsPreparing() const noexcept { return needsPreparing_ != 0; }
    /** Whether a large transfer waits for its acknowledgements. */
    bool IsHeld() const noexcept { return held_ != 0; }
    uint16_t GetSenderCount() const noexcept { return senders_.GetCount(); }

  private:
    class ReceivedSink;

    CPipe(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept;
    void Cleanup() override;
    IAppMessageHost& Host() const noexcept;
    QVNS::Endpoint Self() const noexcept;
    void CallPeerChange(const QVNS::Endpoint& peer, bool present) noexcept;
    void CallReadyToSend() noexcept;
    /** The Hello and, with probe, the device-information request after it. */
    void SendHello(const QVNS::Endpoint& peer, bool probe) noexcept;
    void SendDisconnectNotice(const QVNS::Endpoint& peer) noexcept;
    /** A sender noted; a new one also becomes a peer. False when refused (full). */
    bool NoteSender(const QVNS::Endpoint& sender) noexcept;
    /** Adds a peer; true when it was new (the container needs preparing then).
        probed (may be null) tells whether its device was new to the device's
        destination table, which has then probed it already. */
    bool AddPeer(const QVNS::Endpoint& peer, uint16_t* result, bool* probed = nullptr) noexcept;
    void RemovePeer(const QVNS::Endpoint& peer) noexcept;
    /** The peers (enabled) that match; empty without memory. */
    template <class Match> std::vector<QVNS::Endpoint> PeersWhere(Match match) const noexcept;
    /** The acknowledgements awaited from peer are given up. */
    void ForgetAcknowledgements(const QVNS::Endpoint& peer) noexcept;
    void TakeAcknowledgement(const QVNS::Endpoint& sender) noexcept;
    uint8_t Prepare(const QVNS::Endpoint& leaveOut) noexcept;
    uint8_t FlushPending() noexcept;
    /** Sends and empties the container; true when the port took it. */
    bool SendNow() noexcept;
    void Relay(CBaseAppMessage& message) noexcept;
    void TakeMessage(CBaseAppMessage& message) noexcept;

    CBaseLocalDevice& device_;
    CDestinationCollection peers_;
    CSourceCollection senders_;
    CPointerSet handlers_;
    QVG::CQVContainerMessage send_;
    /** One entry per acknowledgement still awaited, by the peer that owes it. */
    std::vector<QVNS::Endpoint> awaited_;
    uint16_t id_ = 0xFFFF;
    uint8_t kind_ = 0;
    uint8_t needsPreparing_ = 1;
    uint8_t held_ = 0;
};

/** A local device's pipes keyed by ID (0xFFFE downwards in creation
    order). Every call under the core lock. */
class CPipeTree
{
  public:
    /** The first pipe's ID; each further one takes the next lower. */
    static constexpr uint16_t kFirstID = 0xFFFE;
    /** The lowest pipe ID: below it an ID names an input or an output. */
    static constexpr uint16_t kLowestID = 0x8000;
    static constexpr uint16_t kMaximumCount = kFirstID - kLowestID + 1;

    CPipeTree() noexcept = default;
    CPipeTree(const CPipeTree&) = delete;
    CPipeTree& operator=(const CPipeTree&) = delete;
    ~CPipeTree() { ReleaseAll(); }

    /** A new pipe with ID 0xFFFE minus the count; null when no ID is left
        (0x7FFF pipes: the next ID would name an input) or on failure. Owned by the tree. */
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
