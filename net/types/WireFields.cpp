/*
 * Converts identifiers, values and texts between their structures and the wire, one field after
 * another. Each reader and its writer must name the fields in the same order, because nothing on
 * the wire labels them. Fixed-size readers first require their whole size, then read without
 * further checks and hand over the result at the end. Texts carry a 16-bit count in front. The
 * cursor overloads run the same functions through ReadAt and WriteAt.
 */
#include "net/types/WireFields.h"

#include <initializer_list>
#include <limits>
#include <new>

namespace QVG
{

namespace
{

/** Runs a reader form on a cursor; the cursor moves only on success. */
template <class T>
bool ReadAt(bool (*read)(ByteReader&, T&) noexcept, T& value, const uint8_t*& cursor, const uint8_t* end) noexcept
{
    // Only the cursor is protected here. What a failed read does to value is up to the reader
    // passed in: ReadDeviceID leaves it alone, ReadUTF8String empties it.
    ByteReader reader(cursor, end);
    if (!read(reader, value))
        return false;
    cursor = reader.Position();
    return true;
}

/** Runs a writer form on a cursor; the cursor moves only on success. */
template <class T>
bool WriteAt(bool (*write)(ByteWriter&, const T&) noexcept, const T& value, uint8_t*& cursor, uint8_t* end) noexcept
{
    ByteWriter writer(cursor, end);
    if (!write(writer, value))
        return false;
    cursor = writer.Position();
    return true;
}

/** Latches a failure on a reader that still has the bytes but refuses their content. */
bool Refuse(ByteReader& reader) noexcept
{
    // No input can hold this many bytes, so the request must fail and put the reader in its failed
    // state. Later reads then fail too instead of continuing at a wrong position.
    reader.Require(std::numeric_limits<size_t>::max());
    return false;
}

} // namespace

bool UTF16Text::Assign(const char16_t* source, uint16_t n) noexcept
{
    // A missing source is accepted only with n = 0, which makes the text empty.
    if (n > kMaxUnits || (source == nullptr && n != 0))
        return false;
    for (uint16_t i = 0; i < n; ++i)
        units[i] = source[i];
    count = n;
    return true;
}

bool operator==(const UTF16Text& a, const UTF16Text& b) noexcept
{
    if (a.count != b.count)
        return false;
    // Units past count may be left over from a longer text and are not compared. The second bound
    // keeps the loop inside the array if count was set too high directly.
    for (uint16_t i = 0; i < a.count && i < UTF16Text::kMaxUnits; ++i)
    {
        if (a.units[i] != b.units[i])
            return false;
    }
    return true;
}

bool RequireEntries(ByteReader& reader, uint32_t count, uint32_t entrySize) noexcept
{
    // The product needs 64 bits: 0x10000000 entries of 16 bytes make 2^32, which would wrap to 0
    // in 32 bits and pass the test.
    const uint64_t needed = static_cast<uint64_t>(count) * entrySize;
    if (needed > reader.Remaining())
        return Refuse(reader);
    // Nothing is consumed here. A count of 0 needs no bytes, yet still gives false on a reader
    // that failed earlier.
    return reader.Ok();
}

bool ReadDeviceID(ByteReader& reader, QVNS::DeviceID& id) noexcept
{
    QVNS::DeviceID read;
    if (!reader.Require(kDeviceIDWireSize))
        return false;
    reader.ReadU16(read.maker);
    reader.ReadU16(read.model);
    reader.ReadU32(read.device);
    reader.ReadU16(read.subDevice);
    id = read;
    return true;
}

bool WriteDeviceID(ByteWriter& writer, const QVNS::DeviceID& id) noexcept
{
    // The chain stops at the first field that does not fit, and earlier fields may already be in
    // the buffer. The cursor overload then leaves the caller's cursor at the start.
    return writer.WriteU16(id.maker) && writer.WriteU16(id.model) && writer.WriteU32(id.device)
        && writer.WriteU16(id.subDevice);
}

bool ReadDeviceID(QVNS::DeviceID& id, const uint8_t*& cursor, const uint8_t* end) noexcept
{
    // The explicit template argument fixes the parameter type, which picks the ByteReader overload
    // of ReadDeviceID.
    return ReadAt<QVNS::DeviceID>(&ReadDeviceID, id, cursor, end);
}

bool WriteDeviceID(const QVNS::DeviceID& id, uint8_t*& cursor, uint8_t* end) noexcept
{
    return WriteAt<QVNS::DeviceID>(&WriteDeviceID, id, cursor, end);
}

bool ReadEndpoint(ByteReader& reader, QVNS::Endpoint& endpoint) noexcept
{
    QVNS::DeviceID id;
    uint16_t number = 0;
    if (!reader.Require(kEndpointWireSize))
        return false;
    ReadDeviceID(reader, id);
    reader.ReadU16(number);
    // Only id and number are assigned, so the endpoint's disabled member, which the wire does not
    // carry, keeps its value.
    endpoint.id = id;
    endpoint.number = number;
    return true;
}

bool WriteEndpoint(ByteWriter& writer, const QVNS::Endpoint& endpoint) noexcept
{
    return WriteDeviceID(writer, endpoint.id) && writer.WriteU16(endpoint.number);
}

bool ReadEndpoint(QVNS::Endpoint& endpoint, const uint8_t*& cursor, const uint8_t* end) noexcept
{
    return ReadAt<QVNS::Endpoint>(&ReadEndpoint, endpoint, cursor, end);
}

bool WriteEndpoint(const QVNS::Endpoint& endpoint, uint8_t*& cursor, uint8_t* end) noexcept
{
    return WriteAt<QVNS::Endpoint>(&WriteEndpoint, endpoint, cursor, end);
}

bool ReadValue(ByteReader& reader, QVNS::Value& value) noexcept
{
    QVNS::Value read;
    if (!reader.Require(kValueWireSize))
        return false;
    reader.ReadU16(read.value);
    reader.ReadU16(read.flags);
    reader.ReadBytes(read.extra, sizeof read.extra);
    value = read;
    return true;
}

bool WriteValue(ByteWriter& writer, const QVNS::Value& value) noexcept
{
    return writer.WriteU16(value.value) && writer.WriteU16(value.flags) && writer.WriteBytes(value.extra, sizeof value.extra);
}

bool ReadValue(QVNS::Value& value, const uint8_t*& cursor, const uint8_t* end) noexcept
{
    return ReadAt<QVNS::Value>(&ReadValue, value, cursor, end);
}

bool WriteValue(const QVNS::Value& value, uint8_t*& cursor, uint8_t* end) noexcept
{
    return WriteAt<QVNS::Value>(&WriteValue, value, cursor, end);
}

bool ReadUTF8String(ByteReader& reader, QVNS::UTF8String& text) noexcept
{
    // Emptied first, so no failure below can leave the old text in place.
    text.Free();
    uint16_t length = 0;
    if (!reader.ReadU16(length) || !reader.Require(length))
        return false;
    // Of all 16-bit lengths only 65535 is refused here, as kMaxLength is 65534.
    if (length > QVNS::UTF8String::kMaxLength)
        return Refuse(reader);
    // Assign copies straight from the reader's buffer without consuming it, so the Skip below must
    // follow to move past the characters.
    if (!text.Assign(reinterpret_cast<const char*>(reader.Position()), length))
        return Refuse(reader); // no memory: the text is empty
    return reader.Skip(length);
}

bool WriteUTF8String(ByteWriter& writer, const QVNS::UTF8String& text) noexcept
{
    const uint16_t length = text.GetLength();
    if (!writer.WriteU16(length))
        return false;
    // GetText gives no pointer for an empty text, so only the length goes out. "abc" takes 5
    // bytes: two for the length, three characters and no terminator.
    return length == 0 || writer.WriteBytes(text.GetText(), length);
}

bool ReadUTF8String(QVNS::UTF8String& text, const uint8_t*& cursor, const uint8_t* end) noexcept
{
    return ReadAt<QVNS::UTF8String>(&ReadUTF8String, text, cursor, end);
}

bool WriteUTF8String(const QVNS::UTF8String& text, uint8_t*& cursor, uint8_t* end) noexcept
{
    return WriteAt<QVNS::UTF8String>(&WriteUTF8String, text, cursor, end);
}

bool ReadSectionID(ByteReader& reader, QVNS::SectionID& section) noexcept
{
    QVNS::SectionID read;
    if (!reader.Require(kSectionIDWireSize))
        return false;
    reader.ReadU32(read.idLow);
    reader.ReadU32(read.idHigh);
    reader.ReadU16(read.index);
    section = read;
    return true;
}

bool WriteSectionID(ByteWriter& writer, const QVNS::SectionID& section) noexcept
{
    return writer.WriteU32(section.idLow) && writer.WriteU32(section.idHigh) && writer.WriteU16(section.index);
}

bool ReadParameterID(ByteReader& reader, QVNS::ParameterID& parameter) noexcept
{
    QVNS::ParameterID read;
    if (!reader.Require(kParameterIDWireSize))
        return false;
    reader.ReadU16(read.endpoint);
    reader.ReadU16(read.kind);
    reader.ReadU32(read.number);
    parameter = read;
    return true;
}

bool WriteParameterID(ByteWriter& writer, const QVNS::ParameterID& parameter) noexcept
{
    return writer.WriteU16(parameter.endpoint) && writer.WriteU16(parameter.kind) && writer.WriteU32(parameter.number);
}

bool ReadControllerInfo(ByteReader& reader, QVNS::ControllerInfo& info) noexcept
{
    QVNS::ControllerInfo read;
    // ReadEndpoint does not set disabled, and the final assignment replaces the whole structure;
    // without this line the caller's setting would be lost.
    read.target.disabled = info.target.disabled;
    if (!reader.Require(kControllerInfoWireSize))
        return false;
    ReadEndpoint(reader, read.target);
    // The wire order is not the numeric one: f4 comes seventh, after f7. WriteControllerInfo
    // repeats this list, and the two must change together.
    for (uint16_t* field : {&read.f1, &read.f2, &read.f3, &read.f5, &read.f6, &read.f7, &read.f4, &read.f8})
        reader.ReadU16(*field);
    info = read;
    return true;
}

bool WriteControllerInfo(ByteWriter& writer, const QVNS::ControllerInfo& info) noexcept
{
    if (!WriteEndpoint(writer, info.target))
        return false;
    for (uint16_t field : {info.f1, info.f2, info.f3, info.f5, info.f6, info.f7, info.f4, info.f8})
    {
        if (!writer.WriteU16(field))
            return false;
    }
    return true;
}

bool ReadUTF16Text(ByteReader& reader, UTF16Text& text) noexcept
{
    // The count goes to 0 first and gets its real value only after all units are read, so a failed
    // read leaves an empty text.
    text.count = 0;
    uint16_t count = 0;
    if (!reader.ReadU16(count))
        return false;
    // This must come before the loop, which writes into the fixed array units.
    if (count > UTF16Text::kMaxUnits)
        return Refuse(reader);
    if (!reader.Require(2u * count))
        return false;
    for (uint16_t i = 0; i < count; ++i)
    {
        uint16_t unit = 0;
        reader.ReadU16(unit);
        text.units[i] = static_cast<char16_t>(unit);
    }
    text.count = count;
    return true;
}

bool WriteUTF16Text(ByteWriter& writer, const UTF16Text& text) noexcept
{
    // The count is tested before it is written, so a text with too high a count puts nothing on
    // the wire.
    if (text.count > UTF16Text::kMaxUnits || !writer.WriteU16(text.count))
        return false;
    for (uint16_t i = 0; i < text.count; ++i)
    {
        if (!writer.WriteU16(static_cast<uint16_t>(text.units[i])))
            return false;
    }
    return true;
}

bool ReadFlagByte(ByteReader& reader, bool& flag) noexcept
{
    uint8_t raw = 0;
    if (!reader.ReadU8(raw))
        return false;
    // Any nonzero byte reads as true but is written back as 1, so 0x80 does not survive a round
    // trip.
    flag = raw != 0;
    return true;
}

bool WriteFlagByte(ByteWriter& writer, bool flag) noexcept
{
    return writer.WriteU8(flag ? 1 : 0);
}

} // namespace QVG
