#pragma once

#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class IMOXI_NotificationHandler;
class IMOXI_OnDemandNotificationHandler;

/** The host's public interface, the one object that the application gets
    from CreateMOXI and drives everything through.

    It carries, in their order, the operations of the host object's life
    (release, description, lock, notifications, search options, start, stop,
    connection state, group mask); the device, search, timer and message
    operations extend it as the parts behind them come. Handlers and the
    on-demand handler receive the host as an IMOXI pointer.

    Locked operations take the core lock ("MOXICore", re-entrant) for their
    body; plain ones read or write one word without it. Any thread unless an
    operation says otherwise. */
class IMOXI
{
  public:
    /** The final release: stops the host, delivers the queued notifications,
        stops every thread of the host and deletes it. The application's
        last call. Never with the core lock held, nor from a host callback
        (handlers, hooks, outputs): that would wait for the thread it runs
        on. */
    virtual void Release() noexcept = 0;
    /** Plain. "MOXI: " + own version + " KSR: " + the manager's version text. */
    virtual void GetDescription(UTF8String* description) noexcept = 0;
    /** Enters the core lock (re-entrant on one thread). */
    virtual void Lock() noexcept = 0;
    /** Leaves it once. */
    virtual void Unlock() noexcept = 0;
    /** Locked. Installs (null removes) the handler told when a notification
        is queued; not owned, kept alive by the application while set. */
    virtual void SetOnDemandNotificationHandler(IMOXI_OnDemandNotificationHandler* handler) noexcept = 0;
    /** Locked. Delivers every queued notification on the calling thread. */
    virtual void ProcessPendingNotifications() noexcept = 0;
    /** Plain. Discovery's options: mode 2 (default) takes, on the adapter
        passes, only managers whose type word is above 0x9000, mode 1 any;
        address 0 searches loopback and the adapters, otherwise that IPv4
        address (network byte order) with that mask. */
    virtual void SetKSRSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask) noexcept = 0;
    /** Plain. IPv4 address (network byte order) of the manager discovery chose; 0 for none. */
    virtual uint32_t GetKSRHostAddress() noexcept = 0;
    /** Locked. Registers a notification handler (null ignored; not owned). */
    virtual void AddNotificationHandler(IMOXI_NotificationHandler* handler) noexcept = 0;
    /** Locked. Unregisters it; its queued notifications are forgotten. */
    virtual void RemoveNotificationHandler(IMOXI_NotificationHandler* handler) noexcept = 0;
    /** Locked. When a network-wide mode is active: 25. Otherwise this host
        claims mode 1, sends signal 0x2051 at once and returns 0; the claim
        is repeated every 700 ms while connected. */
    [[nodiscard]] virtual uint16_t StartGlobalMode1() noexcept = 0;
    /** As StartGlobalMode1 for mode 2 (signal 0x2053). */
    [[nodiscard]] virtual uint16_t StartGlobalMode2() noexcept = 0;
    /** Locked. Sends the end signal of the active mode (0x2050 or 0x2052)
        and stops claiming; the mode ends when the end signal comes back or
        the claims stop arriving. */
    virtual void StopGlobalMode() noexcept = 0;
    /** Plain. 0 none, 1 or 2. */
    virtual uint32_t GetGlobalMode() noexcept = 0;
    /** Locked. Starts the connection procedure. 0 connected or connecting,
        1 the declarations could not start, 4 the transport is not connected
        or there is no link (discovery restarted), 40 busy. */
    [[nodiscard]] virtual uint16_t Start() noexcept = 0;
    /** Locked. Disconnects; when the link was up, notification 1 is
        delivered on the calling thread before Stop returns. */
    virtual void Stop() noexcept = 0;
    /** Plain. Connected to the manager with every local device declared. */
    virtual bool IsConnected() noexcept = 0;
    /** Locked. The host's group mask; when connected the local devices are
        declared again with it. */
    virtual void SetGroupMask(uint32_t mask) noexcept = 0;
    /** Plain. */
    virtual uint32_t GetGroupMask() noexcept = 0;

  protected:
    virtual ~IMOXI() = default;
};

} // namespace QVNS
