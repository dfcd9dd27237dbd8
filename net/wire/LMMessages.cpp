/*
 * Turns the LM messages into wire bytes and back, and supplies the rows that tie each message
 * number to its class. Every WriteTo puts out the plain or transaction head first and then the
 * fields, chained with && so that the first failure stops the rest. The matching ReadFrom takes
 * the same fields in the same order, so a change to one side has to be made on the other, and in
 * the class's GetSize and GetMinimumLength. After a failed read the fields ahead of the failing
 * one may already be overwritten, so the message is not to be used. The variable-length interface
 * list is the one case that needs an allocation and a loop of its own.
 */
#include "net/wire/LMMessages.h"

#include "net/wire/MessageClassTable.h"

#include <new>

namespace QVG
{

bool CQVMessage_LM_RootDeviceDuplicateResolutionRequest::WriteTo(ByteWriter& writer) const
{
    // The 6-byte head and the 10-byte DeviceID put the flag at 16. It takes a whole 16-bit word,
    // which makes up the fixed size of 18.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) && writer.WriteU16(fixed_ ? 1 : 0);
}

bool CQVMessage_LM_RootDeviceDuplicateResolutionRequest::ReadFrom(ByteReader& reader)
{
    // The wire word is wider than the bool member, so it goes through a local; fixed_ changes only
    // once all three reads have succeeded.
    uint16_t fixed = 0;
    if (!ReadPlainHead(reader) || !ReadDeviceID(reader, device_) || !reader.ReadU16(fixed))
        return false;
    fixed_ = fixed != 0;
    return true;
}

bool CQVMessage_LM_RootDeviceDuplicateResolutionReply::WriteTo(ByteWriter& writer) const
{
    // Both identities have the same type and length, so swapping them would still parse but would
    // exchange the device asked about and the one granted. The status lands at 6 + 10 + 10 = 26.
    return WritePlainHead(writer) && WriteDeviceID(writer, requested_) && WriteDeviceID(writer, granted_) &&
           writer.WriteU16(status_);
}

bool CQVMessage_LM_RootDeviceDuplicateResolutionReply::ReadFrom(ByteReader& reader)
{
    // The status is taken as it arrives; values outside the named constants are not refused here.
    return ReadPlainHead(reader) && ReadDeviceID(reader, requested_) && ReadDeviceID(reader, granted_) &&
           reader.ReadU16(status_);
}

// One class serves both numbers, so the code is built from the number instead of a constant: 3
// gives 0x10004203 and 4 gives 0x10004204. IsDeclaration later tells the two apart by that number
// alone, and the number is not checked here.
CQVMessage_LM_DeviceDeclaredOrModified::CQVMessage_LM_DeviceDeclaredOrModified(
    uint8_t number, const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
    const DeviceDescriptionWords& words, const QVNS::UTF8String& name, uint8_t changeValue) noexcept
    : CQVMessage_Generic(MakeCode(kFamilyLM, number)), device_(device), parent_(parent), words_(words),
      name_(name), changeValue_(changeValue)
{
}

bool CQVMessage_LM_DeviceDeclaredOrModified::WriteTo(ByteWriter& writer) const
{
    // The two identities end at 26, so Align(4) adds two bytes to reach 28. Eight 32-bit words run
    // to 60, the change value sits at 60, and the zero byte at 61 brings the name to 62.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) && WriteDeviceID(writer, parent_) &&
           writer.Align(4) && WriteDeviceDescriptionWords(writer, words_) && writer.WriteU8(changeValue_) &&
           writer.WriteU8(0) && WriteUTF8String(writer, name_);
}

bool CQVMessage_LM_DeviceDeclaredOrModified::ReadFrom(ByteReader& reader)
{
    // Skip(1) passes over the byte WriteTo fills with 0 without looking at it, so another value
    // there does not fail the message.
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_) && ReadDeviceID(reader, parent_) &&
           reader.Align(4) && ReadDeviceDescriptionWords(reader, words_) && reader.ReadU8(changeValue_) &&
           reader.Skip(1) && ReadUTF8String(reader, name_);
}

