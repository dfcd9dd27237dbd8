/*
 * Builds, sizes, writes and reads the internal-control messages and picks their route at the
 * receiving device. One layout table drives the plain messages: sizing, writing and reading all
 * walk the same row, so the three must agree on every field. Sub-codes with a payload class of
 * their own bypass the table when decoded and are handed to that class. Sending runs from a
 * factory through the setters to AppendToContainer; receiving runs from
 * DecodeInternalControlPayload through ReadFields. Both the factories and the decoder register the
 * message as their last step and release it when that fails.
 */
#include "host/messages/AppInternalControlMessage.h"

#include "host/messages/InternalControlPayloads.h"
#include "net/types/Contract.h"
#include "net/types/WireFields.h"

#include <new>

namespace QVMOXI
{

namespace
{

/** One field of a sub-code's layout, in wire order. */
enum class Field : uint8_t
{
    // The order matters: the values up to kValue index the byte counts in PlainPayloadSize, so a
    // new fixed-size field needs its entry at the same position there. Every new field also needs
    // a case in FieldWriter::Write and in ReadFields.
    kA8,
    kA16,
    kA32,
    kB8,
    kB16,
    kC8,
    kC16,
    kRelay8,
    kReference,
    kValue,
    kText,
    kPadZero,      ///< pad to an even offset, then a 16-bit 0 (optional on receipt)
    kPadItemIndex, ///< pad to an even offset, then the item index (optional on receipt)
};

// The longest rows, 193 and 194, fill all five places.
constexpr uint8_t kMaxFields = 5;

// One row of the table: the fields that follow the two head bytes and the APP number the message
// is sent under. Only the first count entries of fields are meaningful; the rest are
// zero-initialised, which reads as kA8, so loops must stop at count.
struct Layout
{
    uint8_t subCode;
    uint8_t appNumber;
    uint8_t count;
    Field fields[kMaxFields];
};

using F = Field;

// Every sub-code with fields; any other carries none and travels with APP number 8.
constexpr Layout kLayouts[] = {
    {ControlCode::kClockFormat, kAppNumberInternalControl, 2, {F::kA16, F::kB8}},
    {ControlCode::kFlowAcknowledgement, kAppNumberInternalControl, 2, {F::kC16, F::kA32}},
    {ControlCode::kClockRate, kAppNumberInternalControl, 1, {F::kA8}},
    {ControlCode::kParameterPath, kAppNumberInternalControl, 2, {F::kReference, F::kText}},
    {ControlCode::kClockValue, kAppNumberInternalControl, 1, {F::kA8}},
    {ControlCode::kClockCommand, kAppNumberInternalControl, 3, {F::kC8, F::kRelay8, F::kA32}},
    {ControlCode::kClockSync, kAppNumberInternalControl, 3, {F::kA16, F::kB16, F::kC16}},
    {ControlCode::kPathRequest, kAppNumberInternalControl, 1, {F::kReference}},
    {ControlCode::kValueRequest, kAppNumberInternalControl, 1, {F::kReference}},
    {ControlCode::kModifierValueReport, kAppNumberInternalControl, 5,
     {F::kReference, F::kA16, F::kValue, F::kText, F::kPadZero}},
    {ControlCode::kSelectorValueReport, kAppNumberInternalControl, 5,
     {F::kReference, F::kB16, F::kA16, F::kText, F::kPadItemIndex}},
    {ControlCode::kTextValueReport, kAppNumberInternalControl, 3, {F::kReference, F::kA16, F::kText}},
    {ControlCode::kIndexListChanged, kAppNumberInternalControl, 1, {F::kA16}},
    {ControlCode::kSelectorListChanged, kAppNumberInternalControl, 2, {F::kA16, F::kB16}},
    {ControlCode::kDisplayState, kAppNumberSharedDisplay, 3, {F::kA16, F::kB16, F::kC16}},
    {ControlCode::kDisplayRefresh, kAppNumberSharedDisplay, 0, {}},
    {ControlCode::kDisplayEvent, kAppNumberSharedDisplay, 3, {F::kA16, F::kB16, F::kText}},
    {ControlCode::kDisplayParameters, kAppNumberSharedDisplay, 3, {F::kA16, F::kB16, F::kC8}},
    {ControlCode::kDisplayUpdate, kAppNumberSharedDisplay, 2, {F::kA16, F::kText}},
};

// The fallback row. Its sub-code 0 is never compared with anything; the count of 0 makes every
// loop over the fields end at once, leaving a payload of just the head.
constexpr Layout kNoFields = {0, kAppNumberInternalControl, 0, {}};

// Never fails: a sub-code without a row gets kNoFields, so callers need no check, and an unknown
// received code decodes as a message without fields.
const Layout& LayoutOf(uint8_t subCode) noexcept
{
    for (const Layout& layout : kLayouts)
    {
        if (layout.subCode == subCode)
            return layout;
    }
    return kNoFields;
}

// The sub-code byte and the zero byte after it, which open every payload and count towards its
// size and alignment.
constexpr uint32_t kHeadSize = 2;

} // namespace

CAppInternalControlMessage::CAppInternalControlMessage(IMOXIObjectCore* core, bool returnDirection,
                                                       uint8_t subCode) noexcept
    : CBaseAppMessage(kTypeInternalControlMessage, core, returnDirection,
                      subCode >= ControlCode::kFirstFlowControlled),
      subCode_(subCode)
{
}

void CAppInternalControlMessage::SetValues(uint32_t a, uint16_t b, uint32_t c) noexcept
{
    valueA_ = a;
    valueB_ = b;
    valueC_ = c;
}

bool CAppInternalControlMessage::SetText(const char* text) noexcept
{
    if (text_.AssignText(text))
        return true;
    // Leaves no earlier or partial text behind that could be sent after a failed copy.
    text_.Clear();
    return false;
}

bool CAppInternalControlMessage::SetText(const QVNS::UTF8String& text) noexcept
{
    if (text_.Copy(text))
        return true;
    text_.Clear();
    return false;
}

// Goes through the virtual size, so it suits the payload classes. For a plain message it yields
// only the head's 2 bytes; PlainPayloadSize holds the real figure.
uint16_t CAppInternalControlMessage::GetPayloadSize() const noexcept
{
    return ClampPayloadSize(kHeadSize + GetControlPayloadSize());
}

bool CAppInternalControlMessage::WritePayload(QVG::ByteWriter& writer) const noexcept
{
    return writer.WriteU8(subCode_) && writer.WriteU8(0) && WriteControlPayload(writer);
}

uint32_t CAppInternalControlMessage::GetControlPayloadSize() const noexcept
{
    return 0;
}

bool CAppInternalControlMessage::WriteControlPayload(QVG::ByteWriter& /*writer*/) const noexcept
{
    return false;
}

// Must give exactly the bytes that the writing loop in AppendToContainer produces, because the
// container space is reserved from it. Example: sub-code 132 takes 2 for the head, 1 for C, 1 for
// the relay flag and 4 for A, 8 in all.
uint32_t CAppInternalControlMessage::PlainPayloadSize() const noexcept
{
    // Indexed by Field, from kA8 to kValue. Text and the two padded words have no entry, since
    // their size depends on the content or on the offset reached.
    static constexpr uint8_t kFixedBytes[] = {1, 2, 4, 1, 2, 1, 2, 1, QVG::kParameterIDWireSize, QVG::kValueWireSize};
    const Layout& layout = LayoutOf(subCode_);
    uint32_t size = kHeadSize;
    for (uint8_t i = 0; i < layout.count; ++i)
    {
        const Field field = layout.fields[i];
        // Handled before the table lookup, as these fields lie beyond the end of kFixedBytes. A
        // padded word after 13 bytes gives 14 + 2 = 16; after 12 bytes it gives 14.
        if (field == F::kText)
            size += QVG::TextWireSize(text_);
        else if (field == F::kPadZero || field == F::kPadItemIndex)
            size = QVG::AlignUp(size, 2) + 2;
        else
            size += kFixedBytes[static_cast<uint8_t>(field)];
    }
    return size;
}

namespace
{

/** Writes one field of the message (the fields are passed in as a view). */
struct FieldWriter
{
    // References and copies of one message's fields, valid only while that message lives;
    // AppendToContainer uses it within a single call.
    QVG::ByteWriter& writer;
    uint32_t a;
    uint16_t b;
    uint32_t c;
    uint16_t itemIndex;
    bool relay;
    const QVNS::ParameterID& parameter;
    const QVNS::Value& value;
    const QVNS::UTF8String& text;

