/*
 * Serialises internal-control payloads to bytes and rebuilds them from received bytes. For
 * sending, a constructor keeps the field values and WriteControlPayload emits them in wire order;
 * the bytes written have to match what GetControlPayloadSize announces, so the two change
 * together. For receiving, each FromBytes reads the same layout and returns a new object. The
 * payloads that end in a block share CAppBlockPayload, which holds either a borrowed writer or an
 * owned received copy, and BlockPayloadFromBytes, which reads the head words first and then takes
 * what is left as the block.
 */
#include "host/messages/InternalControlPayloads.h"

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <new>

namespace QVMOXI
{

// --- Hello, HelloReturn ------------------------------------------------------------------

AppIntCtrlMsgPayload_Hello::AppIntCtrlMsgPayload_Hello(IMOXIObjectCore* core, bool wantsValues) noexcept
    : CAppInternalControlMessage(core, false, ControlCode::kHello), wantsValues_(wantsValues)
{
}

bool AppIntCtrlMsgPayload_Hello::WriteControlPayload(QVG::ByteWriter& writer) const noexcept
{
    return writer.WriteU8(wantsValues_ ? 1 : 0);
}

AppIntCtrlMsgPayload_Hello* AppIntCtrlMsgPayload_Hello::FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                                  const uint8_t* end) noexcept
{
    QVG::ByteReader reader(first, end);
    uint8_t flag = 1;
    reader.ReadU8(flag); // without the byte the sender wants values
    // Any nonzero byte counts as true, so a received 2 would be written again as 1.
    return new (std::nothrow) AppIntCtrlMsgPayload_Hello(core, flag != 0);
}

AppIntCtrlMsgPayload_HelloReturn::AppIntCtrlMsgPayload_HelloReturn(IMOXIObjectCore* core, uint32_t value) noexcept
    : CAppInternalControlMessage(core, true, ControlCode::kHelloReturn), value_(value)
{
}

bool AppIntCtrlMsgPayload_HelloReturn::WriteControlPayload(QVG::ByteWriter& writer) const noexcept
{
    // 2 + 4 + 4 bytes make the fixed size of 10; the chain stops at the first write that fails.
    return writer.WriteU16(0) && writer.WriteU32(value_) && writer.WriteU32(0);
}

AppIntCtrlMsgPayload_HelloReturn* AppIntCtrlMsgPayload_HelloReturn::FromBytes(IMOXIObjectCore* core,
                                                                              const uint8_t* first,
                                                                              const uint8_t* end) noexcept
{
    QVG::ByteReader reader(first, end);
    uint32_t value = 0;
    // All 10 bytes are required although only the first 6 are used. Shorter input still yields a
    // message, with value 0, whereas the block payloads return null when their head is cut short.
    if (reader.Require(10))
    {
        reader.Skip(2);
        reader.ReadU32(value);
    }
    return new (std::nothrow) AppIntCtrlMsgPayload_HelloReturn(core, value);
}

// --- Block payloads ------------------------------------------------------------------------

CAppBlockPayload::CAppBlockPayload(IMOXIObjectCore* core, uint8_t subCode, const CAppPayloadWriter* block) noexcept
    : CAppInternalControlMessage(core, false, subCode), outgoing_(block)
{
}

const uint8_t* CAppBlockPayload::GetBlockBytes() const noexcept
{
    // A received block takes precedence over the writer. GetBlockLength tests in the same order,
    // so pointer and length describe the same block.
    if (received_)
        return received_->GetData();
    return outgoing_ != nullptr ? outgoing_->GetData() : nullptr;
}

uint16_t CAppBlockPayload::GetBlockLength() const noexcept
{
    if (received_)
        return received_->GetLength();
    return outgoing_ != nullptr ? outgoing_->GetLength() : 0;
}

bool CAppBlockPayload::TakeBlockFrom(QVG::ByteReader& reader) noexcept
{
    // The block starts wherever the reader stands, so the head words must have been consumed
    // before this call.
    received_ = CAppPayloadReader::Create(reader.Position(), static_cast<uint32_t>(reader.Remaining()));
    return static_cast<bool>(received_);
}

bool CAppBlockPayload::WriteBlock(QVG::ByteWriter& writer) const noexcept
{
    const uint16_t length = GetBlockLength();
    // Without a block the length is 0 and the short circuit keeps the null pointer away from
    // WriteBytes; an empty block counts as success.
    return length == 0 || writer.WriteBytes(GetBlockBytes(), length);
}

void CAppBlockPayload::Cleanup()
{
    received_.reset();
    CAppInternalControlMessage::Cleanup();
}

namespace
{

/** A block payload read from bytes: the head words by read, then the block. */
template <class T, class Construct>
T* BlockPayloadFromBytes(const uint8_t* first, const uint8_t* end, uint32_t headBytes, Construct construct) noexcept
{
    QVG::ByteReader reader(first, end);
    // Checking the fixed head once here lets construct read those words without testing each
    // result.
    if (!reader.Require(headBytes))
        return nullptr;
    // construct must consume exactly the head, since any word it left unread would become part of
    // the block. It may return null, for lack of memory or of a conditional word.
    T* message = construct(reader);
    if (message != nullptr && !message->TakeBlockFrom(reader))
    {
        // The message is reference-counted, so the half-built object is given up through Release
        // instead of delete.
        message->Release();
        return nullptr;
    }
    return message;
}

} // namespace

