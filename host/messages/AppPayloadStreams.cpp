/*
 * Builds an application payload field by field in a growing heap buffer, and reads a received one
 * from a private copy. Typed writes go through WriteField, which gets aligned space from MakeRoom
 * and advances used_ only on success; Reserve and Commit split those steps for callers that fill
 * the bytes themselves. Typed reads go through ReadField, which treats offset_ likewise, so a
 * failed field leaves the position where it was.
 */
#include "host/messages/AppPayloadStreams.h"

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/WireFields.h"

#include <cstring>
#include <new>

namespace QVMOXI
{

// --- CAppPayloadWriter ------------------------------------------------------------------

CAppPayloadWriter::CAppPayloadWriter() noexcept
{
    Reset();
}

uint16_t CAppPayloadWriter::Reset() noexcept
{
    // If this allocation fails, capacity_ becomes 0 and the next MakeRoom tries again, because its
    // growth loop runs at least once from 0.
    buffer_.reset(new (std::nothrow) uint8_t[kInitialCapacity]());
    capacity_ = buffer_ ? kInitialCapacity : 0;
    used_ = 0;
    required_ = 0;
    return capacity_;
}

uint8_t* CAppPayloadWriter::MakeRoom(uint32_t size, uint32_t alignment) noexcept
{
    const uint32_t position = QVG::AlignUp(used_, alignment);
    const uint32_t end = position + size;
    // Recorded before growth is attempted, so required_ holds the end this field needs even when
    // null is returned.
    required_ = end;
    uint32_t capacity = capacity_;
    // The comparison keeps at least one byte spare: a field ending exactly at a capacity of 64
    // already triggers growth.
    while (end >= capacity)
        capacity += kGrowth;
    // The used length and capacity are 16-bit: a block past 65,535 bytes
    // would wrap them and the next field would overwrite the start.
    if (capacity > kMaxCapacity)
        return nullptr;
    if (capacity != capacity_)
    {
        // The old buffer stays in place until the new one is filled, so a failed allocation loses
        // nothing. Growth invalidates pointers handed out earlier by Reserve.
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]());
        if (!grown)
            return nullptr;
        if (used_ != 0)
            std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = static_cast<uint16_t>(capacity);
    }
    // Bytes past used_ can hold remains of a failed or uncommitted write, so the alignment gap is
    // cleared: with used_ 5 and alignment 4, bytes 5 to 7 become 0.
    std::memset(buffer_.get() + used_, 0, position - used_);
    return buffer_.get() + position;
}

template <class Write> bool CAppPayloadWriter::WriteField(uint32_t size, uint32_t alignment, Write write) noexcept
{
    uint8_t* place = MakeRoom(size, alignment);
    if (place == nullptr)
        return false;
    QVG::ByteWriter writer(place, place + size);
    if (!write(writer))
        return false;
    // Padding counts as used: a 2-byte field written after 5 bytes starts at 6 and leaves used_ at
    // 8.
    used_ = static_cast<uint16_t>(place + size - buffer_.get());
    return true;
}

bool CAppPayloadWriter::WriteU16(uint16_t value) noexcept
{
    return WriteField(2, 2, [value](QVG::ByteWriter& w) { return w.WriteU16(value); });
}

bool CAppPayloadWriter::WriteU32Pair(uint32_t first, uint32_t second) noexcept
{
    return WriteField(8, 4, [first, second](QVG::ByteWriter& w) { return w.WriteU32(first) && w.WriteU32(second); });
}

bool CAppPayloadWriter::WriteDeviceAddress(const QVNS::DeviceID& device) noexcept
{
    return WriteField(QVG::kDeviceIDWireSize, 2, [&device](QVG::ByteWriter& w) { return QVG::WriteDeviceID(w, device); });
}

bool CAppPayloadWriter::WriteEndpoint(const QVNS::Endpoint& endpoint) noexcept
{
    return WriteField(QVG::kEndpointWireSize, 2,
                      [&endpoint](QVG::ByteWriter& w) { return QVG::WriteEndpoint(w, endpoint); });
}

bool CAppPayloadWriter::WriteEndpointRecord(const QVNS::ControllerInfo& info) noexcept
{
    return WriteField(QVG::kControllerInfoWireSize, 2,
                      [&info](QVG::ByteWriter& w) { return QVG::WriteControllerInfo(w, info); });
}

bool CAppPayloadWriter::WriteFiveU16(const uint16_t (&values)[5]) noexcept
{
    return WriteField(10, 2, [&values](QVG::ByteWriter& w) {
        for (uint16_t value : values)
            w.WriteU16(value);
        return w.Ok();
    });
}

bool CAppPayloadWriter::WriteRecord20(const PayloadRecord20& record) noexcept
{
    return WriteField(20, 2, [&record](QVG::ByteWriter& w) {
        return QVG::WriteDeviceID(w, record.device) && w.WriteU16(record.value) && w.WriteU64(record.wide);
    });
}

