#include "host/core/MOXIObject.h"

#include "host/core/DelayedJobManager.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"

namespace QVMOXI
{

CMOXIObject::CMOXIObject(uint16_t kind, IMOXIObjectCore* core, CMOXIObject* owner) noexcept
    : QVG::CTrashCanItem(kind, IsOptionalKind(kind)), core_(core), owner_(owner)
{
}

CMOXIObject::~CMOXIObject() = default;

int32_t CMOXIObject::AddRef() noexcept
{
    // Never from 0 or -1 upwards: a finder racing with the final release
    // would otherwise hold a reference to an object about to be deleted.
    std::atomic<int32_t>& count = ReferenceCount();
    int32_t current = count.load();
    while (current > 0)
    {
        if (count.compare_exchange_weak(current, current + 1))
            return current + 1;
    }
    return 0;
}

void CMOXIObject::Release() noexcept
{
    std::atomic<int32_t>& count = ReferenceCount();
    int32_t current = count.load();
    for (;;)
    {
        if (current <= 0)
            return; // being finalised: releases made meanwhile do nothing
        if (current == 1)
            break; // possibly the last one: decided under the core lock
        if (count.compare_exchange_weak(current, current - 1))
            return;
    }
    // The final release holds the core lock, so that the protocol thread's
    // lookups (which run under it) never meet an object being finalised.
    CCoreLock lock(core_);
    current = count.load();
    for (;;)
    {
        if (current <= 0)
            return;
        // The last reference goes straight to -1, so that no AddRef or
        // Release can slip in between reaching 0 and marking finalisation.
        const int32_t next = current == 1 ? -1 : current - 1;
        if (count.compare_exchange_weak(current, next))
        {
            if (next != -1)
                return;
            break;
        }
    }
    try
    {
        OnFinalRelease();
    }
    catch (const std::exception& error)
    {
        QVG::Log("CMOXIObject: the final release of object %u failed: %s\n", GetTrashCanID(), error.what());
    }
    catch (...)
    {
        QVG::Log("CMOXIObject: the final release of object %u failed\n", GetTrashCanID());
    }
    count.store(0);
    Unregister();
    delete this;
}

int32_t CMOXIObject::GetRefCount() const noexcept
{
    return ReferenceCount().load();
}

QVNS::IMOXI* CMOXIObject::GetMOXI() noexcept
{
    return core_ != nullptr ? core_->GetMOXIInterface() : nullptr;
}

bool CMOXIObject::AddHook(QVNS::IObjectHook* hook) noexcept
{
    CCoreLock lock(core_);
    return hooks_.Add(hook);
}

void CMOXIObject::RemoveHook(QVNS::IObjectHook* hook) noexcept
{
    CCoreLock lock(core_);
    hooks_.Remove(hook);
}

void CMOXIObject::OnFinalRelease()
{
    Cleanup();
    CallHooks();
    if (core_ != nullptr)
        core_->GetDelayedJobManager().CancelJobsFor(this);
}

void CMOXIObject::CallHooks() noexcept
{
    // The set is taken out first: a hook that removes itself (or another)
    // during its call cannot shift the walk.
    CPointerSet hooks;
    hooks.Swap(hooks_);
    QVNS::IObject* const self = this;
    for (uint16_t index = 0; index < hooks.GetCount(); ++index)
    {
        QVNS::IObjectHook* hook = hooks.GetAs<QVNS::IObjectHook>(index);
        if (core_ != nullptr)
            core_->GetApplicationCallProbe().Start();
        hook->OnObjectFinalRelease(self);
        if (core_ != nullptr)
            core_->GetApplicationCallProbe().Stop();
    }
}

bool CMOXIObject::Register(uint32_t releaseLevel) noexcept
{
    if (core_ == nullptr)
        return false;
    return core_->GetObjectRegistry().Register(this, releaseLevel);
}

void CMOXIObject::OnDelayedJob(uint32_t /*argument1*/, uint32_t /*argument2*/) {}

} // namespace QVMOXI
