#pragma once

#include "host/core/PointerSet.h"
#include "host/devices/BaseOutput.h"
#include "host/devices/BaseOutputTree.h"
#include "host/devices/IOutput.h"

#include <cstdint>
#include <memory>

namespace QVMOXI
{

class CBaseLocalDevice;

/** Holds the owner adapter of an output made for a local device; a base
    listed before CBaseOutput, so the adapter exists when the base is built. */
class COutputOwnerHolder
{
  protected:
    explicit COutputOwnerHolder(std::unique_ptr<IOutputOwner> owner) noexcept : heldOwner_(std::move(owner)) {}
    std::unique_ptr<IOutputOwner> heldOwner_;
};

/** A plain output of a local device: the sending half of CBaseOutput plus
    the application's handlers, the clock-generator role, system signals and
    the decoding of what its destination inputs send back (HelloReturn,
    value reports, list changes, clock values). Handlers run on the protocol
    thread with the core lock held, in registration order, each timed. */
class COutput final : private COutputOwnerHolder, public CBaseOutput, public QVNS::IOutput
{
  public:
    static constexpr uint16_t kObjectType = 3;
    static constexpr uint32_t kReleaseLevel = 11;

    /** A registered output; null without memory or when the core cannot
        register it. owner outlives it. The caller holds its one reference. */
    static COutput* Create(IOutputOwner& owner, uint16_t id, uint32_t type, const char* name,
                           const QVNS::SectionID& section) noexcept;
    /** The same for an output of a local device (which outlives it). */
    static COutput* Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t type,
                           const QVNS::SectionID& section) noexcept;

    // QVNS::IOutput
    QVNS::IBaseOutput* GetBaseOutput() noexcept override { return this; }
    uint16_t GetID() noexcept override { return GetEndpointNumber(); }
    void SetType(uint32_t type) noexcept override { SetTypeWord(type); }
    void AddNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override;
    void AddClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept override;
    void RemoveClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept override;
    uint16_t SetClockFormat(uint16_t format, uint8_t rate) noexcept override;
    uint16_t SendClockSync(uint16_t position) noexcept override;
    uint16_t SetLocalClockListener(QVNS::IInput* input) noexcept override;
    uint16_t SendClockValue(uint32_t value) noexcept override;
    uint16_t SendClockStart(uint8_t value) noexcept override { return SendClockCommand(1, value, 0); }
    uint16_t SendClockStop(uint8_t value) noexcept override { return SendClockCommand(2, value, 0); }
    uint16_t SendClockContinue(uint8_t value) noexcept override { return SendClockCommand(3, value, 0); }
    uint16_t SendClockCommand7(uint8_t value) noexcept override { return SendClockCommand(7, value, 0); }
    uint16_t SendClockCommand8(uint8_t value, bool eight) noexcept override
    {
        return SendClockCommand(eight ? 8 : 9, value, 0);
    }
    uint16_t SendSongPosition(uint8_t value, uint32_t position) noexcept override
    {
        return SendClockCommand(4, value, position);
    }
    uint16_t SendSongPositionNoFlag(uint8_t value, uint32_t position) noexcept override
    {
        return SendClockCommand(5, value, position);
    }
    uint16_t SendClockCommand6(uint8_t value) noexcept override { return SendClockCommand(6, value, 0); }
    bool HasDestination() noexcept override { return HasActiveDestination(false); }
    void ClearDestinations() noexcept override;
    uint16_t AddDestination(const QVNS::Endpoint& endpoint) noexcept override
    {
        return AddDestinationTo(false, endpoint);
    }
    uint16_t RemoveDestination(const QVNS::Endpoint& endpoint) noexcept override
    {
        return RemoveDestinationFrom(false, endpoint);
    }
    uint16_t GetDestinationCount() noexcept override { return CountDestinations(false); }
    QVNS::Endpoint GetDestination(uint16_t index) noexcept override;
    uint16_t GetConnectionState() noexcept override;
    bool UpdateReachability() noexcept override;
    uint16_t SendMessage(QVNS::IBaseMessage* message) noexcept override { return SendMessageEx(message, true); }
    uint16_t SendMessageEx(QVNS::IBaseMessage* message, bool flushNow) noexcept override;
    uint16_t Flush() noexcept override { return FlushPending(); }
    uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                        const char* text, const QVG::EndpointRecord* record) noexcept override;
    void ReleaseHandlers() noexcept override;

    /** Clock commands (1-9) with a value and a position, to the local clock
        listener (when set) and then to the destinations: 7 wrong type, 21 no
        active destination, else 0. */
    uint16_t SendClockCommand(uint32_t command, uint8_t value, uint32_t position) noexcept;
    /** The same to the destinations only: the relay of a received 132, whose
        local listener hears the command once, from its source. */
    uint16_t SendClockCommandToDestinations(uint32_t command, uint8_t value, uint32_t position) noexcept;
    uint16_t GetClockFormat() const noexcept { return clockFormat_; }
    uint8_t GetClockRate() const noexcept { return clockRate_; }

  protected:
    void NotifyDestinationExpired(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationLost(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationRemoved(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationAdded(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationsCleared(bool recording) noexcept override;
    void HandleInternalControl(CAppInternalControlMessage& message) noexcept override;
    void OnReannounce() noexcept override { BroadcastClockFormat(); }
    void OnConnected() noexcept override { BroadcastClockFormat(); }
    bool NotifyReachability(bool ready) noexcept override;
    void NotifyReadyToSend() noexcept override;

  private:
    COutput(std::unique_ptr<IOutputOwner> held, IOutputOwner& owner, uint16_t id, uint32_t type, const char* name,
            const QVNS::SectionID& section) noexcept
        : COutputOwnerHolder(std::move(held)), CBaseOutput(owner, id, type, name, section)
    {
    }
    static COutput* Registered(COutput* output) noexcept;

    /** Calls call(handler) on every notification handler, in order, over a
        copy of the set: a handler that removes itself or another mid-walk
        neither skips one nor frees what is walked; a removed one is not called. */
    template <class Call> void ForEachHandler(Call call) noexcept;
    void NotifyChange(bool recording, const QVNS::Endpoint& endpoint, uint16_t code) noexcept;
    void BroadcastClockFormat() noexcept;
    void OnHelloReturn(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept;
    void OnClockCommand(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept;
    void OnListChanged(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept;
    void OnValueReport(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept;
    bool TakesSync(uint8_t destinationRate, uint16_t position) const noexcept;

    CPointerSet handlers_;
    CPointerSet clockHandlers_;
    uint16_t clockFormat_ = 0xFFFF;
    QVNS::IInput* clockListener_ = nullptr;
    uint8_t clockRate_ = 1;
};

} // namespace QVMOXI