bool CQVMessage_LM_DeviceRemoved::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && WriteDeviceID(writer, device_);
}

bool CQVMessage_LM_DeviceRemoved::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_);
}

bool CQVMessage_LM_DeviceIdentityChanged::WriteTo(ByteWriter& writer) const
{
    // The old identity has to go first: both fields have the same shape, so a reversed order would
    // go unnoticed by the reader and turn the change around.
    return WritePlainHead(writer) && WriteDeviceID(writer, oldIdentity_) &&
           WriteDeviceID(writer, newIdentity_);
}

bool CQVMessage_LM_DeviceIdentityChanged::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, oldIdentity_) && ReadDeviceID(reader, newIdentity_);
}

bool CQVMessage_LM_DeviceLostOrNotFound::WriteTo(ByteWriter& writer) const
{
    // This has the same 18-byte shape as the duplicate resolution request, but the last word is a
    // plain number that is kept in full, not reduced to a flag.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) && writer.WriteU16(reason_);
}

bool CQVMessage_LM_DeviceLostOrNotFound::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_) && reader.ReadU16(reason_);
}

// Of the endpoint record only the id is kept. device and root are both DeviceIDs, so the compiler
// does not catch a caller that swaps them.
CQVMessage_LM_SubDeviceDeclared::CQVMessage_LM_SubDeviceDeclared(
    const QVNS::DeviceID& device, const QVNS::DeviceID& root, const QVNS::Endpoint& endpointRecord,
    const DeviceDescriptionWords& words, const QVNS::UTF8String& name, uint8_t changeValue) noexcept
    : CQVMessage_Generic(kCode), device_(device), endpointDevice_(endpointRecord.id), root_(root), words_(words),
      name_(name), changeValue_(changeValue)
{
}

bool CQVMessage_LM_SubDeviceDeclared::WriteTo(ByteWriter& writer) const
{
    // The root comes third on the wire although callers name it second.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) &&
           WriteDeviceID(writer, endpointDevice_) && WriteDeviceID(writer, root_) && writer.Align(4) &&
           WriteDeviceDescriptionWords(writer, words_) && writer.WriteU8(changeValue_) && writer.Align(2) &&
           WriteUTF8String(writer, name_);
}

bool CQVMessage_LM_SubDeviceDeclared::ReadFrom(ByteReader& reader)
{
    // Three identities end at 6 + 30 = 36, already a multiple of 4, so Align(4) moves nothing
    // here. The words end at 68, the change value takes that byte, and Align(2) goes from 69 to
    // 70, where the name starts.
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_) && ReadDeviceID(reader, endpointDevice_) &&
           ReadDeviceID(reader, root_) && reader.Align(4) && ReadDeviceDescriptionWords(reader, words_) &&
           reader.ReadU8(changeValue_) && reader.Align(2) && ReadUTF8String(reader, name_);
}

CQVMessage_LM_GetKSRInfoReply::CQVMessage_LM_GetKSRInfoReply(uint16_t transactionId,
                                                             const QVNS::DeviceID& requester,
                                                             uint16_t version, const QVNS::UTF8String& name,
                                                             const CTransportAddress& address) noexcept
    : CQVMessage_Generic_Reply_Request(kCode, transactionId, requester), name_(name), version_(version)
{
    // The bytes are copied into the message, which therefore keeps no pointer into the caller's
    // address object.
    const uint8_t* bytes = address.GetAddressBytes();
    for (size_t i = 0; i < sizeof addressBytes_; ++i)
        addressBytes_[i] = bytes[i];
}

CTransportAddress CQVMessage_LM_GetKSRInfoReply::GetAddress() const noexcept
{
    // The kind is not sent, so the result is labelled IPv4 whatever kind the constructor was
    // given. A reply that ended after the name gives an IPv4 address of six zero bytes, which
    // callers have to take as unknown.
    CTransportAddress address;
    address.Set(static_cast<uint8_t>(CTransportAddress::kKindIPv4), 0, addressBytes_);
    return address;
}

