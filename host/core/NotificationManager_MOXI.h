#pragma once

#include "host/core/MOXINotificationHandlers.h"
#include "host/core/NotificationManager.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{
class IMOXI;
}

namespace QVMOXI
{

/** The core's manager of the application's IMOXI_NotificationHandlers:
    every post creates one queued notification per registered handler, in
    registration order, and posts them. Nothing is created without a
    handler. Any thread (each operation takes the core lock); the discovery
    thread posts codes 30 and 31. */
class NotificationManager_MOXI : public TypedNotificationManager<QVNS::IMOXI_NotificationHandler>
{
  public:
    static constexpr const char* kInterfaceName = "IMOXI_NotificationHandler";

    /** Registers with queue, which outlives it or unregisters it first. */
    explicit NotificationManager_MOXI(CNotificationQueue& queue) noexcept;

    /** Code (MNT_...) with record as its data (null: the null endpoint).
        Without mayQueue it is delivered at once on this thread. */
    void PostNotification(bool mayQueue, QVNS::IMOXI* moxi, uint32_t code,
                          const QVNS::Endpoint* record) noexcept;
    /** A declared device (kind 0 first, 1 again, 2 answer to a search);
        each notification holds one reference on device until it goes.
        Nothing for a null device or one that is being finalised. Queued. */
    void PostDeviceDeclaration(QVNS::IMOXI* moxi, uint32_t kind, QVNS::IRemoteDevice* device) noexcept;
    /** A discarded device, with the reason. Queued. */
    void PostDeviceDiscarded(QVNS::IMOXI* moxi, const QVNS::DeviceID& identity, uint32_t reason) noexcept;
    /** A device's change of identity. Queued. */
    void PostDeviceIdentityChanged(QVNS::IMOXI* moxi, const QVNS::DeviceID& oldIdentity,
                                   const QVNS::DeviceID& newIdentity) noexcept;
    /** A health warning; title and text are copied (null: empty). Queued. */
    void PostWarning(QVNS::IMOXI* moxi, const QVNS::Endpoint& sender, uint16_t code, uint32_t level,
                     const char* title, const char* text) noexcept;

    using Handler = QVNS::IMOXI_NotificationHandler;
    using Base = TypedQueuedNotification<Handler>;

    /** Calls OnMOXI_Notification(moxi, code, record). */
    class MOXI_Notification final : public Base
    {
      public:
        MOXI_Notification(CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler,
                          QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& record) noexcept;

      private:
        void Dispatch() override;

        QVNS::IMOXI* const moxi_;
        const uint32_t code_;
        const QVNS::Endpoint record_;
    };

    /** Calls OnMOXI_DeviceDeclaration(moxi, kind, device), holding the
        device meanwhile. */
    class MOXI_DeviceDeclaration final : public Base
    {
      public:
        MOXI_DeviceDeclaration(CNotificationQueue& queue, const BaseNotificationManager* manager,
                               Handler* handler, QVNS::IMOXI* moxi, uint32_t kind,
                               QVNS::IRemoteDevice* device) noexcept;

      private:
        void Dispatch() override;

        QVNS::IMOXI* const moxi_;
        const uint32_t kind_;
        const QVNS::ObjectRef<QVNS::IRemoteDevice> device_;
    };

    /** Calls OnMOXI_DeviceDiscarded(moxi, identity, reason). */
    class MOXI_DeviceDiscarded final : public Base
    {
      public:
        MOXI_DeviceDiscarded(CNotificationQueue& queue, const BaseNotificationManager* manager,
                             Handler* handler, QVNS::IMOXI* moxi, const QVNS::DeviceID& identity,
                             uint32_t reason) noexcept;

      private:
        void Dispatch() override;

        QVNS::IMOXI* const moxi_;
        const QVNS::DeviceID identity_;
        const uint32_t reason_;
    };

    /** Calls OnMOXI_DeviceIdentityChanged(moxi, old, new). */
    class MOXI_DeviceIdentityChanged final : public Base
    {
      public:
        MOXI_DeviceIdentityChanged(CNotificationQueue& queue, const BaseNotificationManager* manager,
                                   Handler* handler, QVNS::IMOXI* moxi, const QVNS::DeviceID& oldIdentity,
                                   const QVNS::DeviceID& newIdentity) noexcept;

      private:
        void Dispatch() override;

        QVNS::IMOXI* const moxi_;
        const QVNS::DeviceID oldIdentity_;
        const QVNS::DeviceID newIdentity_;
    };

    /** Calls OnMOXI_Warning(moxi, sender, code, level, title or null when
        empty, text or null when empty). */
    class MOXI_Warning final : public Base
    {
      public:
        MOXI_Warning(CNotificationQueue& queue, const BaseNotificationManager* manager, Handler* handler,
                     QVNS::IMOXI* moxi, const QVNS::Endpoint& sender, uint16_t code, uint32_t level,
                     const char* title, const char* text) noexcept;

      private:
        void Dispatch() override;

        QVNS::IMOXI* const moxi_;
        const QVNS::Endpoint sender_;
        const uint16_t code_;
        const uint32_t level_;
        QVNS::UTF8String title_;
        QVNS::UTF8String text_;
    };
};

} // namespace QVMOXI
