/*
 * Implements an owned byte text whose buffer, capacity and length change together. Assign and
 * AppendBytes do the size checks and allocation for new content, and the text and number forms
 * measure or format their input and end in one of them. Copy duplicates a whole buffer instead. A
 * text without a buffer and an empty text with one are different states: both have length 0, but
 * Compare tells them apart.
 */
#include "net/types/UTF8String.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace QVNS
{

namespace
{

/** Length of a zero-terminated text in 32 bits (0 for none). */
uint32_t TextLength(const char* text) noexcept
{
    return text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
}

/** strlen that stops looking once the text is known to be too long for a UTF8String. */
bool BoundedTextLength(const char* text, uint32_t& length) noexcept
{
    length = 0;
    if (text == nullptr)
        return true;
    // A plain loop: the text may be a small buffer, so no read goes past its terminator.
    for (uint32_t i = 0; i <= UTF8String::kMaxLength; ++i)
    {
        if (text[i] == '\0')
        {
            length = i;
            return true;
        }
    }
    return false;
}

} // namespace

UTF8String::UTF8String(const char* text) noexcept
{
    // The result is dropped: on failure the fields keep their defaults, which is the empty text.
    AssignText(text);
}

UTF8String::UTF8String(const UTF8String& other) noexcept
{
    Copy(other);
}

UTF8String::UTF8String(UTF8String&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, uint16_t{0})),
      length_(std::exchange(other.length_, uint16_t{0}))
{
}

UTF8String& UTF8String::operator=(const UTF8String& other) noexcept
{
    Copy(other);
    return *this;
}

UTF8String& UTF8String::operator=(UTF8String&& other) noexcept
{
    // Without this test a self-move would free the buffer it is about to take.
    if (this != &other)
    {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, uint16_t{0});
        length_ = std::exchange(other.length_, uint16_t{0});
    }
    return *this;
}

UTF8String::~UTF8String()
{
    Free();
}

void UTF8String::Free() noexcept
{
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

void UTF8String::Clear() noexcept
{
    // The capacity stays, so a later Assign that fits needs no allocation.
    length_ = 0;
    if (data_ != nullptr)
        data_[0] = 0;
}

bool UTF8String::Assign(const char* bytes, uint32_t n) noexcept
{
    // Checked before anything changes. It also keeps n + 1 at 65535 or less, which the 16-bit
    // capacity can hold.
    if (n > kMaxLength)
        return false;
    if (bytes == nullptr)
    {
        Clear();
        return true;
    }
    // A text without a buffer has capacity 0 and fails this test even for n = 0. Assigning ""
    // therefore allocates one byte and gives it a buffer, while assigning no text leaves it
    // without one.
    if (capacity_ >= n + 1)
    {
        // memmove: the bytes may lie inside this very buffer.
        std::memmove(data_, bytes, n);
        data_[n] = 0;
        length_ = static_cast<uint16_t>(n);
        return true;
    }
    char* grown = new (std::nothrow) char[n + 1];
    if (grown == nullptr)
    {
        Clear();
        return false;
    }
    std::memcpy(grown, bytes, n); // before freeing: the bytes may be our own
    grown[n] = 0;
    delete[] data_;
    data_ = grown;
    capacity_ = static_cast<uint16_t>(n + 1);
    length_ = static_cast<uint16_t>(n);
    return true;
}

bool UTF8String::AssignText(const char* text) noexcept
{
    uint32_t length = 0;
    if (!BoundedTextLength(text, length))
        return false;
    return Assign(text, length);
}

bool UTF8String::Copy(const UTF8String& other) noexcept
{
    // Copying a text to itself must stop here, since Free would destroy the source.
    if (this == &other)
        return true;
    // The old text goes before the new buffer is obtained, so a failed allocation leaves this text
    // empty rather than unchanged.
    Free();
    if (other.capacity_ == 0 || other.data_ == nullptr)
        return true;
    data_ = new (std::nothrow) char[other.capacity_];
    if (data_ == nullptr)
        return false;
    std::memcpy(data_, other.data_, other.capacity_);
    capacity_ = other.capacity_;
    length_ = other.length_;
    return true;
}

bool UTF8String::AppendBytes(const char* bytes, uint32_t n) noexcept
{
    if (bytes == nullptr)
        return true;
    if (length_ == 0)
        return Assign(bytes, n);
    const uint32_t total = static_cast<uint32_t>(length_) + n;
    if (total > kMaxLength)
        return false;
    // Growth is exact, with no spare room. Length 5 in capacity 6 plus 3 bytes gives total 8 and a
    // new buffer of 9, so the next append reallocates again.
    if (capacity_ < total + 1)
    {
        char* grown = new (std::nothrow) char[total + 1];
        if (grown == nullptr)
            return false;
        std::memcpy(grown, data_, length_);
        std::memcpy(grown + length_, bytes, n); // the bytes may be our own: copy before freeing
        delete[] data_;
        data_ = grown;
        capacity_ = static_cast<uint16_t>(total + 1);
    }
    else
    {
        std::memmove(data_ + length_, bytes, n);
    }
    data_[total] = 0;
    length_ = static_cast<uint16_t>(total);
    return true;
}

bool UTF8String::Append(const char* text) noexcept
{
    uint32_t length = 0;
    if (text == nullptr)
        return true;
    if (!BoundedTextLength(text, length))
        return false;
    return AppendBytes(text, length);
}

bool UTF8String::Append(const UTF8String& other) noexcept
{
    if (other.length_ == 0)
        return true;
    // Copy brings over the other's capacity as well and replaces any buffer this text had.
    if (length_ == 0)
        return Copy(other);
    // Appending a text to itself works, because AppendBytes copies the source before it frees the
    // old buffer.
    return AppendBytes(other.data_, other.length_);
}

bool UTF8String::AppendDecimal(int32_t value) noexcept
{
    char buffer[16];
    // The longest result, "-2147483648", takes 11 characters and the terminator, so 16 bytes are
    // enough.
    std::snprintf(buffer, sizeof buffer, "%" PRId32, value);
    return Append(buffer);
}

bool UTF8String::AppendHex(uint32_t value) noexcept
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRIx32, value);
    return Append(buffer);
}