bool CQVMessage_LM_GetKSRInfoReply::WriteTo(ByteWriter& writer) const
{
    // The address has no fixed offset because it follows the name. With a 5-byte name the text
    // takes 20 to 26, the address starts at 27 and the message is 33 bytes long.
    return WriteTransactionHead(writer) && writer.WriteU16(version_) && WriteUTF8String(writer, name_) &&
           writer.WriteBytes(addressBytes_, sizeof addressBytes_);
}

bool CQVMessage_LM_GetKSRInfoReply::ReadFrom(ByteReader& reader)
{
    if (!ReadTransactionHead(reader) || !reader.ReadU16(version_) || !ReadUTF8String(reader, name_))
        return false;
    // Older managers end the reply after the name: the address is then unknown
    // and stays zero rather than failing the whole reply.
    for (uint8_t& byte : addressBytes_)
        byte = 0;
    // The length is tested first because a read that runs short would fail the whole reply. One to
    // five leftover bytes count as no address: they stay unread and the reply is still accepted.
    if (reader.Remaining() >= sizeof addressBytes_)
        reader.ReadBytes(addressBytes_, sizeof addressBytes_);
    // The result of ReadBytes above is not looked at, so the reader's own state decides.
    return reader.Ok();
}

bool CQVMessage_LM_GlobalSynchronizedClock::WriteTo(ByteWriter& writer) const
{
    // Align(4) takes the cursor from 6 to 8, which puts the 64-bit times at 8 and 16. The value
    // follows at 24 and the two flag bytes at 28 and 29, for 30 bytes in all.
    return WritePlainHead(writer) && writer.Align(4) && writer.WriteU64(networkTime_) &&
           writer.WriteU64(secondTime_) && writer.WriteU32(value_) && WriteFlagByte(writer, flag_) &&
           WriteFlagByte(writer, reset_);
}

bool CQVMessage_LM_GlobalSynchronizedClock::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.Align(4) && reader.ReadU64(networkTime_) &&
           reader.ReadU64(secondTime_) && reader.ReadU32(value_) && ReadFlagByte(reader, flag_) &&
           ReadFlagByte(reader, reset_);
}

bool CQVMessage_LM_TransportFlowControl::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU8(flowFlag_);
}

bool CQVMessage_LM_TransportFlowControl::ReadFrom(ByteReader& reader)
{
    // Unlike the clock's flags, this byte is not folded to a bool, so writing a parsed message
    // sends the same value again.
    return ReadPlainHead(reader) && reader.ReadU8(flowFlag_);
}

bool CQVMessage_LM_KSRTray_GetInterfacesRequest::WriteTo(ByteWriter& writer) const
{
    // No constructor or setter fills byteValue_, so it is 0 unless ReadFrom has set it.
    return WriteTransactionHead(writer) && writer.WriteU8(byteValue_);
}

bool CQVMessage_LM_KSRTray_GetInterfacesRequest::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(byteValue_);
}

bool CTransportInterface::Read(ByteReader& reader) noexcept
{
    // The 8 bytes are the fixed part: kind, extra byte and six address bytes. The texts are
    // checked as they are read, since their lengths are not known yet.
    if (!reader.Require(8) || !reader.ReadU8(kind_))
        return false;
    // No buffer can hold SIZE_MAX bytes, so this request is certain to fail and marks the reader
    // as failed. One entry of another kind therefore rejects the whole reply, not just that entry.
    if (kind_ != kKindEthernet)
        return reader.Require(SIZE_MAX); // latches: the tray lists Ethernet interfaces only
    return reader.ReadU8(extra_) && reader.ReadBytes(bytes_, sizeof bytes_) &&
           ReadUTF16Text(reader, text1_) && ReadUTF16Text(reader, text2_);
}

bool CTransportInterface::Write(ByteWriter& writer) const noexcept
{
    // The kind is written as it stands. Entries held by a reply have passed Read, so theirs is
    // kKindEthernet.
    return writer.WriteU8(kind_) && writer.WriteU8(extra_) && writer.WriteBytes(bytes_, sizeof bytes_) &&
           WriteUTF16Text(writer, text1_) && WriteUTF16Text(writer, text2_);
}

