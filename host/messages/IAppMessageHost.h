#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/ResultCodes.h"

#include <cstdint>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

class CBaseAppMessage;
class IMOXIObjectCore;

/** What the message layer needs of the host core and its port to build and
    send application and internal-control messages. The host core implements
    it; tests implement it with a fake. Every call is made with the core lock
    held. */
class IAppMessageHost
{
  public:
    /** The core that owns the messages built here (their registry). */
    virtual IMOXIObjectCore* GetObjectCore() noexcept = 0;
    /** The host's group mask for the container headers. */
    virtual uint32_t GetGroupMask() noexcept = 0;
    /** The host's own device as an endpoint (number 0); the null endpoint
        while it has none. */
    virtual QVNS::Endpoint GetOwnDeviceEndpoint() noexcept = 0;
    /** Flow control's check of an outgoing message: appends it to the
        container (AppendToContainer) and counts flow-controlled messages per
        destination. kFlowStopped (nothing appended), kFlowRefused (the
        container refused it), kFlowWithinWindow or kFlowOverWindow (appended). */
    [[nodiscard]] virtual QVNS::Result CheckOutgoing(QVG::CQVContainerMessage& container,
                                                     const CBaseAppMessage& message) noexcept = 0;
    /** Raises the "Too many destination" warning (code 0x7100, level 0x2000,
        empty text) for the sending endpoint. */
    virtual void WarnTooManyDestinations(const QVNS::Endpoint& sender) noexcept = 0;
    /** The port's send, not delayed: serialises the container and hands it to
        the link (or loops it back). False when it was refused. The container
        stays the caller's. */
    virtual bool SendContainer(QVG::CQVContainerMessage& container) noexcept = 0;

  protected:
    virtual ~IAppMessageHost() = default;
};

/** An address list that writes a container's head and destinations: the
    source list of an input or pipe (head family OR 0x44) or the destination
    list of an output (family OR 0x84). Implemented by those lists; with the
    core lock held. */
class IMessageAddressList
{
  public:
    /** Sets the head word (family OR the list's low bits), the group mask and
        the sender, and the destinations (only the entries that asked for
        values when flaggedOnly). kResultDone; kResultDoneUnconfirmed when a
        destination is unconfirmed (still added); kResultNoDestination;
        kResultListFull when the container would reach its limit. */
    [[nodiscard]] virtual QVNS::Result AddToContainer(QVG::CQVContainerMessage& container, uint16_t family,
                                                      const QVNS::Endpoint& sender, uint32_t groupMask,
                                                      bool flaggedOnly) noexcept = 0;

  protected:
    virtual ~IMessageAddressList() = default;
};

} // namespace QVMOXI