    bool Write(Field field) const noexcept
    {
        switch (field)
        {
        // The casts keep the low bits only: a value A of 0x1234 sent as kA8 goes out as 0x34.
        case F::kA8: return writer.WriteU8(static_cast<uint8_t>(a));
        case F::kA16: return writer.WriteU16(static_cast<uint16_t>(a));
        case F::kA32: return writer.WriteU32(a);
        case F::kB8: return writer.WriteU8(static_cast<uint8_t>(b));
        case F::kB16: return writer.WriteU16(b);
        case F::kC8: return writer.WriteU8(static_cast<uint8_t>(c));
        case F::kC16: return writer.WriteU16(static_cast<uint16_t>(c));
        case F::kRelay8: return writer.WriteU8(relay ? 1 : 0);
        case F::kReference: return QVG::WriteParameterID(writer, parameter);
        case F::kValue: return QVG::WriteValue(writer, value);
        case F::kText: return QVG::WriteUTF8String(writer, text);
        // The padding depends on the writer's offset, which has to be counted from the sub-code
        // byte to match the rounding in PlainPayloadSize.
        case F::kPadZero: return writer.Align(2) && writer.WriteU16(0);
        case F::kPadItemIndex: return writer.Align(2) && writer.WriteU16(itemIndex);
        }
        return false;
    }
};

} // namespace

bool CAppInternalControlMessage::AppendToContainer(QVG::CQVContainerMessage& container, uint16_t& size) const noexcept
{
    const uint32_t payloadSize = PlainPayloadSize();
    // Set before anything can fail, so the caller gets the size even when false is returned. The
    // container is given the unclamped figure.
    size = ClampPayloadSize(payloadSize);
    const Layout& layout = LayoutOf(subCode_);
    // Starts without a buffer; AddAppMessage points it at the space reserved in the container.
    QVG::ByteWriter body(nullptr, nullptr);
    if (!AddAppMessage(container, layout.appNumber, payloadSize, body))
        return false;
    body.WriteU8(subCode_);
    body.WriteU8(0);
    const FieldWriter fields{body, valueA_, valueB_, valueC_, itemIndex_, relay_, parameter_, value_, text_};
    for (uint8_t i = 0; i < layout.count; ++i)
        fields.Write(layout.fields[i]);
    // The results of the single writes are not looked at, so this is where a mismatch shows: a
    // byte too many fails Ok, a byte too few leaves something remaining.
    MORVIK_ASSERT(body.Ok() && body.Remaining() == 0);
    return true;
}

namespace
{

// Drops the result of the read; a short body shows up in the reader's state, which ReadFields
// tests before each field and at the end.
uint8_t Read8(QVG::ByteReader& reader) noexcept
{
    uint8_t value = 0;
    reader.ReadU8(value);
    return value;
}

uint16_t Read16(QVG::ByteReader& reader) noexcept
{
    uint16_t value = 0;
    reader.ReadU16(value);
    return value;
}

/** The trailing word of 193 and 194 at the next even offset, which a sender
    may leave out: the report is whole without it. */
bool ReadOptionalTrailingWord(QVG::ByteReader& reader, uint16_t& word) noexcept
{
    // Tries on a copy, so that a missing word leaves the real reader in its good state and
    // ReadFields still succeeds.
    QVG::ByteReader trailing = reader;
    if (!trailing.Align(2) || !trailing.ReadU16(word))
        return false;
    // Takes over the advanced position, so the padding and the word count as consumed.
    reader = trailing;
    return true;
}

} // namespace

// Stops at the first field that does not fit. Fields read before it keep their new values, so a
// message for which this returns false should be dropped, as the decoder does. Bytes left after
// the last field are not an error.
bool CAppInternalControlMessage::ReadFields(QVG::ByteReader& reader) noexcept
{
    const Layout& layout = LayoutOf(subCode_);
    // Receives the trailing word of 193, whose value is ignored.
    uint16_t word = 0;
    for (uint8_t i = 0; i < layout.count && reader.Ok(); ++i)
    {
        switch (layout.fields[i])
        {
        case F::kA8: valueA_ = Read8(reader); break;
        case F::kA16: valueA_ = Read16(reader); break;
        case F::kA32: reader.ReadU32(valueA_); break;
        case F::kB8: valueB_ = Read8(reader); break;
        case F::kB16: valueB_ = Read16(reader); break;
        case F::kC8: valueC_ = Read8(reader); break;
        case F::kC16: valueC_ = Read16(reader); break;
        // Any non-zero byte counts as set, though the writer only sends 0 or 1.
        case F::kRelay8: relay_ = Read8(reader) != 0; break;
        case F::kReference: QVG::ReadParameterID(reader, parameter_); break;
        case F::kValue: QVG::ReadValue(reader, value_); break;
        case F::kText: QVG::ReadUTF8String(reader, text_); break;
        case F::kPadZero: ReadOptionalTrailingWord(reader, word); break;
        case F::kPadItemIndex:
            // The layout of 194 has no C field, so value C is free to record whether the index
            // arrived; HasItemIndex reads it.
            valueC_ = ReadOptionalTrailingWord(reader, itemIndex_) ? 1 : 0;
            break;
        }
    }
    return reader.Ok();
}

// --- Decoding ----------------------------------------------------------------------------

namespace
{

/** The payload classes by sub-code: each reads the bytes after the head. */
CAppInternalControlMessage* DecodePayloadClass(IMOXIObjectCore* core, uint8_t subCode, const uint8_t* fields,
                                               const uint8_t* end) noexcept
{
    switch (subCode)
    {
    case ControlCode::kHello: return AppIntCtrlMsgPayload_Hello::FromBytes(core, fields, end);
    case ControlCode::kHelloReturn: return AppIntCtrlMsgPayload_HelloReturn::FromBytes(core, fields, end);
    case ControlCode::kMOXIInfo: return AppIntCtrlMsgPayload_MOXIInfo::FromBytes(core, fields, end);
    case ControlCode::kSmartConnectSource: return AppIntCtrlMsgPayload_SmartConnect_Source::FromBytes(core, fields, end);
    case ControlCode::kSmartConnectTarget: return AppIntCtrlMsgPayload_SmartConnect_Target::FromBytes(core, fields, end);
    default: return nullptr;
    }
}

// Must name the same sub-codes as the switch in DecodePayloadClass. It lets the decoder tell a
// failed payload class from a plain sub-code: a code added only to the switch would be read as
// plain, one added only here would always be refused.
bool IsPayloadClass(uint8_t subCode) noexcept
{
    return subCode == ControlCode::kHello || subCode == ControlCode::kHelloReturn ||
           subCode == ControlCode::kMOXIInfo || subCode == ControlCode::kSmartConnectSource ||
           subCode == ControlCode::kSmartConnectTarget;
}

} // namespace

CAppInternalControlMessage* DecodeInternalControlPayload(IMOXIObjectCore* core, const uint8_t* first,
                                                         const uint8_t* end, bool returnDirection,
                                                         bool flowControlled) noexcept
{
    // Starts at the head rather than at the fields, so that alignment and Offset are measured from
    // the payload's first byte.
    QVG::ByteReader reader(first, end);
    uint8_t subCode = 0;
    // The second head byte is skipped without checking that it is zero.
    if (!reader.Require(kHeadSize) || !reader.ReadU8(subCode) || !reader.Skip(1))
        return nullptr;
    if (subCode == ControlCode::kReserved80)
        return nullptr;

    CAppInternalControlMessage* message = nullptr;
    uint16_t consumed = kHeadSize;
    if (IsPayloadClass(subCode))
    {
        message = DecodePayloadClass(core, subCode, reader.Position(), end);
        if (message == nullptr)
            return nullptr;
    }
    else
    {
        message = new (std::nothrow) CAppInternalControlMessage(core, returnDirection, subCode);
        if (message == nullptr)
            return nullptr;
        if (!message->ReadFields(reader))
        {
            // Gives up the only reference, which discards the half-filled message.
            message->Release();
            return nullptr;
        }
        // Includes the head: a complete 133 gives 2 + 3 * 2 = 8. Surplus bytes after the fields
        // are not counted.
        consumed = static_cast<uint16_t>(reader.Offset());
    }
    if (flowControlled)
        message->SetReceivedSize(consumed);
    if (!message->Register(kMessageReleaseLevel))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

// The order of the tests decides. The three sub-codes come first, so a 68 addressed to endpoint
// 0x8001 goes to flow control, not to the pipe.
ControlRoute RouteInternalControl(uint8_t subCode, uint16_t endpointNumber, bool returnDirection) noexcept
{
    if (subCode == ControlCode::kFlowAcknowledgement)
        return ControlRoute::kFlowControl;
    if (subCode == ControlCode::kSmartConnectSource)
        return ControlRoute::kSmartConnectSource;
    if (subCode == ControlCode::kSmartConnectTarget)
        return ControlRoute::kSmartConnectTarget;
    // Tested before the direction, as pipes take messages travelling either way.
    if (endpointNumber >= 0x8000)
        return ControlRoute::kPipe;
    if (!returnDirection)
        return ControlRoute::kInput;
    // Here the number is below 0x8000 and the direction is return: 0x3FFF still names an output,
    // 0x4000 the first controller.
    return endpointNumber < 0x4000 ? ControlRoute::kOutput : ControlRoute::kController;
}

// --- Factories -----------------------------------------------------------------------------

namespace
{

/** A registered plain message of subCode filled by fill, or null with nothing left. */
template <class Fill>
CAppInternalControlMessage* CreateControl(IMOXIObjectCore* core, uint8_t subCode, Fill fill) noexcept
{
    auto* message = new (std::nothrow) CAppInternalControlMessage(core, false, subCode);
    if (message == nullptr)
        return nullptr;
    // Fill runs first, and its failure skips the registration, so only a completely filled message
    // is ever registered.
    if (!fill(*message) || !message->Register(kMessageReleaseLevel))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

} // namespace

CAppInternalControlMessage* CreateFlowAcknowledgement(IMOXIObjectCore* core, uint16_t amount, uint32_t window) noexcept
{
    return CreateControl(core, ControlCode::kFlowAcknowledgement, [=](CAppInternalControlMessage& m) {
        // The window goes in A because only A and C hold 32 bits and the layout sends A in full;
        // the amount in C goes out first, as 16 bits.
        m.SetValues(window, 0, amount);
        return true;
    });
}

CAppInternalControlMessage* CreateDisplayStateMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                      uint16_t c) noexcept
{
    return CreateControl(core, ControlCode::kDisplayState, [=](CAppInternalControlMessage& m) {
        m.SetValues(a, b, c);
        return true;
    });
}

CAppInternalControlMessage* CreateDisplayRefreshMessage(IMOXIObjectCore* core) noexcept
{
    // Nothing to fill in, so only memory or registration can make this fail. The payload is the
    // bare 2-byte head.
    return CreateControl(core, ControlCode::kDisplayRefresh, [](CAppInternalControlMessage&) { return true; });
}

CAppInternalControlMessage* CreateDisplayEventMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                      const char* text) noexcept
{
    // Captures the text pointer, not the characters. That is enough because fill runs before
    // CreateControl returns and SetText makes the copy.
    return CreateControl(core, ControlCode::kDisplayEvent, [=](CAppInternalControlMessage& m) {
        m.SetValues(a, b, 0);
        // A text that cannot be held makes fill return false, and the caller gets null rather than
        // an event with its text missing.
        return m.SetText(text);
    });
}

CAppInternalControlMessage* CreateDisplayParametersMessage(IMOXIObjectCore* core, uint16_t a, uint16_t b,
                                                           uint8_t c) noexcept
{
    return CreateControl(core, ControlCode::kDisplayParameters, [=](CAppInternalControlMessage& m) {
        m.SetValues(a, b, c);
        return true;
    });
}

CAppInternalControlMessage* CreateDisplayUpdateMessage(IMOXIObjectCore* core, uint16_t a, const char* text) noexcept
{
    return CreateControl(core, ControlCode::kDisplayUpdate, [=](CAppInternalControlMessage& m) {
        // B and C are not in the layout of 244, so their zeros are never sent.
        m.SetValues(a, 0, 0);
        return m.SetText(text);
    });
}

} // namespace QVMOXI
