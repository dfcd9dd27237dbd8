#pragma once

#include <cstddef>
#include <cstdint>

namespace QVG
{

/** Bounded little-endian reader over received bytes (begin, position, end).

    Every read checks what remains first. A failed read latches: the reader
    then refuses everything and its position no longer moves, so a parser can
    read a whole layout and test Ok() once. Alignment is counted from the
    reader's base (the start of the container or of a 4-aligned message).
    Not thread-safe; the bytes must outlive the reader. */
class ByteReader
{
public:
    ByteReader(const uint8_t* begin, const uint8_t* end) noexcept
        : ByteReader(begin, begin, end) {}
    /** base: where alignment is counted from; position: first byte to read. */
    ByteReader(const uint8_t* base, const uint8_t* position, const uint8_t* end) noexcept
        : base_(base), position_(position), end_(end), failed_(position == nullptr || end < position) {}

    bool Ok() const noexcept { return !failed_; }
    const uint8_t* Position() const noexcept { return position_; }
    const uint8_t* End() const noexcept { return end_; }
    size_t Remaining() const noexcept { return failed_ ? 0 : static_cast<size_t>(end_ - position_); }
    /** Bytes consumed since the base. */
    size_t Offset() const noexcept { return static_cast<size_t>(position_ - base_); }

    /** True when at least n bytes remain; a shortfall latches the failure. */
    bool Require(size_t n) noexcept
    {
        if (failed_ || static_cast<size_t>(end_ - position_) < n)
            return Fail();
        return true;
    }

    bool ReadU8(uint8_t& value) noexcept
    {
        if (!Require(1)) return false;
        value = position_[0];
        position_ += 1;
        return true;
    }
    bool ReadU16(uint16_t& value) noexcept
    {
        if (!Require(2)) return false;
        value = static_cast<uint16_t>(position_[0] | (position_[1] << 8));
        position_ += 2;
        return true;
    }
    bool ReadU32(uint32_t& value) noexcept
    {
        if (!Require(4)) return false;
        value = static_cast<uint32_t>(position_[0]) | (static_cast<uint32_t>(position_[1]) << 8)
              | (static_cast<uint32_t>(position_[2]) << 16) | (static_cast<uint32_t>(position_[3]) << 24);
        position_ += 4;
        return true;
    }
    bool ReadU64(uint64_t& value) noexcept
    {
        uint32_t low = 0, high = 0;
        if (!Require(8)) return false;
        ReadU32(low);
        ReadU32(high);
        value = (static_cast<uint64_t>(high) << 32) | low;
        return true;
    }
    bool ReadI16(int16_t& value) noexcept
    {
        uint16_t raw = 0;
        if (!ReadU16(raw)) return false;
        value = static_cast<int16_t>(raw);
        return true;
    }
    bool ReadI32(int32_t& value) noexcept
    {
        uint32_t raw = 0;
        if (!ReadU32(raw)) return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    bool ReadBytes(void* target, size_t n) noexcept
    {
        if (!Require(n)) return false;
        auto* out = static_cast<uint8_t*>(target);
        for (size_t i = 0; i < n; ++i)
            out[i] = position_[i];
        position_ += n;
        return true;
    }
    bool Skip(size_t n) noexcept
    {
        if (!Require(n)) return false;
        position_ += n;
        return true;
    }
    /** Skips padding up to the next multiple of alignment counted from the base. */
    bool Align(size_t alignment) noexcept
    {
        const size_t misalign = Offset() % alignment;
        return misalign == 0 || Skip(alignment - misalign);
    }
    /** A reader over the next n bytes (sharing this base); this reader moves past them. */
    ByteReader Sub(size_t n) noexcept
    {
        if (!Require(n))
            return ByteReader(base_, end_, end_).Failed();
        ByteReader sub(base_, position_, position_ + n);
        position_ += n;
        return sub;
    }

private:
    bool Fail() noexcept
    {
        failed_ = true;
        return false;
    }
    ByteReader Failed() noexcept
    {
        failed_ = true;
        return *this;
    }

    const uint8_t* base_;
    const uint8_t* position_;
    const uint8_t* end_;
    bool failed_;
};

} // namespace QVG