bool UTF8String::AppendHex32(uint32_t value) noexcept
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08" PRIx32, value);
    return Append(buffer);
}

bool UTF8String::AppendHex16(uint16_t value) noexcept
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04x", static_cast<unsigned>(value));
    return Append(buffer);
}

bool UTF8String::AppendMAC(const uint8_t (&bytes)[6]) noexcept
{
    char buffer[6 * 3 + 1];
    for (int i = 0; i < 6; ++i)
        std::snprintf(buffer + 3 * i, 4, "%02x ", static_cast<unsigned>(bytes[i]));
    return Append(buffer);
}

bool UTF8String::AssignInt(int32_t value) noexcept
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRId32, value);
    return AssignText(buffer);
}

int UTF8String::Compare(const char* text) const noexcept
{
    // A missing side sorts last; two missing sides are equal.
    if (data_ == nullptr)
        return text == nullptr ? 0 : 1;
    if (text == nullptr)
        return -1;
    const uint32_t otherLength = TextLength(text);
    const uint32_t common = length_ < otherLength ? length_ : otherLength;
    for (uint32_t i = 0; i < common; ++i)
    {
        // The signed view puts bytes from 0x80 up before ASCII: 0xC3 is -61 and sorts before "A"
        // (65). Any order that relies on this comparison changes if the cast does.
        const auto mine = static_cast<int8_t>(data_[i]);
        const auto theirs = static_cast<int8_t>(text[i]);
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    if (length_ == otherLength)
        return 0;
    return length_ < otherLength ? -1 : 1;
}

bool UTF8String::ReplacePathSeparators() noexcept
{
    if (data_ == nullptr)
        return false;
    // A bytewise scan is enough for UTF-8, where bytes of multi-byte characters are all 0x80 or
    // above and cannot match a separator. "a/b\c" becomes "a-b-c".
    for (uint16_t i = 0; i < length_; ++i)
    {
        if (data_[i] == '/' || data_[i] == '\\')
            data_[i] = '-';
    }
    return true;
}

} // namespace QVNS
