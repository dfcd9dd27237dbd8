/*
 * Turns the SM control messages into wire bytes and back, and lists their classes for the parser.
 * Each WriteTo and its ReadFrom handle the same fields in the same order, padding included, so a
 * change to one needs the same change in the other and in the size the class reports. Variable
 * data blocks go through CopyOf, ReadData and WriteData, which together with the callers keep one
 * rule: a non-zero dataLength_ means data_ holds that many bytes. The table at the end ties
 * message numbers and request or reply marks to the classes.
 */
#include "net/wire/SMControlMessages.h"

#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"

#include <cstring>
#include <new>

namespace QVG
{

namespace
{

constexpr uint8_t kDisabledA = 0x01;
constexpr uint8_t kDisabledB = 0x02;

/** A copy of n bytes; none for n = 0, no bytes or no memory. */
std::unique_ptr<uint8_t[]> CopyOf(const void* bytes, uint32_t n) noexcept
{
    // A null result does not tell an empty input from a failure, so callers sort out n = 0 first
    // or derive the stored length from the result.
    if (bytes == nullptr || n == 0)
        return nullptr;
    // The function is noexcept, so a throwing new would end the program when memory runs out; the
    // nothrow form lets the caller report it instead.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n]);
    if (copy)
        std::memcpy(copy.get(), bytes, n);
    return copy;
}

/** Reads n data bytes into a new buffer, only when they remain; n = 0 gives no
    buffer and succeeds. False without the bytes or without memory. */
bool ReadData(ByteReader& reader, uint16_t n, std::unique_ptr<uint8_t[]>& data) noexcept
{
    // The old block goes before anything can fail. Callers set dataLength_ to 0 beforehand, so a
    // failed read never leaves a length that describes bytes already freed.
    data.reset();
    // n comes from the wire, so it is checked against the remaining bytes before memory is
    // requested. A message that announces 60000 bytes but carries 10 fails here without an
    // allocation.
    if (!reader.Require(n))
        return false;
    if (n == 0)
        return true;
    data.reset(new (std::nothrow) uint8_t[n]);
    return data && reader.ReadBytes(data.get(), n);
}

/** Writes n data bytes; none to write for n = 0. */
bool WriteData(ByteWriter& writer, const std::unique_ptr<uint8_t[]>& data, uint16_t n) noexcept
{
    // A non-zero length without a block fails the write, because the length field has already gone
    // out and the bytes after it would be missing.
    return n == 0 || (data && writer.WriteBytes(data.get(), n));
}

} // namespace

// --- Remote_Destination ---------------------------------------------------

bool CQVMessage_SM_Remote_Destination::WriteTo(ByteWriter& writer) const
{
    // Any non-zero disabled value counts as set: A disabled alone gives 0x01, B alone 0x02, both
    // 0x03.
    const uint8_t flags = static_cast<uint8_t>((a_.disabled != 0 ? kDisabledA : 0) | (b_.disabled != 0 ? kDisabledB : 0));
    return WritePlainHead(writer) && writer.WriteU16(operation_) && writer.WriteU16(objectId_)
        && WriteEndpoint(writer, a_) && WriteEndpoint(writer, b_) && writer.WriteU8(flags);
}

// Fields are read straight into the members, so a false result can leave some of them new and
// others old.
bool CQVMessage_SM_Remote_Destination::ReadFrom(ByteReader& reader)
{
    uint8_t flags = 0;
    if (!ReadPlainHead(reader) || !reader.ReadU16(operation_) || !reader.ReadU16(objectId_) || !ReadEndpoint(reader, a_)
        || !ReadEndpoint(reader, b_) || !reader.ReadU8(flags))
        return false;
    // The endpoints' own wire form has no disabled flag; this message carries
    // both in its last byte.
    a_.disabled = (flags & kDisabledA) != 0 ? 1 : 0;
    // A flag byte of 0x02 sets A to 0 and B to 1; the upper six bits are ignored.
    b_.disabled = (flags & kDisabledB) != 0 ? 1 : 0;
    return true;
}

// --- Remote_GenericChange -------------------------------------------------

CQVMessage_SM_Remote_GenericChange::CQVMessage_SM_Remote_GenericChange(const char* name, uint8_t allowRenumber,
                                                                       uint32_t newDevice, uint32_t newGroupMask) noexcept
    : CQVMessage_Generic(kCodeSMRemoteGenericChange), name_(name), newDevice_(newDevice), newGroupMask_(newGroupMask),
      allowRenumber_(allowRenumber)
{
}

uint16_t CQVMessage_SM_Remote_GenericChange::GetSize() const
{
    // The 16 bytes before the name are the head (6), the zero field (2) and two 32-bit values (8);
    // the 1 is the allow-renumber byte after it. A four-byte name takes 6 bytes with its count, so
    // the message has 16 + 6 + 1 = 23.
    return ClampSize(16 + TextWireSize(name_) + 1);
}

bool CQVMessage_SM_Remote_GenericChange::WriteTo(ByteWriter& writer) const
{
    // The 16-bit zero fills offsets 6 and 7 so that the device number starts at 8.
    return WritePlainHead(writer) && writer.WriteU16(0) && writer.WriteU32(newDevice_) && writer.WriteU32(newGroupMask_)
        && WriteUTF8String(writer, name_) && writer.WriteU8(allowRenumber_);
}

bool CQVMessage_SM_Remote_GenericChange::ReadFrom(ByteReader& reader)
{
    // The two filler bytes are skipped without checking that they are zero. The last byte has no
    // fixed offset, so it can be read only after the name.
    return ReadPlainHead(reader) && reader.Skip(2) && reader.ReadU32(newDevice_) && reader.ReadU32(newGroupMask_)
        && ReadUTF8String(reader, name_) && reader.ReadU8(allowRenumber_);
}

// --- Recording control ----------------------------------------------------

bool CQVMessage_SM_B_RecordingControl::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(command_);
}

