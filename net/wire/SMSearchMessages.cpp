/*
 * Turns the SM family's device searches, machine queries and declarations into wire bytes and
 * back, and supplies the rows by which the parser picks a class for a code. GetSize, WriteTo and
 * ReadFrom of a message follow one field order and must change together, pads included. Where a
 * flag or kind word selects later fields, the reader takes that word first and then consults it
 * for the rest. Reads stop at the first failure and return false, so fields read before that point
 * may already hold new values. The machine-information reply caches its size, so a change of its
 * kind or text has to go through FieldChanged.
 */
#include "net/wire/SMSearchMessages.h"

#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"

#include <initializer_list>
#include <new>

namespace QVG
{

namespace
{

/** Bytes of a text that a pad to 2 follows. */
uint32_t PaddedTextSize(const QVNS::UTF8String& text) noexcept
{
    // Rounding the text's own size equals the writer's Align(2) only when the text starts at an
    // even offset, so the fields ahead of it must add up to an even number. A text of 7 wire bytes
    // then counts as 8.
    return AlignUp(TextWireSize(text), 2);
}

/** Skips a pad to 2 only when its byte is there: for a pad that ends a message
    (a sender may leave it out, and it carries nothing). */
void SkipTrailingPad(ByteReader& reader) noexcept
{
    // At offset 41 with one byte left the pad is skipped; at offset 41 with nothing left, or at
    // offset 42, the reader stays where it is. Align is not used because a missing last byte must
    // not fail the message.
    if (reader.Offset() % 2 != 0 && reader.Remaining() >= 1)
        reader.Skip(1);
}

} // namespace

// --- One device found --------------------------------------------------------

bool CQVMessage_SM_DeviceFoundReply::WriteDevice(ByteWriter& writer) const noexcept
{
    // The enumeration reply and the filtered-search reply both embed this block, so a change of
    // order here changes both layouts. The declaration writes the same three items itself, because
    // it pads before the words.
    return WriteDeviceID(writer, device_) && WriteDeviceID(writer, parent_)
        && WriteDeviceDescriptionWords(writer, words_);
}

// Mirrors WriteDevice. If the parent or the words are cut short, device_ may already have been
// replaced, so after false the message is not to be used.
bool CQVMessage_SM_DeviceFoundReply::ReadDevice(ByteReader& reader) noexcept
{
    // Both IDs are read by the same function, so swapping them would still parse and would
    // exchange device and parent unnoticed.
    return ReadDeviceID(reader, device_) && ReadDeviceID(reader, parent_)
        && ReadDeviceDescriptionWords(reader, words_);
}

// --- Device enumeration -----------------------------------------------------

CQVMessage_SM_DeviceEnumerationRequest::CQVMessage_SM_DeviceEnumerationRequest(uint8_t number) noexcept
    : CQVMessage_Generic_Reply_Request(MakeCode(kFamilySM, number, kRequestMark))
{
}

// The number selects the search step and goes into the code together with the request mark. Record
// and attempt are stored as given; later changes to the caller's record do not reach the message.
CQVMessage_SM_DeviceEnumerationRequest::CQVMessage_SM_DeviceEnumerationRequest(
    uint8_t number, uint16_t transactionId, const QVNS::DeviceID& requester, const DeviceEnumerationRecord& record,
    uint8_t attempt) noexcept
    : CQVMessage_Generic_Reply_Request(MakeCode(kFamilySM, number, kRequestMark), transactionId, requester),
      record_(record), attempt_(attempt)
{
}

bool CQVMessage_SM_DeviceEnumerationRequest::WriteTo(ByteWriter& writer) const
{
    // The transaction head takes 18 bytes, so Align(4) adds two and the record starts at 20. The
    // attempt byte comes last, without a pad behind it.
    return WriteTransactionHead(writer) && writer.Align(4) && record_.Serialize(writer) && writer.WriteU8(attempt_);
}

bool CQVMessage_SM_DeviceEnumerationRequest::ReadFrom(ByteReader& reader)
{
    // The same two pad bytes are passed over before the record. The attempt byte is required: a
    // message that ends right after the record is refused.
    return ReadTransactionHead(reader) && reader.Align(4) && record_.Deserialize(reader) && reader.ReadU8(attempt_);
}

// Fixes the number to kNumberFindFirst and builds the record from loose arguments. The array
// reference accepts exactly kValueCount values, so an array of another length does not compile.
// The machine-name flag comes before the name flag here, while on the wire the name comes first;
// the compiler cannot detect swapped bools.
CQVMessage_SM_DeviceEnumerationStartRequest::CQVMessage_SM_DeviceEnumerationStartRequest(
    uint16_t transactionId, const QVNS::DeviceID& requester, const QVNS::DeviceID& second,
    const uint32_t (&values)[DeviceEnumerationRecord::kValueCount], uint16_t firstShort, uint16_t secondShort,
    uint16_t thirdShort, uint16_t fourthShort, bool withMachineName, bool withName, bool third, bool fourth,
    bool fifth, uint8_t attempt) noexcept
    : CQVMessage_SM_DeviceEnumerationRequest(kNumberFindFirst, transactionId, requester,
                                             DeviceEnumerationRecord(second, values, firstShort, secondShort,
                                                                     thirdShort, fourthShort, withMachineName,
                                                                     withName, third, fourth, fifth),
                                             attempt)
{
}

uint16_t CQVMessage_SM_DeviceEnumerationReply::GetSize() const
{
    // kFixedSize stands for everything up to the end of the device block. The texts depend on the
    // record's flags, not on whether they are empty: a set flag with an empty text still costs
    // that text's wire size.
    uint32_t size = kFixedSize;
    if ((record_.flags & DeviceEnumerationRecord::kFlagWithName) != 0)
        size += PaddedTextSize(name_);
    // No rounding here, because the machine name ends the message and WriteTo puts no pad behind
    // it.
    if ((record_.flags & DeviceEnumerationRecord::kFlagWithMachineName) != 0)
        size += TextWireSize(machineName_);
    return ClampSize(size);
}

bool CQVMessage_SM_DeviceEnumerationReply::WriteTo(ByteWriter& writer) const
{
    // The second Align(4) lets the device block start on a multiple of 4 whatever length the
    // record has.
    if (!WriteTransactionHead(writer) || !writer.Align(4) || !record_.Serialize(writer) || !writer.Align(4)
        || !WriteDevice(writer))
        return false;
    // The pad follows the name even when no machine name comes after it, which is why GetSize
    // counts the padded size in both cases.
    if ((record_.flags & DeviceEnumerationRecord::kFlagWithName) != 0
        && (!WriteUTF8String(writer, name_) || !writer.Align(2)))
        return false;
    if ((record_.flags & DeviceEnumerationRecord::kFlagWithMachineName) != 0)
        return WriteUTF8String(writer, machineName_);
    return true;
}

bool CQVMessage_SM_DeviceEnumerationReply::ReadFrom(ByteReader& reader)
{
    // The record has to be read before the flags below are taken from it, since they describe this
    // message's texts and not those of an earlier read.
    if (!ReadTransactionHead(reader) || !reader.Align(4) || !record_.Deserialize(reader) || !reader.Align(4)
        || !ReadDevice(reader))
        return false;
    const bool withName = (record_.flags & DeviceEnumerationRecord::kFlagWithName) != 0;
    const bool withMachineName = (record_.flags & DeviceEnumerationRecord::kFlagWithMachineName) != 0;
    // A text whose flag is clear is not touched, so a reused message keeps its earlier text; the
    // record's flags tell whether it belongs to this reply.
    if (withName && !ReadUTF8String(reader, name_))
        return false;
    // The pad belongs before the machine name; without one it ends the
    // message, and a sender may leave it out.
    if (!withMachineName)
    {
        SkipTrailingPad(reader);
        return true;
    }
    // With a machine name to follow, the pad is mandatory. When no name came before, the same
    // Align(2) works from the end of the device block and moves only if that offset is odd.
    return reader.Align(2) && ReadUTF8String(reader, machineName_);
}

// --- Filtered device search ---------------------------------------------------

CQVMessage_SM_FilteredDeviceSearchRequest::CQVMessage_SM_FilteredDeviceSearchRequest(uint8_t number) noexcept
    : CQVMessage_Generic_Reply_Request(MakeCode(kFamilySM, number, kRequestMark))
{
}

// The number comes third here, not first as in the enumeration request. It is put into the code
// unchecked, so it must lie in the range kNumberFirst to kNumberPrevious, the one the parser's row
// covers.
CQVMessage_SM_FilteredDeviceSearchRequest::CQVMessage_SM_FilteredDeviceSearchRequest(
    uint16_t transactionId, const QVNS::DeviceID& requester, uint8_t number, const DeviceSearchFilter& filter,
    uint8_t attempt) noexcept
    : CQVMessage_Generic_Reply_Request(MakeCode(kFamilySM, number, kRequestMark), transactionId, requester),
      filter_(filter), attempt_(attempt)
{
}

bool CQVMessage_SM_FilteredDeviceSearchRequest::WriteTo(ByteWriter& writer) const
{
    // The filter starts at offset 20, after the 18-byte head and two pad bytes, and the attempt
    // byte closes the message.
    return WriteTransactionHead(writer) && writer.Align(4) && filter_.Serialize(writer) && writer.WriteU8(attempt_);
}

bool CQVMessage_SM_FilteredDeviceSearchRequest::ReadFrom(ByteReader& reader)
{
    // Filter and attempt are both required; a message that ends before the attempt byte is
    // refused.
    return ReadTransactionHead(reader) && reader.Align(4) && filter_.Deserialize(reader) && reader.ReadU8(attempt_);
}

uint16_t CQVMessage_SM_FilteredDeviceSearchReply::GetSize() const
{
    // Both texts are always on the wire, so no flag is consulted. Only the name is rounded to 2,
    // because the machine name follows it.
    return ClampSize(kFixedSize + PaddedTextSize(name_) + TextWireSize(machineName_));
}

bool CQVMessage_SM_FilteredDeviceSearchReply::WriteTo(ByteWriter& writer) const
{
    // The address is followed by a pad to 4, so the device block's alignment does not depend on
    // the address size.
    return WriteTransactionHead(writer) && writer.Align(4) && address_.Serialize(writer) && writer.Align(4)
        && WriteDevice(writer) && WriteUTF8String(writer, name_) && writer.Align(2)
        && WriteUTF8String(writer, machineName_);
}

bool CQVMessage_SM_FilteredDeviceSearchReply::ReadFrom(ByteReader& reader)
{
    // Unlike the enumeration reply, this one has no optional tail: a machine name must follow, so
    // the pad between the texts may not be missing.
    return ReadTransactionHead(reader) && reader.Align(4) && address_.Deserialize(reader) && reader.Align(4)
        && ReadDevice(reader) && ReadUTF8String(reader, name_) && reader.Align(2)
        && ReadUTF8String(reader, machineName_);
}

// --- Machine queries ----------------------------------------------------------

bool CQVMessage_SM_MachineInformationRequest::WriteTo(ByteWriter& writer) const
{
    // The two 16-bit values bring the 18-byte head to 22, and the address follows directly. No pad
    // is written, so the reader must not align either.
    return WriteTransactionHead(writer) && writer.WriteU16(kind_) && writer.WriteU16(secondValue_)
        && address_.Serialize(writer);
}

bool CQVMessage_SM_MachineInformationRequest::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU16(kind_) && reader.ReadU16(secondValue_)
        && address_.Deserialize(reader);
}

