/*
 * Carries a search result to the application in two steps: PostReturn wraps it in a notification
 * for the handler, and Dispatch unpacks it into the handler's call, at once or when the queue is
 * processed.
 */
#include "host/core/NotificationManager_MOXI_RemoteDevice_Find.h"

namespace QVMOXI
{

NotificationManager_MOXI_RemoteDevice_Find::NotificationManager_MOXI_RemoteDevice_Find(
    CNotificationQueue& queue) noexcept
    : TypedAsyncReturnManager(queue, kInterfaceName)
{
}

bool NotificationManager_MOXI_RemoteDevice_Find::PostReturn(bool mayQueue, QVG::IAsyncTask* task,
                                                            uint32_t status, QVNS::IRemoteDevice* device,
                                                            QVNS::IDeviceEnumerationContext* context) noexcept
{
    return PostToHandler<MOXI_RemoteDevice_Find_Return>(mayQueue, task, status, device, context);
}

// Share leaves a holder empty when AddRef returns 0, so a device whose last reference is already
// gone reaches the handler as null, while status stays as posted.
NotificationManager_MOXI_RemoteDevice_Find::MOXI_RemoteDevice_Find_Return::MOXI_RemoteDevice_Find_Return(
    CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler,
    QVG::IAsyncTask* task, uint32_t status, QVNS::IRemoteDevice* device,
    QVNS::IDeviceEnumerationContext* context) noexcept
    : TypedQueuedNotification(queue, manager, handler), task_(task), status_(status),
      device_(QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device)),
      context_(QVNS::ObjectRef<QVNS::IDeviceEnumerationContext>::Share(context))
{
}

void NotificationManager_MOXI_RemoteDevice_Find::MOXI_RemoteDevice_Find_Return::Dispatch()
{
    // The handle is read at delivery, not at posting; an empty task_ gives the handler a null
    // request.
    QVNS::IAsync* request = task_.Get() != nullptr ? task_.Get()->GetHandle() : nullptr;
    GetHandler()->OnMOXI_RemoteDevice_Find_Return(request, status_, device_.Get(), context_.Get());
}

} // namespace QVMOXI