bool CQVMessage_SM_B_RecordingControl::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU16(command_);
}

bool CQVMessage_SM_D_RecordingControl::WriteTo(ByteWriter& writer) const
{
    // The endpoint ID is written for every command, also for those that act on the whole device,
    // which keeps the size at 10.
    return WritePlainHead(writer) && writer.WriteU16(command_) && writer.WriteU16(endpointId_);
}

bool CQVMessage_SM_D_RecordingControl::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU16(command_) && reader.ReadU16(endpointId_);
}

// --- Collect setup data ---------------------------------------------------

bool CQVMessage_SM_D_CollectSetupDataRequest::WriteTo(ByteWriter& writer) const
{
    // The zero byte at 19 brings the offset to 20; 18 + 1 + 1 + 4 + 4 + 2 gives the fixed 30
    // bytes.
    return WriteTransactionHead(writer) && writer.WriteU8(dataType_) && writer.WriteU8(0) && writer.WriteU32(offset_)
        && writer.WriteU32(continuation_) && writer.WriteU16(maximumLength_);
}

bool CQVMessage_SM_D_CollectSetupDataRequest::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(dataType_) && reader.Skip(1) && reader.ReadU32(offset_)
        && reader.ReadU32(continuation_) && reader.ReadU16(maximumLength_);
}

bool CQVMessage_SM_D_CollectSetupDataReply::SetData(uint8_t result, uint8_t status, uint8_t dataType, uint32_t offset,
                                                    uint32_t nextOffset, uint32_t n, uint8_t lastChunk,
                                                    const void* bytes) noexcept
{
    result_ = result;
    status_ = status;
    dataType_ = dataType;
    offset_ = offset;
    nextOffset_ = nextOffset;
    lastChunk_ = lastChunk;
    // Dropping the block and the length together makes every early return below leave a consistent
    // message of 32 bytes. Since the old block is freed before the copy is made, bytes must not
    // point into this message's own data.
    data_.reset();
    dataLength_ = 0;
    if (n == 0)
        return true;
    // A longer block would wrap the 16-bit length field and the message size.
    if (n > kMaxDataLength)
        return false;
    data_ = CopyOf(bytes, n);
    if (!data_)
        return false;
    // n is at most 65535 - 32 = 65503 here, so the cast loses nothing and 32 + n still fits the
    // 16-bit size.
    dataLength_ = static_cast<uint16_t>(n);
    return true;
}

bool CQVMessage_SM_D_CollectSetupDataReply::WriteTo(ByteWriter& writer) const
{
    // The length goes out ahead of both offsets and the data, because the reader must know n
    // before it reaches the block at 32.
    return WriteTransactionHead(writer) && writer.WriteU8(result_) && writer.WriteU8(status_) && writer.WriteU8(dataType_)
        && writer.WriteU8(lastChunk_) && writer.WriteU16(dataLength_) && writer.WriteU32(offset_)
        && writer.WriteU32(nextOffset_) && WriteData(writer, data_, dataLength_);
}

