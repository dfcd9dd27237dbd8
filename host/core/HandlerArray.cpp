/*
 * Keeps handler pointers and their registration counts in one gap-free heap array, searched
 * linearly by pointer. Add and Remove both go through IndexOf, which keeps each handler unique. An
 * index from Add or IndexOf feeds the registration methods, unchecked, and goes stale once Remove
 * shifts entries or Clear runs.
 */
#include "host/core/HandlerArray.h"

#include <cstdint>
#include <new>

namespace QVMOXI
{

CHandlerArray::~CHandlerArray()
{
    Clear();
}

int32_t CHandlerArray::Add(QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    if (handler == nullptr || IndexOf(handler) >= 0 || count_ == kMaximumCount)
        return -1;
    if (count_ == capacity_)
    {
        // Sizes in 32 bits: the last step stops at the 16-bit maximum.
        uint32_t grown = static_cast<uint32_t>(capacity_) + kGrowth;
        // From capacity 65530 the sum is 65540, which the uint16_t cast below would wrap to 4.
        if (grown > kMaximumCount)
            grown = kMaximumCount;
        Entry* larger = new (std::nothrow) Entry[grown];
        if (larger == nullptr)
            return -1;
        // Copying before the delete means a failed allocation leaves the old array intact.
        for (uint16_t index = 0; index < count_; ++index)
            larger[index] = entries_[index];
        delete[] entries_;
        entries_ = larger;
        capacity_ = static_cast<uint16_t>(grown);
    }
    entries_[count_] = Entry{handler, 1};
    return count_++;
}

bool CHandlerArray::Remove(const QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    const int32_t found = IndexOf(handler);
    if (found < 0)
        return false;
    // Removing index 1 of 3 copies entry 2 into 1, then stops as 2 + 1 equals the count.
    for (uint16_t index = static_cast<uint16_t>(found); index + 1 < count_; ++index)
        entries_[index] = entries_[index + 1];
    --count_;
    return true;
}

int32_t CHandlerArray::IndexOf(const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept
{
    if (handler == nullptr)
        return -1;
    for (uint16_t index = 0; index < count_; ++index)
    {
        if (entries_[index].handler == handler)
            return index;
    }
    return -1;
}

void CHandlerArray::Clear() noexcept
{
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void CHandlerArray::AddRegistration(uint16_t index) noexcept
{
    if (entries_[index].registrations != UINT32_MAX)
        ++entries_[index].registrations;
}

uint32_t CHandlerArray::DropRegistration(uint16_t index) noexcept
{
    // Reaching 0 leaves the entry in place; only Remove or Clear takes it out.
    if (entries_[index].registrations != 0)
        --entries_[index].registrations;
    return entries_[index].registrations;
}

} // namespace QVMOXI
