#pragma once

namespace QVG
{

class CQVContainerMessage;

/** What the task manager and its tasks need of the host core: sending a
    request, waking the protocol thread and delivering the queued
    notifications. The host core implements it; tests implement it with a
    fake. Every call comes under the core lock, on the thread that holds it. */
class ITaskManagerHandler
{
  public:
    virtual ~ITaskManagerHandler() = default;

    /** Hands container to the port; delayed: through the port's paced queue.
        True when it was sent (or queued). The container stays the caller's. */
    virtual bool SendContainer(CQVContainerMessage& container, bool delayed) noexcept = 0;
    /** Wakes the protocol thread at once (its next step ticks the tasks). */
    virtual void WakeUp() noexcept = 0;
    /** Delivers every queued notification on the calling thread. */
    virtual void ProcessPendingNotifications() noexcept = 0;
};

} // namespace QVG
