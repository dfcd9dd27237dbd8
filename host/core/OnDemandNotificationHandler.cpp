/*
 * Takes a handler off its queue on destruction, leaving the work under the core lock to
 * DetachHandler.
 */
#include "host/core/OnDemandNotificationHandler.h"

#include "host/core/NotificationQueue.h"

namespace QVNS
{

Base_OnDemandNotificationHandler::~Base_OnDemandNotificationHandler()
{
    DetachFromNotifications();
}

void Base_OnDemandNotificationHandler::DetachFromNotifications() noexcept
{
    QVMOXI::CNotificationQueue* queue = queue_.load();
    // Null once unlinked, so derived and base destructors can both detach.
    if (queue != nullptr)
        queue->DetachHandler(this);
}

} // namespace QVNS
