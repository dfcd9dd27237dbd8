#pragma once

#include "host/core/PointerSet.h"
#include "host/devices/IInput.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{
class IMOXI_SystemSignal_NotificationHandler;
class IOutput;
} // namespace QVNS

namespace QVMOXI
{

class CBaseLocalDevice;
class CMOXICore;

/** The host's own device "MOXI" as the core uses it: its "Mirror" input
    and output echo every application message back to its sender; it takes
    the system signals addressed to the host (watch notifications, the
    answers of the host's queries, everything else for the application's
    system-signal handlers). A member of the core; core lock, protocol
    thread (the handler set also from the application under the lock). */
class CMOXIDevice final : public QVNS::IInput_NotificationHandler
{
  public:
    explicit CMOXIDevice(CMOXICore& core) noexcept : core_(core) {}
    CMOXIDevice(const CMOXIDevice&) = delete;
    CMOXIDevice& operator=(const CMOXIDevice&) = delete;

    /** The own device (null: none). With a device, its "Mirror" input (this
        as handler) and "Mirror" output are created; the old output is
        forgotten (it went with its device). Core lock. */
    void SetDevice(CBaseLocalDevice* device) noexcept;
    CBaseLocalDevice* GetDevice() const noexcept { return device_; }
    /** The "Mirror" output; null without a device. */
    QVNS::IOutput* GetMirrorOutput() const noexcept { return mirror_; }

    /** A message at the "Mirror" input goes back to its sender unchanged,
        the output's destination switched to the sender when another one
        used it; stamped with the network time. */
    void OnMessage(QVNS::IInput* input, QVNS::IBaseMessage* message, bool recording) override;
    void OnSourceChange(QVNS::IInput*, const QVNS::Endpoint*, uint32_t) override {}

    /** A signal at the own device from source: the stack's own codes are
        ignored, watch notifications go to the core's watch handlers and the
        proxies, every other code to the system-signal handlers in
        registration order (each call timed). Core lock. */
    void DispatchSignal(uint16_t code, const uint16_t (&values)[4], const char* text, const QVNS::Endpoint& target,
                        const QVNS::Endpoint& source) noexcept;
    /** A binary signal: every system-signal handler, each call timed. Core lock. */
    void DispatchBinarySignal(uint32_t code, const uint8_t* data, uint16_t length,
                              const QVNS::Endpoint& source) noexcept;

    /** The application's system-signal handlers: added once, removed with
        the rest shifted down; null empties the set. Core lock. */
    void AddHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept;
    void RemoveHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept;
    uint16_t GetHandlerCount() const noexcept { return handlers_.GetCount(); }

  private:
    CMOXICore& core_;
    CBaseLocalDevice* device_ = nullptr;
    QVNS::IOutput* mirror_ = nullptr;
    CPointerSet handlers_;
};

} // namespace QVMOXI
