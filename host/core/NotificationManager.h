#pragma once

#include "host/core/HandlerArray.h"
#include "host/core/IMOXIObjectCore.h"
#include "host/core/NotificationQueue.h"
#include "host/core/QueuedNotification.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace QVNS
{
class Base_OnDemandNotificationHandler;
}

namespace QVMOXI
{

/** A poster of notifications for handlers of one interface, registered with
    the core's notification queue. The managers, their handlers and the
    handlers' registration counts belong to the core lock; every operation
    takes it itself (re-entrant), so any thread may call them. */
class BaseNotificationManager
{
  public:
    BaseNotificationManager(const BaseNotificationManager&) = delete;
    BaseNotificationManager& operator=(const BaseNotificationManager&) = delete;
    virtual ~BaseNotificationManager();

    /** Removes one registration of handler (the host's
        RemoveNotificationHandler). When it was the last one here, the
        handler leaves the manager and its notifications queued from this
        manager are delivered to nobody. False, nothing changed, when the
        handler is not registered here. */
    virtual bool ForgetHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept = 0;
    /** Every handler leaves the manager (its registrations here dropped,
        its notifications from this manager forgotten), then the manager is
        detached from the queue and posts nothing any more. */
    virtual void ForgetAllHandlers() noexcept = 0;
    /** Drops every registration of handler here, whatever their number
        (the handler is being destroyed). From the queue's DetachHandler. */
    virtual void DropHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept = 0;

    /** The queue it is registered with, or null once detached. */
    CNotificationQueue* GetQueue() const noexcept { return queue_.load(); }
    /** The handler interface it serves ("IMOXI_NotificationHandler", ...). */
    const char* GetInterfaceName() const noexcept { return interfaceName_; }
    IMOXIObjectCore& GetCore() const noexcept { return core_; }

  protected:
    /** For queue's core; interfaceName is a constant text (not copied).
        Registration is left to the derived class, once it can serve. */
    BaseNotificationManager(CNotificationQueue& queue, const char* interfaceName) noexcept;

    /** Unregisters from the queue when still attached; from the derived
        destructors. */
    void Unregister() noexcept;

