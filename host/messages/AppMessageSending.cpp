/*
 * Sends one application message per call by laying its payload into an APP message inside a
 * container and handing that container to the host. The internal-control senders allocate a
 * payload object and go through SendBuilt to SendInContainer, except the smart-connect reply,
 * which uses SendReply and is matched by transaction id. Both routes meet in WriteAndSend, which
 * fixes the order of sizing, adding, writing and sending. A false result means the container was
 * not handed to the host.
 */
#include "host/messages/AppMessageSending.h"

#include "host/core/ObjectRef.h"
#include "host/messages/AppMessage.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/wire/ContainerBuilders.h"

#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kFlagsApp = 0x3704;
// Equals kFlagsApp with bit 0x80 added, the same header value that kSendBitsListed gives an
// ordinary send.
constexpr uint16_t kFlagsReply = 0x3784;

/** Writes the message's payload into an APP body of exactly its size. */
bool WriteBody(const CBaseAppMessage& message, uint8_t* body, uint16_t size) noexcept
{
    if (body == nullptr)
        return false;
    // The writer is bounded by size, and the write counts only when it fills the body exactly: a
    // message that announces 12 bytes but writes 10 leaves 2 remaining and is not sent.
    QVG::ByteWriter writer(body, body + size);
    return message.WritePayload(writer) && writer.Ok() && writer.Remaining() == 0;
}

/** The payload size, or 0 when it can never fit a container. */
uint16_t SendableSize(const CBaseAppMessage& message) noexcept
{
    const uint16_t size = message.GetPayloadSize();
    // 0 doubles as the refusal value, so WriteAndSend turns down an empty payload just like an
    // oversized one. A size equal to kMaxSize is refused too.
    return size < QVG::CQVContainerMessage::kMaxSize ? size : 0;
}

/** Adds the message's APP message with add (size, body out) and sends the
    container once the payload is written. */
template <class Add>
bool WriteAndSend(IAppMessageHost& host, const CBaseAppMessage& message, QVG::CQVContainerMessage& container,
                  Add add) noexcept
{
    const uint16_t size = SendableSize(message);
    uint8_t* body = nullptr;
    // Each test needs the one before it: add reserves size bytes in the container and sets body,
    // and only then can WriteBody fill them. When the write fails, the container already holds the
    // added APP message but stays unsent.
    if (size == 0 || !add(size, &body) || !WriteBody(message, body, size))
        return false;
    host.SendContainer(container); // the port reports its own failures
    return true;
}

/** Sends a payload class built by make from source to destination, releasing it after. */
template <class T> bool SendBuilt(T* built, IAppMessageHost& host, uint8_t appNumber, uint8_t extraFlags,
                                  const QVNS::Endpoint& source, const QVNS::Endpoint& destination) noexcept
{
    // Adopt takes over the reference the new object starts with, so the payload is released on
    // every return path. A failed allocation arrives as null and ends in false.
    auto message = QVNS::ObjectRef<T>::Adopt(built);
    return message && SendToEndpoint(host, *message, appNumber, extraFlags, source, destination);
}

} // namespace

bool SendToEndpoint(IAppMessageHost& host, const CBaseAppMessage& message, uint8_t appNumber, uint8_t extraFlags,
                    const QVNS::Endpoint& source, const QVNS::Endpoint& destination) noexcept
{
    QVG::CQVContainerMessage container;
    if (container.SetDestinationEndpoint(destination) != QVNS::kResultDone)
        return false;
    return SendInContainer(host, message, appNumber, extraFlags, source, container);
}

bool SendInContainer(IAppMessageHost& host, const CBaseAppMessage& message, uint8_t appNumber, uint8_t extraFlags,
                     const QVNS::Endpoint& source, QVG::CQVContainerMessage& container) noexcept
{
    // These three settings are applied before the payload size is checked, so they stay in the
    // caller's container even when the result is false.
    container.SetGroupMask(host.GetGroupMask());
    // extraFlags is one byte, so only the low byte of the header can change: 0x3704 | 0xC0 gives
    // 0x37C4.
    container.SetFlags(static_cast<uint16_t>(kFlagsApp | extraFlags));
    container.SetSource(source);
    return WriteAndSend(host, message, container, [&](uint16_t size, uint8_t** body) {
        return QVG::AddAPPGeneric(container, appNumber, size, message.IsFlowControlled(), message.IsReturnDirection(),
                                  body) != nullptr;
    });
}