uint16_t CQVMessage_LM_KSRTray_GetInterfacesReply::GetSize() const
{
    // The 18-byte transaction head and the 16-bit count make 20. The sum is kept in 32 bits
    // because 16 would wrap: 5460 entries with empty texts already give 20 + 65520 = 65540.
    uint32_t size = 20;
    for (uint16_t i = 0; i < count_; ++i)
        size += entries_[i].GetWireSize();
    return ClampSize(size);
}

bool CQVMessage_LM_KSRTray_GetInterfacesReply::WriteTo(ByteWriter& writer) const
{
    if (!WriteTransactionHead(writer) || !writer.WriteU16(count_))
        return false;
    for (uint16_t i = 0; i < count_; ++i)
    {
        if (!entries_[i].Write(writer))
            return false;
    }
    return true;
}

bool CQVMessage_LM_KSRTray_GetInterfacesReply::ReadFrom(ByteReader& reader)
{
    // The old entries go before anything is read, so a failed read leaves an empty reply and not
    // the previous list. Pointer and count change together because GetInterface relies on the
    // count alone before it indexes the array.
    entries_.reset();
    count_ = 0;
    uint16_t count = 0;
    if (!ReadTransactionHead(reader) || !reader.ReadU16(count))
        return false;
    // The count comes from the wire: the bytes for that many of the smallest
    // entries must be there before the array is allocated, so a short message
    // announcing 65535 entries fails instead of allocating megabytes.
    if (!RequireEntries(reader, count, CTransportInterface::kMinimumWireSize))
        return false;
    // An empty list is a valid reply: no array is allocated and GetInterface returns null for
    // every index.
    if (count == 0)
        return true;
    // The nothrow form turns lack of memory into a false result. The array stays local until every
    // entry is read, so an early return frees it.
    std::unique_ptr<CTransportInterface[]> entries(new (std::nothrow) CTransportInterface[count]);
    if (!entries)
        return false;
    // The size test above covers only the smallest entries; longer texts can still run past the
    // end, so each entry's own result counts.
    for (uint16_t i = 0; i < count; ++i)
    {
        if (!entries[i].Read(reader))
            return false;
    }
    // Only a complete list reaches the members, the array together with its count.
    entries_ = std::move(entries);
    count_ = count;
    return true;
}

bool CQVMessage_LM_KSRTray_EthernetInterfaceRequest::WriteTo(ByteWriter& writer) const
{
    // Add and remove share this layout and differ only in their code. The byte follows the text,
    // so its offset varies: a 4-byte text puts it at 18 + 2 + 4 = 24, for 25 bytes in all.
    return WriteTransactionHead(writer) && WriteUTF8String(writer, text_) && writer.WriteU8(byteValue_);
}

bool CQVMessage_LM_KSRTray_EthernetInterfaceRequest::ReadFrom(ByteReader& reader)
{
    // The minimum length of 18 covers only the head, so a missing text or byte has to be caught by
    // these reads.
    return ReadTransactionHead(reader) && ReadUTF8String(reader, text_) && reader.ReadU8(byteValue_);
}

bool CQVMessage_LM_KSRTray_AddEthernetInterfaceReply::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer) && writer.WriteU8(byteValue_) &&
           writer.WriteBytes(bytes_, sizeof bytes_);
}

bool CQVMessage_LM_KSRTray_AddEthernetInterfaceReply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(byteValue_) &&
           reader.ReadBytes(bytes_, sizeof bytes_);
}

bool CQVMessage_LM_KSRTray_GetStatisticsReply::WriteTo(ByteWriter& writer) const
{
    return WriteTransactionHead(writer) && WriteUTF8String(writer, text_);
}

bool CQVMessage_LM_KSRTray_GetStatisticsReply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && ReadUTF8String(reader, text_);
}