bool CQVMessage_SM_D_CollectSetupDataReply::ReadFrom(ByteReader& reader)
{
    uint16_t n = 0;
    dataLength_ = 0; // the length is kept only with its bytes
    if (!ReadTransactionHead(reader) || !reader.ReadU8(result_) || !reader.ReadU8(status_) || !reader.ReadU8(dataType_)
        || !reader.ReadU8(lastChunk_) || !reader.ReadU16(n) || !reader.ReadU32(offset_) || !reader.ReadU32(nextOffset_)
        || !ReadData(reader, n, data_))
        return false;
    // Reached only with the n bytes in data_, or with n = 0 and no block.
    dataLength_ = n;
    return true;
}

// --- Restore setup data ---------------------------------------------------

bool CQVMessage_SM_D_RestoreSetupDataRequest::SetData(uint8_t dataType, uint32_t offset, uint32_t secondValue,
                                                      uint32_t n, uint8_t lastChunk, const void* bytes) noexcept
{
    dataType_ = dataType;
    offset_ = offset;
    secondValue_ = secondValue;
    lastChunk_ = lastChunk;
    // With n = 1024 the message grows to 30 + 1024 = 1054 bytes; with n = 1025 it stays at 30 and
    // the result is still true. A caller that must know whether the chunk was attached compares
    // GetDataLength with n.
    data_.reset();
    dataLength_ = 0;
    // A chunk outside 1..1024 travels without data, and its length field says
    // so: announcing n while writing nothing would make size and bytes disagree.
    if (n == 0 || n > kMaxDataLength)
        return true;
    // n is 1 to 1024 here, so null can only mean missing bytes or no memory.
    data_ = CopyOf(bytes, n);
    if (!data_)
        return false;
    dataLength_ = static_cast<uint16_t>(n);
    return true;
}

bool CQVMessage_SM_D_RestoreSetupDataRequest::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer) && writer.WriteU16(dataLength_) && writer.WriteU32(offset_)
        && writer.WriteU32(secondValue_) && writer.WriteU8(dataType_) && writer.WriteU8(lastChunk_)
        && WriteData(writer, data_, dataLength_);
}

// The 1024 limit belongs to SetData; a received length is bounded by the bytes that remain in the
// message.
bool CQVMessage_SM_D_RestoreSetupDataRequest::ReadFrom(ByteReader& reader)
{
    uint16_t n = 0;
    dataLength_ = 0;
    if (!ReadTransactionHead(reader) || !reader.ReadU16(n) || !reader.ReadU32(offset_) || !reader.ReadU32(secondValue_)
        || !reader.ReadU8(dataType_) || !reader.ReadU8(lastChunk_) || !ReadData(reader, n, data_))
        return false;
    dataLength_ = n;
    return true;
}

bool CQVMessage_SM_D_RestoreSetupDataReply::WriteTo(ByteWriter& writer) const
{
    // The transaction head ends at 18, so aligning adds two bytes and the value starts at 20.
    // ReadFrom has to align at the same point, or both 32-bit values would be read two bytes
    // early.
    return WriteTransactionHead(writer) && writer.Align(4) && writer.WriteU32(value_) && writer.WriteU32(nextOffset_)
        && writer.WriteU8(status_);
}

bool CQVMessage_SM_D_RestoreSetupDataReply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.Align(4) && reader.ReadU32(value_) && reader.ReadU32(nextOffset_)
        && reader.ReadU8(status_);
}

// --- Signals ----------------------------------------------------------------

CQVMessage_SM_Signal::CQVMessage_SM_Signal(bool toTarget, uint16_t signalCode, uint16_t value1, uint16_t value2,
                                           uint16_t value3, uint16_t value4, const char* text,
                                           const QVNS::Endpoint& endpoint) noexcept
    : CQVMessage_Generic(toTarget ? kCodeSMSignalToTarget : kCodeSMSignal), text_(text), endpoint_(endpoint),
      values_{value1, value2, value3, value4}, signalCode_(signalCode)
{
}

uint16_t CQVMessage_SM_Signal::GetSize() const
{
    // The fixed 28 bytes are the head (6), the signal code (2), four values (8) and the endpoint
    // (12). A two-byte text adds 4 with its count, giving 32.
    return ClampSize(kMinimumLength + TextWireSize(text_));
}

bool CQVMessage_SM_Signal::WriteTo(ByteWriter& writer) const
{
    if (!WritePlainHead(writer) || !writer.WriteU16(signalCode_))
        return false;
    // Array order is wire order: values_[0] lands at 8 and values_[3] at 14, matching the index
    // GetValue takes.
    for (uint16_t value : values_)
        writer.WriteU16(value);
    return WriteEndpoint(writer, endpoint_) && WriteUTF8String(writer, text_);
}