bool SendReply(IAppMessageHost& host, const CBaseAppMessage& message, const QVNS::Endpoint& source,
               const QVNS::Endpoint& destination, uint16_t transactionId) noexcept
{
    QVG::CQVContainerMessage container;
    container.SetFlags(kFlagsReply);
    container.SetGroupMask(host.GetGroupMask());
    container.SetSource(source);
    // A null destination is accepted, and the container then goes out with none set here. Any
    // other must be settable, or nothing is sent.
    if (!destination.IsNull() && container.SetDestinationEndpoint(destination) != QVNS::kResultDone)
        return false;
    return WriteAndSend(host, message, container, [&](uint16_t size, uint8_t** body) {
        return QVG::AddAPPGenericReply(container, transactionId, size, message.IsFlowControlled(),
                                       message.IsReturnDirection(), body) != nullptr;
    });
}

bool SendHello(IAppMessageHost& host, const QVNS::Endpoint& source, const QVNS::Endpoint& destination,
               bool wantsValues) noexcept
{
    return SendBuilt(new (std::nothrow) AppIntCtrlMsgPayload_Hello(host.GetObjectCore(), wantsValues), host,
                     kAppNumberInternalControl, kSendBitsService, source, destination);
}

bool SendHelloReturn(IAppMessageHost& host, const QVNS::Endpoint& source, const QVNS::Endpoint& destination,
                     uint32_t value) noexcept
{
    return SendBuilt(new (std::nothrow) AppIntCtrlMsgPayload_HelloReturn(host.GetObjectCore(), value), host,
                     kAppNumberInternalControl, kSendBitsService, source, destination);
}

bool SendMOXIInfoPayload(IAppMessageHost& host, uint16_t code, uint16_t transactionId, const QVNS::DeviceID& from,
                         const QVNS::DeviceID& to, const CAppPayloadWriter* block) noexcept
{
    return SendBuilt(new (std::nothrow)
                         AppIntCtrlMsgPayload_MOXIInfo(host.GetObjectCore(), code, transactionId, block),
                     host, kAppNumberMOXIInfo, kSendBitsService, QVNS::Endpoint(from, 0), QVNS::Endpoint(to, 0));
}

bool SendSmartConnectSourcePayload(IAppMessageHost& host, uint16_t kind, const QVNS::DeviceID& from,
                                   const QVNS::DeviceID& to, const CAppPayloadWriter* block) noexcept
{
    return SendBuilt(new (std::nothrow) AppIntCtrlMsgPayload_SmartConnect_Source(host.GetObjectCore(), kind, block),
                     host, kAppNumberInternalControl, kSendBitsListed, QVNS::Endpoint(from, 0),
                     QVNS::Endpoint(to, 0));
}

bool SendSmartConnectTargetRequest(IAppMessageHost& host, uint16_t session, const QVNS::DeviceID& to,
                                   const CAppPayloadWriter* block) noexcept
{
    return SendBuilt(new (std::nothrow)
                         AppIntCtrlMsgPayload_SmartConnect_Target(host.GetObjectCore(), session, 0, block),
                     host, kAppNumberInternalControl, kSendBitsListed, host.GetOwnDeviceEndpoint(),
                     QVNS::Endpoint(to, 0));
}

bool SendSmartConnectTargetReply(IAppMessageHost& host, const QVNS::DeviceID& requester,
                                 const QVNS::Endpoint& source, uint16_t status, uint16_t session,
                                 const CAppPayloadWriter* block) noexcept
{
    // SendBuilt would lead to SendToEndpoint, so the payload is adopted here and passed to
    // SendReply. session is used twice, in the payload and as the reply's transaction id.
    auto message = QVNS::ObjectRef<AppIntCtrlMsgPayload_SmartConnect_Target>::Adopt(
        new (std::nothrow) AppIntCtrlMsgPayload_SmartConnect_Target(host.GetObjectCore(), session, status, block));
    return message && SendReply(host, *message, source, QVNS::Endpoint(requester, 0), session);
}

} // namespace QVMOXI
