/*
 * Keeps a device's network address as a kind, an extra byte and six raw bytes, and moves it to and
 * from its 8-byte wire form. The cursor overloads wrap the ByteReader and ByteWriter ones, so each
 * direction's layout is written down once. Deserialize stores whatever kind arrives; GetIPv4 tests
 * it when the address is used.
 */
#include "net/types/TransportAddress.h"

#include <cstring>

namespace QVG
{

CTransportAddress::~CTransportAddress()
{
    Reset();
}

void CTransportAddress::Reset() noexcept
{
    kind_ = kKindNone;
    extra_ = 0;
    std::memset(bytes_, 0, sizeof bytes_);
}

void CTransportAddress::SetIPv4(uint32_t address, uint16_t port) noexcept
{
    // Both values are already in network byte order: their memory images are
    // the wire bytes on any host, so they are copied, not re-ordered.
    kind_ = kKindIPv4;
    extra_ = 0;
    std::memcpy(bytes_, &address, 4);
    // The port follows the four address bytes; port 8000 (0x1F40) lies here as 1F 40.
    std::memcpy(bytes_ + 4, &port, 2);
}

bool CTransportAddress::GetIPv4(uint32_t& address, uint16_t& port) const noexcept
{
    if (kind_ != kKindIPv4)
        return false;
    std::memcpy(&address, bytes_, 4);
    std::memcpy(&port, bytes_ + 4, 2);
    return true;
}

void CTransportAddress::Set(uint8_t kind, uint8_t extra, const uint8_t (&bytes)[6]) noexcept
{
    kind_ = kind;
    extra_ = extra;
    std::memcpy(bytes_, bytes, sizeof bytes_);
}

bool CTransportAddress::Deserialize(ByteReader& reader) noexcept
{
    uint8_t kind = 0;
    uint8_t extra = 0;
    uint8_t bytes[6] = {};
    if (!reader.Require(kWireSize) || !reader.ReadU8(kind) || !reader.ReadU8(extra) || !reader.ReadBytes(bytes, 6))
    {
        Reset();
        return false;
    }
    Set(kind, extra, bytes);
    return true;
}

// On failure the cursor stays, but this address has still been reset.
bool CTransportAddress::Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept
{
    ByteReader reader(cursor, end);
    if (!Deserialize(reader))
        return false;
    cursor = reader.Position();
    return true;
}

bool CTransportAddress::Serialize(ByteWriter& writer) const noexcept
{
    uint8_t form[kWireSize] = {static_cast<uint8_t>(kind_), extra_};
    std::memcpy(form + 2, bytes_, sizeof bytes_);
    return writer.WriteBytes(form, sizeof form); // all or nothing
}

bool CTransportAddress::Serialize(uint8_t*& cursor, uint8_t* end) const noexcept
{
    ByteWriter writer(cursor, end);
    if (!Serialize(writer))
        return false;
    cursor = writer.Position();
    return true;
}

bool CTransportAddress::operator==(const CTransportAddress& other) const noexcept
{
    // Field by field, since the object also holds a virtual table pointer. An IPv4 address read
    // with a nonzero extra byte differs from the same one made by SetIPv4.
    return kind_ == other.kind_ && extra_ == other.extra_ && std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
}

} // namespace QVG
