/*
 * Keeps unique pointers in insertion order by searching one vector from the front before each
 * change, so adding, removing and looking up each take time in proportion to the count.
 */
#include "host/core/PointerSet.h"
#include "net/platform/Log.h"

#include <algorithm>

namespace QVMOXI
{

bool CPointerSet::Add(void* pointer) noexcept
{
    if (pointer == nullptr)
    {
        Clear();
        return true;
    }
    if (Contains(pointer))
        return true;
    // The limit keeps the size within GetCount's 16 bits: 65536 entries would read as 0. A pointer
    // already present succeeds even in a full set.
    if (pointers_.size() >= kMaximumCount)
        return false;
    try
    {
        pointers_.push_back(pointer);
    }
    catch (...)
    {
        QVG::Log("CPointerSet::Add : out of memory\n");
        return false;
    }
    return true;
}

void CPointerSet::Remove(const void* pointer) noexcept
{
    if (pointer == nullptr)
    {
        Clear();
        return;
    }
    const auto found = std::find(pointers_.begin(), pointers_.end(), pointer);
    if (found != pointers_.end())
        pointers_.erase(found);
}

bool CPointerSet::Contains(const void* pointer) const noexcept
{
    return std::find(pointers_.begin(), pointers_.end(), pointer) != pointers_.end();
}

} // namespace QVMOXI