bool CQVMessage_LM_KSRTray_GetFitnessReply::WriteTo(ByteWriter& writer) const
{
    // The fitness byte sits at 18 here, behind the transaction head, but at 6 in
    // CQVMessage_LM_SetFitness, which has the plain head. The two layouts are not interchangeable.
    return WriteTransactionHead(writer) && writer.WriteU8(fitness_);
}

bool CQVMessage_LM_KSRTray_GetFitnessReply::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(fitness_);
}

bool CQVMessage_LM_SetFitness::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU8(fitness_);
}

bool CQVMessage_LM_SetFitness::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && reader.ReadU8(fitness_);
}

bool CQVMessage_LM_KSRTray_SetTCPIPPort::WriteTo(ByteWriter& writer) const
{
    return WritePlainHead(writer) && writer.WriteU16(port_);
}

bool CQVMessage_LM_KSRTray_SetTCPIPPort::ReadFrom(ByteReader& reader)
{
    // Any 16-bit value is accepted, 0 included; a range check is up to the user of GetPort.
    return ReadPlainHead(reader) && reader.ReadU16(port_);
}

namespace
{

// LM 242's reply is the generic reply, listed with the framework's rows.
constexpr MessageClassRow kLMRows[] = {
    MessageClass<CQVMessage_LM_RootDeviceDuplicateResolutionRequest>(kFamilyLM, 1, 1, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_RootDeviceDuplicateResolutionReply>(kFamilyLM, 2, 2, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_DeviceDeclaredOrModified>(kFamilyLM, 3, 4, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_DeviceRemoved>(kFamilyLM, 5, 5, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_DeviceIdentityChanged>(kFamilyLM, 6, 6, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_DeviceLostOrNotFound>(kFamilyLM, 7, 7, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_SubDeviceDeclared>(kFamilyLM, 8, 8, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_GetKSRInfoRequest>(kFamilyLM, 32, 32, MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_GetKSRInfoReply>(kFamilyLM, 32, 32, MessageMarks::kReply),
    MessageClass<CQVMessage_LM_GlobalSynchronizedClock>(kFamilyLM, 33, 33, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_NetworkModified>(kFamilyLM, 34, 34, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_TransportFlowControl>(kFamilyLM, 48, 48, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_KSRTray_GetInterfacesRequest>(kFamilyLM, 240, 240, MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_KSRTray_GetInterfacesReply>(kFamilyLM, 240, 240, MessageMarks::kReply),
    MessageClass<CQVMessage_LM_KSRTray_AddEthernetInterfaceRequest>(kFamilyLM, 241, 241,
                                                                    MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_KSRTray_AddEthernetInterfaceReply>(kFamilyLM, 241, 241, MessageMarks::kReply),
    MessageClass<CQVMessage_LM_KSRTray_RemEthernetInterfaceRequest>(kFamilyLM, 242, 242,
                                                                    MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_KSRTray_ResetStatistics>(kFamilyLM, 243, 243, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_KSRTray_GetStatisticsRequest>(kFamilyLM, 244, 244, MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_KSRTray_GetStatisticsReply>(kFamilyLM, 244, 244, MessageMarks::kReply),
    MessageClass<CQVMessage_LM_KSRTray_GetFitnessRequest>(kFamilyLM, 245, 245, MessageMarks::kRequest),
    MessageClass<CQVMessage_LM_KSRTray_GetFitnessReply>(kFamilyLM, 245, 245, MessageMarks::kReply),
    MessageClass<CQVMessage_LM_SetFitness>(kFamilyLM, 246, 246, MessageMarks::kAny),
    MessageClass<CQVMessage_LM_KSRTray_SetTCPIPPort>(kFamilyLM, 247, 247, MessageMarks::kAny),
};

} // namespace

// Returns a view of the static table, which stays valid for the whole run, so the caller frees
// nothing. Numbers such as 32 and 240 have two rows, and only the request or reply mark tells
// their classes apart, while 3 and 4 share one row as a range. A class added to this family needs
// its own row to appear in the list.
Span<const MessageClassRow> LMMessageClasses() noexcept
{
    return kLMRows;
}

} // namespace QVG