namespace
{

// The blocks of the machine-information reply, by K & 0xFF8.
constexpr uint16_t kBlockSmall = 8;   // two 32-bit, four 16-bit, text, pad, optional 16-bit
constexpr uint16_t kBlockPairs = 16;  // six 32-bit, one 16-bit, text
constexpr uint16_t kBlockWide = 24;   // six 32-bit, 16-bit, 8-bit, 8-bit 0, text
constexpr uint16_t kBlockWider = 32;  // as kBlockWide

// Bytes of the fixed fields before the text: 2 * 4 + 4 * 2 = 16. ComputeSize adds these constants
// and ReadFrom requires them in one step, so they must change with the field lists in WriteTo and
// ReadFrom.
constexpr uint32_t kSmallBlockSize = 16;
// 6 * 4 + 2 = 26, so the text starts at an even offset but not on a multiple of 4.
constexpr uint32_t kPairsBlockSize = 26;
// 6 * 4 + 2 + 1 + 1 = 28; the last byte is the constant 0, which counts although it carries
// nothing.
constexpr uint32_t kWideBlockSize = 28;

} // namespace

// The kind decides both whether a second address is present and which block follows, so a new kind
// makes the cached size stale.
void CQVMessage_SM_MachineInformationReply::SetKind(uint16_t kind) noexcept
{
    kind_ = kind;
    FieldChanged();
}

