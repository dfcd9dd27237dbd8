#pragma once

#include <cstdint>

namespace QVMOXI
{
class CMOXIObject;
}

namespace QVNS
{

class IMOXI;
class IObject;

/** Told when a host object goes: called once during the object's final
    release, on the releasing thread, with the owning core's lock held. The
    object must not be used after the call returns. */
class IObjectHook
{
  public:
    virtual void OnObjectFinalRelease(IObject* object) noexcept = 0;

  protected:
    virtual ~IObjectHook() = default;
};

/** Reference counting of every host object handed to the application. A new
    object holds one reference for its creator; the last Release deletes it.
    Hold references in a QVNS::ObjectRef rather than calling these by hand.
    Any thread. */
class IHookedObject
{
  public:
    /** Adds a reference and gives the new count; gives 0 and adds nothing
        when the object's last reference is already gone (it is being
        finalised and must not be revived). */
    virtual int32_t AddRef() noexcept = 0;
    /** Drops a reference; the last one runs the final release and deletes
        the object. Ignored while the object is being finalised. */
    virtual void Release() noexcept = 0;
    /** The count; -1 while the object is being finalised. */
    virtual int32_t GetRefCount() const noexcept = 0;

  protected:
    virtual ~IHookedObject() = default;
};

/** What every host object offers besides its reference count. */
class IObject
{
  public:
    /** The owning host's interface, or null for an object of no host. */
    virtual IMOXI* GetMOXI() noexcept = 0;
    /** Adds the hook once, under the owning core's lock; null removes every
        hook. False when it could not be added (no memory). The hook is not
        owned. */
    virtual bool AddHook(IObjectHook* hook) noexcept = 0;
    /** Removes the hook under the owning core's lock; null removes every
        hook. */
    virtual void RemoveHook(IObjectHook* hook) noexcept = 0;
    /** The 16-bit object kind. */
    virtual uint16_t GetObjectType() const noexcept = 0;
    /** The registry ID, 0 when not registered. */
    virtual uint32_t GetObjectID() const noexcept = 0;
    /** Two 32-bit values for the application; no lock. */
    virtual void SetUserData(uint32_t value) noexcept = 0;
    virtual uint32_t GetUserData() const noexcept = 0;
    virtual void SetUserData2(uint32_t value) noexcept = 0;
    virtual uint32_t GetUserData2() const noexcept = 0;
    /** The implementing host object, for the host's way back from an
        interface to its own class. */
    virtual QVMOXI::CMOXIObject* GetObject() noexcept = 0;
    virtual ~IObject() = default;
};

} // namespace QVNS