// --- MOXI information, smart connect --------------------------------------------------------

AppIntCtrlMsgPayload_MOXIInfo::AppIntCtrlMsgPayload_MOXIInfo(IMOXIObjectCore* core, uint16_t first, uint16_t second,
                                                             const CAppPayloadWriter* block) noexcept
    : CAppBlockPayload(core, ControlCode::kMOXIInfo, block), first_(first), second_(second)
{
}

bool AppIntCtrlMsgPayload_MOXIInfo::WriteControlPayload(QVG::ByteWriter& writer) const noexcept
{
    return writer.WriteU16(first_) && writer.WriteU16(second_) && WriteBlock(writer);
}

AppIntCtrlMsgPayload_MOXIInfo* AppIntCtrlMsgPayload_MOXIInfo::FromBytes(IMOXIObjectCore* core, const uint8_t* first,
                                                                        const uint8_t* end) noexcept
{
    // Two 16-bit words make the 4 head bytes: 10 bytes of input leave a 6-byte block.
    return BlockPayloadFromBytes<AppIntCtrlMsgPayload_MOXIInfo>(first, end, 4, [core](QVG::ByteReader& reader) {
        uint16_t a = 0;
        uint16_t b = 0;
        reader.ReadU16(a);
        reader.ReadU16(b);
        // No writer is passed, because the helper attaches the received block after construction.
        return new (std::nothrow) AppIntCtrlMsgPayload_MOXIInfo(core, a, b, nullptr);
    });
}

AppIntCtrlMsgPayload_SmartConnect_Source::AppIntCtrlMsgPayload_SmartConnect_Source(
    IMOXIObjectCore* core, uint16_t kind, const CAppPayloadWriter* block) noexcept
    : CAppBlockPayload(core, ControlCode::kSmartConnectSource, block), kind_(kind)
{
}

bool AppIntCtrlMsgPayload_SmartConnect_Source::WriteControlPayload(QVG::ByteWriter& writer) const noexcept
{
    return writer.WriteU16(kind_) && WriteBlock(writer);
}

AppIntCtrlMsgPayload_SmartConnect_Source* AppIntCtrlMsgPayload_SmartConnect_Source::FromBytes(
    IMOXIObjectCore* core, const uint8_t* first, const uint8_t* end) noexcept
{
    return BlockPayloadFromBytes<AppIntCtrlMsgPayload_SmartConnect_Source>(
        first, end, 2, [core](QVG::ByteReader& reader) {
            uint16_t kind = 0;
            reader.ReadU16(kind);
            return new (std::nothrow) AppIntCtrlMsgPayload_SmartConnect_Source(core, kind, nullptr);
        });
}

AppIntCtrlMsgPayload_SmartConnect_Target::AppIntCtrlMsgPayload_SmartConnect_Target(
    IMOXIObjectCore* core, uint16_t session, uint16_t status, const CAppPayloadWriter* block) noexcept
    : CAppBlockPayload(core, ControlCode::kSmartConnectTarget, block), session_(session), status_(status)
{
}

uint32_t AppIntCtrlMsgPayload_SmartConnect_Target::GetControlPayloadSize() const noexcept
{
    // Tests the same condition as the write below. With a 6-byte block, status 0x0080 gives 2 + 6
    // = 8 bytes and status 0 gives 4 + 6 = 10.
    return (HasSession() ? 4u : 2u) + GetBlockLength();
}

bool AppIntCtrlMsgPayload_SmartConnect_Target::WriteControlPayload(QVG::ByteWriter& writer) const noexcept
{
    // The status goes first because the receiver needs its bit 7 to know whether a session
    // follows.
    return writer.WriteU16(status_) && (!HasSession() || writer.WriteU16(session_)) && WriteBlock(writer);
}

AppIntCtrlMsgPayload_SmartConnect_Target* AppIntCtrlMsgPayload_SmartConnect_Target::FromBytes(
    IMOXIObjectCore* core, const uint8_t* first, const uint8_t* end) noexcept
{
    // Only the status is certain to be present, hence 2 head bytes. The return type is spelled out
    // because the lambda returns both nullptr and a typed pointer, which cannot be deduced
    // together.
    return BlockPayloadFromBytes<AppIntCtrlMsgPayload_SmartConnect_Target>(
        first, end, 2, [core](QVG::ByteReader& reader) -> AppIntCtrlMsgPayload_SmartConnect_Target* {
            uint16_t status = 0;
            uint16_t session = 0;
            reader.ReadU16(status);
            // The session lies beyond the length already checked, so its read is tested here.
            // Three bytes with bit 7 clear give null; with bit 7 set they give a status and a
            // 1-byte block.
            if ((status & kStatusWithoutSession) == 0 && !reader.ReadU16(session))
                return nullptr;
            return new (std::nothrow) AppIntCtrlMsgPayload_SmartConnect_Target(core, session, status, nullptr);
        });
}

} // namespace QVMOXI
