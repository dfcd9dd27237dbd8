#pragma once

#include "net/types/ResultCodes.h"
#include "net/wire/CQVContainerMessageBlob.h"

#include <cstdint>

namespace QVG
{

class IMessageLinkMOXI;

/** The link's owner (the host core): told when the link's connection is lost
    or closed. Called holding none of the link's locks, on the thread that saw
    the loss (the reading thread, the ticking thread, or the one that
    disconnected). */
class IMessageLinkMOXINotificationHandler
{
  public:
    virtual ~IMessageLinkMOXINotificationHandler() = default;

    /** The connection to the network manager is gone. */
    virtual void OnLinkLost(IMessageLinkMOXI* link) noexcept = 0;
};

/** The host core's way to the network manager: sends serialised containers,
    queues the ones that arrive, connects, disconnects and ticks. Results are
    the kResultLink* codes of net/types/ResultCodes.h. */
class IMessageLinkMOXI
{
  public:
    virtual ~IMessageLinkMOXI() = default;

    /** Sends one container's bytes as one data frame. kResultLinkDone;
        kResultLinkNotConnected when not open or not connected;
        kResultLinkSendFailed when the frame could not go out (a blob above
        1420 bytes among the causes). The blob stays the caller's. Any
        thread. */
    [[nodiscard]] virtual QVNS::Result Send(const CQVContainerMessageBlob& blob) noexcept = 0;
    /** Takes the oldest queued blob: blob is cleared first, then holds the
        queue's reference. kResultLinkDone, kResultLinkNotOpen,
        kResultLinkQueueEmpty. The draining (protocol) thread. */
    [[nodiscard]] virtual QVNS::Result Receive(BlobRef& blob) noexcept = 0;
    /** Queues a blob of this host's own behind the received ones (adding a
        reference; the caller keeps its own) and wakes the protocol thread;
        the blob must be in no list. kResultLinkDone. Any thread. */
    [[nodiscard]] virtual QVNS::Result LoopBack(CQVContainerMessageBlob& blob) noexcept = 0;
    /** Whether blobs wait in the queue. Any thread. */
    virtual bool HasReceived() const noexcept = 0;
    /** How many blobs wait. Any thread. */
    virtual uint32_t GetReceivedCount() const noexcept = 0;
    /** Opens the link and waits (at most about 3 s) for the manager's
        acceptance. kResultLinkDone, kResultLinkConnectFailed. Any thread
        except the reading thread. */
    [[nodiscard]] virtual QVNS::Result Connect() noexcept = 0;
    /** Closes the link (the owner is told) and releases the queued blobs.
        kResultLinkDone, kResultLinkNotOpen. Any thread except the reading
        thread. */
    virtual QVNS::Result Disconnect() noexcept = 0;
    /** Whether the manager accepted the link and still answers. Any thread. */
    virtual bool IsConnected() const noexcept = 0;
    /** The owner told of losses (not owned; null for none). */
    virtual void SetOwner(IMessageLinkMOXINotificationHandler* owner) noexcept = 0;
    /** Flow-control resume check and keepalive; the protocol thread, about
        every 500 ms. */
    virtual void Tick() noexcept = 0;
    /** The resume check alone: after a stop, the go-on frame once the queue
        is short again. The protocol thread, at every step, so a stopped
        manager resumes within one step of the queue draining. */
    virtual void ResumeFlowIfDrained() noexcept = 0;
    /** Counters: each gives its value and, when reset is true, sets it to 0.
        Received and sent containers; the other two the link never advances. */
    virtual uint32_t GetReceivedCounter(bool reset) noexcept = 0;
    virtual uint32_t GetSentCounter(bool reset) noexcept = 0;
    virtual uint32_t GetCounter3(bool reset) noexcept = 0;
    virtual uint32_t GetCounter4(bool reset) noexcept = 0;
};

} // namespace QVG
