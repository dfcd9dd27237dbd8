#pragma once

#include "host/messages/AppMessage.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

// Internal-control messages: the small application messages the stack sends
// between outputs, controllers, inputs and pipes by itself. The body starts
// with a sub-code byte and a zero byte; the sub-code fixes the fields that
// follow. Sub-codes from 128 up travel flow-controlled (code bit 0x40); the
// return-direction mark (0x80) is set on what travels back from an input (or
// a pipe's acknowledgement) to the endpoint that feeds it.
//
// Built, decoded and read with the core lock held.

namespace QVMOXI
{

/** The sub-codes. */
namespace ControlCode
{
constexpr uint8_t kHello = 0;
constexpr uint8_t kClockFormat = 2;
constexpr uint8_t kDisconnectNotice = 6;
constexpr uint8_t kMOXIInfo = 16;
constexpr uint8_t kFlowAcknowledgement = 68;
constexpr uint8_t kClockRate = 69;
constexpr uint8_t kReadyAcknowledgement = 70;
constexpr uint8_t kHelloReturn = 71;
constexpr uint8_t kParameterPath = 74;
constexpr uint8_t kReserved80 = 80;
constexpr uint8_t kSmartConnectSource = 96;
constexpr uint8_t kSmartConnectTarget = 97;
constexpr uint8_t kFirstFlowControlled = 128;
constexpr uint8_t kRefreshRequest = 129;
constexpr uint8_t kClockValue = 131;
constexpr uint8_t kClockCommand = 132;
constexpr uint8_t kClockSync = 133;
constexpr uint8_t kPathRequest = 135;
constexpr uint8_t kValueRequest = 136;
constexpr uint8_t kInputNotice = 192;
constexpr uint8_t kModifierValueReport = 193;
constexpr uint8_t kSelectorValueReport = 194;
constexpr uint8_t kTextValueReport = 195;
constexpr uint8_t kIndexListChanged = 200;
constexpr uint8_t kSelectorListChanged = 201;
constexpr uint8_t kDisplayState = 240;
constexpr uint8_t kDisplayRefresh = 241;
constexpr uint8_t kDisplayEvent = 242;
constexpr uint8_t kDisplayParameters = 243;
constexpr uint8_t kDisplayUpdate = 244;
} // namespace ControlCode

/** One internal-control message. Which fields a sub-code uses:
    2 A (16-bit format) B (8-bit value); 68 C (acknowledged amount) A (32-bit
    window); 69 and 131 A (8 bits); 74 reference and text; 132 C (8-bit
    command) relay flag, A (32-bit value); 133 and 240 A B C (16 bits each);
    135 and 136 reference; 193 reference, A (flags), value, text; 194
    reference, B (flags), A (selected value), text, C (1 when the item index
    is there) and the item index; 195 reference, A (flags), text; 200 A (list
    number); 201 A (list number) B (changed item index); 242 A B text;
    243 A B C (8 bits); 244 A text. Other sub-codes carry no fields. */
class CAppInternalControlMessage : public CBaseAppMessage
{
  public:
    /** The owning core (null: none), the return-direction mark and the
        sub-code; flow-controlled exactly when the sub-code is 128 or more.
        Every field zero. */
    CAppInternalControlMessage(IMOXIObjectCore* core, bool returnDirection, uint8_t subCode) noexcept;

    uint8_t GetSubCode() const noexcept { return subCode_; }
    uint32_t GetValueA() const noexcept { return valueA_; }
    uint16_t GetValueB() const noexcept { return valueB_; }
    uint32_t GetValueC() const noexcept { return valueC_; }
    uint16_t GetItemIndex() const noexcept { return itemIndex_; }
    /** 194: whether the item index was received (the C value). */
    bool HasItemIndex() const noexcept { return valueC_ != 0; }
    bool GetRelayFlag() const noexcept { return relay_; }
    const QVNS::ParameterID& GetParameter() const noexcept { return parameter_; }
    const QVNS::Value& GetValue() const noexcept { return value_; }
    const QVNS::UTF8String& GetText() const noexcept { return text_; }
    const QVG::EndpointRecord& GetTargetRecord() const noexcept { return target_; }