bool CQVMessage_SM_MachineInformationReply::HasSecondAddress() const noexcept
{
    // The low three bits are independent of the block bits. Kind 17 (16 + 1) has the pairs block
    // and a second address, kind 16 the same block without one; low values 0 and 3 to 7 give none.
    const uint16_t low = kind_ & 7;
    return low == 1 || low == 2;
}

void CQVMessage_SM_MachineInformationReply::SetBlockValue(uint32_t i, uint32_t value) noexcept
{
    // An index out of range is ignored without a report. FieldChanged is not needed, because a
    // block value has a fixed width and cannot change the size.
    if (i < kBlockValueCount)
        blockValues_[i] = value;
}

// The small block sends all the shorts; the pairs and wide blocks send only the first, so the
// others have no effect on the wire there.
void CQVMessage_SM_MachineInformationReply::SetBlockShort(uint32_t i, uint16_t value) noexcept
{
    if (i < kBlockShortCount)
        blockShorts_[i] = value;
}

bool CQVMessage_SM_MachineInformationReply::SetText(const QVNS::UTF8String& text) noexcept
{
    // Done before the copy, so that a copy that fails cannot leave a cached size behind for a text
    // that may have changed.
    FieldChanged();
    return text_.Copy(text);
}

uint32_t CQVMessage_SM_MachineInformationReply::ComputeSize() const noexcept
{
    // The 2 is the kind word.
    uint32_t size = kTransactionHeadSize + 2 + CTransportAddress::kWireSize;
    if (HasSecondAddress())
        size += CTransportAddress::kWireSize;
    // The block starts on a multiple of 4 after one or two addresses, and each fixed part is even,
    // so the text starts at an even offset as PaddedTextSize needs.
    size = AlignUp(size, 4);
    switch (GetBlockKind())
    {
    case kBlockSmall:
        // The last 2 is the final value, which is always written though a reader may do without
        // it. A text of 5 wire bytes gives 16 + 6 + 2 = 24 after the aligned addresses.
        return size + kSmallBlockSize + PaddedTextSize(text_) + 2;
    case kBlockPairs:
        return size + kPairsBlockSize + TextWireSize(text_);
    case kBlockWide:
    case kBlockWider:
        return size + kWideBlockSize + TextWireSize(text_);
    // A kind outside the four blocks is no error: the text then follows the aligned addresses
    // directly.
    default:
        return size + TextWireSize(text_);
    }
}

