#pragma once

#include "net/link/IKSRLinkOwner.h"
#include "net/link/TransportCallbacks.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/PosixTCPIPSocket.h"
#include "net/platform/PosixThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace QVMOXI
{

/** The byte transport under the message link: one TCP connection to the
    chosen network manager and the "TransportThread" that reads it. The link
    reaches it through the QVG::TransportCallbacks table of GetCallbacks (or
    the host's forwarding functions) and is told of bytes and connection
    changes through the functions it registers.

    Threads: Connect on the discovery thread; Send on any thread, the reading
    thread included; Disconnect on any thread (on the reading thread it only
    closes the socket and asks the thread to end); IsConnected anywhere. The
    receive function runs on the reading thread, the state function on the
    thread that connects or disconnects. No lock of this object is held while
    a registered function, the owner or another thread is called or waited
    for.

    Lock order: mutex_ ("TransportThreadMutex": socket pointers, flags) and
    sendMutex_ (one whole block on the stream at a time) are never held
    together; receiverMutex_ (the registered functions) is a leaf (the
    whole list: LOCK_ORDER.md). */
class TransportThread final : public QVG::IThreadNotificationHandler
{
  public:
    static constexpr uint32_t kReceiveBufferSize = 1500;
    /** The longest Connect waits for a started reading thread to run. */
    static constexpr uint32_t kStartWaitMilliseconds = 2000;
    /** The longest Connect waits for a disconnect in progress on another
        thread to finish before it gives up. */
    static constexpr uint32_t kDisconnectWaitMilliseconds = 15000;
    /** A send that meets back pressure waits for room while the manager is
        alive by the link's own loss rule: until nothing has been heard from
        it for a ping interval plus the ping's answer time-out, counted from
        the later of its last bytes and the start of the wait. */
    static constexpr uint32_t kSendStallLimitMilliseconds = 3001;
    /** How often a waiting send looks at that rule. */
    static constexpr uint32_t kSendWaitSliceMilliseconds = 100;

    /** Times the transport waits; the defaults are the protocol's, tests
        shorten them. */
    struct Settings
    {
        /** The longest a TCP connect waits (about three SYN tries). */
        uint32_t connectTimeoutMilliseconds = QVG::CPosixTCPIPSocket::kDefaultConnectTimeoutMilliseconds;
        /** The reading thread's period: the first read begins this long
            after the connect. */
        uint32_t firstReadDelayMilliseconds = QVG::CThread::kDefaultPeriodMilliseconds;
    };

    /** No socket, not connected; the callback table points at this object.
        The owner outlives the object. */
    explicit TransportThread(IKSRLinkOwner& owner);
    /** Closes a connection still up without telling anyone (the owner
        disconnects first) and ends the reading thread. */
    ~TransportThread() override;
    TransportThread(const TransportThread&) = delete;
    TransportThread& operator=(const TransportThread&) = delete;

    /** Replaces the settings; they apply from the next Connect. Any thread. */
    void SetSettings(const Settings& settings) noexcept;

    /** Configures the reading thread: this handler, "TransportThread",
        time-critical priority, the owner's thread manager, no wake event.
        Connect does it too. While no connection is up. */
    void Configure() noexcept;

    /** Connects to address (IPv4, network byte order):port, blocking at most
        the connect time-out with no lock held. On success starts the reading
        thread, waits (bounded) until it runs and tells the state function
        connected = true. On failure (or when abort is set meanwhile, or
        CancelConnect is called) tells the state function connected = false,
        clears discovery's result and calls the owner's RestartKSRSearch.
        Either way it then calls the owner's RunCoreConnectIfConnecting
        (unless the owner is being destroyed). A connection still up is
        disconnected first. abort (may be null, not owned) is read under the
        lock once the connect is pending. Gives whether the TCP connect
        succeeded. The discovery thread; never the reading thread (false). */
    bool Connect(uint32_t address, uint16_t port, const std::atomic<bool>* abort = nullptr) noexcept;

    /** Ends a Connect that waits for the TCP handshake (it then fails). Any
        thread; nothing when no connect is pending. */
    void CancelConnect() noexcept;

    /** Closes the socket so the blocking read ends, waits (bounded) for the
        reading thread to end holding no lock, drops the socket, clears
        discovery's result and tells the state function connected = false.
        Nothing without a socket. While a disconnect runs on another thread
        it waits (at most kDisconnectWaitMilliseconds) for that one to finish
        and does nothing more; from inside a registered function it does not
        wait. On the
        reading thread itself (a registered function calling back) it only
        closes the socket and asks the thread to end; the next Send or
        Disconnect on another thread finishes the work. Must not be called
        holding a lock that the registered functions take. */
    void Disconnect() noexcept;

    /** Writes the whole block (blocks are serialised, never interleaved).
        Gives true with *sentCount = length when it went out. A full stream
        (the manager reads slowly) makes it wait for room, bounded by
        kSendStallLimitMilliseconds without a byte from the manager, and by a
        Disconnect on another thread. False, nothing
        sent, while a disconnect runs or without a socket. When the reading
        thread has ended (the manager closed the connection) the transport is
        disconnected at once, without a wait, and the state function is told.
        When the write fails the socket is closed so that the reader ends,
        and false is given; the disconnect follows at the next Send or
        Disconnect. Never waits for the reading thread. Any thread. */
    bool Send(const uint8_t* bytes, uint16_t length, uint16_t* sentCount) noexcept;

    /** Stores the link's functions and context; both functions null
        unregisters, and it then waits until calls in progress on other
        threads have returned, so that neither is called afterwards. True.
        Any thread (from inside a registered function it does not wait for
        that call). */
    bool RegisterReceiver(QVG::TransportReceiveFunction receive, QVG::TransportStateFunction state,
                          void* receiverContext) noexcept;

    /** A socket exists and the reading thread runs. Any thread. */
    bool IsConnected() const noexcept;
    /** Whether a TCP connect is pending (diagnostics). Any thread. */
    bool IsConnecting() const noexcept;
    /** Waits for room that a send has timed out of, since construction
        (diagnostics: how often the stream pushed back). Any thread. */
    uint32_t GetStalledSendWaits() const noexcept { return stalledSendWaits_.load(); }

    /** The table for the message link; its context is this object. Valid
        for the object's lifetime. */
    const QVG::TransportCallbacks* GetCallbacks() const noexcept { return &callbacks_; }

    QVG::CThread& GetThread() noexcept { return thread_; }

    /** Reading thread: notes its identity and wakes Connect's wait. */
    void OnThreadStart() override;
    /** Reading thread: the read loop of one connection (see Connect). */
    void OnThreadTimeout() override;
    /** The stopping thread: closes the socket so that a blocking read ends. */
    void OnThreadStopRequest() override;
    /** Reading thread: forgets its identity. */
    void OnThreadStop() override;

  private:
    using Socket = QVG::CPosixTCPIPSocket;

    static bool SendThunk(const uint8_t* bytes, uint16_t length, uint16_t* sentCount, void* context);
    static bool RegisterThunk(QVG::TransportReceiveFunction receive, QVG::TransportStateFunction state,
                              void* receiverContext, void* context);

    /** CNamedMutex as a BasicLockable for the condition variables. */
    struct Lockable
    {
        QVG::CNamedMutex& mutex;
        void lock() noexcept { mutex.Lock(); }
        void unlock() noexcept { mutex.Unlock(); }
    };

    bool IsReadingThread() const noexcept;
    /** A new socket connected (no lock held during the connect) and
        published as the connection; null on failure, abort or cancel. */
    std::shared_ptr<Socket> ConnectSocket(uint32_t address, uint16_t port,
                                          const std::atomic<bool>* abort) noexcept;
    bool WaitUntilReaderRuns() noexcept;
    /** Reports a failed connect as a loss, then RestartAfterFailure. */
    void FailConnect() noexcept;
    /** The owner's RestartKSRSearch and core connect, unless it is being destroyed. */
    void RestartAfterFailure() noexcept;
    /** Drops socket (when it is still the current one) and reports the loss,
        holding the closing flag; the reader has ended or must end by itself. */
    void FinishDisconnect(const std::shared_ptr<Socket>& socket) noexcept;
    void ReportDisconnected() noexcept;
    void CallState(bool connected) noexcept;
    void CallReceive(const uint8_t* bytes, uint32_t length) noexcept;
    /** Whether a send stalled since waitStart (ms) may wait on. */
    bool MayWaitForRoom(uint32_t waitStart) noexcept;
    uint32_t OwnCallDepth() const noexcept;

    IKSRLinkOwner& owner_;
    QVG::TransportCallbacks callbacks_;
    std::atomic<uint32_t> connectTimeout_;
    std::atomic<uint32_t> firstReadDelay_;

    mutable QVG::CNamedMutex mutex_{"TransportThreadMutex"};
    std::condition_variable_any changed_; // closing cleared, reader started; waited on with mutex_
    std::shared_ptr<Socket> socket_;      // guarded by mutex_; the published connection
    std::shared_ptr<Socket> pending_;     // guarded by mutex_; the socket being connected
    bool closing_ = false;                // guarded by mutex_; a disconnect runs
    bool starting_ = false;               // guarded by mutex_; the reader is being started
    bool readerStarted_ = false;          // guarded by mutex_; OnThreadStart ran

    std::mutex sendMutex_;

    mutable std::mutex receiverMutex_;
    std::condition_variable receiverIdle_;
    QVG::TransportReceiveFunction receive_ = nullptr; // guarded by receiverMutex_
    QVG::TransportStateFunction state_ = nullptr;     // guarded by receiverMutex_
    void* receiverContext_ = nullptr;                 // guarded by receiverMutex_
    uint32_t callsInFlight_ = 0;                      // guarded by receiverMutex_

    std::atomic<std::thread::id> readerThread_{};
    std::atomic<uint32_t> lastHeard_{0}; // ms: the connect, or the reader's last chunk
    std::atomic<uint32_t> stalledSendWaits_{0};

    QVG::CPosixThread thread_; // last: destroyed first, while the rest still exists
};

} // namespace QVMOXI
