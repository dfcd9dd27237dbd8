#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IPipe;

/** Told of a pipe's peers, its readiness and the messages it receives.
    Protocol thread (or the caller's), core lock held, each call timed. Not owned. */
class IPipe_NotificationHandler
{
  public:
    virtual void OnPeerChange(IPipe* pipe, const Endpoint* peer, bool present) = 0;
    virtual void OnReadyToSend(IPipe* pipe) = 0;
    virtual void OnMessage(IPipe* pipe, IBaseMessage* message) = 0;
    virtual ~IPipe_NotificationHandler() = default;
};

/** A two-way message channel of a local device to the pipes of other
    devices (IDs 0xFFFE downwards), at most 32 peers. A host object owned by
    its device. The operations take the core lock except GetDevice, GetID
    and GetKind. Any thread. 8-bit results: 0 done, 1
    the port refused, 2 not a peer, 13 sent while a peer is unconfirmed, 20
    signal code not allowed, 21 no peer, 23 too many destinations, 30 busy,
    38 endpoint number too low. */
class IPipe : public virtual IHookedObject, public virtual IObject
{
  public:
    virtual IBaseLocalDevice* GetDevice() noexcept = 0;
    virtual void AddNotificationHandler(IPipe_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveNotificationHandler(IPipe_NotificationHandler* handler) noexcept = 0;
    virtual uint16_t GetID() noexcept = 0;
    /** Non-zero: the pipe relays what it receives to its other peers. */
    virtual uint8_t GetKind() noexcept = 0;
    virtual bool HasPeer() noexcept = 0;
    /** Disconnect notice to every peer; the list is emptied. */
    virtual void CloseAll() noexcept = 0;
    /** 38 below endpoint number 0x8001; else adds the peer and greets it; 0 (23 when full). */
    virtual uint8_t Open(const Endpoint& peer) noexcept = 0;
    /** 2 when not a peer. */
    virtual uint8_t Close(const Endpoint& peer) noexcept = 0;
    virtual uint8_t KeepOnlyPeer(const Endpoint& peer) noexcept = 0;
    virtual uint16_t GetPeerCount() noexcept = 0;
    /** The null endpoint beyond the end; disabled when its device is not reachable. */
    virtual Endpoint GetPeer(uint16_t index) noexcept = 0;
    /** False when a peer is over its flow-control window. */
    virtual bool CanSend() noexcept = 0;
    /** The sender keeps its reference to the message. */
    virtual uint8_t SendMessage(IBaseMessage* message) noexcept = 0;
    virtual uint8_t SendMessageEx(IBaseMessage* message, bool flush) noexcept = 0;
    virtual uint8_t Flush() noexcept = 0;
    virtual uint8_t SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                               uint16_t value4, const char* text,
                               const QVG::EndpointRecord* record) noexcept = 0;
    /** 21 when nothing was received yet; else acknowledgement 70 to every sender. */
    virtual uint8_t SendPeerControl70() noexcept = 0;

  protected:
    ~IPipe() override = default;
};

} // namespace QVNS
