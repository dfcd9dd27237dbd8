#pragma once

#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVG
{
class CTimingStatistics;
}

namespace QVNS
{
class IBaseLocalDevice;
class IInput;
class IListID;
} // namespace QVNS

namespace QVMOXI
{

class CDeviceIDDestinationCollection;
class CFlowControl;
class CWarningSender;
class IAppMessageHost;
class IMOXIObjectCore;

/** What an output or controller needs of the local device that owns it.
    The device implements it and outlives its outputs. Every call with the
    core lock held, on the thread that holds it. */
class IOutputOwner
{
  public:
    /** The core: the outputs' registry and lock. */
    virtual IMOXIObjectCore* GetOutputCore() noexcept = 0;
    /** The port's sending, flow control's check and the group mask. */
    virtual IAppMessageHost& GetOutputMessageHost() noexcept = 0;
    /** The device's destination-address table, shared by its endpoints. */
    virtual CDeviceIDDestinationCollection& GetDestinationTable() noexcept = 0;
    /** The core's flow control (null: always within the windows). */
    virtual CFlowControl* GetOutputFlowControl() noexcept = 0;
    virtual CWarningSender& GetOutputWarnings() noexcept = 0;
    /** The device's identity (the outputs' endpoints). */
    virtual QVNS::DeviceID GetOutputDeviceID() noexcept = 0;
    /** The device's public interface, or null. */
    virtual QVNS::IBaseLocalDevice* GetOutputDeviceInterface() noexcept = 0;
    /** Whether a controller of this host is learning. */
    virtual bool IsOutputLearning() noexcept = 0;
    /** The network time in microseconds. */
    virtual uint64_t GetOutputNetworkTimeUs() noexcept = 0;
    /** The destinations changed: watch notifications and device event 11. */
    virtual void OnOutputDestinationsChanged() noexcept = 0;
    /** Device event code (8 ready without handler, 9 ready, 10 not ready). */
    virtual void NotifyOutputEvent(uint16_t code) noexcept = 0;
    /** The list identifier (kind 1 index, 2 selector) of a remote list, with
        a reference for the caller; null when it cannot be had. */
    virtual QVNS::IListID* FindOrCreateListID(uint16_t kind, const QVNS::DeviceID& owner, uint16_t number) noexcept = 0;
    /** Hands a clock command to an input of this host (the local clock listener). */
    virtual void DeliverLocalClock(QVNS::IInput* input, uint32_t command, const QVNS::Endpoint& source,
                                   uint32_t position) noexcept = 0;
    /** The short pause after a greeting to all destinations (2 ms in the
        device; tests make it nothing). Under the core lock. */
    virtual void PauseAfterGreeting() noexcept = 0;
    /** One message of bytes appended for sending: the watchdog's traffic
        counters (nothing by default). Under the core lock. */
    virtual void CountSentMessage(uint32_t bytes) noexcept { static_cast<void>(bytes); }

    /** An output may own its adapter and delete it with itself. */
    virtual ~IOutputOwner() = default;
};

} // namespace QVMOXI