uint16_t CQVMessage_SM_MachineInformationReply::GetSize() const
{
    // The container asks once when the message joins it and again when it
    // writes; only the kind and the text change the size.
    if (!sizeValid_)
    {
        // The cache is filled from a const method, so asking for the size also writes to the
        // object.
        cachedSize_ = ClampSize(ComputeSize());
        sizeValid_ = true;
    }
    return cachedSize_;
}

bool CQVMessage_SM_MachineInformationReply::WriteTo(ByteWriter& writer) const
{
    if (!WriteTransactionHead(writer) || !writer.WriteU16(kind_) || !firstAddress_.Serialize(writer))
        return false;
    // Tested on kind_, the same word that was just written, so the receiver reaches the same
    // decision from the wire.
    if (HasSecondAddress() && !secondAddress_.Serialize(writer))
        return false;
    if (!writer.Align(4))
        return false;
    switch (GetBlockKind())
    {
    case kBlockSmall:
        writer.WriteU32(blockValues_[0]);
        writer.WriteU32(blockValues_[1]);
        for (uint16_t value : blockShorts_)
            writer.WriteU16(value);
        // The pad depends on the text's length and puts the final value on an even offset.
        return WriteUTF8String(writer, text_) && writer.Align(2) && writer.WriteU16(finalValue_);
    case kBlockPairs:
        for (uint32_t value : blockValues_)
            writer.WriteU32(value);
        // Only the first short belongs to this block; writing the whole array would pass the 26
        // bytes that ComputeSize counts.
        writer.WriteU16(blockShorts_[0]);
        break;
    case kBlockWide:
    case kBlockWider:
        for (uint32_t value : blockValues_)
            writer.WriteU32(value);
        writer.WriteU16(blockShorts_[0]);
        writer.WriteU8(blockByte_);
        // Fills the fixed part up to 28 bytes, so that the text starts at an even offset.
        writer.WriteU8(0);
        break;
    default:
        break;
    }
    // The results of the single block writes above are not looked at; Ok() reports a failure among
    // them here, once for all the blocks that leave the switch.
    return writer.Ok() && WriteUTF8String(writer, text_);
}

