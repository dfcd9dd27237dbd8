#pragma once

#include "net/link/IKSREnterBootloaderHandler.h"
#include "net/link/IMessageLinkTransportProtocolHandler.h"
#include "net/link/LinkFrame.h"
#include "net/link/TransportCallbacks.h"
#include "net/platform/NamedEvent.h"
#include "net/platform/NamedMutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace QVG
{

/** Sleeps the calling thread for the given milliseconds. The link's waits go
    through one of these so that tests can drive them with a manual clock. */
using LinkSleepFunction = std::function<void(uint32_t milliseconds)>;

/** The host side of the framed TCP link to the network manager: frames the
    containers it sends, parses the byte stream it receives, keeps the
    connection state with connect requests, keepalive pings and reconnects,
    and answers the manager's housekeeping frames. Owned by the message link,
    which is its handler.

    Threads: OnBytes on the reading thread only; frames are sent from any
    thread; Tick from the thread that ticks the link (or waits in its
    connect). Setup and SetSleepFunction before any of them run.

    Lock order (outer first): the message link's "QVXLnkFIFOMtx", then
    "QVXSendBufferMtx", then the connection-state guard. In practice none of
    them is held together with another, and none is held while the handler
    or the transport is called (the whole list: LOCK_ORDER.md). */
class CQVXMOXIMsgLinkTransportProtocol final : public IKSREnterBootloaderHandler
{
  public:
    /** Connection states. */
    static constexpr uint32_t kStateDisconnected = 0; // reconnecting
    static constexpr uint32_t kStateConnected = 1;
    static constexpr uint32_t kStateClosed = 2; // no reconnect

    /** Keepalive and reconnect timing (milliseconds). */
    static constexpr uint32_t kPingInterval = 1001;      // at least this long between pings
    static constexpr uint32_t kPingAnswerTimeout = 2000; // lost when more than this passed
    static constexpr uint32_t kReconnectIntervalInitial = 500;
    static constexpr uint32_t kReconnectIntervalSetUp = 10000;
    /** The pause between the enter-bootloader answer and the reply after it. */
    static constexpr uint32_t kBootloaderAnswerPause = 50;

    /** State closed, reconnect interval 500 ms, not set up. */
    CQVXMOXIMsgLinkTransportProtocol() noexcept;
    CQVXMOXIMsgLinkTransportProtocol(const CQVXMOXIMsgLinkTransportProtocol&) = delete;
    CQVXMOXIMsgLinkTransportProtocol& operator=(const CQVXMOXIMsgLinkTransportProtocol&) = delete;
    /** Shutdown. No other thread may still call in. */
    ~CQVXMOXIMsgLinkTransportProtocol() override;

    /** Keeps a copy of the callbacks (their send must be given), the handler
        (not owned; it outlives this object) and the keepalive option sent in
        every connect request; sets the reconnect interval to 10,000 ms and
        empties the receive buffer. False, changing nothing, without
        callbacks, send or handler. Before the transport delivers bytes. */
    bool Setup(const TransportCallbacks* callbacks, IMessageLinkTransportProtocolHandler* handler,
               uint8_t keepaliveOption) noexcept;

    /** Replaces the sleep used by the enter-bootloader answer (default: a
        real sleep). Before the transport delivers bytes. */
    void SetSleepFunction(LinkSleepFunction sleep);

    /** Frames the payload (type a LinkFrameType value) and hands the frame
        to the transport's send. False for a payload above 1420 bytes, when
        not set up, or when the transport did not take the whole frame. The
        frame is built in the caller's own buffer and no lock is held during
        the transport call. Any thread. */
    bool SendFrame(uint16_t type, const uint8_t* payload, uint32_t length) noexcept;

    /** A data frame (0xB) with one container's bytes. Any thread. */
    bool SendData(const uint8_t* bytes, uint32_t length) noexcept;
    /** A flow-control frame (0xD): kLinkFlowStop or kLinkFlowGoOn. Any thread. */
    bool SendFlowControl(uint8_t control) noexcept;
    /** The answer to an enter-bootloader request (0xC). Any thread. */
    bool SendCloseAck() noexcept;
    /** The enter-bootloader frame (0x3). Any thread. */
    bool SendBootloaderCommand() noexcept;
    bool EnterBootloader() noexcept override;

    /** Starts connecting: nothing (false) when connected; otherwise state
        disconnected, the last-frame time now, and a connect request with the
        keepalive option; gives the send's result. Any thread. */
    bool Connect() noexcept;
    /** Closes: nothing (false) when closed; otherwise state closed, the
        handler told (disconnected), then a disconnect frame; gives the send's
        result. Any thread. */
    bool Disconnect() noexcept;
    /** The link found faulty while connected (as when the keepalive finds the
        manager lost): state disconnected, so that reconnection runs, and the
        handler told. False, doing nothing, unless connected. Any thread. */
    bool LoseConnection() noexcept;

    /** The receive path: parses the chunk and handles every complete frame at
        once (the handler's OnData among them). Reading thread only. */
    void OnBytes(const uint8_t* bytes, uint32_t length) noexcept;

    /** The keepalive: pings while connected, declares the link lost when a
        ping stays unanswered for more than 2000 ms, and repeats the connect
        request while disconnected. The ticking thread. */
    void Tick() noexcept;

    /** Stops every further send and waits until sends already handed to the
        transport return. Any thread that is not itself sending. */
    void Shutdown() noexcept;

    uint32_t GetConnectionState() const noexcept;
    /** Sets the state as it stands (the message link closes it when the
        transport goes away); tells nobody. Any thread. */
    void SetConnectionState(uint32_t state) noexcept;
    bool IsConnected() const noexcept { return GetConnectionState() == kStateConnected; }
    bool IsSetUp() const noexcept;
    uint32_t GetReconnectInterval() const noexcept { return reconnectInterval_.load(); }

    /** Signalled by each acknowledgement frame. */
    CNamedEvent& GetAckEvent() noexcept { return ackEvent_; }
    /** The receive parser (diagnostic counters). Reading thread, or while
        no bytes arrive. */
    const CLinkFrameParser& GetParser() const noexcept { return parser_; }

  private:
    using FrameHandler = void (CQVXMOXIMsgLinkTransportProtocol::*)(const LinkFrameView& frame) noexcept;
    static const FrameHandler kFrameHandlers[16];

    /** The connection state and its times, only under stateMutex_. */
    struct Connection
    {
        uint32_t state = kStateClosed;
        uint32_t lastFrameTime = 0; // last counted frame or connect request (ms)
        uint32_t lastPingTime = 0;
        bool pingOutstanding = false;
    };

    /** CNamedMutex as a BasicLockable for the condition variable. */
    struct SendLock
    {
        CNamedMutex& mutex;
        void lock() noexcept { mutex.Lock(); }
        void unlock() noexcept { mutex.Unlock(); }
    };

    void HandleFrame(const LinkFrameView& frame) noexcept;
    void OnConnectAccepted(const LinkFrameView& frame) noexcept;
    void OnPingAnswer(const LinkFrameView& frame) noexcept;
    void OnManagerData(const LinkFrameView& frame) noexcept;
    void OnEnterBootloader(const LinkFrameView& frame) noexcept;
    void OnInformationRequest(const LinkFrameView& frame) noexcept;
    void OnAcknowledgement(const LinkFrameView& frame) noexcept;
    void CountFrame() noexcept;
    bool SendConnectRequest() noexcept;
    void TellHandler(bool connected) noexcept;

    mutable CNamedMutex sendMutex_{"QVXSendBufferMtx"};
    std::condition_variable_any sendsDone_;
    bool setUp_ = false;           // guarded by sendMutex_
    uint32_t sendsInFlight_ = 0;   // guarded by sendMutex_
    TransportCallbacks callbacks_; // guarded by sendMutex_

    CNamedEvent ackEvent_{"QVXAckEvent"};
    std::atomic<IMessageLinkTransportProtocolHandler*> handler_{nullptr};
    std::atomic<uint8_t> keepaliveOption_{0};
    std::atomic<uint32_t> reconnectInterval_{kReconnectIntervalInitial};

    mutable std::mutex stateMutex_; // leaf
    Connection connection_;         // guarded by stateMutex_

    CLinkFrameParser parser_; // reading thread only
    LinkSleepFunction sleep_;
};

} // namespace QVG
