/*
 * Ties each notification to its handler by a pending count and links notifications into a FIFO
 * through their own next_ pointers. The constructor counts a non-null handler as pending, and
 * ForgetHandler takes that count back; the destructor, Discard and Clear all go through it.
 * Deliver calls Dispatch only while the handler is set and does not drop the count itself, so the
 * notification stays pending until it is forgotten or deleted.
 */
#include "host/core/QueuedNotification.h"

#include "host/core/NotificationQueue.h"
#include "net/platform/Log.h"

namespace QVMOXI
{

BaseQueuedNotification::BaseQueuedNotification(CNotificationQueue& queue,
                                               const BaseNotificationManager* manager,
                                               QVNS::Base_OnDemandNotificationHandler* handler) noexcept
    : queue_(queue), manager_(manager), handler_(handler)
{
    if (handler_ != nullptr)
        queue_.CountPending(handler_);
}

BaseQueuedNotification::~BaseQueuedNotification()
{
    ForgetHandler(handler_);
}

void BaseQueuedNotification::Deliver() noexcept
{
    if (handler_ == nullptr)
        return;
    try
    {
        Dispatch();
    }
    catch (...)
    {
        // The application's exception must not unwind through the queue,
        // which would be left mid-delivery.
        QVG::Log("BaseQueuedNotification::Deliver : a notification handler threw\n");
    }
}

bool BaseQueuedNotification::ForgetHandler(const QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    if (handler == nullptr || handler_ != handler)
        return false;
    QVNS::Base_OnDemandNotificationHandler* forgotten = handler_;
    // Cleared before the count is dropped, so a second call finds no handler and returns false:
    // one CountPending is matched by one DropPending.
    handler_ = nullptr;
    queue_.DropPending(forgotten);
    return true;
}

void BaseQueuedNotification::Discard(BaseQueuedNotification* notification) noexcept
{
    if (notification == nullptr)
        return;
    notification->ForgetHandler(notification->handler_);
    delete notification;
}

void CNotificationChain::Clear() noexcept
{
    // Every handler is let go before anything is released (see Discard).
    for (BaseQueuedNotification* n = head_; n != nullptr; n = n->next_)
        n->ForgetHandler(n->handler_);
    while (head_ != nullptr)
    {
        BaseQueuedNotification* next = head_->next_;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = 0;
}

void CNotificationChain::Append(BaseQueuedNotification* notification) noexcept
{
    if (notification == nullptr)
        return;
    // Only this one notification is appended. Whoever re-appends a chain from Take must read each
    // next_ first, since it is cut here.
    notification->next_ = nullptr;
    if (tail_ == nullptr)
        head_ = notification;
    else
        tail_->next_ = notification;
    tail_ = notification;
    ++count_;
}

BaseQueuedNotification* CNotificationChain::Take() noexcept
{
    BaseQueuedNotification* head = head_;
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
    return head;
}

BaseQueuedNotification* CNotificationChain::RemoveHead() noexcept
{
    BaseQueuedNotification* head = head_;
    if (head == nullptr)
        return nullptr;
    head_ = head->next_;
    // Without this, the next Append would link behind a notification that has already been given
    // away, and head_ would stay null.
    if (head_ == nullptr)
        tail_ = nullptr;
    head->next_ = nullptr;
    --count_;
    return head;
}

} // namespace QVMOXI
