#pragma once

#include <cstddef>
#include <cstdint>

namespace QVG
{

/** Bounded little-endian writer (base, position, end).

    A write that would pass the end latches a failure and writes nothing, so
    a serialiser whose size computation disagrees with what it writes fails
    instead of overrunning. Alignment is counted from the base and padding is
    written as zero. Not thread-safe. */
class ByteWriter
{
public:
    ByteWriter(uint8_t* begin, uint8_t* end) noexcept : ByteWriter(begin, begin, end) {}
    ByteWriter(uint8_t* base, uint8_t* position, uint8_t* end) noexcept
        : base_(base), position_(position), end_(end), failed_(position == nullptr || end < position) {}

    bool Ok() const noexcept { return !failed_; }
    uint8_t* Position() const noexcept { return position_; }
    size_t Remaining() const noexcept { return failed_ ? 0 : static_cast<size_t>(end_ - position_); }
    size_t Offset() const noexcept { return static_cast<size_t>(position_ - base_); }

    bool WriteU8(uint8_t value) noexcept
    {
        if (!Room(1)) return false;
        *position_++ = value;
        return true;
    }
    bool WriteU16(uint16_t value) noexcept
    {
        if (!Room(2)) return false;
        *position_++ = static_cast<uint8_t>(value);
        *position_++ = static_cast<uint8_t>(value >> 8);
        return true;
    }
    bool WriteU32(uint32_t value) noexcept
    {
        if (!Room(4)) return false;
        for (int shift = 0; shift < 32; shift += 8)
            *position_++ = static_cast<uint8_t>(value >> shift);
        return true;
    }
    bool WriteU64(uint64_t value) noexcept
    {
        if (!Room(8)) return false;
        WriteU32(static_cast<uint32_t>(value));
        WriteU32(static_cast<uint32_t>(value >> 32));
        return true;
    }
    bool WriteBytes(const void* source, size_t n) noexcept
    {
        if (!Room(n)) return false;
        const auto* in = static_cast<const uint8_t*>(source);
        for (size_t i = 0; i < n; ++i)
            position_[i] = in[i];
        position_ += n;
        return true;
    }
    bool WriteZeros(size_t n) noexcept
    {
        if (!Room(n)) return false;
        for (size_t i = 0; i < n; ++i)
            *position_++ = 0;
        return true;
    }
    /** Writes zero padding up to the next multiple of alignment counted from the base. */
    bool Align(size_t alignment) noexcept
    {
        const size_t misalign = Offset() % alignment;
        return misalign == 0 || WriteZeros(alignment - misalign);
    }

private:
    bool Room(size_t n) noexcept
    {
        if (failed_ || static_cast<size_t>(end_ - position_) < n)
        {
            failed_ = true;
            return false;
        }
        return true;
    }

    uint8_t* base_;
    uint8_t* position_;
    uint8_t* end_;
    bool failed_;
};

/** Rounds n up to the next multiple of alignment (a power of two). */
constexpr uint32_t AlignUp(uint32_t n, uint32_t alignment) noexcept
{
    return (n + alignment - 1) & ~(alignment - 1);
}

} // namespace QVG
