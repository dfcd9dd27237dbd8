#pragma once

#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

/** A named byte buffer that either points at someone else's bytes or owns
    its own copy. Not thread-safe: one owner at a time. No operation throws;
    an allocation that fails leaves the datum empty. */
class BaseBinaryData
{
public:
    /** The datum's relation to its bytes. */
    enum Mode : uint32_t
    {
        kModeEmpty = 0,  ///< no bytes
        kModeShared = 1, ///< the bytes belong to someone else; the datum only points at them
        kModeOwned = 2,  ///< the datum owns its bytes and frees them
    };

    /** An empty datum without a name. */
    BaseBinaryData() noexcept = default;
    /** An empty datum with a name (a zero-terminated text, copied). */
    explicit BaseBinaryData(const char* name) noexcept;
    /** As Assign(other). */
    BaseBinaryData(const BaseBinaryData& other) noexcept;
    /** As Assign(other). */
    BaseBinaryData& operator=(const BaseBinaryData& other) noexcept;
    /** Frees owned bytes, then clears size, name and mode. */
    virtual ~BaseBinaryData();

    /** Empties this datum, then takes the other's bytes: shared bytes are shared
        (same pointer), owned bytes are copied into a new buffer of this datum's
        own, and an empty source leaves this datum empty. Size and name are
        copied with the bytes. False when the copy cannot be allocated (the datum
        is then empty). */
    bool Assign(const BaseBinaryData& other) noexcept;
    /** Empties this datum and points it at bytes it does not own (mode shared);
        the caller keeps them alive as long as the datum uses them. No bytes or
        size 0 leave it empty. The name stays. */
    void Refer(const uint8_t* bytes, uint32_t size) noexcept;
    /** Frees owned bytes and empties the datum; the name stays. */
    void Empty() noexcept;

    const uint8_t* GetBytes() const noexcept { return bytes_; }
    /** Writable bytes when the datum owns them, else none. */
    uint8_t* GetOwnedBytes() noexcept { return mode_ == kModeOwned ? bytes_ : nullptr; }
    uint32_t GetSize() const noexcept { return size_; }
    const UTF8String& GetName() const noexcept { return name_; }
    uint32_t GetMode() const noexcept { return mode_; }
    bool IsEmpty() const noexcept { return mode_ == kModeEmpty; }

protected:
    /** Empties the datum and gives it size zeroed bytes of its own; false
        (and empty) without memory or for size 0. */
    bool AllocateOwned(uint32_t size) noexcept;

private:
    uint8_t* bytes_ = nullptr;
    uint32_t size_ = 0;
    UTF8String name_;
    uint32_t mode_ = kModeEmpty;
};

/** A datum that owns a zero-filled buffer of the size given at construction;
    when that cannot be allocated it stays empty (size 0, mode empty). */
class DynamicBinaryData : public BaseBinaryData
{
public:
    /** name: a zero-terminated text (copied) or none. */
    DynamicBinaryData(const char* name, uint32_t size) noexcept;
};

} // namespace QVNS
