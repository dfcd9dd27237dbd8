#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <cstdint>

namespace QVG
{

/** The network address of a device as the network manager reports it: a kind
    (kKindNone, kKindIPv4), an extra byte and six address bytes. For IPv4 the
    address bytes hold the 32-bit address and the 16-bit port exactly as the
    socket layer gives them (network byte order), so they go to the wire as they
    lie in memory. Wire form: 8 bytes (kind as 8 bits, extra byte, address bytes).
    A plain value; not thread-safe. */
class CTransportAddress
{
public:
    static constexpr uint32_t kKindNone = 127;
    static constexpr uint32_t kKindIPv4 = 7;
    /** Bytes of the wire form. */
    static constexpr uint32_t kWireSize = 8;

    /** Kind none, every byte zero. */
    CTransportAddress() noexcept = default;
    CTransportAddress(const CTransportAddress&) noexcept = default;
    CTransportAddress& operator=(const CTransportAddress&) noexcept = default;
    /** Resets the address (kind none, zero bytes). */
    virtual ~CTransportAddress();

    /** Kind none, every byte zero. */
    void Reset() noexcept;
    /** Kind IPv4 with address and port in network byte order (s_addr, sin_port);
        the extra byte becomes 0. */
    void SetIPv4(uint32_t address, uint16_t port) noexcept;
    /** Copies address and port (network byte order) out; false, nothing copied,
        unless the kind is IPv4. */
    bool GetIPv4(uint32_t& address, uint16_t& port) const noexcept;

    uint32_t GetKind() const noexcept { return kind_; }
    uint8_t GetExtra() const noexcept { return extra_; }
    const uint8_t* GetAddressBytes() const noexcept { return bytes_; }
    /** Sets all fields as the wire form carries them. */
    void Set(uint8_t kind, uint8_t extra, const uint8_t (&bytes)[6]) noexcept;

    /** Reads the 8-byte form, storing the kind byte as the kind. Fewer than 8
        bytes left: false, the address is reset and the reader fails. */
    bool Deserialize(ByteReader& reader) noexcept;
    /** As above on a cursor; the cursor moves only on success. */
    bool Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept;
    /** Writes the 8-byte form (the kind's low byte); false when the writer has no room. */
    bool Serialize(ByteWriter& writer) const noexcept;
    /** As above on a cursor; the cursor moves only on success. */
    bool Serialize(uint8_t*& cursor, uint8_t* end) const noexcept;

    bool operator==(const CTransportAddress& other) const noexcept;
    bool operator!=(const CTransportAddress& other) const noexcept { return !(*this == other); }

private:
    uint32_t kind_ = kKindNone;
    uint8_t extra_ = 0;
    uint8_t bytes_[6] = {};
};

} // namespace QVG
