#pragma once

namespace QVNS
{

/** The host's public interface, the one object that the application gets
    from the host and drives everything through.

    For now it carries only what the notification machinery needs: handlers
    and the on-demand handler receive the host that notifies them as an
    IMOXI pointer, which they compare or keep. The full interface (locking,
    start and stop, handlers, devices, searches) comes with the host
    interface and extends this class. */
class IMOXI
{
  protected:
    virtual ~IMOXI() = default;
};

} // namespace QVNS