bool CQVMessage_SM_MachineInformationReply::ReadFrom(ByteReader& reader)
{
    // Comes before the first read, so that even a read that fails halfway does not leave the size
    // of the earlier contents in the cache.
    FieldChanged();
    if (!ReadTransactionHead(reader) || !reader.ReadU16(kind_) || !firstAddress_.Deserialize(reader))
        return false;
    // kind_ holds the received kind by now, so the test decides by this message. Without a second
    // address, secondAddress_ keeps what it held.
    if (HasSecondAddress() && !secondAddress_.Deserialize(reader))
        return false;
    if (!reader.Align(4))
        return false;
    switch (GetBlockKind())
    {
    case kBlockSmall:
        // One check covers the 16 fixed bytes, which is why the reads after it ignore their
        // results.
        if (!reader.Require(kSmallBlockSize))
            return false;
        reader.ReadU32(blockValues_[0]);
        reader.ReadU32(blockValues_[1]);
        for (uint16_t& value : blockShorts_)
            reader.ReadU16(value);
        if (!ReadUTF8String(reader, text_))
            return false;
        // The final value is optional: read only when its bytes (behind the pad) are there.
        if (reader.Remaining() >= reader.Offset() % 2 + 2)
            return reader.Align(2) && reader.ReadU16(finalValue_);
        // Reached when the final value has no room. After a text that ends at an odd offset it
        // would need 3 bytes, the pad and two more; with 1 left, only the pad is skipped.
        // finalValue_ keeps its earlier value.
        SkipTrailingPad(reader);
        return true;
    case kBlockPairs:
        if (!reader.Require(kPairsBlockSize))
            return false;
        for (uint32_t& value : blockValues_)
            reader.ReadU32(value);
        reader.ReadU16(blockShorts_[0]);
        break;
    case kBlockWide:
    case kBlockWider:
        // The 28 bytes include the constant byte, so the Skip below has its byte as well.
        if (!reader.Require(kWideBlockSize))
            return false;
        for (uint32_t& value : blockValues_)
            reader.ReadU32(value);
        reader.ReadU16(blockShorts_[0]);
        reader.ReadU8(blockByte_);
        reader.Skip(1); // written as 0, carries nothing
        break;
    default:
        break;
    }
    // As in WriteTo, Ok() gathers the unchecked block reads before the text, whose length comes
    // from the wire, is read.
    return reader.Ok() && ReadUTF8String(reader, text_);
}

bool CQVMessage_SM_MachineNeighbourhoodRequest::WriteTo(ByteWriter& writer) const
{
    // The value is a single byte directly after the head, so no pad is needed.
    return WriteTransactionHead(writer) && writer.WriteU8(value_);
}

bool CQVMessage_SM_MachineNeighbourhoodRequest::ReadFrom(ByteReader& reader)
{
    return ReadTransactionHead(reader) && reader.ReadU8(value_);
}

