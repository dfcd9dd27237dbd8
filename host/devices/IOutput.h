#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IInput;
class IListID;
class IOutput;

/** Told of an output's destinations, readiness and the value reports its
    destination inputs send back. Protocol thread ("MOXI Thread") with the
    core lock held, handlers in registration order, each call timed; they
    may call back into the host but must not block. Pointer arguments point
    into the received message and live only for the call. Every callback
    does nothing by default. Not owned. */
class IOutput_NotificationHandler
{
  public:
    virtual void OnReachabilityChanged(IOutput* /*output*/, bool /*ready*/) {}
    /** A held transfer was acknowledged or timed out. */
    virtual void OnReadyToSend(IOutput* /*output*/) {}
    /** code 0 added, 1 removed, 2 device lost, 3 connected (HelloReturn), 4
        removed after expiry, 5 all removed (null endpoint); plus 0x1000 for
        a recording destination. */
    virtual void OnDestinationChange(IOutput* /*output*/, const Endpoint* /*endpoint*/, uint16_t /*code*/) {}
    /** A destination input sent its notice (192). */
    virtual void OnDestinationNotice(IOutput* /*output*/, const Endpoint* /*source*/) {}
    virtual void OnIndexListChanged(IOutput* /*output*/, IListID* /*list*/) {}
    /** itemIndex: the changed item of the list. */
    virtual void OnSelectorListChanged(IOutput* /*output*/, IListID* /*list*/, uint16_t /*itemIndex*/) {}
    /** text is null when the report carried none. */
    virtual void OnModifierValue(IOutput* /*output*/, const Endpoint* /*source*/,
                                 const ParameterID* /*parameter*/, const Value* /*value*/,
                                 const char* /*text*/, uint16_t /*flags*/)
    {
    }
    virtual void OnSelectorValue(IOutput* /*output*/, const Endpoint* /*source*/,
                                 const ParameterID* /*parameter*/, uint16_t /*value*/, const char* /*text*/,
                                 uint16_t /*flags*/, uint16_t /*index*/)
    {
    }
    virtual void OnTextValue(IOutput* /*output*/, const Endpoint* /*source*/,
                             const ParameterID* /*parameter*/, const char* /*text*/, uint16_t /*flags*/)
    {
    }
    virtual ~IOutput_NotificationHandler() = default;
};

/** Told of the clock values the destinations of a clock-generator output
    send back. Protocol thread, core lock held. Not owned. */
class IOutput_ClockGeneratorNotificationHandler
{
  public:
    virtual void OnClockValue(IOutput* output, uint32_t value) = 0;
    virtual ~IOutput_ClockGeneratorNotificationHandler() = default;
};

/** The sending half common to outputs and controllers: destinations,
    recording destinations, header options and refresh requests. A host
    object owned by its device. Operations on the lists or the container take
    the core lock; the plain flag setters do not. Any thread. Results: 0
    done, 2 not found, 21 no active destination, 23 too many, 38 null
    endpoint. */
class IBaseOutput : public virtual IHookedObject, public virtual IObject
{
  public:
    virtual IBaseLocalDevice* GetDevice() noexcept = 0;
    virtual void SetSnapshotExcluded(bool excluded) noexcept = 0;
    virtual UTF8String GetName() noexcept = 0;
    virtual void SetName(const char* name) noexcept = 0;
    /** The device's identity with the output's ID, not disabled. */
    virtual Endpoint GetEndpoint() noexcept = 0;
    virtual void SetSectionID(const SectionID& section) noexcept = 0;
    virtual SectionID GetSectionID() noexcept = 0;
    virtual bool IsTypeCompatible(uint32_t inputType) noexcept = 0;
    virtual uint32_t GetType() noexcept = 0;
    virtual bool HasRecordingDestination() noexcept = 0;
    virtual void ClearRecordingDestinations() noexcept = 0;
    virtual uint16_t AddRecordingDestination(const Endpoint& endpoint) noexcept = 0;
    virtual uint16_t RemoveRecordingDestination(const Endpoint& endpoint) noexcept = 0;
    virtual uint16_t GetRecordingDestinationCount() noexcept = 0;
    virtual Endpoint GetRecordingDestination(uint16_t index) noexcept = 0;
    virtual void SetSendDuringLearn(bool allowed) noexcept = 0;
    virtual void ClearHeaderOptions() noexcept = 0;
    virtual void SetHeaderFlag80() noexcept = 0;
    virtual void SetHeaderValue(uint32_t value) noexcept = 0;
    virtual void SetHeaderTimestamp(uint64_t time) noexcept = 0;
    virtual void SetHeaderTimestampNow() noexcept = 0;
    virtual void SetAutoTimestamp(bool enabled) noexcept = 0;
    /** Asks every active destination for all its values (129); 21 none, 23 do not fit. */
    virtual uint16_t RequestRefresh() noexcept = 0;
    /** Asks the one destination for one value (136); 21 none, 23 more than one. */
    virtual uint16_t RequestParameterValue(const ParameterID& parameter) noexcept = 0;

