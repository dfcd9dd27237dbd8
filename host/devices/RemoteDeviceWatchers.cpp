/*
 * Carries changes of a remote device from the code that detects them to the registered watchers. A
 * Post method names an event type and passes the proxy, plus a value where the change has one;
 * PostToEach makes the queued events, and each later calls the matching handler method from its
 * Dispatch. The handler methods have empty bodies, so a watcher overrides just the changes it
 * cares about. A handler detaches itself when destroyed.
 */
#include "host/devices/RemoteDeviceWatchers.h"

namespace QVNS
{

IRemoteDevice_WatcherNotificationHandler::~IRemoteDevice_WatcherNotificationHandler()
{
    // The derived part is gone by now, so a virtual call made on this object from here on ends in
    // one of the empty bodies below.
    DetachFromNotifications();
}

void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_Redeclared(IRemoteDevice*) {}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_Lost(IRemoteDevice*) {}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_DestinationChange(IRemoteDevice*, uint16_t) {}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_SourceChange(IRemoteDevice*, uint16_t) {}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_ControllerAssignmentChange(IRemoteDevice*,
                                                                                                 Endpoint)
{
}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_SmartConnectOpenSession(IRemoteDevice*,
                                                                                              uint16_t)
{
}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_SmartConnectOperationCompleted(IRemoteDevice*,
                                                                                                     uint16_t)
{
}
void IRemoteDevice_WatcherNotificationHandler::OnRemoteDevice_Watcher_PropertyChanged(IRemoteDevice*, uint16_t) {}

} // namespace QVNS

namespace QVMOXI
{

// The event is a PresenceEvent, whose constructor takes no value after the device. The posts with
// a value use WatcherEvent instead, so the argument list must match the event type named here.
void RemoteDeviceWatcherNotificationManager::PostRedeclared(QVNS::IRemoteDevice* device) noexcept
{
    PostToEach<RemoteDevice_Watcher_Redeclared>(true, device);
}

// The queued event shares ownership of the proxy, so a watcher told of the loss still receives a
// usable object even if the poster has let go of it meanwhile.
void RemoteDeviceWatcherNotificationManager::PostLost(QVNS::IRemoteDevice* device) noexcept
{
    PostToEach<RemoteDevice_Watcher_Lost>(true, device);
}

void RemoteDeviceWatcherNotificationManager::PostDestinationChange(QVNS::IRemoteDevice* device,
                                                                   uint16_t outputId) noexcept
{
    PostToEach<RemoteDevice_Watcher_DestinationChange>(true, device, outputId);
}

void RemoteDeviceWatcherNotificationManager::PostSourceChange(QVNS::IRemoteDevice* device, uint16_t value) noexcept
{
    PostToEach<RemoteDevice_Watcher_SourceChange>(true, device, value);
}

// The event stores the endpoint by value, so the caller's reference need only stay valid during
// this call, not until the watchers are told.
void RemoteDeviceWatcherNotificationManager::PostControllerAssignmentChange(QVNS::IRemoteDevice* device,
                                                                            const QVNS::Endpoint& controller) noexcept
{
    PostToEach<RemoteDevice_Watcher_ControllerAssignmentChange>(true, device, controller);
}

void RemoteDeviceWatcherNotificationManager::PostSmartConnectOpenSession(QVNS::IRemoteDevice* device,
                                                                         uint16_t value) noexcept
{
    PostToEach<RemoteDevice_Watcher_SmartConnectOpenSession>(true, device, value);
}

void RemoteDeviceWatcherNotificationManager::PostSmartConnectOperationCompleted(QVNS::IRemoteDevice* device,
                                                                                uint16_t value) noexcept
{
    PostToEach<RemoteDevice_Watcher_SmartConnectOperationCompleted>(true, device, value);
}

void RemoteDeviceWatcherNotificationManager::PostPropertyChanged(QVNS::IRemoteDevice* device,
                                                                 uint16_t propertyCode) noexcept
{
    PostToEach<RemoteDevice_Watcher_PropertyChanged>(true, device, propertyCode);
}

} // namespace QVMOXI
