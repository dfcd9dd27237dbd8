#include "host/core/NotificationQueue.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/core/NotificationManager.h"
#include "host/core/OnDemandNotificationHandler.h"
#include "host/core/QueuedNotification.h"
#include "net/platform/Clock.h"
#include "net/platform/TimingStatistics.h"
#include "net/types/Contract.h"
#include "net/platform/Log.h"

namespace QVMOXI
{

CNotificationQueue::CNotificationQueue(IMOXIObjectCore& core) noexcept : core_(core) {}

CNotificationQueue::~CNotificationQueue()
{
    CCoreLock lock(&core_);
    pending_.Clear();
    while (managers_ != nullptr)
        UnregisterManager(managers_);
}

void CNotificationQueue::SetOnDemandHandler(QVNS::IMOXI_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    onDemandHandler_ = handler;
}

QVNS::IMOXI_OnDemandNotificationHandler* CNotificationQueue::GetOnDemandHandler() const noexcept
{
    CCoreLock lock(&core_);
    return onDemandHandler_;
}

void CNotificationQueue::Post(bool mayQueue, BaseQueuedNotification* notification) noexcept
{
    if (notification == nullptr)
        return;
    CCoreLock lock(&core_);
    if (mayQueue && onDemandHandler_ != nullptr)
    {
        // The whole chain is queued before the application hears of it: an
        // on-demand handler that processes the queue at once would otherwise
        // see notifications posted by the first handler overtake the rest of
        // this chain, and later handlers would get them out of order.
        uint32_t queued = 0;
        while (notification != nullptr)
        {
            BaseQueuedNotification* next = notification->next_;
            pending_.Append(notification);
            notification = next;
            ++queued;
        }
        for (; queued != 0; --queued)
            CallOnDemandHandler();
        return;
    }
    // The rest of the chain stays reachable while the application runs, so
    // that a handler destroyed meanwhile is forgotten by its notifications
    // not yet delivered.
    PostBatch batch{notification, batches_};
    batches_ = &batch;
    while (batch.head != nullptr)
    {
        // Delivered while still heading the batch, so that its handler's
        // destruction during the call reaches it too.
        BaseQueuedNotification* current = batch.head;
        DeliverTimed(current);
        batch.head = current->next_;
        current->next_ = nullptr;
        BaseQueuedNotification::Discard(current);
    }
    batches_ = batch.outer;
}

void CNotificationQueue::ProcessQueue() noexcept
{
    CCoreLock lock(&core_);
    // Mended: a handler that processes the queue from inside a delivery
    // returns here; what it posted is delivered by the run below.
    if (delivering_)
        return;
    delivering_ = true;
    while (BaseQueuedNotification* current = pending_.GetHead())
    {
        // The head stays linked while it is delivered, so that a handler
        // destroyed during the call still reaches it.
        DeliverTimed(current);
        BaseQueuedNotification::Discard(pending_.RemoveHead());
    }
    delivering_ = false;
}

void CNotificationQueue::RegisterManager(BaseNotificationManager* manager) noexcept
{
    if (manager == nullptr)
        return;
    CCoreLock lock(&core_);
    if (manager->queue_.load() != nullptr)
        return;
    manager->next_ = nullptr;
    BaseNotificationManager** link = &managers_;
    while (*link != nullptr)
        link = &(*link)->next_;
    *link = manager;
    manager->queue_.store(this);
}

void CNotificationQueue::UnregisterManager(BaseNotificationManager* manager) noexcept
{
    if (manager == nullptr)
        return;
    CCoreLock lock(&core_);
    if (manager->queue_.load() != this)
        return;
    manager->ForgetAllHandlers();
    UnlinkManager(manager);
    manager->queue_.store(nullptr);
}

void CNotificationQueue::DetachHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    if (handler == nullptr)
        return;
    CCoreLock lock(&core_);
    if (handler->queue_.load() != this)
        return;
    // Mended: every registration goes, however many the handler holds, so
    // that no manager keeps a pointer to a destroyed handler.
    for (BaseNotificationManager* manager = managers_; manager != nullptr; manager = manager->next_)
        manager->DropHandler(handler);
    ForgetQueued(handler, nullptr);
    handler->registrations_.store(0);
    UnlinkIfIdle(handler);
}