bool CQVMessage_SM_Signal::ReadFrom(ByteReader& reader)
{
    if (!ReadPlainHead(reader) || !reader.ReadU16(signalCode_))
        return false;
    for (uint16_t& value : values_)
        reader.ReadU16(value); // the minimum length holds them; a failure would latch
    // The minimum length ends where the text begins, so the text's count and bytes are checked
    // only while they are read.
    return ReadEndpoint(reader, endpoint_) && ReadUTF8String(reader, text_);
}

CQVMessage_SM_BinarySignal::CQVMessage_SM_BinarySignal(bool toTarget, uint16_t signalCode, const void* bytes,
                                                       uint32_t n) noexcept
    : CQVMessage_Generic(toTarget ? kCodeSMBinarySignalToTarget : kCodeSMBinarySignal), signalCode_(signalCode)
{
    // A constructor has no result to return, so an oversized body leaves the default null block
    // and length 0; the caller notices by comparing GetDataLength with n.
    if (n > kMaxDataLength)
        return;
    data_ = CopyOf(bytes, n);
    // The length follows the copy, so a failed copy announces 0 bytes. n is at most 65535 - 10 =
    // 65525, which the cast keeps whole.
    dataLength_ = data_ ? static_cast<uint16_t>(n) : uint16_t{0};
}

bool CQVMessage_SM_BinarySignal::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(signalCode_) && writer.WriteU16(dataLength_)
        && WriteData(writer, data_, dataLength_);
}

bool CQVMessage_SM_BinarySignal::ReadFrom(ByteReader& reader)
{
    uint16_t n = 0;
    // Cleared before the first read, so a failure at any later field leaves a message that reports
    // no data.
    dataLength_ = 0;
    if (!ReadPlainHead(reader) || !reader.ReadU16(signalCode_) || !reader.ReadU16(n) || !ReadData(reader, n, data_))
        return false;
    dataLength_ = n;
    return true;
}

// --- Service, controllers, learn --------------------------------------------

bool CQVMessage_SM_ServiceDevice::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(kind_);
}

bool CQVMessage_SM_ServiceDevice::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU16(kind_);
}

bool CQVMessage_SM_D_AssignController::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(operation_) && writer.WriteU16(controllerId_)
        && WriteControllerInfo(writer, info_);
}

bool CQVMessage_SM_D_AssignController::ReadFrom(ByteReader& reader)
{
    // The operation is stored as received, without a check against the named constants, so code
    // that switches on it needs a branch for other values.
    return ReadPlainHead(reader) && reader.ReadU16(operation_) && reader.ReadU16(controllerId_)
        && ReadControllerInfo(reader, info_);
}

bool CQVMessage_SM_Learn::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(mode_) && writer.WriteU16(controllerId_);
}

bool CQVMessage_SM_Learn::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU16(mode_) && reader.ReadU16(controllerId_);
}

// --- The parser's rows -------------------------------------------------------

namespace
{

// Each row gives the family, the first and last message number, and the marks it accepts. Numbers
// 112 and 113 appear twice, and only the request or reply mark separates their two classes. The
// numbers repeat those in the header's code constants, so a renumbered message must be changed in
// both places.
constexpr MessageClassRow kSMControlRows[] = {
    MessageClass<CQVMessage_SM_Remote_Destination>(kFamilySM, 81, 81, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_Remote_GenericChange>(kFamilySM, 82, 82, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_B_RecordingControl>(kFamilySM, 96, 96, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_D_RecordingControl>(kFamilySM, 97, 97, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_D_CollectSetupDataRequest>(kFamilySM, 112, 112, MessageMarks::kRequest),
    MessageClass<CQVMessage_SM_D_CollectSetupDataReply>(kFamilySM, 112, 112, MessageMarks::kReply),
    MessageClass<CQVMessage_SM_D_RestoreSetupDataRequest>(kFamilySM, 113, 113, MessageMarks::kRequest),
    MessageClass<CQVMessage_SM_D_RestoreSetupDataReply>(kFamilySM, 113, 113, MessageMarks::kReply),
    // One class per pair of numbers: the received code tells whether it had a target.
    MessageClass<CQVMessage_SM_Signal>(kFamilySM, 128, 129, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_BinarySignal>(kFamilySM, 130, 131, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_ServiceDevice>(kFamilySM, 144, 144, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_D_AssignController>(kFamilySM, 145, 145, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_Learn>(kFamilySM, 146, 146, MessageMarks::kAny),
};

} // namespace

Span<const MessageClassRow> SMControlMessageClasses() noexcept
{
    // The rows have static storage, so the returned view stays valid for the whole run and the
    // caller frees nothing.
    return kSMControlRows;
}

} // namespace QVG