uint8_t* CAppPayloadWriter::Reserve(uint16_t n, uint8_t alignment) noexcept
{
    // The argument is a selector, not a byte count: 0 gives 1, 1 gives 2, and both 2 and 3 give 4.
    // used_ does not move until Commit, so a write made before then overlaps the reserved space.
    static constexpr uint32_t kAlignments[] = {1, 2, 4, 4};
    return MakeRoom(n, kAlignments[alignment & 3]);
}

void CAppPayloadWriter::Commit(const uint8_t* end) noexcept
{
    const uint8_t* begin = buffer_.get();
    // end is one past the last byte to keep; a pointer outside the current buffer is ignored, and
    // one before used_ shortens the stream.
    if (begin != nullptr && end >= begin && end <= begin + capacity_)
        used_ = static_cast<uint16_t>(end - begin);
}

// --- CAppPayloadReader ------------------------------------------------------------------

std::unique_ptr<CAppPayloadReader> CAppPayloadReader::Create(const uint8_t* bytes, uint32_t n) noexcept
{
    if (n > 0xFFFF || (n != 0 && bytes == nullptr))
        return nullptr;
    // The copy frees the caller to drop its bytes after Create. An empty payload still gets a
    // one-byte buffer, with length_ 0.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
    if (!copy)
        return nullptr;
    if (n != 0)
        std::memcpy(copy.get(), bytes, n);
    std::unique_ptr<CAppPayloadReader> reader(new (std::nothrow)
                                                  CAppPayloadReader(std::move(copy), static_cast<uint16_t>(n)));
    return reader;
}

CAppPayloadReader::CAppPayloadReader(std::unique_ptr<uint8_t[]> bytes, uint16_t length) noexcept
    : bytes_(std::move(bytes)), length_(length)
{
}

template <class Read> bool CAppPayloadReader::ReadField(Read read) noexcept
{
    // A fresh bounded reader per field: a field that does not fit fails
    // without moving the offset, and the next read may still succeed.
    QVG::ByteReader reader(bytes_.get(), bytes_.get() + offset_, bytes_.get() + length_);
    if (!reader.Align(2) || !read(reader))
        return false;
    offset_ = static_cast<uint16_t>(reader.Offset());
    return true;
}

uint16_t CAppPayloadReader::ReadU16() noexcept
{
    uint16_t value = 0;
    // A failed read and a stored 0 look the same to the caller.
    return ReadField([&value](QVG::ByteReader& r) { return r.ReadU16(value); }) ? value : 0;
}

bool CAppPayloadReader::ReadDeviceAddress(QVNS::DeviceID& device) noexcept
{
    return ReadField([&device](QVG::ByteReader& r) { return QVG::ReadDeviceID(r, device); });
}

bool CAppPayloadReader::ReadEndpoint(QVNS::Endpoint& endpoint) noexcept
{
    return ReadField([&endpoint](QVG::ByteReader& r) { return QVG::ReadEndpoint(r, endpoint); });
}

bool CAppPayloadReader::ReadEndpointRecord(QVNS::ControllerInfo& info) noexcept
{
    return ReadField([&info](QVG::ByteReader& r) { return QVG::ReadControllerInfo(r, info); });
}

bool CAppPayloadReader::ReadFiveU16(uint16_t (&values)[5]) noexcept
{
    return ReadField([&values](QVG::ByteReader& r) {
        // Checked up front so that values is filled completely or left untouched: with 8 bytes
        // left, not even the first four are read.
        if (!r.Require(10))
            return false;
        for (uint16_t& value : values)
            r.ReadU16(value);
        return true;
    });
}

bool CAppPayloadReader::ReadRecord20(PayloadRecord20& record) noexcept
{
    return ReadField([&record](QVG::ByteReader& r) {
        PayloadRecord20 read;
        if (!r.Require(20))
            return false;
        QVG::ReadDeviceID(r, read.device);
        r.ReadU16(read.value);
        r.ReadU64(read.wide);
        record = read;
        return true;
    });
}

bool CAppPayloadReader::ReadDeviceAddressRecord(QVNS::SectionID& section) noexcept
{
    return ReadField([&section](QVG::ByteReader& r) { return QVG::ReadSectionID(r, section); });
}

const uint8_t* CAppPayloadReader::Peek(uint16_t n) noexcept
{
    // This reader is temporary, so offset_ stays put and even the alignment skip is not kept. The
    // returned pointer lies inside bytes_ and must not outlive this object.
    QVG::ByteReader reader(bytes_.get(), bytes_.get() + offset_, bytes_.get() + length_);
    if (!reader.Align(2) || !reader.Require(n))
        return nullptr;
    return reader.Position();
}

} // namespace QVMOXI
