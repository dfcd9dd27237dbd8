/*
 * Writes and reads the NCM message bodies and lists their classes for the lookup by code. Each
 * WriteTo and ReadFrom pair handles the same fields in the same order, head first, and chains its
 * steps with && so that the first failure ends the work. Subclasses of
 * CQVMessage_NCM_DeviceMessage let it handle the head and DeviceID, then append their own field if
 * they have one.
 */
#include "net/wire/NCMMessages.h"

#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"

namespace QVG
{

bool CQVMessage_NCM_WhereIsDeviceIDReply::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer) && WriteDeviceID(writer, device_);
}

bool CQVMessage_NCM_WhereIsDeviceIDReply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && ReadDeviceID(reader, device_);
}

bool CQVMessage_NCM_Ping::WriteTo(ByteWriter& writer) const
{
    // The byte ends at offset 7, so Align(4) skips one byte and the values start at 8, 12 and 16.
    return WritePlainHead(writer) && writer.WriteU8(byteValue_) && writer.Align(4) &&
           writer.WriteU32(valueA_) && writer.WriteU32(valueB_) && writer.WriteU32(valueC_) &&
           address_.Serialize(writer);
}

bool CQVMessage_NCM_Ping::ReadFrom(ByteReader& reader)
{
    // Reads go straight into the members, so a message cut short in the address keeps the values
    // already read.
    return ReadPlainHead(reader) && reader.ReadU8(byteValue_) && reader.Align(4) && reader.ReadU32(valueA_) &&
           reader.ReadU32(valueB_) && reader.ReadU32(valueC_) && address_.Deserialize(reader);
}

bool CQVMessage_NCM_NetworkModified::WriteTo(ByteWriter& writer) const
{
    // The address follows the byte at offset 7 without padding: the managers
    // pack this message.
    return WritePlainHead(writer) && writer.WriteU8(byteValue_) && address_.Serialize(writer);
}

bool CQVMessage_NCM_NetworkModified::ReadFrom(ByteReader& reader)
{
    // No Align here, to match the writer: aligning would start the address at 8 instead of 7.
    return ReadPlainHead(reader) && reader.ReadU8(byteValue_) && address_.Deserialize(reader);
}

bool CQVMessage_NCM_DeviceMessage::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && WriteDeviceID(writer, device_);
}

bool CQVMessage_NCM_DeviceMessage::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_);
}

bool CQVMessage_NCM_Duplicate_CheckDeviceExists::WriteTo(ByteWriter& writer) const
{
    // The qualified call matters: a plain WriteTo would call this override again without end. The
    // base fills 16 bytes, so the byte lands at offset 16.
    return CQVMessage_NCM_DeviceMessage::WriteTo(writer) && writer.WriteU8(byteValue_);
}

bool CQVMessage_NCM_Duplicate_CheckDeviceExists::ReadFrom(ByteReader& reader)
{
    return CQVMessage_NCM_DeviceMessage::ReadFrom(reader) && reader.ReadU8(byteValue_);
}

bool CQVMessage_NCM_Duplicate_DeviceExists::WriteTo(ByteWriter& writer) const
{
    return CQVMessage_NCM_DeviceMessage::WriteTo(writer) && writer.Align(4) && writer.WriteU32(value_);
}

bool CQVMessage_NCM_Duplicate_DeviceExists::ReadFrom(ByteReader& reader)
{
    return CQVMessage_NCM_DeviceMessage::ReadFrom(reader) && reader.Align(4) && reader.ReadU32(value_);
}

bool CQVMessage_NCM_DevicePresenceReply::WriteTo(ByteWriter& writer) const
{
    return CQVMessage_NCM_DeviceMessage::WriteTo(writer) && WriteFlagByte(writer, present_);
}

bool CQVMessage_NCM_DevicePresenceReply::ReadFrom(ByteReader& reader)
{
    return CQVMessage_NCM_DeviceMessage::ReadFrom(reader) && ReadFlagByte(reader, present_);
}

namespace
{

// Number 1 has two rows told apart by marks: 0x10041001 finds the request, 0x10021001 the reply.
// The other numbers have one class each, so kAny is enough; 0x10041020 matches number 32 whatever
// its request mark says.
constexpr MessageClassRow kNCMRows[] = {
    MessageClass<CQVMessage_NCM_WhereIsDeviceIDRequest>(kFamilyNCM, 1, 1, MessageMarks::kRequest),
    MessageClass<CQVMessage_NCM_WhereIsDeviceIDReply>(kFamilyNCM, 1, 1, MessageMarks::kReply),
    MessageClass<CQVMessage_NCM_Ping>(kFamilyNCM, 2, 2, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_NetworkModified>(kFamilyNCM, 3, 3, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_Duplicate_CheckDeviceExists>(kFamilyNCM, 18, 18, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_Duplicate_DeviceExists>(kFamilyNCM, 19, 19, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_Duplicate_Restart>(kFamilyNCM, 20, 20, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_Duplicate_Fixed_Mismatch>(kFamilyNCM, 21, 21, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_DevicePresenceRequest>(kFamilyNCM, 32, 32, MessageMarks::kAny),
    MessageClass<CQVMessage_NCM_DevicePresenceReply>(kFamilyNCM, 33, 33, MessageMarks::kAny),
};

} // namespace

Span<const MessageClassRow> NCMMessageClasses() noexcept
{
    // The span refers to the array, which outlives the call because it has static storage.
    return kNCMRows;
}

} // namespace QVG
