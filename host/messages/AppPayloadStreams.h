#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <memory>

// The free-form byte blocks that the smart-connect and MOXI-information
// payloads carry: a growable writer for building one and a bounded reader
// over a received one. Fields are little-endian; each is placed at the next
// 2-byte boundary (4 for the 32-bit pair) counted from the block's start.
// Not thread-safe: a stream belongs to the thread that holds the core lock.

namespace QVMOXI
{

/** The 20-byte endpoint description in a block: a device identity, a 16-bit
    value and a 64-bit value (four 16-bit words, the low word first). */
struct PayloadRecord20
{
    QVNS::DeviceID device;
    uint16_t value = 0;
    uint64_t wide = 0;
};

constexpr bool operator==(const PayloadRecord20& a, const PayloadRecord20& b) noexcept
{
    return a.device == b.device && a.value == b.value && a.wide == b.wide;
}

/** Builds a block: starts with 64 bytes and grows by 256 at a time when a
    field would reach the capacity; the block never passes 65,535 bytes. A
    field that does not fit (no memory, or the limit) is not written and its
    operation returns false; what was written stays. */
class CAppPayloadWriter
{
  public:
    static constexpr uint16_t kInitialCapacity = 64;
    static constexpr uint16_t kGrowth = 256;
    static constexpr uint32_t kMaxCapacity = 0xFFFF;

    /** A 64-byte buffer (none, capacity 0, without memory). */
    CAppPayloadWriter() noexcept;
    CAppPayloadWriter(const CAppPayloadWriter&) = delete;
    CAppPayloadWriter& operator=(const CAppPayloadWriter&) = delete;

    bool WriteU16(uint16_t value) noexcept;
    /** Two 32-bit values at the next 4-byte boundary. */
    bool WriteU32Pair(uint32_t first, uint32_t second) noexcept;
    /** Maker, model, device number, sub-device number (10 bytes). */
    bool WriteDeviceAddress(const QVNS::DeviceID& device) noexcept;
    /** The device address and the endpoint number (12 bytes). */
    bool WriteEndpoint(const QVNS::Endpoint& endpoint) noexcept;
    /** A controller assignment in its 28-byte wire form. */
    bool WriteEndpointRecord(const QVNS::ControllerInfo& info) noexcept;
    bool WriteFiveU16(const uint16_t (&values)[5]) noexcept;
    bool WriteRecord20(const PayloadRecord20& record) noexcept;

    /** Room for n bytes at the alignment (0 none, 1 two, 2 or 3 four), owned
        by the writer until the next operation; null when it cannot be had.
        Commit(end) then sets the used length to end. */
    uint8_t* Reserve(uint16_t n, uint8_t alignment) noexcept;
    /** Sets the used length to end (a pointer into the buffer up to the capacity). */
    void Commit(const uint8_t* end) noexcept;
    /** Frees the buffer and starts again with 64 bytes; 64, or 0 without memory. */
    uint16_t Reset() noexcept;

    const uint8_t* GetData() const noexcept { return buffer_.get(); }
    uint16_t GetLength() const noexcept { return used_; }
    uint16_t GetCapacity() const noexcept { return capacity_; }
    /** The size that the last field needed (its aligned end). */
    uint32_t GetRequiredSize() const noexcept { return required_; }

  private:
    /** The place for a field of size bytes at the alignment, grown when needed. */
    uint8_t* MakeRoom(uint32_t size, uint32_t alignment) noexcept;
    template <class Write> bool WriteField(uint32_t size, uint32_t alignment, Write write) noexcept;

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t required_ = 0;
    uint16_t used_ = 0;
    uint16_t capacity_ = 0;
};

/** Reads a received block from its own copy of the bytes. Each read starts at
    the next 2-byte boundary; when the field does not fit in what remains
    nothing is read, the output stays as it was and the offset does not move. */
class CAppPayloadReader
{
  public:
    /** A reader over a copy of n bytes; null without memory or for more than
        65,535 bytes. The caller owns the reader. */
    static std::unique_ptr<CAppPayloadReader> Create(const uint8_t* bytes, uint32_t n) noexcept;

    CAppPayloadReader(const CAppPayloadReader&) = delete;
    CAppPayloadReader& operator=(const CAppPayloadReader&) = delete;

    /** The next 16-bit value, 0 when fewer than 2 bytes remain. */
    uint16_t ReadU16() noexcept;
    bool ReadDeviceAddress(QVNS::DeviceID& device) noexcept;
    bool ReadEndpoint(QVNS::Endpoint& endpoint) noexcept;
    bool ReadEndpointRecord(QVNS::ControllerInfo& info) noexcept;
    bool ReadFiveU16(uint16_t (&values)[5]) noexcept;
    bool ReadRecord20(PayloadRecord20& record) noexcept;
    /** A section identifier (64-bit section, 16-bit number; 10 bytes). */
    bool ReadDeviceAddressRecord(QVNS::SectionID& section) noexcept;
    /** The place of the next n bytes (owned by the reader), null when they
        do not remain; the offset does not move. */
    const uint8_t* Peek(uint16_t n) noexcept;

    const uint8_t* GetData() const noexcept { return bytes_.get(); }
    uint16_t GetLength() const noexcept { return length_; }
    uint16_t GetOffset() const noexcept { return offset_; }

  private:
    CAppPayloadReader(std::unique_ptr<uint8_t[]> bytes, uint16_t length) noexcept;
    template <class Read> bool ReadField(Read read) noexcept;

    std::unique_ptr<uint8_t[]> bytes_;
    uint16_t length_ = 0;
    uint16_t offset_ = 0;
};

} // namespace QVMOXI
