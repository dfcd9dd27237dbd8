/*
 * Manages a named datum's bytes, with the mode deciding whether they are freed or merely
 * forgotten. Assign, Refer and AllocateOwned call Empty first, so an owned buffer is released
 * before its pointer is overwritten. Copies and the derived constructor get their buffers from
 * AllocateOwned.
 */
#include "net/types/BinaryData.h"

#include <cstring>
#include <new>

namespace QVNS
{

BaseBinaryData::BaseBinaryData(const char* name) noexcept
{
    name_.AssignText(name);
}

BaseBinaryData::BaseBinaryData(const BaseBinaryData& other) noexcept
{
    Assign(other);
}

BaseBinaryData& BaseBinaryData::operator=(const BaseBinaryData& other) noexcept
{
    Assign(other);
    return *this;
}

BaseBinaryData::~BaseBinaryData()
{
    Empty();
    name_.Free();
}

void BaseBinaryData::Empty() noexcept
{
    if (mode_ == kModeOwned)
        delete[] bytes_;
    bytes_ = nullptr;
    size_ = 0;
    mode_ = kModeEmpty;
}

bool BaseBinaryData::Assign(const BaseBinaryData& other) noexcept
{
    // Without this check, Empty would free the very bytes about to be copied.
    if (this == &other)
        return true;
    Empty();
    // The name goes before the outcome is known, so a failed copy or an empty source leaves the
    // datum unnamed.
    name_.Free();
    switch (other.mode_)
    {
    case kModeShared:
        bytes_ = other.bytes_;
        size_ = other.size_;
        mode_ = kModeShared;
        name_.Copy(other.name_);
        return true;
    case kModeOwned:
        if (!AllocateOwned(other.size_))
            return false;
        std::memcpy(bytes_, other.bytes_, other.size_);
        name_.Copy(other.name_);
        return true;
    default:
        return true;
    }
}

void BaseBinaryData::Refer(const uint8_t* bytes, uint32_t size) noexcept
{
    Empty();
    if (bytes == nullptr || size == 0)
        return;
    // Shared bytes are never written through this datum (GetOwnedBytes gives none).
    bytes_ = const_cast<uint8_t*>(bytes);
    size_ = size;
    mode_ = kModeShared;
}

bool BaseBinaryData::AllocateOwned(uint32_t size) noexcept
{
    Empty();
    if (size == 0)
        return false;
    // The trailing parentheses zero the buffer; size and mode are set only once it exists.
    bytes_ = new (std::nothrow) uint8_t[size]();
    if (bytes_ == nullptr)
        return false;
    size_ = size;
    mode_ = kModeOwned;
    return true;
}

DynamicBinaryData::DynamicBinaryData(const char* name, uint32_t size) noexcept : BaseBinaryData(name)
{
    AllocateOwned(size);
}

} // namespace QVNS