  protected:
    ~IBaseOutput() override = default;
};

/** A plain output of a local device (IDs 0x0000-0x3FFE) as the application
    sees it: handlers, the clock role, sending and destinations. Operations
    that touch state take the core lock; any thread. Results as IBaseOutput,
    plus 1 port failure, 7 wrong output type, 13 queued while a destination
    is unconfirmed, 20 signal code not allowed, 29 position out of range, 30
    not ready. */
class IOutput : public virtual IObject
{
  public:
    virtual IBaseOutput* GetBaseOutput() noexcept = 0;
    virtual uint16_t GetID() noexcept = 0;
    virtual void SetType(uint32_t typeWord) noexcept = 0;
    virtual void AddNotificationHandler(IOutput_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveNotificationHandler(IOutput_NotificationHandler* handler) noexcept = 0;
    /** Sets type bit 0x8000 (null empties and clears). */
    virtual void AddClockGeneratorHandler(IOutput_ClockGeneratorNotificationHandler* handler) noexcept = 0;
    virtual void RemoveClockGeneratorHandler(IOutput_ClockGeneratorNotificationHandler* handler) noexcept = 0;
    virtual uint16_t SetClockFormat(uint16_t format, uint8_t rate) noexcept = 0;
    virtual uint16_t SendClockSync(uint16_t position) noexcept = 0;
    virtual uint16_t SetLocalClockListener(IInput* input) noexcept = 0;
    virtual uint16_t SendClockValue(uint32_t value) noexcept = 0;
    virtual uint16_t SendClockStart(uint8_t value) noexcept = 0;
    virtual uint16_t SendClockStop(uint8_t value) noexcept = 0;
    virtual uint16_t SendClockContinue(uint8_t value) noexcept = 0;
    virtual uint16_t SendClockCommand7(uint8_t value) noexcept = 0;
    virtual uint16_t SendClockCommand8(uint8_t value, bool command8) noexcept = 0;
    virtual uint16_t SendSongPosition(uint8_t value, uint32_t position) noexcept = 0;
    virtual uint16_t SendSongPositionNoFlag(uint8_t value, uint32_t position) noexcept = 0;
    virtual uint16_t SendClockCommand6(uint8_t value) noexcept = 0;
    virtual bool HasDestination() noexcept = 0;
    /** Clears the destinations, then OnDestinationChange (null, 5). */
    virtual void ClearDestinations() noexcept = 0;
    virtual uint16_t AddDestination(const Endpoint& endpoint) noexcept = 0;
    virtual uint16_t RemoveDestination(const Endpoint& endpoint) noexcept = 0;
    virtual uint16_t GetDestinationCount() noexcept = 0;
    virtual Endpoint GetDestination(uint16_t index) noexcept = 0;
    /** 0 none, 2 connected, 3 the first destination asked for no reports. */
    virtual uint16_t GetConnectionState() noexcept = 0;
    virtual bool UpdateReachability() noexcept = 0;
    /** The sender keeps its reference to the message. */
    virtual uint16_t SendMessage(IBaseMessage* message) noexcept = 0;
    virtual uint16_t SendMessageEx(IBaseMessage* message, bool flushNow) noexcept = 0;
    virtual uint16_t Flush() noexcept = 0;
    /** Four 16-bit values (the signal's wire form). */
    virtual uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                                uint16_t value4, const char* text,
                                const QVG::EndpointRecord* record) noexcept = 0;

  protected:
    ~IOutput() override = default;
};

class IController;

/** Told of a controller's connection, its target's value reports and path,
    its assignment and its learn mode. Protocol thread (or the caller's, for
    operations the application starts) with the core lock held, handlers in
    registration order, each call timed; a handler may remove itself.
    Pointer arguments live only for the call. Every callback does nothing by
    default. Not owned. */
