// Lock order: the core lock, then "TrashCanMtx", which is a leaf: nothing
// is called under it but the report callback of UnregisterAll.
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

#include "net/platform/TrashCan.h"

#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"

namespace QVG
{
namespace
{

// Shared by every registry of the process. Atomic, so that two hosts in one
// process never hand out the same ID, whichever locks they hold.
std::atomic<uint32_t> gNextID{1};

} // namespace

CTrashCanItem::CTrashCanItem(uint16_t kind, bool optional) noexcept : kind_(kind), optional_(optional) {}

CTrashCanItem::~CTrashCanItem()
{
    Unregister();
}

void CTrashCanItem::Unregister() noexcept
{
    if (CTrashCan* owner = owner_.load())
        owner->Remove(this);
    id_.store(0);
}

CTrashCan::CTrashCan() noexcept = default;

CTrashCan::~CTrashCan()
{
    // The objects are not touched, but none may point back at a registry
    // that is gone.
    CNamedMutexLock lock(mutex_);
    for (auto& entry : items_)
    {
        entry.second->owner_.store(nullptr);
        entry.second->id_.store(0);
    }
    items_.clear();
}

uint32_t CTrashCan::ClaimNextID() noexcept
{
    // fetch_add wraps from 0xFFFFFFFF to 0; whoever draws the 0 draws again.
    uint32_t id = gNextID.fetch_add(1);
    while (id == 0)
        id = gNextID.fetch_add(1);
    return id;
}

bool CTrashCan::Register(CTrashCanItem* object) noexcept
{
    // Not from UnregisterAll's report, which runs inside the walk of the map.
    MORVIK_ASSERT(!mutex_.IsHeldByCurrentThread());
    if (object == nullptr)
        return false;
    if (object->IsOptional())
        return true;
    if (object->GetTrashCanID() != 0)
        return true;

    CNamedMutexLock lock(mutex_);
    object->registrationTime_.store(GetTimeMilliseconds());
    uint32_t id = ClaimNextID();
    while (items_.count(id) != 0) // still registered after the counter wrapped
        id = ClaimNextID();
    try
    {
        items_.emplace(id, object);
    }
    catch (...)
    {
        QVG::Log("CTrashCan::Register : out of memory for an object of kind %u\n",
                 static_cast<unsigned>(object->GetKind()));
        object->id_.store(0);
        return false;
    }
    object->id_.store(id);
    object->owner_.store(this);
    const uint32_t count = static_cast<uint32_t>(items_.size());
    if (maximumCount_ < count)
        maximumCount_ = count;
    return true;
}

bool CTrashCan::Register(CTrashCanItem* object, uint32_t releaseLevel) noexcept
{
    if (object == nullptr)
        return false;
    object->SetReleaseLevel(releaseLevel);
    return Register(object);
}

void CTrashCan::EraseLocked(CTrashCanItem& object) noexcept
{
    object.owner_.store(nullptr);
    object.id_.store(0);
}

void CTrashCan::Remove(CTrashCanItem* object) noexcept
{
    MORVIK_ASSERT(!mutex_.IsHeldByCurrentThread()); // see Register
    if (object == nullptr)
        return;
    CNamedMutexLock lock(mutex_);
    const auto found = items_.find(object->GetTrashCanID());
    // Only the object's own entry goes: the count falls only when a node was
    // really removed.
    if (found == items_.end() || found->second != object)
        return;
    items_.erase(found);
    EraseLocked(*object);
}

void CTrashCan::UnregisterAll(const std::function<void(CTrashCanItem&)>& onUnregistered) noexcept
{
    CNamedMutexLock lock(mutex_);
    for (uint32_t level = kHighestReleaseLevel + 1; level-- > 0;)
    {
        for (auto entry = items_.begin(); entry != items_.end();)
        {
            CTrashCanItem& object = *entry->second;
            const uint32_t objectLevel = object.GetReleaseLevel();
            const bool leaves = level == kHighestReleaseLevel ? objectLevel >= level : objectLevel == level;
            if (!leaves)
            {
                ++entry;
                continue;
            }
            entry = items_.erase(entry);
            EraseLocked(object);
            if (onUnregistered)
            {
                try
                {
                    onUnregistered(object);
                }
                catch (...)
                {
                    QVG::Log("CTrashCan::UnregisterAll : the report on an object of kind %u threw\n",
                             static_cast<unsigned>(object.GetKind()));
                }
            }
        }
    }
}

uint32_t CTrashCan::GetCount() noexcept
{
    CNamedMutexLock lock(mutex_);
    return static_cast<uint32_t>(items_.size());
}

uint32_t CTrashCan::GetMaximumCount() noexcept
{
    CNamedMutexLock lock(mutex_);
    return maximumCount_;
}

void CTrashCan::SetNextIDForTesting(uint32_t id) noexcept
{
    gNextID.store(id);
}

uint32_t CTrashCan::GetNextIDForTesting() noexcept
{
    return gNextID.load();
}

} // namespace QVG