uint32_t CNotificationQueue::GetPendingCount() const noexcept
{
    CCoreLock lock(&core_);
    return pending_.GetCount();
}

bool CNotificationQueue::IsDelivering() const noexcept
{
    CCoreLock lock(&core_);
    return delivering_;
}

bool CNotificationQueue::CanServe(const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    if (handler == nullptr)
        return false;
    const CNotificationQueue* queue = handler->queue_.load();
    return queue == nullptr || queue == this;
}

void CNotificationQueue::CountRegistration(QVNS::Base_OnDemandNotificationHandler* handler,
                                           const char* interfaceName) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    handler->queue_.store(this);
    ++handler->registrations_;
    handler->interfaceName_.store(interfaceName);
}

void CNotificationQueue::DropRegistrations(QVNS::Base_OnDemandNotificationHandler* handler,
                                           uint32_t count) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    const uint32_t held = handler->registrations_.load();
    handler->registrations_.store(count < held ? held - count : 0);
    UnlinkIfIdle(handler);
}

void CNotificationQueue::CountPending(QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    handler->queue_.store(this);
    ++handler->pending_;
}

void CNotificationQueue::DropPending(QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    if (handler->pending_.load() != 0)
        --handler->pending_;
    UnlinkIfIdle(handler);
}

void CNotificationQueue::ForgetQueued(const QVNS::Base_OnDemandNotificationHandler* handler,
                                      const BaseNotificationManager* manager) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    const auto forgetIn = [handler, manager](BaseQueuedNotification* n)
    {
        for (; n != nullptr; n = n->next_)
        {
            if (manager == nullptr || n->GetManager() == manager)
                n->ForgetHandler(handler != nullptr ? handler : n->GetBaseHandler());
        }
    };
    forgetIn(pending_.GetHead());
    for (PostBatch* batch = batches_; batch != nullptr; batch = batch->outer)
        forgetIn(batch->head);
}

void CNotificationQueue::CallOnDemandHandler() noexcept
{
    // Read for every call: the application may remove it meanwhile.
    QVNS::IMOXI_OnDemandNotificationHandler* handler = onDemandHandler_;
    if (handler == nullptr)
        return;
    try
    {
        handler->OnMOXI_NotificationQueued(core_.GetMOXIInterface());
    }
    catch (...)
    {
        // Stopped here: the notification stays queued.
        QVG::Log("CNotificationQueue : the on-demand notification handler threw\n");
    }
}

void CNotificationQueue::DeliverTimed(BaseQueuedNotification* notification) noexcept
{
    // Measured here and added as one sample, rather than with the probe's
    // own start and stop, because deliveries nest (a handler that posts is
    // delivered to at once) and other threads time their hooks in the same
    // probe: each call still gets its own duration.
    if (notification->GetBaseHandler() == nullptr)
        return; // forgotten: no call into the application
    const uint64_t start = QVG::GetTimeMicroseconds();
    notification->Deliver();
    core_.GetApplicationCallProbe().AddSample(QVG::GetTimeMicroseconds() - start);
}

void CNotificationQueue::UnlinkIfIdle(QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    if (handler->registrations_.load() == 0 && handler->pending_.load() == 0)
        handler->queue_.store(nullptr);
}

void CNotificationQueue::UnlinkManager(const BaseNotificationManager* manager) noexcept
{
    MORVIK_ASSERT(core_.IsLockHeldByCurrentThread());
    for (BaseNotificationManager** link = &managers_; *link != nullptr; link = &(*link)->next_)
    {
        if (*link == manager)
        {
            *link = manager->next_;
            return;
        }
    }
}

} // namespace QVMOXI