    void SetValues(uint32_t a, uint16_t b, uint32_t c) noexcept;
    void SetItemIndex(uint16_t index) noexcept { itemIndex_ = index; }
    void SetRelayFlag(bool relay) noexcept { relay_ = relay; }
    void SetParameter(const QVNS::ParameterID& parameter) noexcept { parameter_ = parameter; }
    void SetValue(const QVNS::Value& value) noexcept { value_ = value; }
    /** Copies the text (none: empty); false, text empty, when it cannot be held. */
    bool SetText(const char* text) noexcept;
    bool SetText(const QVNS::UTF8String& text) noexcept;
    void SetTargetRecord(const QVG::EndpointRecord& record) noexcept { target_ = record; }

    /** GetControlPayloadSize + 2 (ClampPayloadSize). */
    uint16_t GetPayloadSize() const noexcept override;
    /** The sub-code, a 0 byte, then WriteControlPayload's bytes. */
    bool WritePayload(QVG::ByteWriter& writer) const noexcept override;
    /** Serialises a plain sub-code: the size and APP number by sub-code (9
        for 240-244, else 8), then the fields in the order above. */
    bool AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept override;

    /** Reads a plain sub-code's fields from the bytes after the two head
        bytes (the reader's base is the payload's first byte). False when they
        do not fit. */
    bool ReadFields(QVG::ByteReader& reader) noexcept;

  protected:
    /** Bytes after the two head bytes that a payload class writes (0 here). */
    virtual uint32_t GetControlPayloadSize() const noexcept;
    /** Writes them (false here: a plain message is sent with AppendToContainer). */
    virtual bool WriteControlPayload(QVG::ByteWriter& writer) const noexcept;
    void Cleanup() override { text_.Free(); }

  private:
    uint32_t PlainPayloadSize() const noexcept;

    QVNS::ParameterID parameter_;
    QVNS::Value value_;
    QVNS::UTF8String text_;
    QVG::EndpointRecord target_;
    uint32_t valueA_ = 0;
    uint32_t valueC_ = 0;
    uint16_t valueB_ = 0;
    uint16_t itemIndex_ = 0;
    uint8_t subCode_ = 0;
    bool relay_ = false;
};

/** Builds the message that a received internal-control body [first, end)
    carries, with the received code's return-direction and flow-control
    marks. Sub-codes 0, 16, 71, 96 and 97 give their payload classes; 80 and
    a body shorter than its fields (or a text that overruns it) give null.
    When flowControlled, the payload bytes consumed are the received size.
    The result has one reference for the caller and is registered at level
    60; null when it could not be made or registered. */
CAppInternalControlMessage* DecodeInternalControlPayload(IMOXIObjectCore* core, const uint8_t* first,
                                                         const uint8_t* end, bool returnDirection,
                                                         bool flowControlled) noexcept;

/** Where a decoded internal-control message goes at the addressed device. */
enum class ControlRoute : uint8_t
{
    kFlowControl,        ///< 68
    kSmartConnectSource, ///< 96
    kSmartConnectTarget, ///< 97
    kPipe,               ///< endpoint 0x8000 and above
    kOutput,             ///< return direction, 0x0000-0x3FFF
    kController,         ///< return direction, 0x4000-0x7FFF
    kInput,              ///< forward direction, below 0x8000
};

/** The route of a message by sub-code, addressed endpoint number and
    return-direction mark. Receiving-side IDs: inputs 0x0000-0x7FFE, pipes
    from 0x8000; on the return side outputs and controllers. */
ControlRoute RouteInternalControl(uint8_t subCode, uint16_t endpointNumber, bool returnDirection) noexcept;

// --- Factories -------------------------------------------------------------------------
// Each returns a new message (one reference for the caller, registered at
// level 60, no return-direction mark) or null with nothing left behind.

/** 68: acknowledged amount (C) and window (A). */
CAppInternalControlMessage* CreateFlowAcknowledgement(IMOXIObjectCore* core, uint16_t amount, uint32_t window) noexcept;
/** 240: three 16-bit values. */
CAppInternalControlMessage* CreateDisplayStateMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                      uint16_t c) noexcept;
/** 241: no fields. */
CAppInternalControlMessage* CreateDisplayRefreshMessage(IMOXIObjectCore* core) noexcept;
/** 242: two 16-bit values and a text (copied; none: empty). */
CAppInternalControlMessage* CreateDisplayEventMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                      const char* text) noexcept;
/** 243: two 16-bit values and an 8-bit value. */
CAppInternalControlMessage* CreateDisplayParametersMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                           uint8_t c) noexcept;
/** 244: a 16-bit value and a text (copied; none: empty). */
CAppInternalControlMessage* CreateDisplayUpdateMessage(IMOXIObjectCore* core, uint16_t a, const char* text) noexcept;

} // namespace QVMOXI
