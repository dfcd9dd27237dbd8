/*
 * Connects a device's outputs to the device and its core by forwarding calls to one or the other.
 * It keeps no state beyond a reference to the device, so answers reflect the device at the moment
 * of the call and the object must not be used after the device is gone. Core services are reached
 * through the device, while address table, learning state, events and sent-message counts go to
 * the device itself.
 */
#include "host/devices/LocalDeviceOutputOwner.h"

#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "net/platform/Log.h"

#include <chrono>
#include <thread>

namespace QVMOXI
{

IMOXIObjectCore* CLocalDeviceOutputOwner::GetOutputCore() noexcept
{
    return &device_.GetMOXICore();
}

IAppMessageHost& CLocalDeviceOutputOwner::GetOutputMessageHost() noexcept
{
    // The same core object that GetOutputCore returns, seen here through its message-host
    // interface.
    return device_.GetMOXICore();
}

CDeviceIDDestinationCollection& CLocalDeviceOutputOwner::GetDestinationTable() noexcept
{
    return device_.GetDestinationTable();
}

CFlowControl* CLocalDeviceOutputOwner::GetOutputFlowControl() noexcept
{
    return &device_.GetMOXICore().GetFlowControl();
}

CWarningSender& CLocalDeviceOutputOwner::GetOutputWarnings() noexcept
{
    return device_.GetMOXICore().GetWarningSender();
}

QVNS::DeviceID CLocalDeviceOutputOwner::GetOutputDeviceID() noexcept
{
    return device_.GetIdentity();
}

QVNS::IBaseLocalDevice* CLocalDeviceOutputOwner::GetOutputDeviceInterface() noexcept
{
    return &device_;
}

bool CLocalDeviceOutputOwner::IsOutputLearning() noexcept
{
    return device_.IsHostLearning();
}

uint64_t CLocalDeviceOutputOwner::GetOutputNetworkTimeUs() noexcept
{
    return device_.GetMOXICore().GetNetworkClock().GetTimeUs();
}

void CLocalDeviceOutputOwner::OnOutputDestinationsChanged() noexcept
{
    device_.OnDestinationsChanged();
}

void CLocalDeviceOutputOwner::NotifyOutputEvent(uint16_t code) noexcept
{
    device_.NotifyEvent(code);
}

QVNS::IListID* CLocalDeviceOutputOwner::FindOrCreateListID(uint16_t kind, const QVNS::DeviceID& owner,
                                                          uint16_t number) noexcept
{
    CMOXICore& core = device_.GetMOXICore();
    return core.GetListIDs().FindOrCreate(&core, kind, owner, number);
}

void CLocalDeviceOutputOwner::DeliverLocalClock(QVNS::IInput* input, uint32_t command,
                                                const QVNS::Endpoint& source, uint32_t position) noexcept
{
    // The cast yields null both for a null pointer and for an input of another class. Either way
    // the command is logged and dropped, because TakeLocalClockCommand exists only on CInput.
    auto* local = dynamic_cast<CInput*>(input);
    if (local == nullptr)
    {
        QVG::Log("LocalDevice: a clock command for a listener that is no input of this host, dropped\n");
        return;
    }
    local->TakeLocalClockCommand(command, source, position);
}

void CLocalDeviceOutputOwner::CountSentMessage(uint32_t bytes) noexcept
{
    device_.CountSentMessage(bytes);
}

void CLocalDeviceOutputOwner::PauseAfterGreeting() noexcept
{
    // Blocks the calling thread for at least kGreetingPauseMs; the scheduler may make it longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(kGreetingPauseMs));
}

} // namespace QVMOXI
