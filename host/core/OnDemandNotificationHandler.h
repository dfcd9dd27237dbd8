#pragma once

#include <atomic>
#include <cstdint>

namespace QVMOXI
{
class CNotificationQueue;
}

namespace QVNS
{

/** The base of every application handler interface whose calls go through
    the host's notification queue (IMOXI_NotificationHandler, the
    asynchronous-return handlers, the watcher handlers).

    The host links a handler to its queue while the handler is registered
    with one of the queue's managers or still named by a queued
    notification; a handler serves one host at a time. Destroying a handler
    detaches it completely, whatever its registration count: every manager
    forgets it and its queued notifications are delivered to nobody. Each
    derived interface's destructor detaches too, before its own part is
    gone, so that no call reaches a half-destroyed handler on the thread
    that destroys it. A handler that another thread may still be notifying
    must be removed (or the core lock held) before its own class's
    destructor runs.

    The fields are changed by the host under its core lock; the getters may
    be read from any thread. Not copyable. */
class Base_OnDemandNotificationHandler
{
  public:
    Base_OnDemandNotificationHandler() noexcept = default;
    Base_OnDemandNotificationHandler(const Base_OnDemandNotificationHandler&) = delete;
    Base_OnDemandNotificationHandler& operator=(const Base_OnDemandNotificationHandler&) = delete;
    /** Detaches the handler from its queue when it is attached (takes that
        host's core lock). */
    virtual ~Base_OnDemandNotificationHandler();

    /** The queue the handler is attached to, or null. */
    QVMOXI::CNotificationQueue* GetNotificationQueue() const noexcept { return queue_.load(); }
    /** The name of the interface under which it was last registered
        ("IMOXI_NotificationHandler", ...), or null before the first
        registration. */
    const char* GetInterfaceName() const noexcept { return interfaceName_.load(); }
    /** How many registrations it holds, over every manager of its queue. */
    uint32_t GetRegistrationCount() const noexcept { return registrations_.load(); }

  protected:
    /** Removes the handler from every manager of its queue and drops its
        queued notifications; nothing when it is not attached. Any thread;
        takes the core lock of the queue's host. */
    void DetachFromNotifications() noexcept;

  private:
    friend class QVMOXI::CNotificationQueue;

    std::atomic<QVMOXI::CNotificationQueue*> queue_{nullptr};
    std::atomic<const char*> interfaceName_{nullptr};
    std::atomic<uint32_t> registrations_{0};
    // Queued (or being posted) notifications that still name this handler;
    // the handler stays linked to the queue while there are any, so that
    // its destruction can still reach them.
    std::atomic<uint32_t> pending_{0};
};

} // namespace QVNS
