#pragma once

#include "host/core/NotificationManager.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"

#include <cstdint>

namespace QVMOXI
{

/** The watchers of one remote-device proxy: every post queues one event
    per registered watcher, each holding a reference on the proxy until it
    is delivered or dropped. Registered with the core's notification queue
    for the proxy's life. Any thread (each operation takes the core lock);
    posts come from the protocol thread. */
class RemoteDeviceWatcherNotificationManager
    : public TypedNotificationManager<QVNS::IRemoteDevice_WatcherNotificationHandler>
{
  public:
    static constexpr const char* kInterfaceName = "IRemoteDevice_WatcherNotificationHandler";

    /** The watch-mask bit of each change. */
    static constexpr uint16_t kWatchDestinations = 0x01;
    static constexpr uint16_t kWatchSources = 0x02;
    static constexpr uint16_t kWatchControllers = 0x04;
    static constexpr uint16_t kWatchSmartConnect = 0x08;
    static constexpr uint16_t kWatchProperties = 0x10;

    using Handler = QVNS::IRemoteDevice_WatcherNotificationHandler;

    /** Registers with queue, which outlives it or unregisters it first. */
    explicit RemoteDeviceWatcherNotificationManager(CNotificationQueue& queue) noexcept
        : TypedNotificationManager(queue, kInterfaceName)
    {
    }

    void PostRedeclared(QVNS::IRemoteDevice* device) noexcept;
    void PostLost(QVNS::IRemoteDevice* device) noexcept;
    void PostDestinationChange(QVNS::IRemoteDevice* device, uint16_t outputId) noexcept;
    void PostSourceChange(QVNS::IRemoteDevice* device, uint16_t value) noexcept;
    void PostControllerAssignmentChange(QVNS::IRemoteDevice* device, const QVNS::Endpoint& controller) noexcept;
    void PostSmartConnectOpenSession(QVNS::IRemoteDevice* device, uint16_t value) noexcept;
    void PostSmartConnectOperationCompleted(QVNS::IRemoteDevice* device, uint16_t value) noexcept;
    void PostPropertyChanged(QVNS::IRemoteDevice* device, uint16_t propertyCode) noexcept;

    /** One watcher event: calls the handler slot Call with the proxy and the
        value; holds the proxy meanwhile. */
    template <class Value, void (Handler::*Call)(QVNS::IRemoteDevice*, Value)>
    class WatcherEvent final : public TypedQueuedNotification<Handler>
    {
      public:
        WatcherEvent(CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler,
                     QVNS::IRemoteDevice* device, const Value& value) noexcept
            : TypedQueuedNotification<Handler>(queue, manager, handler),
              device_(QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device)), value_(value)
        {
        }

      private:
        void Dispatch() override { (this->GetHandler()->*Call)(device_.Get(), value_); }

        QVNS::ObjectRef<QVNS::IRemoteDevice> device_;
        const Value value_;
    };

    /** The two events without a value. */
    template <void (Handler::*Call)(QVNS::IRemoteDevice*)>
    class PresenceEvent final : public TypedQueuedNotification<Handler>
    {
      public:
        PresenceEvent(CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler,
                      QVNS::IRemoteDevice* device) noexcept
            : TypedQueuedNotification<Handler>(queue, manager, handler),
              device_(QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device))
        {
        }

      private:
        void Dispatch() override { (this->GetHandler()->*Call)(device_.Get()); }

        QVNS::ObjectRef<QVNS::IRemoteDevice> device_;
    };

    using RemoteDevice_Watcher_Redeclared = PresenceEvent<&Handler::OnRemoteDevice_Watcher_Redeclared>;
    using RemoteDevice_Watcher_Lost = PresenceEvent<&Handler::OnRemoteDevice_Watcher_Lost>;
    using RemoteDevice_Watcher_DestinationChange =
        WatcherEvent<uint16_t, &Handler::OnRemoteDevice_Watcher_DestinationChange>;
    using RemoteDevice_Watcher_SourceChange = WatcherEvent<uint16_t, &Handler::OnRemoteDevice_Watcher_SourceChange>;
    using RemoteDevice_Watcher_ControllerAssignmentChange =
        WatcherEvent<QVNS::Endpoint, &Handler::OnRemoteDevice_Watcher_ControllerAssignmentChange>;
    using RemoteDevice_Watcher_SmartConnectOpenSession =
        WatcherEvent<uint16_t, &Handler::OnRemoteDevice_Watcher_SmartConnectOpenSession>;
    using RemoteDevice_Watcher_SmartConnectOperationCompleted =
        WatcherEvent<uint16_t, &Handler::OnRemoteDevice_Watcher_SmartConnectOperationCompleted>;
    using RemoteDevice_Watcher_PropertyChanged =
        WatcherEvent<uint16_t, &Handler::OnRemoteDevice_Watcher_PropertyChanged>;
};

} // namespace QVMOXI
