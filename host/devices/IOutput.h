#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

// The application's view of a local device's outputs: the sending half that
// outputs and controllers share (IBaseOutput), the plain output (IOutput) and
// the handlers an output calls. Operations that touch the destination lists
// or the pending container take the core lock (re-entrant) for their whole
// run; the plain flag setters do not. Handlers are called on the protocol
// thread with the core lock held; they may call back into the host but must
// not block.

namespace QVNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IInput;
class IListID;
class IOutput;

/** The sending half of outputs and controllers. Result codes: 0 done, 2 not
    found, 21 no active destination, 23 list full / too many destinations,
    38 the null endpoint. */
class IBaseOutput : public virtual IObject
{
  public:
    /** The owning device, or null once it is gone. */
    virtual IBaseLocalDevice* GetDevice() noexcept = 0;
    /** Leaves the output out of the device's setup data (state flag 0x10). */
    virtual void SetSnapshotExcluded(bool excluded) noexcept = 0;
    /** A copy of the name. */
    virtual UTF8String GetName() const noexcept = 0;
    /** Replaces the name (core lock). */
    virtual void SetName(const char* name) noexcept = 0;
    /** The device's identity with the output's ID, not disabled. */
    virtual Endpoint GetEndpoint() const noexcept = 0;
    virtual void SetSectionID(const SectionID& section) noexcept = 0;
    virtual SectionID GetSectionID() const noexcept = 0;
    /** Whether type shares a message-kind bit (0xFFF), 0x40000000 or
        0x80000000 with the type word, or the type word is a clock output and
        type a clock generator. */
    virtual bool IsTypeCompatible(uint32_t type) const noexcept = 0;
    virtual uint32_t GetType() const noexcept = 0;
    /** True while a recording destination is active. Core lock. */
    virtual bool HasRecordingDestination() noexcept = 0;
    /** Removes every recording destination (goodbye to each). Core lock. */
    virtual void ClearRecordingDestinations() noexcept = 0;
    /** 38 null endpoint, 23 full, else 0 (also when already listed). Core lock. */
    [[nodiscard]] virtual uint16_t AddRecordingDestination(const Endpoint& endpoint) noexcept = 0;
    /** 0 removed, 2 not found. Core lock. */
    [[nodiscard]] virtual uint16_t RemoveRecordingDestination(const Endpoint& endpoint) noexcept = 0;
    /** Entries, active or not. Core lock. */
    virtual uint16_t GetRecordingDestinationCount() noexcept = 0;
    /** The entry at index (disabled unless reachable); null past the end. Core lock. */
    virtual Endpoint GetRecordingDestination(uint16_t index) noexcept = 0;
    /** Allows sending while a controller of this host learns (state flag 0x08). */
    virtual void SetSendDuringLearn(bool allowed) noexcept = 0;
    /** Header options, value and time 0; they apply from the next container on. */
    virtual void ClearHeaderOptions() noexcept = 0;
    virtual void SetHeaderFlag80() noexcept = 0;
    virtual void SetHeaderValue(uint32_t value) noexcept = 0;
    virtual void SetHeaderTimestamp(uint64_t timeUs) noexcept = 0;
    /** The current network time in microseconds as the header time. */
    virtual void SetHeaderTimestampNow() noexcept = 0;
    /** Stamps each send with the network time while recording (state flag 0x20). */
    virtual void SetAutoTimestamp(bool enabled) noexcept = 0;
    /** Asks every active destination to resend its values (sub-code 129): 0;
        21 without an active destination; 23 when they do not fit one container. Core lock. */
    [[nodiscard]] virtual uint16_t RequestRefresh() noexcept = 0;
    /** Asks the one destination for one value (136): 0; 21 none active; 23
        more than one. Core lock. */
    [[nodiscard]] virtual uint16_t RequestParameterValue(const ParameterID& reference) noexcept = 0;

  protected:
    ~IBaseOutput() override = default;
};

/** Told by an output: reachability, readiness, destination changes and the
    value reports its destination inputs send back. Pointers point into the
    received message and are valid only during the call. Every callback has
    an empty default. */
class IOutput_NotificationHandler
{
  public:
    /** The output's ready state changed. */
    virtual void OnReachabilityChanged(IOutput* /*output*/, bool /*ready*/) {}
    /** A held transfer was acknowledged or timed out. */
    virtual void OnReadyToSend(IOutput* /*output*/) {}
    /** 0 added, 1 removed, 2 device lost, 3 connected (HelloReturn), 4
        removed after expiry, 5 all removed (null endpoint); 0x1000 added for
        a recording destination. */
    virtual void OnDestinationChange(IOutput* /*output*/, const Endpoint* /*endpoint*/, uint16_t /*code*/) {}
    /** A destination input sent its notice (sub-code 192). */
    virtual void OnDestinationNotice(IOutput* /*output*/, const Endpoint* /*source*/) {}
    /** An index list of a destination changed (200). */
    virtual void OnIndexListChanged(IOutput* /*output*/, IListID* /*list*/) {}
    /** A selector list of a destination changed (201) at itemIndex. */
    virtual void OnSelectorListChanged(IOutput* /*output*/, IListID* /*list*/, uint16_t /*itemIndex*/) {}
    /** A modifier value report (193); text null when empty. */
    virtual void OnModifierValue(IOutput* /*output*/, const Endpoint* /*source*/, const ParameterID* /*reference*/,
                                 const Value* /*value*/, const char* /*text*/, uint16_t /*flags*/)
    {
    }
    /** A selector value report (194). */
    virtual void OnSelectorValue(IOutput* /*output*/, const Endpoint* /*source*/, const ParameterID* /*reference*/,
                                 uint16_t /*value*/, const char* /*text*/, uint16_t /*flags*/, uint16_t /*index*/)
    {
    }
    /** A text value report (195). */
    virtual void OnTextValue(IOutput* /*output*/, const Endpoint* /*source*/, const ParameterID* /*reference*/,
                             const char* /*text*/, uint16_t /*flags*/)
    {
    }
    virtual ~IOutput_NotificationHandler() = default;
};

