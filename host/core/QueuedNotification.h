#pragma once

#include <cstdint>

namespace QVNS
{
class Base_OnDemandNotificationHandler;
}

namespace QVMOXI
{

class BaseNotificationManager;
class CNotificationQueue;

/** One call to one application handler, waiting in (or passing through) the
    notification queue. A manager creates one per handler and posts it; the
    queue owns it from then on and deletes it after delivery.

    While the notification names its handler it counts as pending on that
    handler, which keeps the handler linked to the queue: destroying the
    handler (or removing it from the manager) makes the notification forget
    it, and it is then delivered to nobody. Created, forgotten, delivered
    and deleted under the core lock of the queue's host. */
class BaseQueuedNotification
{
  public:
    BaseQueuedNotification(const BaseQueuedNotification&) = delete;
    BaseQueuedNotification& operator=(const BaseQueuedNotification&) = delete;
    /** Releases what the notification holds; forgets its handler. */
    virtual ~BaseQueuedNotification();

    /** Calls the handler (Dispatch) when it is still set. An exception from
        the application's code stops here. */
    void Deliver() noexcept;
    /** Clears the handler when it is that one; true when it was. */
    bool ForgetHandler(const QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** Forgets the handler, then deletes the notification. Releasing what
        a notification holds can run application code (an object's hooks)
        that destroys the handler, so the handler is let go first. */
    static void Discard(BaseQueuedNotification* notification) noexcept;

    /** The handler, or null once forgotten. */
    QVNS::Base_OnDemandNotificationHandler* GetBaseHandler() const noexcept { return handler_; }
    /** The manager that created the notification (compared, never used:
        it may be gone). */
    const BaseNotificationManager* GetManager() const noexcept { return manager_; }

  protected:
    /** For queue's host, created by manager (may be null) for handler (may
        be null: delivered to nobody). */
    BaseQueuedNotification(CNotificationQueue& queue, const BaseNotificationManager* manager,
                           QVNS::Base_OnDemandNotificationHandler* handler) noexcept;

    /** Makes the class's call on the handler, which is set. */
    virtual void Dispatch() = 0;

  private:
    friend class CNotificationQueue;
    friend class CNotificationChain;

    BaseQueuedNotification* next_ = nullptr;
    CNotificationQueue& queue_;
    const BaseNotificationManager* const manager_;
    QVNS::Base_OnDemandNotificationHandler* handler_;
};

/** A queued notification for a handler of interface H (a class derived from
    QVNS::Base_OnDemandNotificationHandler). */
template <class H> class TypedQueuedNotification : public BaseQueuedNotification
{
  protected:
    TypedQueuedNotification(CNotificationQueue& queue, const BaseNotificationManager* manager,
                            H* handler) noexcept
        : BaseQueuedNotification(queue, manager, handler)
    {
    }

    /** The handler; set whenever Dispatch runs. */
    H* GetHandler() const noexcept { return static_cast<H*>(GetBaseHandler()); }
};

/** A FIFO of notifications linked through themselves: what a manager has
    created and not yet posted, and the queue's pending notifications.
    Deletes what it still holds when it goes. */
class CNotificationChain
{
  public:
    CNotificationChain() noexcept = default;
    ~CNotificationChain() { Clear(); }
    CNotificationChain(const CNotificationChain&) = delete;
    CNotificationChain& operator=(const CNotificationChain&) = delete;

    /** Appends notification (null: nothing). */
    void Append(BaseQueuedNotification* notification) noexcept;
    /** Gives the chain (linked through the notifications) to the caller and
        empties this one. */
    BaseQueuedNotification* Take() noexcept;
    /** The oldest notification, still linked; null when empty. */
    BaseQueuedNotification* GetHead() const noexcept { return head_; }
    /** Unlinks the oldest notification and gives it to the caller. */
    BaseQueuedNotification* RemoveHead() noexcept;
    /** Lets every handler go, then deletes every notification (a release
        may run application code that destroys a handler). */
    void Clear() noexcept;
    bool IsEmpty() const noexcept { return head_ == nullptr; }
    uint32_t GetCount() const noexcept { return count_; }

  private:
    BaseQueuedNotification* head_ = nullptr;
    BaseQueuedNotification* tail_ = nullptr;
    uint32_t count_ = 0;
};

} // namespace QVMOXI