    // The bookkeeping shared by the managers, each under the core lock.
    bool AddToArray(CHandlerArray& handlers, QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    bool ForgetInArray(CHandlerArray& handlers, QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    void DropFromArray(CHandlerArray& handlers, QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    void ForgetArray(CHandlerArray& handlers) noexcept;
    uint32_t CountInArray(const CHandlerArray& handlers,
                          const QVNS::Base_OnDemandNotificationHandler* handler) const noexcept;
    bool SetSingle(QVNS::Base_OnDemandNotificationHandler*& slot,
                   QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    void ClearSingle(QVNS::Base_OnDemandNotificationHandler*& slot) noexcept;
    bool ForgetSingle(QVNS::Base_OnDemandNotificationHandler*& slot,
                      const QVNS::Base_OnDemandNotificationHandler* handler) noexcept;
    void ForgetAllSingle(QVNS::Base_OnDemandNotificationHandler*& slot) noexcept;

  private:
    friend class CNotificationQueue;

    void DetachFromQueue() noexcept;

    std::atomic<CNotificationQueue*> queue_{nullptr};
    IMOXIObjectCore& core_;
    const char* const interfaceName_;
    BaseNotificationManager* next_ = nullptr;
};

/** A manager with any number of handlers of interface H, notified in
    registration order. A handler registered twice is in the array once
    and leaves it at its second removal. Registers with the queue on
    construction, unregisters on destruction. */
template <class H> class TypedNotificationManager : public BaseNotificationManager
{
  public:
    TypedNotificationManager(CNotificationQueue& queue, const char* interfaceName) noexcept
        : BaseNotificationManager(queue, interfaceName)
    {
        queue.RegisterManager(this);
    }
    ~TypedNotificationManager() override { Unregister(); }

    /** Registers handler (once more when it is already here): it is linked
        to the queue and its registration count goes up. False, nothing
        counted, for null, when the manager is detached, when the handler
        serves another host's queue, or without memory. */
    [[nodiscard]] bool AddHandler(H* handler) noexcept { return AddToArray(handlers_, handler); }
    /** ForgetHandler for handler. */
    bool RemoveHandler(H* handler) noexcept { return ForgetHandler(handler); }
    /** Registrations of handler with this manager (0: not here). */
    uint32_t GetRegistrations(const H* handler) const noexcept { return CountInArray(handlers_, handler); }
    /** Handlers in the array. */
    uint16_t GetHandlerCount() const noexcept
    {
        CCoreLock lock(&GetCore());
        return handlers_.GetCount();
    }

    bool ForgetHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept override
    {
        return ForgetInArray(handlers_, handler);
    }
    void ForgetAllHandlers() noexcept override { ForgetArray(handlers_); }
    void DropHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept override
    {
        DropFromArray(handlers_, handler);
    }

  protected:
    /** Creates one N(queue, this, handler, arguments...) for every handler,
        in array order, and posts them together. Nothing without handlers
        or when detached; a notification that cannot be allocated is left
        out. */
    template <class N, class... Arguments>
    void PostToEach(bool mayQueue, const Arguments&... arguments) noexcept
    {
        CCoreLock lock(&GetCore());
        CNotificationQueue* queue = GetQueue();
        if (queue == nullptr)
            return;
        // All are created before any is delivered: delivering calls the
        // application, which may change the array.
        CNotificationChain chain;
        for (uint16_t index = 0; index < handlers_.GetCount(); ++index)
            chain.Append(new (std::nothrow)
                             N(*queue, this, static_cast<H*>(handlers_.Get(index)), arguments...));
        queue->Post(mayQueue, chain.Take());
    }

  private:
    CHandlerArray handlers_;
};

/** A manager with one handler of interface H: that of a single
    asynchronous request, owned by the task that answers it. The task sets
    the handler (one registration) and clears it after its last result;
    results already queued are still delivered to it unless the handler is
    destroyed or the manager forgets it. Registers with the queue on
    construction, unregisters on destruction. */
template <class H> class TypedAsyncReturnManager : public BaseNotificationManager
{
  public:
    TypedAsyncReturnManager(CNotificationQueue& queue, const char* interfaceName) noexcept
        : BaseNotificationManager(queue, interfaceName)
    {
        queue.RegisterManager(this);
    }
    ~TypedAsyncReturnManager() override { Unregister(); }

    /** Attaches handler with one registration (replacing and releasing a
        different one; the same one again changes nothing; null clears).
        False for a detached manager or a handler that serves another host's
        queue. */
    [[nodiscard]] bool SetHandler(H* handler) noexcept { return SetSingle(handler_, handler); }
    /** Releases the handler's registration; its queued results stay. */
    void ClearHandler() noexcept { ClearSingle(handler_); }
    H* GetHandler() const noexcept
    {
        CCoreLock lock(&GetCore());
        return static_cast<H*>(handler_);
    }

    bool ForgetHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept override
    {
        return ForgetSingle(handler_, handler);
    }
    void ForgetAllHandlers() noexcept override { ForgetAllSingle(handler_); }
    void DropHandler(QVNS::Base_OnDemandNotificationHandler* handler) noexcept override
    {
        ForgetSingle(handler_, handler);
    }

  protected:
    /** Creates N(queue, this, handler, arguments...) and posts it. False,
        nothing posted, without a handler, when detached or without memory. */
    template <class N, class... Arguments>
    bool PostToHandler(bool mayQueue, const Arguments&... arguments) noexcept
    {
        CCoreLock lock(&GetCore());
        CNotificationQueue* queue = GetQueue();
        if (queue == nullptr || handler_ == nullptr)
            return false;
        BaseQueuedNotification* notification =
            new (std::nothrow) N(*queue, this, static_cast<H*>(handler_), arguments...);
        if (notification == nullptr)
            return false;
        queue->Post(mayQueue, notification);
        return true;
    }

  private:
    QVNS::Base_OnDemandNotificationHandler* handler_ = nullptr;
};

} // namespace QVMOXI