bool CQVMessage_SM_MachineNeighbourhoodReply::Add(std::vector<CTransportAddress>& list,
                                                   const CTransportAddress& address) noexcept
{
    // The count goes out as 8 bits, so a longer list could not be described. The refused address
    // is dropped and the list stays as it was.
    if (list.size() >= kMaxListCount)
        return false;
    // The method is noexcept, so an exception that left it would end the program. push_back leaves
    // the list unchanged when it runs out of memory, so false means that nothing was added.
    try
    {
        list.push_back(address);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

uint16_t CQVMessage_SM_MachineNeighbourhoodReply::GetSize() const
{
    const auto addresses = static_cast<uint32_t>(firstList_.size() + secondList_.size());
    // The 2 stands for the two count bytes, one before each list and present even for an empty
    // one. With three addresses in the first list and none in the second, this gives the head,
    // four addresses and 2 bytes.
    return ClampSize(kTransactionHeadSize + CTransportAddress::kWireSize + 2 + CTransportAddress::kWireSize * addresses);
}

bool CQVMessage_SM_MachineNeighbourhoodReply::WriteTo(ByteWriter& writer) const
{
    if (!WriteTransactionHead(writer) || !address_.Serialize(writer))
        return false;
    // The lists carry no tag: their order alone tells them apart, and ReadFrom must take them in
    // the same one.
    for (const std::vector<CTransportAddress>* list : {&firstList_, &secondList_})
    {
        // The adders keep each list within its 8-bit count.
        if (!writer.WriteU8(static_cast<uint8_t>(list->size())))
            return false;
        for (const CTransportAddress& address : *list)
        {
            if (!address.Serialize(writer))
                return false;
        }
    }
    return true;
}

// Appends to list, so the caller empties it first. tail is the number of bytes that must still
// follow the addresses; asking for them here rejects a cut message before any memory is taken.
bool CQVMessage_SM_MachineNeighbourhoodReply::ReadList(ByteReader& reader, std::vector<CTransportAddress>& list,
                                                       uint32_t tail) noexcept
{
    uint8_t count = 0;
    if (!reader.ReadU8(count))
        return false;
    // The count comes from the wire: its addresses, and whatever must follow
    // them, have to be there before the list takes any memory.
    if (!reader.Require(static_cast<size_t>(count) * CTransportAddress::kWireSize + tail))
        return false;
    try
    {
        // At most 255 entries, since the count is 8 bits. With the room reserved, the loop does
        // not reallocate.
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            list.emplace_back();
            // The result may be ignored, because Require has covered the bytes of the whole list;
            // the Ok() at the end reports any failure.
            list.back().Deserialize(reader);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Leaves an empty list, not a part of the received one.
        list.clear();
        return false;
    }
    return reader.Ok();
}

bool CQVMessage_SM_MachineNeighbourhoodReply::ReadFrom(ByteReader& reader)
{
    // ReadList only appends, so without this a message read twice would hold the addresses of both
    // reads.
    firstList_.clear();
    secondList_.clear();
    // The first list asks for one byte beyond its addresses, the count of the second: a count of 2
    // requires two addresses and 1 byte. Nothing has to follow the second list.
    return ReadTransactionHead(reader) && address_.Deserialize(reader) && ReadList(reader, firstList_, 1)
        && ReadList(reader, secondList_, 0);
}

// --- Declarations ---------------------------------------------------------------

CQVMessage_SM_DeviceDeclarationXXX::CQVMessage_SM_DeviceDeclarationXXX(uint8_t number) noexcept
    : CQVMessage_Generic(MakeCode(kFamilySM, number))
{
}

uint16_t CQVMessage_SM_DeviceDeclarationXXX::GetSize() const
{
    // The address is counted always, because WriteTo always sends it; only the reader accepts a
    // message without it. Both names are padded, since something follows each of them.
    return ClampSize(kFixedSize + PaddedTextSize(name_) + PaddedTextSize(secondName_) + CTransportAddress::kWireSize);
}

bool CQVMessage_SM_DeviceDeclarationXXX::WriteTo(ByteWriter& writer) const
{
    // The pad to 4 stands between the IDs and the words, unlike in WriteDevice, so that helper's
    // layout does not fit here.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) && WriteDeviceID(writer, parent_)
        && writer.Align(4) && WriteDeviceDescriptionWords(writer, words_) && WriteUTF8String(writer, name_)
        && writer.Align(2) && WriteUTF8String(writer, secondName_) && writer.Align(2) && address_.Serialize(writer);
}

bool CQVMessage_SM_DeviceDeclarationXXX::ReadFrom(ByteReader& reader)
{
    if (!ReadPlainHead(reader) || !ReadDeviceID(reader, device_) || !ReadDeviceID(reader, parent_)
        || !reader.Align(4) || !ReadDeviceDescriptionWords(reader, words_) || !ReadUTF8String(reader, name_)
        || !reader.Align(2) || !ReadUTF8String(reader, secondName_))
        return false;
    // The address is optional: a declaration without room for it (and its
    // pad) still parses, with an address of kind none.
    const size_t pad = reader.Offset() % 2;
    // The pad belongs to the optional part: after an odd offset the address needs one byte more
    // than its own size. Any shorter rest is left unread and is not an error.
    if (reader.Remaining() < pad + CTransportAddress::kWireSize)
    {
        // Needed when the object is reused, as it would otherwise show the address of the
        // declaration read before.
        address_.Reset();
        return true;
    }
    return reader.Skip(pad) && address_.Deserialize(reader);
}

bool CQVMessage_SM_DeviceDiscarded::WriteTo(ByteWriter& writer) const
{
    // The reason follows the ID directly, without a pad; both are required when reading.
    return WritePlainHead(writer) && WriteDeviceID(writer, device_) && writer.WriteU16(reason_);
}

bool CQVMessage_SM_DeviceDiscarded::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, device_) && reader.ReadU16(reason_);
}

