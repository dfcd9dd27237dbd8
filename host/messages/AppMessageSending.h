#pragma once

#include "host/messages/AppPayloadStreams.h"
#include "host/messages/IAppMessageHost.h"
#include "net/types/DeviceTypes.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

// Sending one application message in a container of its own: to one
// endpoint, into a container the caller prepared, or as the reply to a
// request; and the internal-control payloads sent that way. The message is
// written with its WritePayload (so these carry the internal-control
// messages and their payload classes), sent at once through the host's port.
// Each returns whether the payload was written; the port's own failure is
// not reported. Called with the core lock held.

namespace QVMOXI
{

class CBaseAppMessage;

/** Container header bits the senders add to 0x3704. */
constexpr uint8_t kSendBitsService = 0xC0; ///< Hello, HelloReturn, MOXI information: 0x37C4
constexpr uint8_t kSendBitsListed = 0x80;  ///< smart-connect payloads: 0x3784

/** A new container whose only destination is destination, then
    SendInContainer. False, nothing sent, when the destination cannot be set. */
bool SendToEndpoint(IAppMessageHost& host, const CBaseAppMessage& message, uint8_t appNumber, uint8_t extraFlags,
                    const QVNS::Endpoint& source, const QVNS::Endpoint& destination) noexcept;

/** Sets the container's group mask (the host's), header 0x3704 | extraFlags and
    source, adds one APP message of appNumber with the message's payload and
    marks, and sends the container when the payload was written. The container
    stays the caller's. */
bool SendInContainer(IAppMessageHost& host, const CBaseAppMessage& message, uint8_t appNumber, uint8_t extraFlags,
                     const QVNS::Endpoint& source, QVG::CQVContainerMessage& container) noexcept;

/** A new container (header 0x3784, the host's group mask, source, and
    destination unless it is null) with one APP reply carrying transactionId
    and the payload; sent when the payload was written. */
bool SendReply(IAppMessageHost& host, const CBaseAppMessage& message, const QVNS::Endpoint& source,
               const QVNS::Endpoint& destination, uint16_t transactionId) noexcept;

/** Hello (APP 8, header 0x37C4). */
bool SendHello(IAppMessageHost& host, const QVNS::Endpoint& source, const QVNS::Endpoint& destination,
               bool wantsValues) noexcept;
/** HelloReturn with value (an input's type word; APP 8, header 0x37C4). */
bool SendHelloReturn(IAppMessageHost& host, const QVNS::Endpoint& source, const QVNS::Endpoint& destination,
                     uint32_t value) noexcept;
/** MOXI information (code, transaction id, block; APP 10, header 0x37C4)
    between endpoint 0 of the two devices. The block stays the caller's. */
bool SendMOXIInfoPayload(IAppMessageHost& host, uint16_t code, uint16_t transactionId, const QVNS::DeviceID& from,
                         const QVNS::DeviceID& to, const CAppPayloadWriter* block) noexcept;
/** Smart-connect source payload of kind (0 to 3) with the block (APP 8,
    header 0x3784) between endpoint 0 of the two devices. */
bool SendSmartConnectSourcePayload(IAppMessageHost& host, uint16_t kind, const QVNS::DeviceID& from,
                                   const QVNS::DeviceID& to, const CAppPayloadWriter* block) noexcept;
/** Smart-connect target request (status 0) of session with the block, from
    the host's own device (the null endpoint when it has none) to endpoint 0
    of to (APP 8, header 0x3784). */
bool SendSmartConnectTargetRequest(IAppMessageHost& host, uint16_t session, const QVNS::DeviceID& to,
                                   const CAppPayloadWriter* block) noexcept;
/** The answer to a smart-connect request: a target payload with status and
    session, sent as the reply whose transaction id is the session, from
    source to requester. */
bool SendSmartConnectTargetReply(IAppMessageHost& host, const QVNS::DeviceID& requester,
                                 const QVNS::Endpoint& source, uint16_t status, uint16_t session,
                                 const CAppPayloadWriter* block) noexcept;

} // namespace QVMOXI
