// Output record:     tag 0x80, 16-bit length of the rest (12 n + 4), version 2,
//                    16-bit output ID, n, then n endpoints of 12 bytes.
//                    Version 1 (read only): an 8-bit list selector and one endpoint.
// Controller record: tag 0xC0, length 0x001F, version 1, 16-bit controller ID,
//                    the 28-byte assignment.
// Chunk:             "DISD", the 32-bit image size, then image bytes.

#include "host/devices/SetupDataBlock.h"

#include "net/platform/Log.h"
#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/Contract.h"
#include "net/types/WireFields.h"

#include <cstring>
#include <exception>

namespace QVMOXI
{

namespace
{

// Opens each chunk, ahead of the image size. Collect writes it and Receive compares it.
constexpr uint8_t kMarker[4] = {'D', 'I', 'S', 'D'};
constexpr uint32_t kRecordHead = 3; // tag and length
constexpr uint32_t kEndpointSize = 12;

// Low byte first: bytes 0x1C 0x00 give 28. The length leaves out the tag and the length field
// itself, and the caller must have checked that three bytes are present.
uint32_t DeclaredLength(const uint8_t* record) noexcept
{
    return static_cast<uint32_t>(record[1] | (record[2] << 8));
}

/** The record's whole size when it fits in remaining; 0 otherwise. */
uint32_t FittingRecordSize(const uint8_t* record, uint32_t remaining) noexcept
{
    if (remaining < kRecordHead)
        return 0;
    // A declared length of 28 makes a record of 31 bytes. The sum cannot wrap, since the length is
    // at most 65535. A fitting record is at least 3 bytes, which leaves 0 free to mean that it
    // does not fit.
    const uint32_t size = kRecordHead + DeclaredLength(record);
    return size <= remaining ? size : 0;
}

// Fills out from a record already known to fit in the input. Both versions keep the ID in bytes 4
// and 5 and the endpoints from byte 7; byte 6 is the list selector in version 1 and the endpoint
// count in version 2.
uint16_t ReadOutputRecord(const uint8_t* record, uint32_t size, SetupRecord& out) noexcept
{
    if (size < kSetupOutputRecordMinimum)
        return kSetupShortRecord;
    out.version = record[3];
    QVG::ByteReader reader(record + 7, record + size);
    if (out.version == 1)
    {
        out.listSelector = record[6];
        if (out.listSelector > 1)
            return kSetupBadSelector;
        QVNS::Endpoint endpoint;
        QVG::ReadEndpoint(reader, endpoint);
        out.endpoints.push_back(endpoint);
        return kSetupDone;
    }
    if (out.version != 2)
        return kSetupUnreadVersion;
    const uint32_t n = record[6];
    // The 4 covers version, ID and count. Two endpoints need a declared length of at least 28. A
    // longer record is accepted and its extra bytes are ignored. Checking before the resize keeps
    // a false count from being believed.
    if (DeclaredLength(record) < kEndpointSize * n + 4)
        return kSetupShortRecord;
    out.endpoints.resize(n);
    for (QVNS::Endpoint& endpoint : out.endpoints)
        QVG::ReadEndpoint(reader, endpoint);
    return reader.Ok() ? kSetupDone : kSetupShortRecord;
}

// Version 0 is refused, and every other version is read with the same layout, the assignment
// starting at byte 6.
uint16_t ReadControllerRecord(const uint8_t* record, uint32_t size, SetupRecord& out) noexcept
{
    if (size < kSetupControllerRecordSize)
        return kSetupShortRecord;
    out.version = record[3];
    if (out.version == 0)
        return kSetupUnreadVersion;
    QVG::ByteReader reader(record + 6, record + size);
    return QVG::ReadControllerInfo(reader, out.assignment) ? kSetupDone : kSetupShortRecord;
}

/** The record's object ID: there is one for an output tag with 19 bytes left
    or a controller tag with 34. */
bool RecordID(const uint8_t* record, uint32_t remaining, uint8_t& tag, uint16_t& id) noexcept
{
    if (remaining == 0)
        return false;
    // The tag is set even when the result is false, but the ID only when it is true.
    tag = record[0];
    const bool long_enough = (tag == kSetupOutputTag && remaining >= kSetupOutputRecordMinimum)
                          || (tag == kSetupControllerTag && remaining >= kSetupControllerRecordSize);
    if (!long_enough)
        return false;
    id = static_cast<uint16_t>(record[4] | (record[5] << 8));
    return true;
}

/** Walks records over one kind of object; stops at the first result other than 0. */
uint16_t WalkRecords(const uint8_t*& cursor, uint32_t& remaining, ISetupDataObjects& objects,
                     bool controllers) noexcept
{
    uint16_t result = kSetupDone;
    // An empty input ends at once with kSetupDone. A record for which no object is found is not
    // consumed, so the cursor still points at it when the walk stops.
    while (remaining != 0 && result == kSetupDone)
    {
        uint8_t tag = 0;
        uint16_t id = 0;
        ISetupDataObject* object = nullptr;
        // A record is read only by an object of its own kind: a controller
        // record naming an output's ID is no output's.
        if (RecordID(cursor, remaining, tag, id) && (tag == kSetupControllerTag) == controllers)
            object = objects.FindSetupObject(controllers, id);
        result = object != nullptr ? ReadSetupRecord(cursor, remaining, *object) : kSetupUnknownObject;
    }
    return result;
}

/** Writes a record of size bytes at cursor: its head, then what body writes. */
template <class Body>
bool WriteRecord(uint8_t*& cursor, uint32_t& remaining, uint32_t size, uint8_t tag, uint8_t version, uint16_t id,
                 Body body) noexcept
{
    // On failure neither cursor nor remaining changes, so the caller can tell where the written
    // records end.
    if (cursor == nullptr || remaining < size)
        return false;
    QVG::ByteWriter writer(cursor, cursor + size);
    writer.WriteU8(tag);
    writer.WriteU16(static_cast<uint16_t>(size - kRecordHead));
    writer.WriteU8(version);
    writer.WriteU16(id);
    body(writer);
    // The body must fill exactly what size announced, because the length field has already been
    // written from it.
    MORVIK_ASSERT(writer.Ok() && writer.Remaining() == 0);
    cursor += size;
    remaining -= size;
    return true;
}

} // namespace

bool WriteSetupOutputRecord(uint8_t*& cursor, uint32_t& remaining, uint16_t outputId,
                            const std::vector<QVNS::Endpoint>& destinations) noexcept
{
    // An output without destinations gets no record at all, and that counts as success.
    if (destinations.empty())
        return true;
    // The count is stored in one byte. The largest record then declares 12 * 255 + 4 = 3064 bytes,
    // well within the 16-bit length.
    if (destinations.size() > 255)
        return false;
    const uint32_t size = SetupOutputRecordSize(static_cast<uint32_t>(destinations.size()));
    return WriteRecord(cursor, remaining, size, kSetupOutputTag, 2, outputId, [&](QVG::ByteWriter& writer) {
        writer.WriteU8(static_cast<uint8_t>(destinations.size()));
        for (const QVNS::Endpoint& endpoint : destinations)
            QVG::WriteEndpoint(writer, endpoint);
    });
}

bool WriteSetupControllerRecord(uint8_t*& cursor, uint32_t& remaining, uint16_t controllerId,
                                const QVNS::ControllerInfo& assignment) noexcept
{
    return WriteRecord(cursor, remaining, kSetupControllerRecordSize, kSetupControllerTag, 1, controllerId,
                       [&](QVG::ByteWriter& writer) { QVG::WriteControllerInfo(writer, assignment); });
}

// Reads one record into the object and steps past it. The size is needed even for an object that
// skips its data, since the cursor must reach the next record.
uint16_t ReadSetupRecord(const uint8_t*& cursor, uint32_t& remaining, ISetupDataObject& object) noexcept
{
    const uint32_t size = FittingRecordSize(cursor, remaining);
    if (size == 0)
        return kSetupShortRecord;
    uint16_t result = kSetupDone;
    if (!object.SkipsSetupData())
    {
        try
        {
            SetupRecord record;
            record.tag = cursor[0];
            // A record of 3 to 5 bytes can fit the input yet end before the ID. It gets ID 0 here
            // and the reader then rejects it as short.
            record.id = size >= 6 ? static_cast<uint16_t>(cursor[4] | (cursor[5] << 8)) : 0;
            result = record.tag == kSetupControllerTag ? ReadControllerRecord(cursor, size, record)
                                                       : ReadOutputRecord(cursor, size, record);
            // These results return with the cursor still on the record. An unread version goes on
            // instead: nothing is applied, but the cursor moves past the record and the result
            // still tells the caller.
            if (result == kSetupShortRecord || result == kSetupBadSelector)
                return result;
            if (result == kSetupDone)
                object.ApplySetupRecord(record);
        }
        catch (const std::exception& error)
        {
            QVG::Log("setup record not read: %s\n", error.what());
            return kSetupShortRecord;
        }
    }
    cursor += size;
    remaining -= size;
    return result;
}

// Expects the output records first, then the controller records. The first walk stops at the first
// record that is no known output's, and the second takes over from that same record. If it is no
// known controller's either, the result stays kSetupUnknownObject, as it does for an output record
// placed after a controller record. Records applied before a failure stay applied.
uint16_t RestoreSetupImage(const uint8_t* image, uint32_t length, ISetupDataObjects& objects) noexcept
{
    if (image == nullptr)
        length = 0;
    const uint8_t* cursor = image;
    uint32_t remaining = length;
    const uint16_t result = WalkRecords(cursor, remaining, objects, false);
    return result == kSetupUnknownObject ? WalkRecords(cursor, remaining, objects, true) : result;
}

// --- Chunks -------------------------------------------------------------------------------------------

void CSetupDataBlock::Free() noexcept
{
    // Swapping with an empty vector gives the memory back, where clear() could keep the capacity.
    std::vector<uint8_t>().swap(image_);
    hasImage_ = false;
}

bool CSetupDataBlock::Allocate(uint32_t size) noexcept
{
    // The old image goes first, so a refused or failed allocation leaves no image rather than a
    // stale one.
    Free();
    if (size > kSetupImageLimit)
    {
        QVG::Log("setup image of %u bytes refused\n", static_cast<unsigned>(size));
        return false;
    }
    try
    {
        image_.assign(size, 0);
    }
    catch (const std::exception& error)
    {
        QVG::Log("setup image of %u bytes not allocated: %s\n", static_cast<unsigned>(size), error.what());
        return false;
    }
    // An image of 0 bytes is still an image; this flag tells it from having none, which the
    // vector's size alone could not.
    hasImage_ = true;
    return true;
}

// Serves one chunk per call. The first call has the source write the whole image, and continuing
// calls cut from that kept copy, so the chunks agree even if the source changes in between. The
// caller passes nextOffset back as the next offset.
SetupChunk CSetupDataBlock::Collect(ISetupDataSource& source, uint32_t offset, bool continuing,
                                    uint32_t maximumLength) noexcept
{
    SetupChunk chunk;
    if (!continuing)
    {
        const uint32_t size = source.GetSetupImageSize();
        if (!Allocate(size) || !source.WriteSetupImage(image_.data(), size))
            Free();
    }
    const uint32_t size = static_cast<uint32_t>(image_.size());
    // Also catches a failed build above and a continuing call with no image kept. It ensures that
    // the two subtractions below cannot go under zero.
    if (!hasImage_ || maximumLength <= kSetupChunkHeaderSize || offset >= size)
    {
        Free();
        return chunk;
    }
    const uint32_t room = maximumLength - kSetupChunkHeaderSize;
    // For a 100-byte image and a maximum of 48, the 8-byte header leaves room for 40: the chunks
    // carry 40, 40 and 20 bytes from offsets 0, 40 and 80.
    const uint32_t count = room < size - offset ? room : size - offset;
    try
    {
        chunk.bytes.resize(kSetupChunkHeaderSize + count);
    }
    catch (const std::exception& error)
    {
        QVG::Log("setup chunk not allocated: %s\n", error.what());
        Free();
        return chunk;
    }
    std::memcpy(chunk.bytes.data(), kMarker, sizeof kMarker);
    // The size of the whole image, not of this chunk, low byte first.
    for (int i = 0; i < 4; ++i)
        chunk.bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    std::memcpy(chunk.bytes.data() + kSetupChunkHeaderSize, image_.data() + offset, count);
    chunk.complete = false;
    chunk.nextOffset = offset + count;
    // Summed in 64 bits because offset plus a very large room could wrap in 32. An image that
    // exactly fills the chunk also counts as finished, so no empty chunk follows.
    chunk.last = static_cast<uint64_t>(offset) + room >= size;
    if (chunk.last)
        Free();
    return chunk;
}

// Gathers chunks into one image and restores it when the last arrives. Any rejected chunk drops
// the image, so the sender must start again from offset 0.
SetupReply CSetupDataBlock::Receive(ISetupDataObjects& objects, uint32_t offset, const uint8_t* bytes,
                                    uint32_t length, bool last) noexcept
{
    SetupReply reply;
    reply.nextOffset = length >= kSetupChunkHeaderSize ? offset + (length - kSetupChunkHeaderSize) : offset;
    if (bytes == nullptr || length < kSetupChunkHeaderSize)
        reply.status = kSetupShortChunk;
    else if (std::memcmp(bytes, kMarker, sizeof kMarker) != 0)
        reply.status = kSetupBadMarker;
    if (reply.status != kSetupDone)
    {
        Free();
        return reply;
    }
    const uint32_t count = length - kSetupChunkHeaderSize;
    // Offset 0 starts a new image and discards an unfinished one; the size field of later chunks
    // is not read. The top byte is cast before the shift because shifting a value of 0x80 or more
    // by 24 would overflow a signed int. A refused size shows up in the next test as no image.
    if (offset == 0)
        Allocate(static_cast<uint32_t>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16))
                 | (static_cast<uint32_t>(bytes[7]) << 24));
    // The 64-bit sum matters: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and pass
    // the test.
    if (!hasImage_ || static_cast<uint64_t>(offset) + count > image_.size())
    {
        Free();
        reply.status = kSetupPastImage;
        return reply;
    }
    if (count != 0)
        std::memcpy(image_.data() + offset, bytes + kSetupChunkHeaderSize, count);
    if (last)
    {
        // The image is released whatever the restore returns, and that result becomes the reply's
        // status.
        reply.status = RestoreSetupImage(image_.data(), static_cast<uint32_t>(image_.size()), objects);
        Free();
    }
    return reply;
}

} // namespace QVMOXI
