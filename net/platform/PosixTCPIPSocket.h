#pragma once

#include "net/platform/ITCPIPSocket.h"
#include "net/platform/PosixSockets.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace QVG
{

/** An IPv4 TCP socket over BSD sockets (see QVG::ITCPIPSocket).

    A Close from another thread never closes the descriptor under a thread
    that is still inside an operation: it shuts the socket down, which wakes
    that thread, and the last thread to leave closes the descriptor. So a
    blocked reader can never end up reading a descriptor number that the
    process has meanwhile given to something else. The destructor closes and
    waits for such threads to leave; the owner must not start new calls then.

    Lock order: mutex_ is a leaf (no other lock is taken under it); the
    whole list is LOCK_ORDER.md. */
class CPosixTCPIPSocket final : public ITCPIPSocket, public CPosixSockets
{
public:
    /** The longest a Connect waits by default: about three SYN tries, the
        wait the link's callers were built around, instead of the two minutes
        or so of Linux's own blocking connect. */
    static constexpr uint32_t kDefaultConnectTimeoutMilliseconds = 21000;

    /** Creates an IPv4 stream socket; open when that succeeded. */
    CPosixTCPIPSocket() noexcept;
    /** Takes ownership of an accepted descriptor and its peer's address
        (network byte order) and port; open when the descriptor is valid. */
    CPosixTCPIPSocket(int acceptedSocket, uint32_t peerAddress, uint16_t peerPort) noexcept;
    /** Closes and waits until no thread is inside an operation. */
    ~CPosixTCPIPSocket() override;

    bool Bind(uint16_t port) noexcept override;
    bool Listen() noexcept override;
    std::unique_ptr<ITCPIPSocket> Accept() noexcept override;
    bool Connect(uint32_t address, uint16_t port) noexcept override;
    bool ConnectText(const char* address, uint16_t port) noexcept override;
    [[nodiscard]] QVNS::Result Send(const uint8_t* bytes, uint32_t length) noexcept override;
    [[nodiscard]] QVNS::Result Receive(uint8_t* buffer, uint32_t size, uint32_t& length) noexcept override;
    void SetTimeout(uint32_t microseconds) noexcept override;
    void Close() noexcept override;

    /** Asked by SendWhile each time a wait for room in the send buffer
        timed out without progress: true to wait once more. */
    using KeepWaitingFunction = std::function<bool()>;

    /** Sends the whole block as Send does, but a wait for room that times
        out asks keepWaiting (on the sending thread, no lock of this object
        held) and waits again while it says so; without it the send fails as
        Send's does. A Close from another thread still ends the wait at once.
        kResultSocketDone or kResultSocketError as for Send. */
    [[nodiscard]] QVNS::Result SendWhile(const uint8_t* bytes, uint32_t length,
                                         const KeepWaitingFunction& keepWaiting) noexcept;

    /** Whether the Nagle delay is off (Connect and ConnectText turn it off:
        the link's small frames must not wait for the peer's delayed
        acknowledgement). False when closed. Any thread. */
    bool IsNoDelay() noexcept;

    /** Binds to one local address (network byte order) and port (0: any
        free port). True on success. */
    bool BindAddress(uint32_t address, uint16_t port) noexcept;
    /** Sets how long Connect and ConnectText wait (milliseconds). Any thread. */
    void SetConnectTimeout(uint32_t milliseconds) noexcept;
    uint32_t GetConnectTimeout() const noexcept;
    /** The time-out of SetTimeout in microseconds. */
    uint32_t GetTimeoutMicroseconds() const noexcept;
    /** True until Close. Any thread. */
    bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }
    /** The bound local port (the chosen one after binding port 0); 0 when
        closed or unknown. */
    uint16_t GetLocalPort() noexcept;
    /** The peer of an accepted connection (network byte order; 0 otherwise). */
    uint32_t GetPeerAddress() const noexcept { return peerAddress_; }
    /** The peer's port of an accepted connection (0 otherwise). */
    uint16_t GetPeerPort() const noexcept { return peerPort_; }

private:
    /** Counts the caller in and gives the descriptor; -1 when not open. */
    int Enter() noexcept;
    /** Counts the caller out; the last one out after a Close closes the descriptor. */
    void Leave() noexcept;
    int SendWaitMilliseconds() const noexcept;
    /** One wait for room, repeated while keepWaiting says so; false when
        the socket closed, the wait failed or the waiting is over. */
    bool WaitForRoom(int descriptor, const KeepWaitingFunction& keepWaiting) noexcept;

    std::mutex mutex_;
    std::condition_variable usersLeft_;
    int socket_ = -1;     // guarded by mutex_
    uint32_t users_ = 0;  // threads inside an operation; guarded by mutex_
    std::atomic<bool> open_{false};
    uint32_t peerAddress_ = 0;
    uint16_t peerPort_ = 0;
    std::atomic<uint32_t> timeoutMicroseconds_{1000000};  // 1 s
    std::atomic<uint32_t> connectTimeoutMilliseconds_{kDefaultConnectTimeoutMilliseconds};
};

} // namespace QVG
