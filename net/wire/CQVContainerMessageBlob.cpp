/*
 * Holds the bytes of a serialised container behind an atomic reference count, and implements the
 * handle that keeps this count balanced. Create starts a blob at one reference and Adopt takes it
 * over without adding another; copying a BlobRef adds one, moving passes it on, and Reset gives it
 * back. The last Release deletes the blob together with its bytes. Allocate and SetBytes swap the
 * buffer without a lock, so they have to run before the blob is shared.
 */
#include "net/wire/CQVContainerMessageBlob.h"

#include <cstring>
#include <new>
#include <utility>

namespace QVG
{

BlobRef CQVContainerMessageBlob::Create() noexcept
{
    return BlobRef::Adopt(new (std::nothrow) CQVContainerMessageBlob());
}

CQVContainerMessageBlob::~CQVContainerMessageBlob()
{
    FreeBytes();
}

void CQVContainerMessageBlob::FreeBytes() noexcept
{
    delete[] bytes_;
    bytes_ = nullptr;
    size_ = 0;
}

bool CQVContainerMessageBlob::Allocate(uint32_t n) noexcept
{
    FreeBytes();
    if (n == 0)
        return false;
    bytes_ = new (std::nothrow) uint8_t[n]();
    if (bytes_ == nullptr)
        return false;
    size_ = n;
    return true;
}

bool CQVContainerMessageBlob::SetBytes(const uint8_t* bytes, uint32_t n) noexcept
{
    if (bytes == nullptr || n == 0)
    {
        FreeBytes();
        return false;
    }
    auto* copy = new (std::nothrow) uint8_t[n];
    if (copy == nullptr)
    {
        FreeBytes();
        return false;
    }
    std::memcpy(copy, bytes, n); // before freeing: the bytes may be our own
    FreeBytes();
    bytes_ = copy;
    size_ = n;
    return true;
}

BlobRef CQVContainerMessageBlob::Clone() const noexcept
{
    BlobRef clone = Create();
    if (!clone)
        return clone;
    // SetBytes refuses 0 bytes, so an empty blob skips it and still yields a valid, empty clone.
    if (size_ != 0 && !clone->SetBytes(bytes_, size_))
        return BlobRef();
    return clone;
}

void CQVContainerMessageBlob::AddRef() noexcept
{
    // Relaxed order is enough: the caller already holds a reference, so the count cannot reach 0
    // meanwhile.
    references_.fetch_add(1, std::memory_order_relaxed);
}

void CQVContainerMessageBlob::Release() noexcept
{
    // acq_rel: the deleting thread must see every other holder's last use.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

BlobRef::BlobRef(const BlobRef& other) noexcept : blob_(other.blob_)
{
    if (blob_ != nullptr)
        blob_->AddRef();
}

BlobRef::BlobRef(BlobRef&& other) noexcept : blob_(std::exchange(other.blob_, nullptr)) {}

BlobRef& BlobRef::operator=(const BlobRef& other) noexcept
{
    // The temporary takes its reference before the old one is dropped.
    if (this != &other)
        *this = BlobRef(other);
    return *this;
}

BlobRef& BlobRef::operator=(BlobRef&& other) noexcept
{
    if (this != &other)
    {
        Reset();
        blob_ = std::exchange(other.blob_, nullptr);
    }
    return *this;
}

BlobRef::~BlobRef()
{
    Reset();
}

BlobRef BlobRef::Adopt(CQVContainerMessageBlob* blob) noexcept
{
    return BlobRef(blob);
}

BlobRef BlobRef::Share(CQVContainerMessageBlob* blob) noexcept
{
    if (blob != nullptr)
        blob->AddRef();
    return BlobRef(blob);
}

CQVContainerMessageBlob* BlobRef::Detach() noexcept
{
    return std::exchange(blob_, nullptr);
}

void BlobRef::Reset() noexcept
{
    // Clearing the pointer first makes a second Reset do nothing.
    if (CQVContainerMessageBlob* blob = std::exchange(blob_, nullptr))
        blob->Release();
}

} // namespace QVG
