#pragma once

#include "host/devices/OutputOwner.h"

namespace QVMOXI
{

class CBaseLocalDevice;

/** A local device as its outputs see it: its address table, its events and
    its core's port, flow control, warnings, list identifiers and clock.
    Each output of the device holds one; the device outlives its outputs.
    Every call with the core lock held. */
class CLocalDeviceOutputOwner final : public IOutputOwner
{
  public:
    static constexpr uint32_t kGreetingPauseMs = 2;

    explicit CLocalDeviceOutputOwner(CBaseLocalDevice& device) noexcept : device_(device) {}

    IMOXIObjectCore* GetOutputCore() noexcept override;
    IAppMessageHost& GetOutputMessageHost() noexcept override;
    CDeviceIDDestinationCollection& GetDestinationTable() noexcept override;
    CFlowControl* GetOutputFlowControl() noexcept override;
    CWarningSender& GetOutputWarnings() noexcept override;
    QVNS::DeviceID GetOutputDeviceID() noexcept override;
    QVNS::IBaseLocalDevice* GetOutputDeviceInterface() noexcept override;
    bool IsOutputLearning() noexcept override;
    uint64_t GetOutputNetworkTimeUs() noexcept override;
    void OnOutputDestinationsChanged() noexcept override;
    void NotifyOutputEvent(uint16_t code) noexcept override;
    QVNS::IListID* FindOrCreateListID(uint16_t kind, const QVNS::DeviceID& owner, uint16_t number) noexcept override;
    void DeliverLocalClock(QVNS::IInput* input, uint32_t command, const QVNS::Endpoint& source,
                           uint32_t position) noexcept override;
    /** Waits 2 ms (the core lock stays held, as the greeting asks). */
    void PauseAfterGreeting() noexcept override;
    void CountSentMessage(uint32_t bytes) noexcept override;

  private:
    CBaseLocalDevice& device_;
};

} // namespace QVMOXI
