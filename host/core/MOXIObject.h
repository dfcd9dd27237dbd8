#pragma once

#include "host/core/IMOXIObjectCore.h"
#include "host/core/IObject.h"
#include "host/core/PointerSet.h"
#include "net/platform/TrashCan.h"

#include <atomic>
#include <cstdint>

namespace QVMOXI
{

class DelayedJobManager;

/** The base of every object that the host hands to the application: an
    identity in the object registry, an atomic reference count with a
    defined last release, two user values, hooks told when the object goes,
    and the way back from an interface to the implementing object.

    Objects are created with new, hold one reference for their creator and
    are registered separately (Register, or the registry's Register) by
    whoever creates them. The final release (the Release that drops the last
    reference, on whichever thread makes it) runs Cleanup, calls the hooks,
    cancels the delayed jobs that refer to the object, unregisters and
    deletes it. It takes no lock of its own, so the hooks run without the
    core lock unless the releasing thread already holds it.

    A structure that lets other threads find an object (a collection, a tree)
    must take its references with AddRef and treat 0 as "not found": AddRef
    never revives an object whose last reference is gone. Such a class
    unlinks its objects from the structure in Cleanup, under the core lock. */
class CMOXIObject : public QVG::CTrashCanItem,
                    public virtual QVNS::IHookedObject,
                    public virtual QVNS::IObject
{
  public:
    /** Kind, owning core (may be null: the object belongs to no core) and the
        implementing object that GetObject gives (null: this object).
        Reference count 1, release level 0, user values 0, no hooks. */
    CMOXIObject(uint16_t kind, IMOXIObjectCore* core, CMOXIObject* owner = nullptr) noexcept;
    ~CMOXIObject() override;

    /** Whether objects of this kind are optional in the registry: the kind,
        its top bit ignored, has 2 in its high byte (the message kinds). */
    static bool IsOptionalKind(uint16_t kind) noexcept { return ((kind >> 8) & 0x7F) == 2; }

    // QVNS::IHookedObject
    int32_t AddRef() noexcept override;
    void Release() noexcept override;
    int32_t GetRefCount() const noexcept override;

    // QVNS::IObject
    QVNS::IMOXI* GetMOXI() noexcept override;
    bool AddHook(QVNS::IObjectHook* hook) noexcept override;
    void RemoveHook(QVNS::IObjectHook* hook) noexcept override;
    uint16_t GetObjectType() const noexcept override { return GetKind(); }
    uint32_t GetObjectID() const noexcept override { return GetTrashCanID(); }
    void SetUserData(uint32_t value) noexcept override { userData_.store(value); }
    uint32_t GetUserData() const noexcept override { return userData_.load(); }
    void SetUserData2(uint32_t value) noexcept override { userData2_.store(value); }
    uint32_t GetUserData2() const noexcept override { return userData2_.load(); }
    CMOXIObject* GetObject() noexcept override { return owner_ != nullptr ? owner_ : this; }

    /** The final release's work: Cleanup, then every hook in order (each
        call timed in the core's application-call probe), then the delayed
        jobs that refer to this object are cancelled. Runs with the count at
        -1, so releases made meanwhile do nothing. */
    void OnFinalRelease() override;

    /** Registers the object in its core's registry with the release level.
        False without a core or when registration fails. */
    bool Register(uint32_t releaseLevel) noexcept;

    IMOXIObjectCore* GetCore() const noexcept { return core_; }
    /** Takes the core lock of the owning core; nothing without a core. */
    void LockCore() noexcept
    {
        if (core_ != nullptr)
            core_->Lock();
    }
    /** Leaves it once. */
    void UnlockCore() noexcept
    {
        if (core_ != nullptr)
            core_->Unlock();
    }
    /** Set once the object's delayed jobs were cancelled: no job for it runs
        or can be added any more. */
    bool AreDelayedJobsCancelled() const noexcept { return jobsCancelled_.load(); }

  protected:
    /** Releases what the class holds; first step of the final release. Every
        concrete class defines it. On the releasing thread. */
    virtual void Cleanup() = 0;
    /** A delayed job for this object fell due (DelayedJobManager::AddJob's
        two arguments). Does nothing unless a class overrides it. On the
        protocol thread, with the core lock held. */
    virtual void OnDelayedJob(uint32_t argument1, uint32_t argument2);

  private:
    friend class DelayedJobManager;

    void MarkDelayedJobsCancelled() noexcept { jobsCancelled_.store(true); }
    void CallHooks() noexcept;

    IMOXIObjectCore* const core_;
    CMOXIObject* const owner_;
    std::atomic<uint32_t> userData_{0};
    std::atomic<uint32_t> userData2_{0};
    CPointerSet hooks_;
    std::atomic<bool> jobsCancelled_{false};
};

} // namespace QVMOXI
