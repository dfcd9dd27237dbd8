#pragma once

#include "net/types/QVList.h"

#include <atomic>
#include <cstdint>

namespace QVG
{

class BlobRef;

/** The serialised bytes of one container, shared between threads (link queue,
    port, delayed sends) through an interlocked reference count. A new blob
    holds one reference; the release that reaches 0 deletes it, so a blob is
    never deleted directly. The bytes are written by one thread before the
    blob is shared and only read afterwards. It sits in at most one QVList. */
class CQVContainerMessageBlob : public QVListItem<CQVContainerMessageBlob>
{
public:
    /** A new blob without bytes, one reference held by the result; none without memory. Any thread. */
    static BlobRef Create() noexcept;

    CQVContainerMessageBlob(const CQVContainerMessageBlob&) = delete;
    CQVContainerMessageBlob& operator=(const CQVContainerMessageBlob&) = delete;

    /** Frees the bytes and allocates n zeroed ones; false for n = 0 or without memory (then no bytes). */
    bool Allocate(uint32_t n) noexcept;
    /** Replaces the bytes by a copy of n bytes; false for n = 0, no bytes or no memory (then no bytes). */
    bool SetBytes(const uint8_t* bytes, uint32_t n) noexcept;
    /** A new blob (one reference) with a copy of the bytes; none without memory. */
    BlobRef Clone() const noexcept;

    /** Adds a reference. Any thread. */
    void AddRef() noexcept;
    /** Drops a reference; the last one deletes the blob. Any thread. */
    void Release() noexcept;
    /** The current count (for tests and diagnostics; stale as soon as read). */
    int32_t GetReferenceCount() const noexcept { return references_.load(std::memory_order_acquire); }

    uint8_t* GetBytes() noexcept { return bytes_; }
    const uint8_t* GetBytes() const noexcept { return bytes_; }
    uint32_t GetSize() const noexcept { return size_; }

protected:
    /** Frees the bytes; reached only through the last Release. */
    ~CQVContainerMessageBlob() override;

private:
    CQVContainerMessageBlob() noexcept = default;
    void FreeBytes() noexcept;

    std::atomic<int32_t> references_{1};
    uint32_t size_ = 0;
    uint8_t* bytes_ = nullptr;
};

/** Holds one reference to a blob: copying adds one, destruction releases it.
    Not thread-safe itself; the blob it points at may be shared. */
class BlobRef
{
public:
    BlobRef() noexcept = default;
    BlobRef(const BlobRef& other) noexcept;
    BlobRef(BlobRef&& other) noexcept;
    BlobRef& operator=(const BlobRef& other) noexcept;
    BlobRef& operator=(BlobRef&& other) noexcept;
    ~BlobRef();

    /** Takes over a reference the caller already holds (e.g. from a queue). */
    static BlobRef Adopt(CQVContainerMessageBlob* blob) noexcept;
    /** Adds a reference of its own. */
    static BlobRef Share(CQVContainerMessageBlob* blob) noexcept;

    CQVContainerMessageBlob* Get() const noexcept { return blob_; }
    CQVContainerMessageBlob* operator->() const noexcept { return blob_; }
    explicit operator bool() const noexcept { return blob_ != nullptr; }
    /** Hands the reference to the caller, who must Release it once (e.g. a queue that holds raw blobs). */
    CQVContainerMessageBlob* Detach() noexcept;
    /** Releases the reference now. */
    void Reset() noexcept;

private:
    explicit BlobRef(CQVContainerMessageBlob* blob) noexcept : blob_(blob) {}

    CQVContainerMessageBlob* blob_ = nullptr;
};

} // namespace QVG
