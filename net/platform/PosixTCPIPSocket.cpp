/*
 * Runs one IPv4 TCP endpoint over BSD sockets so that several threads may use it while another
 * closes it. Each operation that touches the descriptor gets it from Enter, makes its system calls
 * without the mutex, and then calls Leave exactly once on every path. Close marks the socket as
 * closed and shuts it down; the descriptor number is released only when the user count is zero, by
 * Close itself or by the last Leave. Waiting is done in PollFor, and IsOpen is checked after a
 * wait, because a shutdown also makes a descriptor look ready. Connection setup ends in blocking
 * mode after Connect and in non-blocking mode after ConnectText.
 */
#include "net/platform/PosixTCPIPSocket.h"

#include "net/platform/PosixCall.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

namespace QVG
{

namespace
{

constexpr int kLinkSendBufferBytes = 1500;

// The address is taken in network byte order and stored as it is, while the port is in host order
// and converted here. Swapping the address as well would reverse it on a little-endian machine.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) noexcept
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = address;
    return result;
}

bool SetNoDelay(int descriptor) noexcept
{
    const int noDelay = 1;
    return ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) == 0;
}

// Changes only O_NONBLOCK and keeps the other status flags; the second fcntl is skipped when the
// mode is already right.
bool SetNonBlocking(int descriptor, bool nonBlocking) noexcept
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1)
        return false;
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || ::fcntl(descriptor, F_SETFL, wanted) == 0;
}

} // namespace

// A failed socket() leaves the object closed with descriptor -1, so each later operation fails in
// Enter instead of throwing here.
CPosixTCPIPSocket::CPosixTCPIPSocket() noexcept
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP))
{
    open_.store(socket_ != -1, std::memory_order_release);
}

CPosixTCPIPSocket::CPosixTCPIPSocket(int acceptedSocket, uint32_t peerAddress, uint16_t peerPort) noexcept
    : socket_(acceptedSocket), peerAddress_(peerAddress), peerPort_(peerPort)
{
    open_.store(socket_ >= 0, std::memory_order_release);
    // Any negative descriptor becomes -1, the one value the other methods test for.
    if (socket_ < 0)
        socket_ = -1;
}

CPosixTCPIPSocket::~CPosixTCPIPSocket()
{
    Close();
    std::unique_lock<std::mutex> lock(mutex_);
    // Close woke every thread still inside; the last of them closes the descriptor.
    usersLeft_.wait(lock, [this] { return users_ == 0; });
    if (socket_ != -1)
    {
        ::close(socket_);
        socket_ = -1;
    }
}

// The open check and the count happen under the same mutex that Close takes. Close therefore
// either comes first and the caller gets -1, or sees the count and leaves the descriptor to Leave.
// A caller that got -1 was not counted and must not call Leave.
int CPosixTCPIPSocket::Enter() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_.load(std::memory_order_acquire) || socket_ == -1)
        return -1;
    ++users_;
    return socket_;
}

void CPosixTCPIPSocket::Leave() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    --users_;
    if (users_ == 0)
    {
        // Example: a reader waits in Receive with users_ at 1. Close clears open_, shuts down and,
        // as the count is not 0, keeps the descriptor. The reader wakes, leaves, brings the count
        // to 0 and closes it here.
        if (!open_.load(std::memory_order_acquire) && socket_ != -1)
        {
            ::close(socket_);
            socket_ = -1;
        }
        // Notified with the mutex still held, so the waiting destructor cannot go on and destroy
        // the condition variable during this call.
        usersLeft_.notify_all();
    }
}

void CPosixTCPIPSocket::Close() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The exchange lets only the first Close do the work; a repeated call returns here.
    if (!open_.exchange(false, std::memory_order_acq_rel) || socket_ == -1)
        return;
    // shutdown() wakes a thread blocked in poll, recv, accept or connect on
    // this socket; the descriptor itself stays valid until that thread left.
    ::shutdown(socket_, SHUT_RDWR);
    if (users_ == 0)
    {
        ::close(socket_);
        socket_ = -1;
    }
}

bool CPosixTCPIPSocket::Bind(uint16_t port) noexcept
{
    return BindAddress(htonl(INADDR_ANY), port);
}

bool CPosixTCPIPSocket::BindAddress(uint32_t address, uint16_t port) noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return false;
    const sockaddr_in local = MakeAddress(address, port);
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    Leave();
    return bound;
}

