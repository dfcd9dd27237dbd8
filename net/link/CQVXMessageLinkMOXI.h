#pragma once

#include "net/link/CBaseMessageLinkMOXI.h"
#include "net/link/CQVXMOXIMsgLinkTransportProtocol.h"
#include "net/link/IMessageLinkTransportProtocolHandler.h"
#include "net/link/TransportCallbacks.h"
#include "net/platform/NamedEvent.h"
#include "net/platform/NamedMutex.h"
#include "net/types/QVList.h"
#include "net/wire/CQVContainerMessageBlob.h"

#include <atomic>
#include <cstdint>

namespace QVG
{

/** The message link over the framed TCP link: sends containers as data
    frames, queues the containers that arrive for the protocol thread (and
    wakes it), stops and resumes the manager's data with flow-control frames,
    and connects, disconnects and ticks the framing protocol it owns.

    Threads: OnData, OnConnectionState and OnTransportBytes run on the
    transport's reading thread; Send on any thread; Receive, Tick and
    Connect on the protocol thread (Connect also on the thread that starts
    the host); OnTransportState on the thread that connects or disconnects
    the transport.

    Lock order (outer first): "QVXLnkFIFOMtx" (the queue), then the framing
    protocol's "QVXSendBufferMtx", then its connection-state guard. No
    callback (owner, handler, transport) and no wait runs under any of them. */
class CQVXMessageLinkMOXI final : public CBaseMessageLinkMOXI, public IMessageLinkTransportProtocolHandler
{
  public:
    /** Flow control: a stop frame for each data frame that arrives while more
        than 512 containers wait; one go-on frame at the first tick that finds
        at most 31 waiting. */
    static constexpr uint32_t kFlowStopAbove = 512;
    static constexpr uint32_t kFlowGoOnAtMost = 31;
    /** A data frame that arrives while this many containers wait is a link
        fault (the manager ignores the stop frames): the link is dropped and
        reconnects, instead of queueing without bound. */
    static constexpr uint32_t kQueueLimit = 4096;
    /** Connect waits this many rounds of this many milliseconds. */
    static constexpr uint32_t kConnectRounds = 30;
    static constexpr uint32_t kConnectRoundWait = 100;

    /** Not open, an empty queue, counters 0. */
    CQVXMessageLinkMOXI() noexcept;
    /** When open: unregisters from the transport, then disconnects (the owner
        is told); releases every queued blob. No other thread may call in. */
    ~CQVXMessageLinkMOXI() override;

    /** Keeps the wake event (not owned; it outlives the link; may be null),
        sets up the framing protocol with a copy of the callbacks, this link
        as its handler and the keepalive option (the host passes 1), then
        registers the link's receive and state functions with the transport.
        kResultLinkDone and open; kResultLinkSetupFailed without callbacks or
        their send or registerReceiver, when registration fails, or when the
        link is already open. Before the transport runs. */
    [[nodiscard]] QVNS::Result Setup(CNamedEvent* wakeEvent, const TransportCallbacks* callbacks,
                                     uint8_t keepaliveOption) noexcept;

    /** Replaces the sleep of Connect's wait and of the protocol's
        enter-bootloader answer (default: a real sleep). Before Setup. */
    void SetSleepFunction(const LinkSleepFunction& sleep);

    [[nodiscard]] QVNS::Result Send(const CQVContainerMessageBlob& blob) noexcept override;
    [[nodiscard]] QVNS::Result Receive(BlobRef& blob) noexcept override;
    [[nodiscard]] QVNS::Result LoopBack(CQVContainerMessageBlob& blob) noexcept override;
    bool HasReceived() const noexcept override { return queuedCount_.load() != 0; }
    uint32_t GetReceivedCount() const noexcept override { return queuedCount_.load(); }
    /** Sends a connect request, then up to 30 times while not connected:
        ticks the protocol's keepalive and sleeps 100 ms (no lock held).
        kResultLinkDone when connected (also at once when already connected),
        kResultLinkConnectFailed when not open, when the request could not be
        sent, or when the manager did not accept in time. */
    [[nodiscard]] QVNS::Result Connect() noexcept override;
    QVNS::Result Disconnect() noexcept override;
    bool IsConnected() const noexcept override { return protocol_.IsConnected(); }
    void Tick() noexcept override;
    void ResumeFlowIfDrained() noexcept override;

    /** A data frame: queued as a new blob (an empty payload or no memory drops
        it), with a flow-stop frame first while more than 512 wait; past the
        queue limit the link is dropped instead. Reading thread. */
    void OnData(const uint8_t* payload, uint16_t length) noexcept override;
    /** Nothing on the host side. */
    void OnInfo(const uint8_t* block, uint16_t length, uint32_t extra) noexcept override;
    /** Prints the change; on a loss tells the owner. */
    void OnConnectionState(bool connected) noexcept override;
    /** Nothing on the host side. */
    void OnFlowControl(uint8_t control) noexcept override;

    /** The transport's receive function: hands the chunk to the framing
        protocol. Reading thread; link is this link. */
    static void OnTransportBytes(const uint8_t* bytes, uint32_t length, void* link);
    /** The transport's state function: prints the change; on a loss closes
        the framing protocol, tells the owner and releases the queue. */
    static void OnTransportState(bool connected, void* link);

    /** The highest queue length seen and the flow-stop frames sent (diagnostics). */
    uint32_t GetHighestQueueLength() const noexcept { return highestQueueLength_.load(); }
    uint32_t GetFlowStopCount() const noexcept { return flowStops_.load(); }
    bool IsFlowStopped() const noexcept { return flowStopped_.load(); }
    CQVXMOXIMsgLinkTransportProtocol& GetProtocol() noexcept { return protocol_; }

  private:
    using BlobList = QVList<CQVContainerMessageBlob>;

    /** Appends a received blob under the queue lock, its reference passing to
        the queue. At the limit nothing is appended, every queued blob moves to
        droppedOnFault, and the result is false. */
    bool Enqueue(CQVContainerMessageBlob* blob, BlobList& droppedOnFault) noexcept;
    /** Releases every queued blob (taken out under the lock, released after). */
    void ReleaseQueue() noexcept;
    static void ReleaseAll(BlobList& blobs) noexcept;
    void Wake() noexcept;

    CQVXMOXIMsgLinkTransportProtocol protocol_;
    CNamedMutex queueMutex_{"QVXLnkFIFOMtx"};
    BlobList queue_;                       // guarded by queueMutex_; holds one reference each
    std::atomic<uint32_t> queuedCount_{0}; // mirror of queue_'s count for lock-free reads
    std::atomic<uint32_t> highestQueueLength_{0};
    std::atomic<uint32_t> flowStops_{0};
    std::atomic<bool> flowStopped_{false};
    std::atomic<CNamedEvent*> wakeEvent_{nullptr};
    TransportCallbacks callbacks_; // written by Setup only (for unregistering)
    LinkSleepFunction sleep_;
};

} // namespace QVG
