#pragma once

// What the host core and the device model call of the application messages,
// the internal-control payloads and their payload streams. These are the
// calling surfaces only; the bodies come with the message classes.

#include "host/core/MOXIObject.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVNS
{
class IEventMessage;
class IModifierMessage;
class ISelectorMessage;
class ITextMessage;
class IMIDISysexMessage;
class IDataTransferMessage;

/** A typed application message as the application holds it. Each As...
    reads the object type code and gives the kind interface for 0x8200,
    0x8201, 0x8202, 0x8206, 0x8204, 0x8203 respectively, else null; no lock,
    no reference added. */
class IBaseMessage
{
  public:
    virtual IEventMessage* AsEventMessage() noexcept = 0;
    virtual IModifierMessage* AsModifierMessage() noexcept = 0;
    virtual ISelectorMessage* AsSelectorMessage() noexcept = 0;
    virtual ITextMessage* AsTextMessage() noexcept = 0;
    virtual IMIDISysexMessage* AsMIDISysexMessage() noexcept = 0;
    virtual IDataTransferMessage* AsDataTransferMessage() noexcept = 0;

  protected:
    virtual ~IBaseMessage() = default;
};

} // namespace QVNS

namespace QVMOXI
{

/** The base of the application and internal-control messages. */
class CBaseAppMessage : public CMOXIObject
{
  public:
    static constexpr uint8_t kSendFlowControlled = 0x01;
    static constexpr uint8_t kSendReturnDirection = 0x02;

    /** Object base with the type code; destinations empty, source, header
        value, time, flags and received size cleared; send flags bit 0 for
        flow-controlled, bit 1 for return direction. Typed messages pass
        flow-controlled = true. */
    CBaseAppMessage(uint32_t typeCode, IMOXIObjectCore* core, bool returnDirection, bool flowControlled) noexcept;

    /** Appends the message to container (the output's pending container). */
    bool AppendToContainer(QVG::CQVContainerMessage& container) noexcept;
};

/** An internal-control message (APP number 8) and its sending. */
class CAppInternalControlMessage : public CBaseAppMessage
{
  public:
    /** A container whose only destination is destination, then
        AppendAndSend; its result. Inputs and pipes send Hello and
        HelloReturn with number 8 and bits 0xC0 (head 0x37C4). */
    static bool SendTo(CAppInternalControlMessage& message, uint8_t appNumber, uint8_t headBits,
                       const QVNS::Endpoint& sender, const QVNS::Endpoint& destination) noexcept;
    /** Head 0x3704 | bits, the core's group mask, sender as source; an APP
        message of appNumber sized GetPayloadSize with the message's marks,
        filled by WritePayload, sent at once through the port when written
        (the send result is not reported). Whether the payload was written. */
    static bool AppendAndSend(CAppInternalControlMessage& message, uint8_t appNumber, uint8_t headBits,
                              const QVNS::Endpoint& sender, QVG::CQVContainerMessage& container) noexcept;

    virtual uint16_t GetPayloadSize() const noexcept = 0;
    virtual bool WritePayload(uint8_t* payload, uint16_t size) const noexcept = 0;
};

/** Sub-code 0: the wants-values flag; the factory starts with 1 and reads the byte when present. */
class AppIntCtrlMsgPayload_Hello;
/** Sub-code 71, return direction: 16-bit 0, 32-bit value (an input's type word), 32-bit 0. */
class AppIntCtrlMsgPayload_HelloReturn;
/** Sub-code 16, sent with APP number 10. */
class AppIntCtrlMsgPayload_MOXIInfo;
/** Sub-codes 96 and 97. */
class AppIntCtrlMsgPayload_SmartConnect_Source;
class AppIntCtrlMsgPayload_SmartConnect_Target;

/** Growable payload stream: 64 bytes at first, grows by 256. */
class CAppPayloadWriter
{
  public:
    /** A 16-bit value at the next 2-byte boundary. */
    bool WriteU16(uint16_t value) noexcept;
    /** A 64-bit value as two 32-bit halves at the next 4-byte boundary. */
    bool WriteU32Pair(uint64_t value) noexcept;
    /** Frees the buffer and starts a fresh 64-byte one. */
    void Reset() noexcept;
};

/** Reads a received payload stream from its current position. */
class CAppPayloadReader
{
  public:
    /** A 16-bit value at the next 2-byte boundary; 0 when fewer than 2 bytes remain. */
    uint16_t ReadU16() noexcept;
    /** A 10-byte device identity. */
    QVNS::DeviceID ReadDeviceAddress() noexcept;
    /** A 20-byte record: identity (five 16-bit values), a 16-bit value and a
        64-bit value as four 16-bit values, low first. */
    bool ReadRecord20(QVNS::DeviceID& identity, uint16_t& value, uint64_t& wide) noexcept;
};

/** Internal-control sends of the smart-connect sessions and the diagnostics. */
bool SendSmartConnectTargetRequest(IMOXIObjectCore& core, uint16_t transactionId, const QVNS::DeviceID& target,
                                   const CAppPayloadWriter& stream) noexcept;
bool SendSmartConnectTargetReply(const QVNS::Endpoint& requester, const QVNS::Endpoint& localDevice, uint32_t status,
                                 const CAppPayloadWriter& stream, IMOXIObjectCore& core,
                                 uint16_t requestTransactionId) noexcept;
bool SendSmartConnectSourcePayload(IMOXIObjectCore& core, uint16_t kind, const QVNS::DeviceID& from,
                                   const QVNS::DeviceID& to, const CAppPayloadWriter& stream) noexcept;
void SendMOXIInfoPayload(IMOXIObjectCore& core, uint16_t code, const QVNS::DeviceID& from,
                         const QVNS::Endpoint& to, uint16_t transactionId, const CAppPayloadWriter& stream) noexcept;

} // namespace QVMOXI
