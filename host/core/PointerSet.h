#pragma once

#include <cstdint>
#include <vector>

namespace QVMOXI
{

/** A 16-bit-counted array of handler pointers: adding puts a pointer in once,
    removing closes its gap, a null pointer empties the set, and callers walk
    it in array order. Owns none of the pointers. Not thread-safe: its owner
    guards it (the core lock). */
class CPointerSet
{
  public:
    static constexpr uint16_t kMaximumCount = 0xFFFF;

    CPointerSet() noexcept = default;

    /** Appends the pointer unless present; null empties the set. False when
        the set is full or memory is short (nothing added). */
    bool Add(void* pointer) noexcept;
    /** Removes the pointer and shifts the rest down; null empties the set. */
    void Remove(const void* pointer) noexcept;
    bool Contains(const void* pointer) const noexcept;
    void Clear() noexcept { pointers_.clear(); }
    /** Exchanges the contents, without allocating. */
    void Swap(CPointerSet& other) noexcept { pointers_.swap(other.pointers_); }

    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(pointers_.size()); }
    bool IsEmpty() const noexcept { return pointers_.empty(); }
    /** The pointer at index (below GetCount()). */
    void* Get(uint16_t index) const noexcept { return pointers_[index]; }
    template <class T> T* GetAs(uint16_t index) const noexcept { return static_cast<T*>(pointers_[index]); }

  private:
    std::vector<void*> pointers_;
};

} // namespace QVMOXI
