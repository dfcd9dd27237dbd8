/*
 * Builds containers for sending and takes received ones apart: a header whose optional parts are
 * chosen by flags, then messages at 4-byte steps. A builder sets the flags first, because adding
 * messages or extension fields is refused while they are 0, and then asks for the blob. On receipt
 * ParseHeader keeps the blob and notes where the messages start, and ParseMessages later creates
 * the message objects from it. ComputeSize, WriteHeader and ReadHeader must test the same flags in
 * the same order, or sizes and offsets stop agreeing.
 */
#include "net/wire/CQVContainerMessage.h"

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/WireFields.h"
#include "net/wire/MessageClassTable.h"
#include "net/wire/MessageHeads.h"

#include <utility>

namespace QVG
{

namespace
{

// Takes 2 bytes for the count and 12 for each endpoint, which is what ComputeSize adds for each
// list.
bool WriteEndpointList(ByteWriter& writer, const EndpointArray& list) noexcept
{
    if (!writer.WriteU16(list.GetCount()))
        return false;
    for (uint16_t i = 0; i < list.GetCount(); ++i)
    {
        if (!WriteEndpoint(writer, list.GetAt(i)))
            return false;
    }
    return true;
}

/** Reads a counted endpoint list. The count is checked against the bytes left
    (its entries and the 16-bit word that follows) before anything is allocated,
    so a lying count fails instead of allocating or reading past the end. */
bool ReadEndpointList(ByteReader& reader, EndpointArray& list) noexcept
{
    uint16_t count = 0;
    if (!reader.ReadU16(count) || !reader.Require(kEndpointWireSize * count + 2u) || !list.Allocate(count))
        return false;
    for (uint16_t i = 0; i < count; ++i)
    {
        // The wire form lacks the disabled flag and ReadEndpoint does not touch it, so each entry
        // starts from a default endpoint.
        QVNS::Endpoint endpoint;
        if (!ReadEndpoint(reader, endpoint) || !list.Append(endpoint))
            return false;
    }
    return true;
}

} // namespace

CQVContainerMessage::~CQVContainerMessage()
{
    // Deletes the messages while the blob is still held, whatever order the members are destroyed
    // in.
    Reset();
}

// Leaves source_ as it was; ParseHeader clears that itself.
void CQVContainerMessage::Reset() noexcept
{
    flags_ = 0;
    messageCount_ = 0;
    groupMask_ = 0;
    extFlags_ = 0;
    extValue_ = 0;
    extPair_[0] = extPair_[1] = 0;
    destinations_.Free();
    recordingDestinations_.Free();
    // Messages first: received ones may point into the blob's bytes.
    DeleteMessages();
    blob_.Reset();
    firstMessage_ = 0;
    parse_ = ParseState::kNotParsed;
}

void CQVContainerMessage::SetFlags(uint16_t flags) noexcept
{
    flags_ = flags;
}

void CQVContainerMessage::SetGroupMask(uint32_t groupMask) noexcept
{
    groupMask_ = groupMask;
}

void CQVContainerMessage::SetSourceDevice(const QVNS::DeviceID& device) noexcept
{
    // Only the device part changes; the endpoint number set earlier stays.
    source_.id = device;
}

void CQVContainerMessage::SetSource(const QVNS::Endpoint& source) noexcept
{
    source_ = source;
}

QVNS::Result CQVContainerMessage::SetDestination(const QVNS::DeviceID& device) noexcept
{
    return SetDestinationEndpoint(QVNS::Endpoint(device, 0));
}

QVNS::Result CQVContainerMessage::SetDestinationEndpoint(const QVNS::Endpoint& endpoint) noexcept
{
    if (!Fits(kEndpointWireSize))
        return QVNS::kResultFull;
    if (!destinations_.Allocate(1))
        return QVNS::kResultOutOfMemory;
    destinations_.Append(endpoint);
    return QVNS::kResultDone;
}

QVNS::Result CQVContainerMessage::ReserveDestinations(uint16_t n) noexcept
{
    // Room is tested here for all n at once, 120 bytes for 10 destinations, so AddDestination does
    // not look at the size limit again.
    if (!Fits(kEndpointWireSize * n))
        return QVNS::kResultFull;
    if (!destinations_.Allocate(n))
        return QVNS::kResultOutOfMemory;
    return QVNS::kResultDone;
}

QVNS::Result CQVContainerMessage::AddDestination(const QVNS::Endpoint& endpoint) noexcept
{
    return destinations_.Append(endpoint) ? QVNS::kResultDone : QVNS::kResultFull;
}

QVNS::Result CQVContainerMessage::ReserveRecordingDestinations(uint16_t n) noexcept
{
    // Tested before the flags, so a list that is too long reports full even when no flags are set.
    if (!Fits(kEndpointWireSize * n))
        return QVNS::kResultFull;
    if (flags_ == 0)
        return QVNS::kResultHeaderNotSet;
    // WriteHeader sends this list only with addressing on and source-only off. Refusing other
    // headers keeps recording destinations from being accepted and then left out of the bytes.
    if ((flags_ & kFlagAddressing) == 0 || (flags_ & kFlagSourceOnly) != 0 || GetAddressingMode() != kAddressingListed)
        return QVNS::kResultNotAllowed;
    if (!recordingDestinations_.Allocate(n))
        return QVNS::kResultOutOfMemory;
    return QVNS::kResultDone;
}

QVNS::Result CQVContainerMessage::AddRecordingDestination(const QVNS::Endpoint& endpoint) noexcept
{
    return recordingDestinations_.Append(endpoint) ? QVNS::kResultDone : QVNS::kResultFull;
}

QVNS::Result CQVContainerMessage::SetExtValue(uint32_t value) noexcept
{
    if (flags_ == 0)
        return QVNS::kResultHeaderNotSet;
    extFlags_ |= kExtValue;
    extValue_ = value;
    // SetFlags replaces the whole word, so calling it after this would drop the extension bit and
    // with it the block.
    flags_ |= kFlagExtension;
    return QVNS::kResultDone;
}

QVNS::Result CQVContainerMessage::SetExtPair(uint32_t first, uint32_t second) noexcept
{
    if (flags_ == 0)
        return QVNS::kResultHeaderNotSet;
    extFlags_ |= kExtPair;
    extPair_[0] = first;
    extPair_[1] = second;
    flags_ |= kFlagExtension;
    return QVNS::kResultDone;
}

QVNS::Result CQVContainerMessage::SetExtFlag80() noexcept
{
    if (flags_ == 0)
        return QVNS::kResultHeaderNotSet;
    // The marker is only a bit in the extension flags: it brings in the 4-byte block head but no
    // further data.
    extFlags_ |= kExtMarker;
    flags_ |= kFlagExtension;
    return QVNS::kResultDone;
}

// The container takes ownership only on success. On any refusal the caller's pointer still holds
// the message, which can go into another container.
QVNS::Result CQVContainerMessage::AddMessage(std::unique_ptr<CQVMessage_Generic>& message) noexcept
{
    if (!message)
        return QVNS::kResultOutOfMemory; // a builder's allocation that failed
    if (flags_ == 0)
        return QVNS::kResultHeaderNotSet;
    // The limit adds the message's own size before rounding: 1419 fits, 1420 does not.
    if (!Fits(message->GetSize()))
        return QVNS::kResultFull;
    messages_.Append(message.release());
    ++messageCount_;
    return QVNS::kResultDone;
}

void CQVContainerMessage::DeleteMessages() noexcept
{
    // Each message is unlinked before it is deleted. messageCount_ is not changed here; Reset
    // clears it.
    while (CQVMessage_Generic* message = messages_.RemoveFirst())
        delete message;
}

bool CQVContainerMessage::HasExtensionBlock() const noexcept
{
    // Both bits are needed: extension values set without kFlagExtensionAllowed are kept but never
    // written.
    return (flags_ & kFlagExtensionAllowed) != 0 && (flags_ & kFlagExtension) != 0;
}

uint32_t CQVContainerMessage::ComputeSize() const noexcept
{
    // Computed afresh each time: a builder hands its message back for the
    // caller to fill, so a message's size may change after it was added.
    uint32_t size = 0;
    if ((flags_ & kFlagAddressing) != 0)
    {
        // Version and flags take 4 bytes and the source 12, making 16; a group mask adds 4.
        size = (flags_ & kFlagGroupMask) != 0 ? 20 : 16;
        // The 4 is the two list counts, present even when both lists are empty. One destination
        // and no recording destination without a group mask: 16 + 4 + 12 = 32.
        if ((flags_ & kFlagSourceOnly) == 0)
            size += 4 + kEndpointWireSize * (static_cast<uint32_t>(recordingDestinations_.GetCount()) + destinations_.GetCount());
        size = AlignUp(size, 4);
    }
    else
    {
        size = (flags_ & kFlagGroupMask) != 0 ? 8 : 4;
    }
    // The block head is 4 bytes, so a block with both the value and the pair takes 16.
    if (HasExtensionBlock())
        size += 4 + ((extFlags_ & kExtValue) != 0 ? 4 : 0) + ((extFlags_ & kExtPair) != 0 ? 8 : 0);
    // The 16-bit message count and the zero word after it.
    size += 4;
    for (const CQVMessage_Generic* message = messages_.GetFirst(); message != nullptr; message = message->GetNext())
        size += AlignUp(message->GetSize(), 4);
    return size;
}

bool CQVContainerMessage::WriteHeader(ByteWriter& writer) const noexcept
{
    writer.WriteU16(kVersion);
    writer.WriteU16(flags_);
    if ((flags_ & kFlagGroupMask) != 0)
        writer.WriteU32(groupMask_);
    if ((flags_ & kFlagAddressing) != 0)
    {
        WriteEndpoint(writer, source_);
        if ((flags_ & kFlagSourceOnly) == 0)
        {
            WriteEndpointList(writer, recordingDestinations_);
            WriteEndpointList(writer, destinations_);
        }
        writer.Align(4);
    }
    if (HasExtensionBlock())
    {
        writer.WriteU8(extFlags_);
        writer.WriteU8(0);
        writer.WriteU16(0);
        if ((extFlags_ & kExtValue) != 0)
            writer.WriteU32(extValue_);
        if ((extFlags_ & kExtPair) != 0)
        {
            writer.WriteU32(extPair_[0]);
            writer.WriteU32(extPair_[1]);
        }
    }
    writer.WriteU16(messageCount_);
    writer.WriteU16(0);
    return writer.Ok(); // a failed write latches, so one test covers them all
}

BlobRef CQVContainerMessage::Serialize() const noexcept
{
    const uint32_t size = ComputeSize();
    if (size == 0)
        return BlobRef();
    // No buffer, no blob: an empty blob would travel as a container of nothing.
    BlobRef blob = CQVContainerMessageBlob::Create();
    if (!blob || !blob->Allocate(size))
        return BlobRef();
    uint8_t* const begin = blob->GetBytes();
    uint8_t* const end = begin + size;
    ByteWriter writer(begin, end);
    if (!WriteHeader(writer))
        return BlobRef();
    for (const CQVMessage_Generic* message = messages_.GetFirst(); message != nullptr; message = message->GetNext())
    {
        uint8_t* cursor = writer.Position();
        // Serialize receives no end pointer, so the room must be checked before the call.
        if (writer.Remaining() < message->GetSize() || !message->Serialize(cursor))
            return BlobRef();
        // The message moved only its own cursor. Rebuilding the writer there with the same begin
        // keeps Align and Offset counting from the start of the container.
        writer = ByteWriter(begin, cursor, end);
        if (!writer.Align(4))
            return BlobRef();
    }
    // The blob was allocated at the computed size, so any difference means ComputeSize and the
    // writers disagree, and no blob is handed out.
    if (!writer.Ok() || writer.Offset() != size)
        return BlobRef();
    return blob;
}

BlobRef CQVContainerMessage::GetBlob() noexcept
{
    // Once a blob exists, built or received, later calls clone it without serializing again.
    // Changes made after the first successful call do not reach the bytes until Reset drops the
    // blob, so finish building first.
    if (blob_)
        return blob_->Clone();
    BlobRef made = Serialize();
    if (made)
        blob_ = made;
    return made;
}

bool CQVContainerMessage::ReadHeader(ByteReader& reader) noexcept
{
    uint16_t version = 0; // not checked: any version is accepted
    // Fields go straight into the members because later steps depend on the flags. A failure can
    // leave them half filled, and ParseHeader then resets the container.
    if (!reader.ReadU16(version) || !reader.ReadU16(flags_))
        return false;
    if ((flags_ & kFlagGroupMask) != 0 && !reader.ReadU32(groupMask_))
        return false;
    if ((flags_ & kFlagAddressing) != 0)
    {
        if (!ReadEndpoint(reader, source_))
            return false;
        if ((flags_ & kFlagSourceOnly) == 0
            && (!ReadEndpointList(reader, recordingDestinations_) || !ReadEndpointList(reader, destinations_)))
            return false;
        if (!reader.Align(4))
            return false;
    }
    if (HasExtensionBlock())
    {
        // Skips the zero byte and the zero word that WriteHeader puts behind the flags.
        if (!reader.ReadU8(extFlags_) || !reader.Skip(3))
            return false;
        if ((extFlags_ & kExtValue) != 0 && !reader.ReadU32(extValue_))
            return false;
        if ((extFlags_ & kExtPair) != 0 && (!reader.ReadU32(extPair_[0]) || !reader.ReadU32(extPair_[1])))
            return false;
    }
    return reader.ReadU16(messageCount_) && reader.Skip(2);
}

bool CQVContainerMessage::ParseHeader(BlobRef blob) noexcept
{
    Reset();
    // The receive container is reused: a header without a source must not
    // report the previous container's.
    source_.Clear();
    if (!blob || blob->GetBytes() == nullptr || blob->GetSize() == 0)
        return false;
    blob_ = std::move(blob);
    const uint8_t* begin = blob_->GetBytes();
    ByteReader reader(begin, begin + blob_->GetSize());
    if (!ReadHeader(reader))
    {
        Reset();
        source_.Clear();
        return false;
    }
    // With no group mask, addressing or extension block this is 8: version, flags, message count
    // and the zero word.
    firstMessage_ = static_cast<uint32_t>(reader.Offset());
    return true;
}

bool CQVContainerMessage::ParseMessages() noexcept
{
    // Reading again would append every message a second time, so the outcome is remembered,
    // failure included.
    if (parse_ != ParseState::kNotParsed)
        return parse_ == ParseState::kParsedWhole; // the first call's result
    if (!messages_.IsEmpty())
        return true; // built here, nothing to read
    if (!blob_ || blob_->GetBytes() == nullptr)
        return false; // no received header
    const bool whole = ReadMessages();
    parse_ = whole ? ParseState::kParsedWhole : ParseState::kParseFailed;
    return whole;
}

bool CQVContainerMessage::ReadMessages() noexcept
{
    const uint8_t* begin = blob_->GetBytes();
    const uint8_t* end = begin + blob_->GetSize();
    // A blob that ends with its header counts as whole, even if messageCount_ is not 0.
    if (firstMessage_ >= blob_->GetSize())
        return true;
    ByteReader reader(begin, begin + firstMessage_, end);
    for (uint16_t parsed = 0; parsed < messageCount_; ++parsed)
    {
        uint32_t code = 0;
        uint16_t length = 0;
        // Only peeks: the message's own Deserialize starts at the same head again.
        if (!PeekPlainHead(reader, code, length))
            return false;
        // A length shorter than the head would never move on; one longer than
        // the bytes left is a lie.
        if (length < kPlainHeadSize || length > reader.Remaining())
            return false;
        // A code without a class fails the whole parse. Messages appended before it stay in the
        // list until Reset.
        std::unique_ptr<CQVMessage_Generic> message = CreateMessageForCode(code);
        if (!message)
            return false;
        const uint8_t* cursor = reader.Position();
        // The end passed is this message's own, so its reader cannot run into the next one.
        if (!message->Deserialize(cursor, reader.Position() + length))
            return false;
        messages_.Append(message.release());
        // The next message lies behind the length field, 4-aligned, however much
        // of it this message's reader understood: stepping by the bytes consumed
        // would read the rest of a longer (newer) message as the next one.
        const uint32_t step = AlignUp(length, 4);
        // The last message may come without its padding: length 13 with 13 bytes left steps 16 and
        // ends here. This also ends the parse as whole when messageCount_ promised more.
        if (step >= reader.Remaining())
            return true;
        reader.Skip(step);
    }
    return true;
}

} // namespace QVG