bool CQVMessage_SM_DeviceIdentityChanged::WriteTo(ByteWriter& writer) const
{
    // The old ID goes first. Both have the same form, so only the order tells them apart, and a
    // swap on one side would still parse.
    return WritePlainHead(writer) && WriteDeviceID(writer, oldDevice_) && WriteDeviceID(writer, newDevice_);
}

bool CQVMessage_SM_DeviceIdentityChanged::ReadFrom(ByteReader& reader)
{
    return ReadPlainHead(reader) && ReadDeviceID(reader, oldDevice_) && ReadDeviceID(reader, newDevice_);
}

// --- The parser's rows ------------------------------------------------------------

namespace
{

using Declaration = CQVMessage_SM_DeviceDeclarationXXX;
using Search = CQVMessage_SM_FilteredDeviceSearchRequest;

// Numbers 16 to 26 and 240 to 244 take their class whatever the marks hold;
// 32 and 49 choose between request and reply by them.
constexpr MessageClassRow kSMSearchRows[] = {
    MessageClass<CQVMessage_SM_DeviceEnumerationFindFirstRequest>(kFamilySM, 16, 16, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceEnumerationFindLastRequest>(kFamilySM, 17, 17, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceEnumerationFindNextRequest>(kFamilySM, 18, 18, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceEnumerationFindPreviousRequest>(kFamilySM, 19, 19, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceEnumerationReply>(kFamilySM, 20, 20, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceEnumerationDoneReply>(kFamilySM, 21, 21, MessageMarks::kAny),
    MessageClass<Search>(kFamilySM, Search::kNumberFirst, Search::kNumberPrevious, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_FilteredDeviceSearchReply>(kFamilySM, 25, 25, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_FilteredDeviceSearchDoneReply>(kFamilySM, 26, 26, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_MachineInformationRequest>(kFamilySM, 32, 32, MessageMarks::kRequest),
    MessageClass<CQVMessage_SM_MachineInformationReply>(kFamilySM, 32, 32, MessageMarks::kReply),
    MessageClass<CQVMessage_SM_MachineNeighbourhoodRequest>(kFamilySM, 49, 49, MessageMarks::kRequest),
    MessageClass<CQVMessage_SM_MachineNeighbourhoodReply>(kFamilySM, 49, 49, MessageMarks::kReply),
    MessageClass<Declaration>(kFamilySM, Declaration::kNumberKind0, Declaration::kNumberKind1, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceDiscarded>(kFamilySM, 242, 242, MessageMarks::kAny),
    MessageClass<CQVMessage_SM_DeviceIdentityChanged>(kFamilySM, 243, 243, MessageMarks::kAny),
    MessageClass<Declaration>(kFamilySM, Declaration::kNumberKind2, Declaration::kNumberKind2, MessageMarks::kAny),
};

} // namespace

// The span views a constant array of static lifetime, so callers may keep it. Number 32 has two
// rows that differ only in their marks. The declaration class needs two rows because its numbers
// 240, 241 and 244 are not contiguous: 242 and 243 belong to other classes.
Span<const MessageClassRow> SMSearchMessageClasses() noexcept
{
    return kSMSearchRows;
}

} // namespace QVG
