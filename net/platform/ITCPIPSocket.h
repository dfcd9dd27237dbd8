#pragma once

#include "net/types/ResultCodes.h"

#include <cstdint>
#include <memory>

namespace QVG
{

/** A TCP stream socket (the link to the network manager). Addresses are
    32-bit values in network byte order, ports in host byte order. Every
    operation fails (false, none or kResultSocketError) once the socket is not
    open. One thread receives while another sends; Close may come from any
    thread and ends a blocking Receive, Accept, Connect or Send. Nothing
    throws. */
class ITCPIPSocket
{
public:
    virtual ~ITCPIPSocket() = default;

    /** Binds to port on every local address. True on success. */
    virtual bool Bind(uint16_t port) noexcept = 0;
    /** Listens with the system's largest backlog. True on success. */
    virtual bool Listen() noexcept = 0;
    /** Waits for one connection and gives a new socket for it (the caller
        owns it); none on failure or when closed meanwhile. */
    virtual std::unique_ptr<ITCPIPSocket> Accept() noexcept = 0;
    /** Connects to address:port, waiting at most the connect time-out; the
        socket stays blocking with the default buffers. True on success. */
    virtual bool Connect(uint32_t address, uint16_t port) noexcept = 0;
    /** Connects to a dotted IPv4 text; on success sets a 1500-byte send
        buffer, turns the Nagle delay off and makes the socket non-blocking. */
    virtual bool ConnectText(const char* address, uint16_t port) noexcept = 0;
    /** Sends the whole block. kResultSocketDone only when every byte went
        out; kResultSocketError when the connection failed or made no progress
        for the socket's time-out (the block may then be partly sent, so the
        stream must be given up). */
    [[nodiscard]] virtual QVNS::Result Send(const uint8_t* bytes, uint32_t length) noexcept = 0;
    /** Sets length to 0, waits without time-out for data, then receives up to
        size bytes: kResultSocketDone with the length (0 when nothing was
        there after all); kResultSocketError when the peer closed, the socket
        was closed, the wait failed or the receive failed. */
    [[nodiscard]] virtual QVNS::Result Receive(uint8_t* buffer, uint32_t size, uint32_t& length) noexcept = 0;
    /** Stores the time-out (seconds and microseconds) that bounds each wait
        of Send for room in the send buffer. */
    virtual void SetTimeout(uint32_t microseconds) noexcept = 0;
    /** Clears the open flag and shuts both directions down; the descriptor is
        closed once no other thread is inside an operation. Any thread. */
    virtual void Close() noexcept = 0;
};

} // namespace QVG