/** Told of the clock values (sub-code 131) that a clock generator's destinations send back. */
class IOutput_ClockGeneratorNotificationHandler
{
  public:
    virtual void OnClockValue(IOutput* /*output*/, uint32_t /*value*/) {}
    virtual ~IOutput_ClockGeneratorNotificationHandler() = default;
};

/** A plain output of a local device. Besides the codes above: 7 wrong type
    for a clock operation, 20 a signal code without bit 0x1000, 29 a sync
    position out of range; sending as IBaseOutput's Send (0 sent or queued,
    1 port failure, 13 queued while a destination is unconfirmed, 21, 23, 24
    too many recording destinations, 30 not ready, 31 learning, 36 a data
    transfer to several destinations). */
class IOutput : public virtual IObject
{
  public:
    virtual IBaseOutput* GetBaseOutput() noexcept = 0;
    virtual uint16_t GetID() const noexcept = 0;
    virtual void SetType(uint32_t type) noexcept = 0;
    /** Adds a handler (not owned; it stays registered while it lives). Core lock. */
    virtual void AddNotificationHandler(IOutput_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveNotificationHandler(IOutput_NotificationHandler* handler) noexcept = 0;
    /** Sets type bit 0x8000 (cleared for null). Core lock. */
    virtual void AddClockGeneratorHandler(IOutput_ClockGeneratorNotificationHandler* handler) noexcept = 0;
    /** Clears type bit 0x8000 when none is left. Core lock. */
    virtual void RemoveClockGeneratorHandler(IOutput_ClockGeneratorNotificationHandler* handler) noexcept = 0;
    [[nodiscard]] virtual uint16_t SetClockFormat(uint16_t format, uint8_t rate) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockSync(uint16_t position) noexcept = 0;
    /** An input of this host told the clock commands directly (not owned). */
    [[nodiscard]] virtual uint16_t SetLocalClockListener(IInput* input) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockValue(uint32_t value) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockStart(uint8_t value) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockStop(uint8_t value) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockContinue(uint8_t value) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockCommand7(uint8_t value) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockCommand8(uint8_t value, bool eight) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendSongPosition(uint8_t value, uint32_t position) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendSongPositionNoFlag(uint8_t value, uint32_t position) noexcept = 0;
    [[nodiscard]] virtual uint16_t SendClockCommand6(uint8_t value) noexcept = 0;
    /** True while a destination is active. Core lock. */
    virtual bool HasDestination() noexcept = 0;
    /** Clears the destination list, then code 5 to every handler. Core lock. */
    virtual void ClearDestinations() noexcept = 0;
    [[nodiscard]] virtual uint16_t AddDestination(const Endpoint& endpoint) noexcept = 0;
    [[nodiscard]] virtual uint16_t RemoveDestination(const Endpoint& endpoint) noexcept = 0;
    virtual uint16_t GetDestinationCount() noexcept = 0;
    /** The entry at index, disabled when its device is not reachable; null past the end. */
    virtual Endpoint GetDestination(uint16_t index) noexcept = 0;
    /** 0 without destinations; 3 when the first did not announce 0x200000 in its HelloReturn; else 2. */
    virtual uint16_t GetConnectionState() noexcept = 0;
    /** Recomputes the ready state; returns it. Core lock. */
    virtual bool UpdateReachability() noexcept = 0;
    /** Sends at once; the caller keeps (and releases) its message. Core lock. */
    [[nodiscard]] virtual uint16_t SendMessage(IBaseMessage* message) noexcept = 0;
    /** Sends, or queues in the pending container without flushNow. */
    [[nodiscard]] virtual uint16_t SendMessageEx(IBaseMessage* message, bool flushNow) noexcept = 0;
    /** Sends the pending container: 0, 1 port failure, 21 no destination, 30 not ready. */
    [[nodiscard]] virtual uint16_t Flush() noexcept = 0;
    /** A system signal to every active destination: 0, 1 port failure, 13
        a destination unconfirmed, 20, 21, 23. The four values are 16-bit. */
    [[nodiscard]] virtual uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                                              uint16_t value4, const char* text, const Endpoint* target) noexcept = 0;

  protected:
    ~IOutput() override = default;
};

} // namespace QVNS