class IController_NotificationHandler
{
  public:
    virtual void OnConnectionChanged(IController* /*controller*/, bool /*connected*/) {}
    virtual void OnTargetModifierValue(IController* /*controller*/, const Value* /*value*/,
                                       const char* /*text*/, uint16_t /*flags*/)
    {
    }
    virtual void OnTargetSelectorValue(IController* /*controller*/, uint16_t /*value*/, const char* /*text*/,
                                       uint16_t /*flags*/, uint16_t /*index*/)
    {
    }
    virtual void OnTargetTextValue(IController* /*controller*/, const char* /*text*/, uint16_t /*flags*/) {}
    /** code 0 set, 2 learnt, 3 assigned by a peer, 4 reset, 5 destination
        removed or expired, 6 restored from setup data. */
    virtual void OnAssignmentChanged(IController* /*controller*/, uint16_t /*code*/,
                                     const ControllerInfo* /*assignment*/)
    {
    }
    /** path is null when the target sent none. */
    virtual void OnTargetPath(IController* /*controller*/, const char* /*path*/) {}
    virtual void OnLearn(IController* /*controller*/, bool /*learning*/) {}
    virtual ~IController_NotificationHandler() = default;
};

/** A controller of a local device (IDs 0x4000-0x7FFE): one assigned target
    parameter of a remote input, driven with values or texts. Every
    operation takes the core lock; any thread. Results: 0 done, 1 port
    failure, 13 queued while the target is unconfirmed, 17 wrong kind for
    the send, 21 no destination, 30 not ready, 31 learning. */
class IController : public virtual IObject
{
  public:
    virtual IBaseOutput* GetBaseOutput() noexcept = 0;
    virtual uint16_t GetID() noexcept = 0;
    /** The flags given at creation (bits 0x1000, 0x2000, 0x4000: the kinds it learns). */
    virtual uint16_t GetFlags() noexcept = 0;
    virtual uint16_t GetSubKind() noexcept = 0;
    /** 1 modifier, 2 selector, 4 text. */
    virtual uint32_t GetDefaultTargetKind() noexcept = 0;
    virtual uint16_t GetDefaultTargetParameter() noexcept = 0;
    virtual ControllerInfo GetAssignment() noexcept = 0;
    /** True when the assigned kind and parameter are the default ones. */
    virtual bool IsDefaultAssignment() noexcept = 0;
    /** Asks the target for the parameter's path (OnTargetPath); nothing without a destination. */
    virtual void RequestTargetPath() noexcept = 0;
    /** Asks the target to resend the parameter's value; nothing without a destination. */
    virtual void RequestTargetValue() noexcept = 0;
    virtual void AddNotificationHandler(IController_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveNotificationHandler(IController_NotificationHandler* handler) noexcept = 0;
    /** Takes the record; a target endpoint that is not null becomes the one
        destination. Watchers and handlers (code 0) are told. */
    virtual void SetAssignment(const ControllerInfo& assignment) noexcept = 0;
    /** No destination, the default assignment; handlers hear code 4. */
    virtual void ResetAssignment() noexcept = 0;
    /** Learn mode: the next parameter a peer announces becomes the
        assignment. Stops another controller's learn on this host first. */
    virtual uint16_t Learn() noexcept = 0;
    /** mode 0 absolute, 1 relative with wrap, 2 relative clamped, 3 (selector) normalised position. */
    virtual uint16_t SendValue(uint16_t value, uint16_t mode) noexcept = 0;
    /** As SendValue, with word-4 bit 3 from bit3, bit 2 from bit2 and the mode bits from wordMode. */
    virtual uint16_t SendValueEx(uint16_t value, uint16_t mode, bool bit3, bool bit2, uint16_t wordMode) noexcept = 0;
    /** The assignment's on value when its flags have bit 1, else 1 (modifier) or 0xFFFF (selector). */
    virtual uint16_t SendOnValue() noexcept = 0;
    /** The assignment's off value when its flags have bit 0, else 0. */
    virtual uint16_t SendOffValue() noexcept = 0;
    /** Text targets only (else 17). */
    virtual uint16_t SendText(const char* text) noexcept = 0;
    virtual uint16_t SendTextEx(const char* text, bool bit3, bool bit2, uint16_t wordMode) noexcept = 0;

  protected:
    ~IController() override = default;
};

} // namespace QVNS
