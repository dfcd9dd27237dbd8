/*
 * Runs the reading and writing of wire messages around the layout hooks WriteTo and ReadFrom.
 * Serialize and Deserialize check the cursor, call the hook on a bounded writer or reader, and
 * move the cursor only on success. The classes build on shared heads: the generic reply adds a
 * status byte to the transaction head, and the table row at the end ties that reply to a family
 * and number for parsing.
 */
#include "net/wire/CQVMessage_Generic.h"

#include "net/wire/MessageClassTable.h"

namespace QVG
{

bool CQVMessage_Generic::Serialize(uint8_t*& cursor) const
{
    if (cursor == nullptr)
        return false;
    // The writer ends at GetSize: a class whose size and layout disagree fails
    // here instead of overrunning the container.
    const uint16_t size = GetSize();
    ByteWriter writer(cursor, cursor + size);
    // The offset test also catches a layout that wrote too little: a generic reply must end at 19,
    // 18 for the head and 1 for the status.
    if (!WriteTo(writer) || !writer.Ok() || writer.Offset() != size)
        return false;
    cursor = writer.Position();
    return true;
}

bool CQVMessage_Generic::Deserialize(const uint8_t*& cursor, const uint8_t* end)
{
    if (cursor == nullptr || end == nullptr || end < cursor)
        return false;
    // The order test above keeps this difference from being negative, which the cast would turn
    // into a huge size.
    if (static_cast<size_t>(end - cursor) < GetMinimumLength())
        return false;
    ByteReader reader(cursor, end);
    if (!ReadFrom(reader) || !reader.Ok())
        return false;
    cursor = reader.Position();
    return true;
}

bool CQVMessage_Generic::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer);
}

bool CQVMessage_Generic::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader);
}

bool CQVMessage_Generic::WritePlainHead(ByteWriter& writer) const
{
    return QVG::WritePlainHead(writer, code_, GetSize());
}

bool CQVMessage_Generic::ReadPlainHead(ByteReader& reader) noexcept
{
    return QVG::ReadPlainHead(reader, code_, length_);
}

bool CQVMessage_Generic_Reply_Request::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer);
}

bool CQVMessage_Generic_Reply_Request::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader);
}

bool CQVMessage_Generic_Reply_Request::WriteTransactionHead(ByteWriter& writer) const
{
    return QVG::WriteTransactionHead(writer, GetCode(), GetSize(), transactionId_, requester_);
}

bool CQVMessage_Generic_Reply_Request::ReadTransactionHead(ByteReader& reader) noexcept
{
    // Code and length are private to the base class, so they pass through locals and its setters,
    // and stay unchanged on failure.
    uint32_t code = 0;
    uint16_t length = 0;
    if (!QVG::ReadTransactionHead(reader, code, length, transactionId_, requester_))
        return false;
    SetCode(code);
    SetLength(length);
    return true;
}

bool CQVMessage_Generic_Reply::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer) && writer.WriteU8(status_);
}

bool CQVMessage_Generic_Reply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(status_);
}

} // namespace QVG

namespace QVG
{

namespace
{

// The generic reply has no family of its own; the network manager's tray
// answers LM number 242 with it.
constexpr MessageClassRow kFrameworkRows[] = {
    MessageClass<CQVMessage_Generic_Reply>(kFamilyLM, 242, 242, MessageMarks::kReply),
};

} // namespace

Span<const MessageClassRow> FrameworkMessageClasses() noexcept
{
    return kFrameworkRows;
}

} // namespace QVG
