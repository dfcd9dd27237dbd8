#pragma once

#include <cstdint>

namespace QVG
{

/** What the framing protocol reports to the layer above it (the message
    link). The protocol calls it holding none of its locks, on the thread that
    made the change: the reading thread for received frames, the ticking or
    disconnecting thread otherwise. The host side calls only OnData and
    OnConnectionState. */
class IMessageLinkTransportProtocolHandler
{
  public:
    virtual ~IMessageLinkTransportProtocolHandler() = default;

    /** A data frame received while connected; the payload belongs to the
        protocol and is valid only during the call. Reading thread. */
    virtual void OnData(const uint8_t* payload, uint16_t length) noexcept = 0;
    /** An information block (manager side only; the host never calls it). */
    virtual void OnInfo(const uint8_t* block, uint16_t length, uint32_t extra) noexcept = 0;
    /** The link's connection was made (true) or lost or closed (false). */
    virtual void OnConnectionState(bool connected) noexcept = 0;
    /** A flow-control byte (manager side only; the host never calls it). */
    virtual void OnFlowControl(uint8_t control) noexcept = 0;
};

} // namespace QVG
