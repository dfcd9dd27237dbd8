#pragma once

namespace QVNS
{
class IMOXI;
}

namespace QVG
{
class CTimingStatistics;
class CTrashCan;
} // namespace QVG

namespace QVMOXI
{

class DelayedJobManager;

/** What the object base needs of the host core that owns its objects: the
    core lock ("MOXICore", re-entrant, first in LOCK_ORDER.md), the object
    registry, the delayed-job manager, the probe that times calls into the
    application, and the public interface handed to the application. The host core (CMOXICore)
    implements it (its Lock and Unlock then serve this interface and the
    public host interface alike); tests implement it with a small fake.
    Any thread. */
class IMOXIObjectCore
{
  public:
    /** Enters the core lock (re-entrant on one thread). */
    virtual void Lock() noexcept = 0;
    /** Leaves it once. */
    virtual void Unlock() noexcept = 0;
    /** Whether the calling thread holds the core lock, for the assertions of
        "under the core lock" contracts. */
    virtual bool IsLockHeldByCurrentThread() const noexcept = 0;
    virtual QVG::CTrashCan& GetObjectRegistry() noexcept = 0;
    virtual DelayedJobManager& GetDelayedJobManager() noexcept = 0;
    /** Times every call into application code (hooks, handlers). */
    virtual QVG::CTimingStatistics& GetApplicationCallProbe() noexcept = 0;
    /** The public interface of the host, or null while it has none. */
    virtual QVNS::IMOXI* GetMOXIInterface() noexcept = 0;

  protected:
    virtual ~IMOXIObjectCore() = default;
};

/** Holds the core lock for its scope; a null core locks nothing. */
class CCoreLock
{
  public:
    explicit CCoreLock(IMOXIObjectCore* core) noexcept : core_(core)
    {
        if (core_ != nullptr)
            core_->Lock();
    }
    ~CCoreLock()
    {
        if (core_ != nullptr)
            core_->Unlock();
    }
    CCoreLock(const CCoreLock&) = delete;
    CCoreLock& operator=(const CCoreLock&) = delete;

  private:
    IMOXIObjectCore* const core_;
};

} // namespace QVMOXI
