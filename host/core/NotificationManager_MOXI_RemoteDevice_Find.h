#pragma once

#include "host/core/MOXINotificationHandlers.h"
#include "host/core/NotificationManager.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/IAsyncTask.h"
#include "host/tasks/IDeviceEnumerationContext.h"

#include <cstdint>

namespace QVMOXI
{

/** The return manager of one device search: the search task owns it and
    sets the application's handler on it. Any thread (each operation takes
    the core lock); in practice the protocol thread and the host interface. */
class NotificationManager_MOXI_RemoteDevice_Find
    : public TypedAsyncReturnManager<QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler>
{
  public:
    static constexpr const char* kInterfaceName = "IMOXI_RemoteDevice_Find_AsyncReturnHandler";

    /** Registers with queue, which outlives it or unregisters it first. */
    explicit NotificationManager_MOXI_RemoteDevice_Find(CNotificationQueue& queue) noexcept;

    /** Posts one result to the handler (nothing without one): the task's
        use count is raised, and device and context (each may be null) are
        held by one reference, until the notification goes. Without mayQueue
        it is delivered at once on this thread. True when it was posted. */
    bool PostReturn(bool mayQueue, QVG::IAsyncTask* task, uint32_t status, QVNS::IRemoteDevice* device,
                    QVNS::IDeviceEnumerationContext* context) noexcept;

    using Handler = QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler;

    /** Calls OnMOXI_RemoteDevice_Find_Return(the task's handle, status,
        device, context). */
    class MOXI_RemoteDevice_Find_Return final : public TypedQueuedNotification<Handler>
    {
      public:
        MOXI_RemoteDevice_Find_Return(CNotificationQueue& queue, const BaseNotificationManager* manager,
                                      Handler* handler, QVG::IAsyncTask* task, uint32_t status,
                                      QVNS::IRemoteDevice* device,
                                      QVNS::IDeviceEnumerationContext* context) noexcept;

      private:
        void Dispatch() override;

        const QVG::CTaskUse task_;
        const uint32_t status_;
        const QVNS::ObjectRef<QVNS::IRemoteDevice> device_;
        const QVNS::ObjectRef<QVNS::IDeviceEnumerationContext> context_;
    };
};

} // namespace QVMOXI