bool CPosixTCPIPSocket::Listen() noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return false;
    const bool listening = ::listen(descriptor, SOMAXCONN) == 0;
    Leave();
    return listening;
}

std::unique_ptr<ITCPIPSocket> CPosixTCPIPSocket::Accept() noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return nullptr;
    int accepted = -1;
    sockaddr_in peer{};
    pollfd readable{descriptor, POLLIN, 0};
    // A negative time-out sets no limit on the wait; Close ends it, and IsOpen then keeps the
    // shutdown from being taken for a new connection.
    if (PollFor(readable, -1) > 0 && IsOpen())
    {
        socklen_t peerLength = sizeof peer;
        accepted = RetryOnInterrupt([&] {
            return ::accept4(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        });
    }
    Leave();
    if (accepted == -1)
        return nullptr;
    std::unique_ptr<ITCPIPSocket> connection(
        new (std::nothrow) CPosixTCPIPSocket(accepted, peer.sin_addr.s_addr, ntohs(peer.sin_port)));
    // Without an object to own it, the accepted descriptor would leak.
    if (!connection)
        ::close(accepted);
    return connection;
}

bool CPosixTCPIPSocket::Connect(uint32_t address, uint16_t port) noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return false;
    // A blocking connect on Linux gives up only after about two minutes of
    // SYN retries; a non-blocking connect bounded by poll gives the wait the
    // link expects. Close from another thread wakes the poll (shutdown).
    bool connected = false;
    if (SetNonBlocking(descriptor, true))
    {
        const sockaddr_in peer = MakeAddress(address, port);
        const int result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        // After EINTR the connection attempt goes on in the kernel, so it is waited for like
        // EINPROGRESS and not started again.
        if (result == 0)
            connected = true;
        else if (errno == EINPROGRESS || errno == EINTR)
        {
            pollfd writable{descriptor, POLLOUT, 0};
            const uint32_t timeout = connectTimeoutMilliseconds_.load(std::memory_order_relaxed);
            // The clamp keeps large values from turning negative in the cast, which poll would
            // take as a wait without end.
            if (PollFor(writable, static_cast<int>(timeout > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeout)) > 0)
            {
                // A refused connection also makes the socket writable; only SO_ERROR tells success
                // (0) from failure.
                int error = 0;
                socklen_t errorLength = sizeof error;
                connected = ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0;
            }
        }
        if (!SetNonBlocking(descriptor, false))
            connected = false;
    }
    // Two frames sent back to back must not wait for the peer's delayed
    // acknowledgement of the first (Nagle): nothing on the wire changes.
    if (connected)
        SetNoDelay(descriptor);
    // A Close during the attempt turns even a completed connection into a failure.
    connected = connected && IsOpen();
    Leave();
    return connected;
}

bool CPosixTCPIPSocket::ConnectText(const char* address, uint16_t port) noexcept
{
    in_addr parsed{};
    if (address == nullptr || ::inet_pton(AF_INET, address, &parsed) != 1)
        return false;
    if (!Connect(parsed.s_addr, port))
        return false;
    // Connect has already left, so the descriptor is entered anew; a Close in between shows up as
    // -1.
    const int descriptor = Enter();
    if (descriptor == -1)
        return false;
    const int sendBuffer = kLinkSendBufferBytes;
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    const bool nonBlocking = SetNonBlocking(descriptor, true);
    Leave();
    return nonBlocking;
}

int CPosixTCPIPSocket::SendWaitMilliseconds() const noexcept
{
    const uint32_t microseconds = timeoutMicroseconds_.load(std::memory_order_relaxed);
    // Rounds up, so a time-out below a millisecond still waits: 1 gives 1, 1000 gives 1, 1001
    // gives 2. The 64-bit sum cannot wrap near the top of the range.
    return static_cast<int>((static_cast<uint64_t>(microseconds) + 999u) / 1000u);
}

QVNS::Result CPosixTCPIPSocket::Send(const uint8_t* bytes, uint32_t length) noexcept
{
    return SendWhile(bytes, length, nullptr);
}

