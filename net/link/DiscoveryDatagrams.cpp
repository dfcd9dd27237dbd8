/*
 * Builds and reads the discovery datagrams, each a seven-byte tag, a version byte and 16-bit
 * fields from offset 8. The encoders fill the caller's fixed-size array completely; the parsers
 * test pointer, length and tag before reading a field, and ignore surplus bytes. No state is kept
 * between calls.
 */
#include "net/link/DiscoveryDatagrams.h"

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <cstring>
#include <initializer_list>

namespace QVG
{
namespace
{

constexpr char kSearchTag[7] = {'K', 'S', 'R', 'S', 'R', 'C', 'H'};
constexpr char kInfoTag[7] = {'K', 'S', 'R', 'I', 'N', 'F', 'O'};
constexpr uint8_t kDatagramVersion = 0x01;
constexpr uint16_t kSearchTrailer = 0x0002;

// The minimum must cover the tag, since the length test is what keeps memcmp in bounds; both
// callers also rely on it for bytes + 8.
bool HasTag(const uint8_t* bytes, uint32_t length, uint32_t minimum, const char (&tag)[7]) noexcept
{
    return bytes != nullptr && length >= minimum && std::memcmp(bytes, tag, sizeof tag) == 0;
}

} // namespace

void EncodeSearchRequest(uint16_t replyPort, uint8_t (&out)[kSearchRequestSize]) noexcept
{
    // 7 + 1 + 2 + 2 = 12 bytes, exactly the array.
    ByteWriter writer(out, out + sizeof out);
    writer.WriteBytes(kSearchTag, sizeof kSearchTag);
    writer.WriteU8(kDatagramVersion);
    writer.WriteU16(replyPort);
    writer.WriteU16(kSearchTrailer);
}

bool ParseSearchRequest(const uint8_t* bytes, uint32_t length, uint16_t& replyPort) noexcept
{
    if (!HasTag(bytes, length, kSearchRequestSize, kSearchTag))
        return false;
    ByteReader reader(bytes + 8, bytes + length);
    return reader.ReadU16(replyPort);
}

void EncodeManagerInfo(const ManagerInfo& info, uint8_t (&out)[kManagerInfoSize]) noexcept
{
    ByteWriter writer(out, out + sizeof out);
    writer.WriteBytes(kInfoTag, sizeof kInfoTag);
    writer.WriteU8(kDatagramVersion);
    // This order is the wire layout and must match ParseManagerInfo; six fields after byte 8 end
    // at 20.
    for (uint16_t field : {info.score, info.tcpPort, info.typeWord, info.hostLimit, info.hostCount, info.kind})
        writer.WriteU16(field);
}

bool ParseManagerInfo(const uint8_t* bytes, uint32_t length, ManagerInfo& info) noexcept
{
    if (!HasTag(bytes, length, kManagerInfoSize, kInfoTag))
        return false;
    // Byte 7 is not examined.
    ByteReader reader(bytes + 8, bytes + length);
    // Filled locally, so a failed parse leaves the caller's info unchanged.
    ManagerInfo read;
    for (uint16_t* field : {&read.score, &read.tcpPort, &read.typeWord, &read.hostLimit, &read.hostCount, &read.kind})
        reader.ReadU16(*field);
    if (!reader.Ok())
        return false;
    info = read;
    return true;
}

} // namespace QVG
