#pragma once

#include "host/core/QueuedNotification.h"

#include <cstdint>

namespace QVNS
{
class Base_OnDemandNotificationHandler;
class IMOXI_OnDemandNotificationHandler;
} // namespace QVNS

namespace QVMOXI
{

class BaseNotificationManager;
class IMOXIObjectCore;

/** The host core's notification queue: every notification for the
    application (except the local devices' output notifications) passes
    through it. A poster (a manager) creates one queued notification per
    handler and posts them; the queue either delivers each at once on the
    posting thread or, when the application installed an on-demand handler,
    keeps it and tells that handler, which is expected to call
    ProcessQueue (through the host's ProcessPendingNotifications).

    Every delivery is timed in the core's application-call probe.

    Locking: the queue, its managers, their handler arrays and the handlers'
    registration fields belong to the core lock ("MOXICore", re-entrant).
    Every operation takes it itself, so any thread may post (the discovery
    thread posts codes 30 and 31); deliveries and the on-demand handler run
    with it held. Lock order: the core lock, then whatever the application
    takes (the whole list: LOCK_ORDER.md). */
class CNotificationQueue
{
  public:
    /** For core, which outlives the queue; its lock must be usable from
        now on (the managers register during the core's construction). */
    explicit CNotificationQueue(IMOXIObjectCore& core) noexcept;
    /** Drops what is still queued (delivered to nobody) and unregisters the
        remaining managers, which forget their handlers. */
    ~CNotificationQueue();
    CNotificationQueue(const CNotificationQueue&) = delete;
    CNotificationQueue& operator=(const CNotificationQueue&) = delete;

    /** Installs the application's on-demand handler (null: deliver at
        once). Not owned; the application keeps it alive while installed. */
    void SetOnDemandHandler(QVNS::IMOXI_OnDemandNotificationHandler* handler) noexcept;
    QVNS::IMOXI_OnDemandNotificationHandler* GetOnDemandHandler() const noexcept;

    /** Takes ownership of notification, and of the notifications linked
        after it when it heads a chain (CNotificationChain::Take). With
        mayQueue and an on-demand handler all are appended to the queue,
        then the handler is called once for each, with the core's public
        interface; otherwise each is delivered at once, timed, and deleted.
        Null posts nothing. Any thread. */
    void Post(bool mayQueue, BaseQueuedNotification* notification) noexcept;

    /** Delivers every queued notification in order, each timed, including
        those posted while it runs. Returns at once when a delivery is
        already in progress (a handler called back into it). Any thread;
        from the host's ProcessPendingNotifications, its final release and
        its reset. */
    void ProcessQueue() noexcept;

    /** Appends manager to the managers (the typed managers do it when they
        are constructed). */
    void RegisterManager(BaseNotificationManager* manager) noexcept;
    /** Unlinks manager, which forgets all its handlers and is detached.
        Nothing when it is not registered here. */
    void UnregisterManager(BaseNotificationManager* manager) noexcept;
    /** Detaches handler completely (its destruction): every manager drops
        all its registrations, every queued notification for it is
        forgotten, and it is unlinked from the queue. Nothing when the
        handler is not attached to this queue. */
    void DetachHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept;

    /** Notifications waiting in the queue. */
    uint32_t GetPendingCount() const noexcept;
    /** Whether ProcessQueue is delivering (on some thread). */
    bool IsDelivering() const noexcept;
    IMOXIObjectCore& GetCore() const noexcept { return core_; }

    // The bookkeeping of handlers, for the managers and the queued
    // notifications; each under the core lock, which the caller holds
    // (asserted).

    /** Whether handler may be registered here: it is attached to no queue,
        or to this one. */
    bool CanServe(const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept;
    /** Links handler to this queue and counts one registration under
        interfaceName. */
    void CountRegistration(QVNS::Base_OnDemandNotificationHandler* handler,
                           const char* interfaceName) noexcept;
    /** Removes count registrations (not below 0); unlinks the handler when
        nothing holds it any more. */
    void DropRegistrations(QVNS::Base_OnDemandNotificationHandler* handler, uint32_t count) noexcept;
    /** Links handler and counts one notification that names it. */
    void CountPending(QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** One such notification less; unlinks the handler when nothing holds
        it any more. */
    void DropPending(QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** Makes every notification for handler (null: for any handler) that
        is queued or being posted forget it; only those created by manager
        unless manager is null. */
    void ForgetQueued(const QVNS::Base_OnDemandNotificationHandler* handler,
                      const BaseNotificationManager* manager) noexcept;

  private:
    friend class BaseNotificationManager;

    /** A chain being posted: its rest is still reachable for forgetting. */
    struct PostBatch
    {
        BaseQueuedNotification* head;
        PostBatch* outer;
    };

    void CallOnDemandHandler() noexcept;
    void DeliverTimed(BaseQueuedNotification* notification) noexcept;
    void UnlinkIfIdle(QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    /** Removes manager from the list when it is there. */
    void UnlinkManager(const BaseNotificationManager* manager) noexcept;

    IMOXIObjectCore& core_;
    QVNS::IMOXI_OnDemandNotificationHandler* onDemandHandler_ = nullptr;
    CNotificationChain pending_;
    BaseNotificationManager* managers_ = nullptr;
    bool delivering_ = false;
    PostBatch* batches_ = nullptr;
};

} // namespace QVMOXI
