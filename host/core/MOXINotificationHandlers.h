#pragma once

#include "host/core/OnDemandNotificationHandler.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{

class IAsync;
class IDeviceEnumerationContext;
class IMOXI;
class IRemoteDevice;

/** The application's handler of the host's own notifications (registered
    through the host's AddNotificationHandler). Calls come from the
    notification queue: on the posting thread when no on-demand handler is
    installed, otherwise on the thread that processes the pending
    notifications; mostly with the core lock held. Pointer arguments are
    valid for the call only; keep a device with AddRef. */
class IMOXI_NotificationHandler : public Base_OnDemandNotificationHandler
{
  public:
    /** Detaches from the queue before the handler's own part goes. */
    ~IMOXI_NotificationHandler() override;

    /** A notification code (MNT_..., MOXINotificationCodes.h) with its data
        record (the null endpoint unless the code says otherwise). */
    virtual void OnMOXI_Notification(IMOXI* moxi, uint32_t code, const Endpoint& data) = 0;
    /** A remote device was declared: kind 0 first declaration, 1
        redeclaration, 2 answer to a search. Does nothing by default. */
    virtual void OnMOXI_DeviceDeclaration(IMOXI* moxi, uint32_t kind, IRemoteDevice* device);
    /** A device left the network, with the host's reason. Does nothing by
        default. */
    virtual void OnMOXI_DeviceDiscarded(IMOXI* moxi, const DeviceID& identity, uint32_t reason);
    /** A device changed its identity. Does nothing by default. */
    virtual void OnMOXI_DeviceIdentityChanged(IMOXI* moxi, const DeviceID& oldIdentity,
                                              const DeviceID& newIdentity);
    /** A health warning from sender; title and text are null when empty.
        Does nothing by default. */
    virtual void OnMOXI_Warning(IMOXI* moxi, const Endpoint& sender, uint16_t code, uint32_t level,
                                const char* title, const char* text);
};

/** Told each time a notification is queued, so that the application can
    have it delivered (through the host's ProcessPendingNotifications) on a
    thread of its choice. One call per queued notification, on the posting
    thread with the core lock held: the protocol thread for most codes, the
    discovery thread for codes 30 and 31. It is no queue handler: the
    application sets and clears it on the host and keeps it alive while
    set. */
class IMOXI_OnDemandNotificationHandler
{
  public:
    /** moxi: the host whose queue got the notification (may be null). */
    virtual void OnMOXI_NotificationQueued(IMOXI* moxi) = 0;
    virtual ~IMOXI_OnDemandNotificationHandler() = default;
};

/** The application's handler of one device search's results. */
class IMOXI_RemoteDevice_Find_AsyncReturnHandler : public Base_OnDemandNotificationHandler
{
  public:
    /** Detaches from the queue before the handler's own part goes. */
    ~IMOXI_RemoteDevice_Find_AsyncReturnHandler() override;

    /** A result of the search request: status 129 a device (with device and
        context), 128 no further device, 132 failed or cancelled, 135 timed
        out. device and context may be null and are valid for the call only
        (AddRef to keep them). */
    virtual void OnMOXI_RemoteDevice_Find_Return(IAsync* request, uint32_t status, IRemoteDevice* device,
                                                 IDeviceEnumerationContext* context) = 0;
};

} // namespace QVNS
