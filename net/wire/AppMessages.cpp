/*
 * Turns application, health-warning and timing messages into wire bytes and back. Each write or
 * read begins with the plain head and stops at the first call that fails. The two application
 * classes share one body holder: building a message gives it a zeroed buffer of its own, while
 * parsing points it into the received bytes. The rows at the end tie each class to its family,
 * number range and reply mark.
 */
#include "net/wire/AppMessages.h"

#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"

#include <new>

namespace QVG
{

namespace
{

constexpr uint32_t AppMarks(bool flowControlled, bool returnDirection) noexcept
{
    return (flowControlled ? kAppFlowControlled : 0u) | (returnDirection ? kAppReturnDirection : 0u);
}

} // namespace

uint8_t* AppBody::Allocate(uint16_t n) noexcept
{
    // Dropping the old body first means a failed allocation leaves an empty body, not the previous
    // bytes.
    Release();
    if (n == 0)
        return nullptr;
    owned_.reset(new (std::nothrow) uint8_t[n]());
    if (!owned_)
        return nullptr;
    // The length is set only once the buffer exists, so a non-zero length always has bytes behind
    // it.
    length_ = n;
    return owned_.get();
}

void AppBody::Release() noexcept
{
    owned_.reset();
    received_ = nullptr;
    length_ = 0;
}

void AppBody::Refer(const uint8_t* begin, uint16_t n) noexcept
{
    // GetBytes prefers an owned buffer, so that must go before the view is set. For the same
    // reason begin must not point into this body's own buffer, which is freed here.
    Release();
    received_ = n == 0 ? nullptr : begin;
    length_ = n;
}

bool AppBody::Write(ByteWriter& writer) const noexcept
{
    if (!writer.WriteU16(length_))
        return false;
    // An empty body is just its two length bytes; WriteBytes is not called with a null pointer.
    return length_ == 0 || writer.WriteBytes(GetBytes(), length_);
}

bool AppBody::Read(ByteReader& reader) noexcept
{
    uint16_t n = 0;
    if (!reader.ReadU16(n))
        return false;
    // The application message goes to its handlers without a copy: remember
    // where it lies in the received bytes and step over it.
    const uint8_t* begin = reader.Position();
    if (!reader.Skip(n))
        return false;
    // Reached only when all n bytes remain, so a body cut short leaves the earlier one in place.
    Refer(begin, n);
    return true;
}

// Number bits that would collide with the marks are masked off: number 0x45 with only the
// flow-controlled mark gives 0x05 plus 0x40, so code 0x10003745.
CQVMessage_APP_Generic::CQVMessage_APP_Generic(uint8_t number, bool flowControlled,
                                               bool returnDirection) noexcept
    : CQVMessage_Generic(kCode | (number & kNumberMask) | AppMarks(flowControlled, returnDirection))
{
}

bool CQVMessage_APP_Generic::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && body_.Write(writer);
}

bool CQVMessage_APP_Generic::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && body_.Read(reader);
}

CQVMessage_APP_Generic_Reply::CQVMessage_APP_Generic_Reply(uint16_t value, bool flowControlled,
                                                           bool returnDirection) noexcept
    : CQVMessage_Generic(kCode | AppMarks(flowControlled, returnDirection)), value_(value)
{
}

bool CQVMessage_APP_Generic_Reply::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(value_) && body_.Write(writer);
}

bool CQVMessage_APP_Generic_Reply::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU16(value_) && body_.Read(reader);
}

CQVMessage_HM_Warning::CQVMessage_HM_Warning(uint16_t warningCode, uint16_t level, const char* title,
                                             const char* message) noexcept
    : CQVMessage_Generic(kCode), title_(title), text_(message), warningCode_(warningCode), level_(level)
{
}

uint16_t CQVMessage_HM_Warning::GetSize() const
{
    // A 3-byte title and a 4-byte message: 10 + 5 = 15, rounded up to 16, plus 6 gives 22. The
    // rounding matches the Align(2) between the texts in WriteTo.
    return ClampSize(AlignUp(10 + TextWireSize(title_), 2) + TextWireSize(text_));
}

bool CQVMessage_HM_Warning::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(warningCode_) && writer.WriteU16(level_) &&
           WriteUTF8String(writer, title_) && writer.Align(2) && WriteUTF8String(writer, text_);
}

bool CQVMessage_HM_Warning::ReadFrom(ByteReader& reader)
{
    if (ReadPlainHead(reader) && reader.ReadU16(warningCode_) && reader.ReadU16(level_) &&
        ReadUTF8String(reader, title_) && reader.Align(2) && ReadUTF8String(reader, text_))
        return true;
    // A half-read warning must not reach the application with a code and no text.
    warningCode_ = 0;
    level_ = 0;
    title_.Free();
    text_.Free();
    return false;
}

bool CQVMessage_Diag_Timing::WriteTo(ByteWriter& writer) const
{
    if (!WritePlainHead(writer) || !writer.WriteU8(byteValue_) || !writer.Align(4) ||
        !writer.WriteU32(value_) || !writer.WriteU16(count_) || !writer.WriteU16(0))
        return false;
    for (uint16_t i = 0; i < count_; ++i)
    {
        const Entry& entry = entries_[i];
        if (!writer.WriteU16(entry.id) || !writer.WriteU16(0) || !writer.WriteU32(entry.first) ||
            !writer.WriteU32(entry.second))
            return false;
    }
    return true;
}

bool CQVMessage_Diag_Timing::ReadFrom(ByteReader& reader)
{
    uint16_t count = 0;
    // Stays 0 until every entry is read, so a failed parse reports no entries.
    count_ = 0;
    if (!ReadPlainHead(reader) || !reader.ReadU8(byteValue_) || !reader.Align(4) || !reader.ReadU32(value_) ||
        !reader.ReadU16(count) || !reader.Skip(2))
        return false;
    // Room for 64 entries only; the rest stay unread, and the container parser
    // finds the next message by the length field, not by what was read here.
    if (count > kMaxEntries)
        count = kMaxEntries;
    // One check covers the whole loop, whose reads are therefore not tested singly. A count of 100
    // is cut to 64 and needs 768 bytes.
    if (!RequireEntries(reader, count, kEntryWireSize))
        return false;
    for (uint16_t i = 0; i < count; ++i)
    {
        Entry& entry = entries_[i];
        reader.ReadU16(entry.id);
        reader.Skip(2);
        reader.ReadU32(entry.first);
        reader.ReadU32(entry.second);
    }
    count_ = count;
    return reader.Ok();
}

namespace
{

// The two APP rows cover the same family and numbers; only the reply mark in the code separates
// them.
constexpr MessageClassRow kAppRows[] = {
    MessageClass<CQVMessage_APP_Generic_Reply>(kFamilyAPP, 0, 255, MessageMarks::kReplyMarkSet),
    MessageClass<CQVMessage_APP_Generic>(kFamilyAPP, 0, 255, MessageMarks::kReplyMarkClear),
    MessageClass<CQVMessage_Diag_Timing>(kFamilyDiag, 1, 1, MessageMarks::kAny),
    MessageClass<CQVMessage_HM_Warning>(kFamilyHM, 1, 1, MessageMarks::kAny),
};

} // namespace

Span<const MessageClassRow> AppMessageClasses() noexcept
{
    return kAppRows;
}

} // namespace QVG
