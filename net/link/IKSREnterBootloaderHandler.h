#pragma once

namespace QVG
{

/** Asks the network manager to enter its boot loader. The host's framing
    protocol implements it; nothing in this system calls it. */
class IKSREnterBootloaderHandler
{
  public:
    virtual ~IKSREnterBootloaderHandler() = default;

    /** Sends the enter-bootloader frame (type 0x3, no payload); true when the
        transport took it. Any thread. */
    virtual bool EnterBootloader() noexcept = 0;
};

} // namespace QVG
