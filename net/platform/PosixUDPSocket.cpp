/*
 * Sends and receives IPv4 UDP datagrams through one descriptor, socket_, where -1 stands for no
 * socket. Open, OpenLoopback and InitializeToBroadcast store the target address and create the
 * descriptor through CreateSocket, so one of them has to succeed before Bind, SendTo or
 * ReceiveFrom can work. SendTo takes the destination address from that stored value and only the
 * port from its caller.
 */
#include "net/platform/PosixUDPSocket.h"

#include "net/platform/PosixCall.h"
#include "net/platform/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace QVG
{

CPosixUDPSocket::~CPosixUDPSocket()
{
    // During destruction this resolves to this class's own Close, even when the object is of a
    // derived type.
    Close();
}

void CPosixUDPSocket::Close() noexcept
{
    if (socket_ == -1)
        return;
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    // Without this a later Close, such as the destructor's, would close the same number again,
    // which by then may belong to another open file.
    socket_ = -1;
}

bool CPosixUDPSocket::OpenLoopback() noexcept
{
    return Open(htonl(INADDR_LOOPBACK), true);
}

bool CPosixUDPSocket::CreateSocket(bool nonBlocking) noexcept
{
    // Opening again must not leak the descriptor of the previous socket.
    Close();
    // The flags take effect with the creation itself, so no other thread can fork and exec in
    // between and pass the descriptor on.
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), IPPROTO_UDP);
    return socket_ != -1;
}

bool CPosixUDPSocket::Open(uint32_t address, bool nonBlocking) noexcept
{
    address_ = address;
    return CreateSocket(nonBlocking);
}

bool CPosixUDPSocket::InitializeToBroadcast(uint32_t address) noexcept
{
    address_ = address;
    if (!CreateSocket(false))
        return false;
    const int enable = 1;
    const int result = ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
    // The socket still serves unicast targets after this failure.
    if (result != 0)
        QVG::Log("CPosixUDPSocket::InitializeToBroadcast err 0x%08x\n", static_cast<unsigned>(result));
    return true;
}

bool CPosixUDPSocket::Bind(uint32_t address, uint16_t port) noexcept
{
    port_ = port;
    if (socket_ == -1)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // The address is already in network byte order; only the port needs converting.
    local.sin_addr.s_addr = address;
    return ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

QVNS::Result CPosixUDPSocket::SendTo(const uint8_t* bytes, uint32_t length, uint16_t port) noexcept
{
    if (socket_ == -1)
        return QVNS::kResultSocketNoSocket;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address_;
    const ssize_t sent = RetryOnInterrupt([&] {
        return ::sendto(socket_, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target);
    });
    // A failed send gives -1 and lands in the error branch.
    return sent == static_cast<ssize_t>(length) ? QVNS::kResultSocketDone : QVNS::kResultSocketError;
}

QVNS::Result CPosixUDPSocket::ReceiveFrom(uint8_t* buffer, uint32_t size, uint32_t& length, uint32_t& address,
                                          uint16_t& port) noexcept
{
    if (socket_ == -1)
        return QVNS::kResultSocketNoSocket;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the call give the datagram's real size, so that an
    // oversized datagram is refused as a whole instead of being handed on cut.
    const ssize_t received = RetryOnInterrupt([&] {
        return ::recvfrom(socket_, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    });
    // An empty queue leaves length, address and port as they were, so values preset by the caller
    // tell it from a received datagram.
    if (received < 0)
        return IsWouldBlock(errno) ? QVNS::kResultSocketDone : QVNS::kResultSocketError;
    // With size 512 and a 1500-byte datagram, received is 1500: the call fails and length, address
    // and port keep their values.
    if (static_cast<size_t>(received) > size)
        return QVNS::kResultSocketError;
    length = static_cast<uint32_t>(received);
    address = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    return QVNS::kResultSocketDone;
}

void CPosixUDPSocket::SetTimeout(uint32_t microseconds) noexcept
{
    // 2500000 gives 2 s and 500000 us.
    timeoutSeconds_ = microseconds / 1000000u;
    timeoutMicroseconds_ = microseconds % 1000000u;
}

uint16_t CPosixUDPSocket::GetLocalPort() const noexcept
{
    if (socket_ == -1)
        return 0;
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace QVG
