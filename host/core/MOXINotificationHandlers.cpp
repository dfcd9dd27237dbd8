/*
 * Holds the handlers' empty default callbacks, so an application overrides only those it needs,
 * and the destructors of both handler classes. Each destructor detaches in its body because that
 * runs before the base class's destructor, while the base's queue bookkeeping still exists.
 */
#include "host/core/MOXINotificationHandlers.h"

namespace QVNS
{

IMOXI_NotificationHandler::~IMOXI_NotificationHandler()
{
    DetachFromNotifications();
}

void IMOXI_NotificationHandler::OnMOXI_DeviceDeclaration(IMOXI*, uint32_t, IRemoteDevice*) {}

void IMOXI_NotificationHandler::OnMOXI_DeviceDiscarded(IMOXI*, const DeviceID&, uint32_t) {}

void IMOXI_NotificationHandler::OnMOXI_DeviceIdentityChanged(IMOXI*, const DeviceID&, const DeviceID&) {}

void IMOXI_NotificationHandler::OnMOXI_Warning(IMOXI*, const Endpoint&, uint16_t, uint32_t, const char*,
                                               const char*)
{
}

IMOXI_RemoteDevice_Find_AsyncReturnHandler::~IMOXI_RemoteDevice_Find_AsyncReturnHandler()
{
    DetachFromNotifications();
}

} // namespace QVNS
