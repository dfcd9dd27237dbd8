#pragma once

#include "net/platform/PosixSockets.h"
#include "net/types/ResultCodes.h"

#include <cstdint>

namespace QVG
{

/** An IPv4 UDP socket aimed at one stored target address, for the discovery
    datagrams (loopback and directed broadcast). Addresses are 32-bit values
    in network byte order, ports in host byte order. One thread uses an object
    at a time; nothing throws. */
class CPosixUDPSocket : public CPosixSockets
{
public:
    /** No socket yet; target address 0, port 0, time-out 1 s. */
    CPosixUDPSocket() noexcept = default;
    /** Closes the socket. */
    ~CPosixUDPSocket() override;

    /** Shuts both directions down and closes the socket when there is one. */
    virtual void Close() noexcept;
    /** Open(127.0.0.1, non-blocking). */
    virtual bool OpenLoopback() noexcept;
    /** Stores the target address and creates a UDP socket (closing one opened
        before), non-blocking when asked. True when a socket exists. */
    virtual bool Open(uint32_t address, bool nonBlocking) noexcept;
    /** Stores the target address, creates a blocking UDP socket and enables
        broadcast on it. A failed enable is printed and the socket is kept.
        True when a socket exists. */
    virtual bool InitializeToBroadcast(uint32_t address) noexcept;
    /** Stores the port and binds the socket to address:port (port 0: any
        free port). True on success. */
    virtual bool Bind(uint32_t address, uint16_t port) noexcept;
    /** Sends one datagram to the stored address at port. kResultSocketDone
        when the whole datagram went out, kResultSocketNoSocket without a
        socket, kResultSocketError otherwise. */
    [[nodiscard]] virtual QVNS::Result SendTo(const uint8_t* bytes, uint32_t length, uint16_t port) noexcept;
    /** Receives one datagram into buffer (size bytes). On data gives
        kResultSocketDone with its length, the sender's address (network byte
        order) and port (host byte order). Nothing waiting on a non-blocking
        socket: kResultSocketDone and nothing written. A datagram larger than
        the buffer is consumed and gives kResultSocketError with nothing
        written; other errors kResultSocketError; no socket
        kResultSocketNoSocket. */
    [[nodiscard]] virtual QVNS::Result ReceiveFrom(uint8_t* buffer, uint32_t size, uint32_t& length,
                                                   uint32_t& address, uint16_t& port) noexcept;
    /** Stores whole seconds and the remaining microseconds (unused by this class). */
    virtual void SetTimeout(uint32_t microseconds) noexcept;

    /** The port the socket is bound to (the chosen one after a bind to port
        0), read from the system; 0 without a bound socket. */
    uint16_t GetLocalPort() const noexcept;
    /** True while a socket exists. */
    bool IsOpen() const noexcept { return socket_ != -1; }

private:
    bool CreateSocket(bool nonBlocking) noexcept;

    int socket_ = -1;
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    uint32_t timeoutSeconds_ = 1;
    uint32_t timeoutMicroseconds_ = 0;
};

} // namespace QVG
