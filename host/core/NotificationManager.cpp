/*
 * Does the registration bookkeeping shared by the notification managers, in one form for an array
 * of handlers and one for a single slot. Each change to the array or slot is matched by a change
 * to the queue's own count for that handler, so the two must move together under the core lock.
 * Forgetting a handler also withdraws its queued notifications from this manager, while clearing a
 * slot leaves them. Once detached, a manager has a null queue and its operations change nothing.
 */
#include "host/core/NotificationManager.h"

#include "host/core/OnDemandNotificationHandler.h"

namespace QVMOXI
{

BaseNotificationManager::BaseNotificationManager(CNotificationQueue& queue,
                                                 const char* interfaceName) noexcept
    : core_(queue.GetCore()), interfaceName_(interfaceName)
{
}

BaseNotificationManager::~BaseNotificationManager()
{
    // The typed managers unregister in their own destructors, while their
    // ForgetAllHandlers can still run; this only keeps the list sound.
    if (queue_.load() != nullptr)
    {
        CCoreLock lock(&core_);
        DetachFromQueue();
    }
}

// Belongs in the derived destructor: by the time the base destructor runs, the derived handler
// storage is gone and ForgetAllHandlers can no longer be called.
void BaseNotificationManager::Unregister() noexcept
{
    CNotificationQueue* queue = queue_.load();
    if (queue != nullptr)
        queue->UnregisterManager(this);
}

// Takes no lock itself, so the caller must hold the core lock. A second call finds no queue and
// returns.
void BaseNotificationManager::DetachFromQueue() noexcept
{
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr)
        return;
    queue->UnlinkManager(this);
    queue_.store(nullptr);
}

bool BaseNotificationManager::AddToArray(CHandlerArray& handlers,
                                         QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr || !queue->CanServe(handler))
        return false;
    const int32_t present = handlers.IndexOf(handler);
    // A handler already present gets a higher count, not a second entry, so it is still notified
    // once per post.
    if (present >= 0)
        handlers.AddRegistration(static_cast<uint16_t>(present));
    else if (handlers.Add(handler) < 0)
        return false; // out of memory: nothing counted for a handler not in the array
    // Counted only after the array holds the handler, so the failed paths above leave nothing to
    // undo.
    queue->CountRegistration(handler, interfaceName_);
    return true;
}

bool BaseNotificationManager::ForgetInArray(CHandlerArray& handlers,
                                            QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    const int32_t found = handlers.IndexOf(handler);
    // Mended: a handler that is not here loses no registration (and is not
    // detached while another manager still holds it).
    if (queue == nullptr || found < 0)
        return false;
    // With two registrations, the first removal leaves 1 and keeps both the entry and its queued
    // notifications; the second reaches 0 and drops them. The queue's count falls by one either
    // way.
    if (handlers.DropRegistration(static_cast<uint16_t>(found)) == 0)
    {
        handlers.Remove(handler);
        queue->ForgetQueued(handler, this);
    }
    queue->DropRegistrations(handler, 1);
    return true;
}

void BaseNotificationManager::DropFromArray(CHandlerArray& handlers,
                                            QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    const int32_t found = handlers.IndexOf(handler);
    if (queue == nullptr || found < 0)
        return;
    // Read before Remove, which takes away the entry that found refers to. All of these
    // registrations are then returned to the queue in one step.
    const uint32_t registrations = handlers.GetRegistrations(static_cast<uint16_t>(found));
    handlers.Remove(handler);
    queue->ForgetQueued(handler, this);
    queue->DropRegistrations(handler, registrations);
}

void BaseNotificationManager::ForgetArray(CHandlerArray& handlers) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr)
        return;
    // A null handler here covers the notifications of all handlers, limited to those this manager
    // posted.
    queue->ForgetQueued(nullptr, this);
    // Must run before Clear, which discards the handlers and counts that the queue still has to
    // give back.
    for (uint16_t index = 0; index < handlers.GetCount(); ++index)
        queue->DropRegistrations(handlers.Get(index), handlers.GetRegistrations(index));
    // Emptied rather than kept: a handler destroyed later no longer reaches
    // a detached manager, so its entry would be left dangling.
    handlers.Clear();
    DetachFromQueue();
}

uint32_t
BaseNotificationManager::CountInArray(const CHandlerArray& handlers,
                                      const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept
{
    CCoreLock lock(&core_);
    const int32_t found = handlers.IndexOf(handler);
    return found < 0 ? 0 : handlers.GetRegistrations(static_cast<uint16_t>(found));
}

// Replaces the slot's handler while keeping exactly one registration for whichever handler is in
// it; null just empties it.
bool BaseNotificationManager::SetSingle(QVNS::Base_OnDemandNotificationHandler*& slot,
                                        QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr)
        return false;
    // Setting the same handler again must not count a second registration, since clearing the slot
    // drops only one.
    if (handler == slot)
        return true;
    // Tested before the old handler is released, so a refused replacement leaves the slot as it
    // was.
    if (handler != nullptr && !queue->CanServe(handler))
        return false;
    ClearSingle(slot);
    if (handler != nullptr)
    {
        queue->CountRegistration(handler, interfaceName_);
        slot = handler;
    }
    return true;
}

// Gives back the registration but does not call ForgetQueued, so results already posted can still
// reach the handler. ForgetSingle is the variant that withdraws them.
void BaseNotificationManager::ClearSingle(QVNS::Base_OnDemandNotificationHandler*& slot) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    QVNS::Base_OnDemandNotificationHandler* handler = slot;
    if (queue == nullptr || handler == nullptr)
        return;
    slot = nullptr;
    queue->DropRegistrations(handler, 1);
}

bool BaseNotificationManager::ForgetSingle(QVNS::Base_OnDemandNotificationHandler*& slot,
                                           const QVNS::Base_OnDemandNotificationHandler* handler) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr || handler == nullptr || slot != handler)
        return false;
    // The slot's own pointer is kept because the handler parameter is const, and the slot is
    // emptied before the queue is told.
    QVNS::Base_OnDemandNotificationHandler* forgotten = slot;
    slot = nullptr;
    queue->ForgetQueued(forgotten, this);
    queue->DropRegistrations(forgotten, 1);
    return true;
}

void BaseNotificationManager::ForgetAllSingle(QVNS::Base_OnDemandNotificationHandler*& slot) noexcept
{
    CCoreLock lock(&core_);
    CNotificationQueue* queue = queue_.load();
    if (queue == nullptr)
        return;
    // Also the results queued after the task cleared its handler: without
    // the manager (and its task) they must reach nobody.
    queue->ForgetQueued(nullptr, this);
    // Must come before DetachFromQueue: ClearSingle returns early without a queue, which would
    // leave the slot filled and the registration counted.
    ClearSingle(slot);
    DetachFromQueue();
}

} // namespace QVMOXI
