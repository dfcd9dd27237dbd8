#pragma once

#include "net/platform/NamedMutex.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

namespace QVG
{

class CTrashCan;

/** The base of every object registered in an object registry (the trash
    can): registry, 32-bit object ID (0 = not registered), reference count,
    registration time, kind, optional flag and release level. The registry
    does not own the object; the object base of the host deletes it at its
    last release. */
class CTrashCanItem
{
  public:
    /** Not registered, reference count 1, time 0, release level 0. */
    CTrashCanItem(uint16_t kind, bool optional) noexcept;
    CTrashCanItem(const CTrashCanItem&) = delete;
    CTrashCanItem& operator=(const CTrashCanItem&) = delete;
    /** Leaves its registry when still registered, so that no registry keeps
        a pointer to a deleted object. */
    virtual ~CTrashCanItem();

    /** Runs when the last reference goes (the object base defines it). */
    virtual void OnFinalRelease() = 0;

    /** Removes the object from its registry (under the registry's lock) and
        clears its ID; nothing when unregistered. The reference count is not
        touched. Any thread. */
    void Unregister() noexcept;

    /** The registry's 32-bit ID, 0 when not registered. Any thread. */
    uint32_t GetTrashCanID() const noexcept { return id_.load(); }
    CTrashCan* GetTrashCan() const noexcept { return owner_.load(); }
    /** Milliseconds (GetTimeMilliseconds) at registration. */
    uint32_t GetRegistrationTime() const noexcept { return registrationTime_.load(); }
    uint16_t GetKind() const noexcept { return kind_; }
    bool IsOptional() const noexcept { return optional_; }
    /** Objects of higher levels leave first at CTrashCan::UnregisterAll. Set
        before registering. */
    void SetReleaseLevel(uint32_t level) noexcept { releaseLevel_.store(level); }
    uint32_t GetReleaseLevel() const noexcept { return releaseLevel_.load(); }

  protected:
    /** The signed reference count: a new object holds 1; -1 marks an object
        whose final release is running. Changed only atomically by the object
        base. */
    std::atomic<int32_t>& ReferenceCount() noexcept { return referenceCount_; }
    const std::atomic<int32_t>& ReferenceCount() const noexcept { return referenceCount_; }

  private:
    friend class CTrashCan;

    std::atomic<CTrashCan*> owner_{nullptr};
    std::atomic<uint32_t> id_{0};
    std::atomic<int32_t> referenceCount_{1};
    std::atomic<uint32_t> registrationTime_{0};
    const uint16_t kind_;
    const bool optional_;
    std::atomic<uint32_t> releaseLevel_{0};
};

/** The registry of a host's live objects: gives each object a process-wide
    32-bit ID (from 1; 0 is never given), remembers when it was registered
    and lets the host unregister all of them at shutdown. Guarded by
    "TrashCanMtx"; any thread. Owns no object. */
class CTrashCan
{
  public:
    /** Level at which UnregisterAll starts; higher levels count as this one. */
    static constexpr uint32_t kHighestReleaseLevel = 255;

    CTrashCan() noexcept;
    CTrashCan(const CTrashCan&) = delete;
    CTrashCan& operator=(const CTrashCan&) = delete;
    /** Forgets the objects (they are not touched). */
    ~CTrashCan();

    /** Registers the object: false for none; true without registering for an
        optional object; true for one that already has an ID. Otherwise sets
        the registration time, gives the next free ID (skipping IDs still
        registered here, and 0 after the wrap) and inserts it; false when the
        insertion fails (the object keeps ID 0 and stays usable). */
    bool Register(CTrashCanItem* object) noexcept;
    /** Sets the release level, then Register. */
    bool Register(CTrashCanItem* object, uint32_t releaseLevel) noexcept;

    /** Removes the object's entry (by its ID) and clears its ID and registry;
        nothing when it is not registered here. */
    void Remove(CTrashCanItem* object) noexcept;

    /** Unregisters every object, release level 255 (and above) first, down to
        0, each level in ID order. The objects are not released or deleted.
        onUnregistered, when given, sees each object just after it left (for
        a report of what was still alive); it runs under "TrashCanMtx" and
        must not call into the registry (asserted). */
    void UnregisterAll(const std::function<void(CTrashCanItem&)>& onUnregistered = nullptr) noexcept;

    /** Registered objects, read under the lock. */
    uint32_t GetCount() noexcept;
    /** The highest count ever reached; it does not fall when objects leave. */
    uint32_t GetMaximumCount() noexcept;
    CNamedMutex& GetMutex() noexcept { return mutex_; }

    /** For tests: the value the process-wide next-ID counter hands out next. */
    static void SetNextIDForTesting(uint32_t id) noexcept;
    static uint32_t GetNextIDForTesting() noexcept;

  private:
    static uint32_t ClaimNextID() noexcept;
    void EraseLocked(CTrashCanItem& object) noexcept;

    std::map<uint32_t, CTrashCanItem*> items_;
    CNamedMutex mutex_{"TrashCanMtx"};
    uint32_t maximumCount_ = 0;
};

} // namespace QVG