QVNS::Result CPosixTCPIPSocket::SendWhile(const uint8_t* bytes, uint32_t length,
                                          const KeepWaitingFunction& keepWaiting) noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return QVNS::kResultSocketError;
    // A null pointer is accepted with length 0; the loop is then skipped and the result is done.
    if (bytes == nullptr && length != 0)
    {
        Leave();
        return QVNS::kResultSocketError;
    }
    // A short send would tear a frame in the middle, so the block goes out
    // whole or the send fails. MSG_DONTWAIT keeps a blocking socket from
    // waiting without bound; each wait for room is bounded by the time-out,
    // and only keepWaiting may extend it.
    QVNS::Result result = QVNS::kResultSocketDone;
    uint32_t sent = 0;
    while (sent < length)
    {
        const ssize_t count = RetryOnInterrupt(
            [&] { return ::send(descriptor, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT); });
        if (count > 0)
        {
            // Example: of 3000 bytes the kernel takes 1200, so the next call offers the remaining
            // 1800 from offset 1200.
            sent += static_cast<uint32_t>(count);
            continue;
        }
        // The order matters: errno is meaningful only when count is negative, and waiting helps
        // only when the buffer is full. After an error, part of the block may already be sent, and
        // the caller is not told how much.
        if (count == 0 || !IsWouldBlock(errno) || !WaitForRoom(descriptor, keepWaiting))
        {
            result = QVNS::kResultSocketError;
            break;
        }
    }
    Leave();
    return result;
}

bool CPosixTCPIPSocket::WaitForRoom(int descriptor, const KeepWaitingFunction& keepWaiting) noexcept
{
    for (;;)
    {
        if (!IsOpen())
            return false;
        pollfd writable{descriptor, POLLOUT, 0};
        // The time-out is read afresh for each wait, so SetTimeout also affects a send in progress
        // from its next wait on.
        const int ready = PollFor(writable, SendWaitMilliseconds());
        if (ready > 0)
            return IsOpen();
        if (ready < 0 || !keepWaiting || !keepWaiting())
            return false;
    }
}

bool CPosixTCPIPSocket::IsNoDelay() noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return false;
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    const bool known = ::getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0;
    Leave();
    return known && noDelay != 0;
}

QVNS::Result CPosixTCPIPSocket::Receive(uint8_t* buffer, uint32_t size, uint32_t& length) noexcept
{
    length = 0;
    if (buffer == nullptr || size == 0)
        return QVNS::kResultSocketError;
    const int descriptor = Enter();
    if (descriptor == -1)
        return QVNS::kResultSocketError;
    // A failed wait is an error, not "no data": the reading loop calls again
    // at once and would otherwise spin for as long as the wait keeps failing.
    QVNS::Result result = QVNS::kResultSocketError;
    pollfd readable{descriptor, POLLIN, 0};
    if (PollFor(readable, -1) > 0 && IsOpen())
    {
        const ssize_t count = RetryOnInterrupt([&] { return ::recv(descriptor, buffer, size, MSG_DONTWAIT); });
        // A count of 0 means the peer ended the stream and stays an error, so done with length 0
        // never stands for a closed connection.
        if (count > 0)
        {
            length = static_cast<uint32_t>(count);
            result = QVNS::kResultSocketDone;
        }
        else if (count < 0 && IsWouldBlock(errno))
            result = QVNS::kResultSocketDone;
    }
    Leave();
    return result;
}

void CPosixTCPIPSocket::SetTimeout(uint32_t microseconds) noexcept
{
    // Bounds the waits for room when sending; Receive waits without a limit whatever is set here.
    timeoutMicroseconds_.store(microseconds, std::memory_order_relaxed);
}

uint32_t CPosixTCPIPSocket::GetTimeoutMicroseconds() const noexcept
{
    return timeoutMicroseconds_.load(std::memory_order_relaxed);
}

void CPosixTCPIPSocket::SetConnectTimeout(uint32_t milliseconds) noexcept
{
    connectTimeoutMilliseconds_.store(milliseconds, std::memory_order_relaxed);
}

uint32_t CPosixTCPIPSocket::GetConnectTimeout() const noexcept
{
    return connectTimeoutMilliseconds_.load(std::memory_order_relaxed);
}

uint16_t CPosixTCPIPSocket::GetLocalPort() noexcept
{
    const int descriptor = Enter();
    if (descriptor == -1)
        return 0;
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    const bool known = ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;
    Leave();
    return known ? ntohs(local.sin_port) : 0;
}

} // namespace QVG
