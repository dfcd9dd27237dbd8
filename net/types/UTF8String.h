#pragma once

#include <cstdint>

namespace QVNS
{

/** The host stack's counted text: an owned, zero-terminated UTF-8 buffer with
    a 16-bit capacity (terminator included) and a 16-bit length (terminator
    excluded).

    A text never holds more than kMaxLength bytes: every operation that would
    pass it refuses and leaves the text unchanged, instead of wrapping the
    16-bit capacity. Sizes are computed in 32 bits. No operation throws; when
    memory runs out a growing text keeps its old contents and an assigned text
    becomes empty. Copies are deep. Not thread-safe: one owner at a time. */
class UTF8String
{
public:
    /** The longest text in bytes (the capacity holds one more for the terminator). */
    static constexpr uint32_t kMaxLength = 65534;

    /** An empty text without a buffer. */
    UTF8String() noexcept = default;
    /** A copy of a zero-terminated text; none, or one longer than kMaxLength, gives an empty text. */
    explicit UTF8String(const char* text) noexcept;
    /** A deep copy (see Copy). */
    UTF8String(const UTF8String& other) noexcept;
    /** Takes over the other's buffer; the other is left empty without a buffer. */
    UTF8String(UTF8String&& other) noexcept;
    /** Deep copy (see Copy). */
    UTF8String& operator=(const UTF8String& other) noexcept;
    /** Takes over the other's buffer; the other is left empty without a buffer. */
    UTF8String& operator=(UTF8String&& other) noexcept;
    /** Frees the buffer and zeroes all fields. */
    ~UTF8String();

    /** Replaces the text by n bytes (no terminator needed in them). No bytes gives
        the empty text (buffer kept). False, text unchanged, for n > kMaxLength;
        false and the empty text when a larger buffer cannot be had. */
    bool Assign(const char* bytes, uint32_t n) noexcept;
    /** Assign with the length up to the terminator (no text gives the empty text). */
    bool AssignText(const char* text) noexcept;
    /** Frees this buffer and copies the other's whole buffer (capacity bytes),
        capacity and length; a capacity of 0 leaves this text without a buffer.
        False and no buffer when the copy cannot be allocated. */
    bool Copy(const UTF8String& other) noexcept;
    /** Appends a zero-terminated text; none appends nothing. False, text unchanged,
        when the result would pass kMaxLength or memory runs out. */
    bool Append(const char* text) noexcept;
    /** Appends the other's characters (Copy when this text is empty). Same failures. */
    bool Append(const UTF8String& other) noexcept;
    /** Appends n bytes. Same failures as Append(const char*). */
    bool AppendBytes(const char* bytes, uint32_t n) noexcept;

    /** Appends value as "%d". */
    bool AppendDecimal(int32_t value) noexcept;
    /** Appends value as "%x". */
    bool AppendHex(uint32_t value) noexcept;
    /** Appends value as "0x%08x". */
    bool AppendHex32(uint32_t value) noexcept;
    /** Appends value as "0x%04x". */
    bool AppendHex16(uint16_t value) noexcept;
    /** Appends six bytes, each as "%02x " (a blank after every pair, the last one included). */
    bool AppendMAC(const uint8_t (&bytes)[6]) noexcept;
    /** Sets the text to the decimal form of value ("-" for negatives, "0" for zero). */
    bool AssignInt(int32_t value) noexcept;

    /** Three-way comparison (-1, 0, 1) with a zero-terminated text. Both present:
        byte by byte as signed 8-bit values, a shorter text first. A missing side
        sorts last: a text without a buffer equals no text and follows any text,
        and a text with a buffer precedes no text. */
    int Compare(const char* text) const noexcept;

    /** The characters, or none when the text is empty. Owned by this text. */
    const char* GetText() const noexcept { return length_ == 0 ? nullptr : data_; }
    /** Length in bytes, terminator excluded. */
    uint16_t GetLength() const noexcept { return length_; }
    /** Bytes allocated, terminator included (0 without a buffer). */
    uint16_t GetCapacity() const noexcept { return capacity_; }
    /** True when the buffer exists (even if the text is empty). */
    bool HasBuffer() const noexcept { return data_ != nullptr; }
    bool IsEmpty() const noexcept { return length_ == 0; }
    /** Length 0 and first byte 0; the buffer stays. */
    void Clear() noexcept;
    /** Frees the buffer; the text becomes empty without a buffer. */
    void Free() noexcept;

    /** Replaces every "/" and "\" by "-", so that a device or section name can
        serve as one path element. False when the text has no buffer. */
    bool ReplacePathSeparators() noexcept;

private:
    char* data_ = nullptr;
    uint16_t capacity_ = 0;
    uint16_t length_ = 0;
};

} // namespace QVNS
