/*
 * Posts the host's general notifications to the registered handlers, one queued object per
 * handler. Each Post method passes its arguments to PostToEach, which builds a notification of the
 * matching nested class for each handler in the array and hands them to the queue together. When
 * the queue delivers one, its Dispatch calls the matching OnMOXI method with the stored values.
 * Only PostNotification lets the caller choose whether queueing is allowed; the others pass true.
 */
#include "host/core/NotificationManager_MOXI.h"

namespace QVMOXI
{

// The base class keeps the name pointer without copying the text, so kInterfaceName must outlast
// the manager. The typed base also registers the manager with the queue during this call.
NotificationManager_MOXI::NotificationManager_MOXI(CNotificationQueue& queue) noexcept
    : TypedNotificationManager(queue, kInterfaceName)
{
}

void NotificationManager_MOXI::PostNotification(bool mayQueue, QVNS::IMOXI* moxi, uint32_t code,
                                                const QVNS::Endpoint* record) noexcept
{
    // The notification takes its record by reference, so a null record is replaced by the null
    // endpoint. The network clock's reset notification arrives this way.
    const QVNS::Endpoint& data = record != nullptr ? *record : QVNS::kNullEndpoint;
    PostToEach<MOXI_Notification>(mayQueue, moxi, code, data);
}

void NotificationManager_MOXI::PostDeviceDeclaration(QVNS::IMOXI* moxi, uint32_t kind,
                                                     QVNS::IRemoteDevice* device) noexcept
{
    // A device whose last reference is gone cannot be held until delivery;
    // the application would be handed a dangling pointer.
    QVNS::ObjectRef<QVNS::IRemoteDevice> held = QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device);
    if (!held)
        return;
    // held keeps the device alive while the notifications are built; each then shares a reference
    // of its own, so held may go at the end of this method.
    PostToEach<MOXI_DeviceDeclaration>(true, moxi, kind, held.Get());
}

// Carries the identity instead of a device object, so unlike a declaration it needs no live device
// and is posted without that check.
void NotificationManager_MOXI::PostDeviceDiscarded(QVNS::IMOXI* moxi, const QVNS::DeviceID& identity,
                                                   uint32_t reason) noexcept
{
    PostToEach<MOXI_DeviceDiscarded>(true, moxi, identity, reason);
}

// Both identities travel together, so a handler can find what it stored under the old one and move
// it to the new one.
void NotificationManager_MOXI::PostDeviceIdentityChanged(QVNS::IMOXI* moxi, const QVNS::DeviceID& oldIdentity,
                                                         const QVNS::DeviceID& newIdentity) noexcept
{
    PostToEach<MOXI_DeviceIdentityChanged>(true, moxi, oldIdentity, newIdentity);
}

// The two texts pass through PostToEach as plain pointers, and each notification builds its own
// title_ and text_ from them.
void NotificationManager_MOXI::PostWarning(QVNS::IMOXI* moxi, const QVNS::Endpoint& sender, uint16_t code,
                                           uint32_t level, const char* title, const char* text) noexcept
{
    PostToEach<MOXI_Warning>(true, moxi, sender, code, level, title, text);
}

NotificationManager_MOXI::MOXI_Notification::MOXI_Notification(CNotificationQueue& queue,
                                                               const BaseNotificationManager* manager,
                                                               Handler* handler, QVNS::IMOXI* moxi,
                                                               uint32_t code,
                                                               const QVNS::Endpoint& record) noexcept
    : Base(queue, manager, handler), moxi_(moxi), code_(code), record_(record)
{
}

// The handler always gets a valid reference, either to the record given or to the null endpoint
// put in its place.
void NotificationManager_MOXI::MOXI_Notification::Dispatch()
{
    GetHandler()->OnMOXI_Notification(moxi_, code_, record_);
}

// Takes one reference per notification: with three handlers, three references keep the device
// alive, each until its own notification is destroyed.
NotificationManager_MOXI::MOXI_DeviceDeclaration::MOXI_DeviceDeclaration(
    CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler, QVNS::IMOXI* moxi,
    uint32_t kind, QVNS::IRemoteDevice* device) noexcept
    : Base(queue, manager, handler), moxi_(moxi), kind_(kind),
      device_(QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device))
{
}

// The pointer is covered by device_ during the call. A handler that keeps the device for longer
// needs a reference of its own.
void NotificationManager_MOXI::MOXI_DeviceDeclaration::Dispatch()
{
    GetHandler()->OnMOXI_DeviceDeclaration(moxi_, kind_, device_.Get());
}

NotificationManager_MOXI::MOXI_DeviceDiscarded::MOXI_DeviceDiscarded(CNotificationQueue& queue,
                                                                     const BaseNotificationManager* manager,
                                                                     Handler* handler, QVNS::IMOXI* moxi,
                                                                     const QVNS::DeviceID& identity,
                                                                     uint32_t reason) noexcept
    : Base(queue, manager, handler), moxi_(moxi), identity_(identity), reason_(reason)
{
}

// Nothing here looks the device up again; the handler gets the identity and reason given at
// posting time.
void NotificationManager_MOXI::MOXI_DeviceDiscarded::Dispatch()
{
    GetHandler()->OnMOXI_DeviceDiscarded(moxi_, identity_, reason_);
}

NotificationManager_MOXI::MOXI_DeviceIdentityChanged::MOXI_DeviceIdentityChanged(
    CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler, QVNS::IMOXI* moxi,
    const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept
    : Base(queue, manager, handler), moxi_(moxi), oldIdentity_(oldIdentity), newIdentity_(newIdentity)
{
}

// Old identity first, then new: both have the same type, so the compiler would not notice a swap.
void NotificationManager_MOXI::MOXI_DeviceIdentityChanged::Dispatch()
{
    GetHandler()->OnMOXI_DeviceIdentityChanged(moxi_, oldIdentity_, newIdentity_);
}

NotificationManager_MOXI::MOXI_Warning::MOXI_Warning(CNotificationQueue& queue,
                                                     const BaseNotificationManager* manager, Handler* handler,
                                                     QVNS::IMOXI* moxi, const QVNS::Endpoint& sender,
                                                     uint16_t code, uint32_t level, const char* title,
                                                     const char* text) noexcept
    : Base(queue, manager, handler), moxi_(moxi), sender_(sender), code_(code), level_(level), title_(title),
      text_(text)
{
}

// The texts come from the notification's own members, so the pointers handed out should not be
// kept once it is gone.
void NotificationManager_MOXI::MOXI_Warning::Dispatch()
{
    GetHandler()->OnMOXI_Warning(moxi_, sender_, code_, level_, title_.GetText(), text_.GetText());
}

} // namespace QVMOXI
