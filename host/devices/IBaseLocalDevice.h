#pragma once

#include "host/core/IObject.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVNS
{

class IBaseLocalDevice;
class IController;
class IHybridMIDILocalDevice;
class IInput;
class ILocalDevice;
class IMIDI2QVLocalDevice;
class IOutput;
class IPipe;
class IQV2MIDILocalDevice;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;
class DynamicBinaryData;
class BaseBinaryData;

/** Told of a local device's events (codes: 8 an output is ready without a
    handler, 9 ready, 10 not ready, 11 destinations changed, 12 sources
    changed, and the declaration events). On the protocol thread, or the
    thread that caused the event, with the core lock held. Not owned. */
class IBaseLocalDevice_NotificationHandler
{
  public:
    virtual void OnLocalDeviceEvent(IBaseLocalDevice* device, uint16_t eventCode) = 0;

  protected:
    virtual ~IBaseLocalDevice_NotificationHandler() = default;
};

/** Takes the setup-data requests of data types other than the built-in one.
    Each returns true when it took the request. Protocol thread, core lock
    held, each call timed as an application call. Not owned. */
class IBaseLocalDevice_SetupDataHandler
{
  public:
    /** A collect request: its offset, continuation and largest chunk length. */
    virtual bool OnCollectSetupData(IBaseLocalDevice* device, uint16_t requestKey, uint32_t dataType,
                                    uint32_t offset, uint32_t continuation, uint32_t maximumLength) = 0;
    /** One restore chunk: its offset, whether it is the last, and its bytes. */
    virtual bool OnRestoreSetupData(IBaseLocalDevice* device, uint16_t requestKey, uint32_t dataType,
                                    uint32_t offset, bool last, const uint8_t* bytes, uint32_t length) = 0;

  protected:
    virtual ~IBaseLocalDevice_SetupDataHandler() = default;
};

/** The application's side of a smart-connect session (a device address is
    10 bytes: maker, model, device number, sub-number; a record 20 bytes).
    Protocol thread, core lock held, each call timed. Not owned. */
class IBaseLocalDevice_SmartConnectHandler
{
  public:
    virtual void OnSmartConnectSessionOpened(IBaseLocalDevice* device, uint16_t session, uint16_t itemCount,
                                             const uint8_t* addresses) = 0;
    virtual void OnSmartConnectRecordList(IBaseLocalDevice* device, uint16_t session, const Endpoint* peer,
                                          uint16_t count, const uint8_t* records) = 0;
    virtual void OnSmartConnectAddressList(IBaseLocalDevice* device, uint16_t session, const Endpoint* peer,
                                           uint16_t count, const uint8_t* addresses) = 0;
    virtual void OnSmartConnectSessionClosed(IBaseLocalDevice* device, uint16_t session) = 0;

  protected:
    virtual ~IBaseLocalDevice_SmartConnectHandler() = default;
};

/** Told of the system signals that reach a local device. Protocol thread,
    core lock held, each call timed. Not owned. */
class IBaseLocalDevice_SignalNotificationHandler
{
  public:
    /** text is null when the signal carried none. */
    virtual void OnSignal(IBaseLocalDevice* device, uint32_t code, uint16_t value1, uint16_t value2,
                          uint16_t value3, uint16_t value4, const char* text, const Endpoint* record,
                          const Endpoint* sender) = 0;
    virtual void OnBinarySignal(IBaseLocalDevice* /*device*/, uint32_t /*code*/, const uint8_t* /*bytes*/,
                                uint16_t /*length*/, const Endpoint* /*sender*/)
    {
    }
    virtual ~IBaseLocalDevice_SignalNotificationHandler() = default;
};

/** A device that this host publishes on the control network, as the
    application, the host interface and the device kinds operate it.

    Every operation takes the core lock ("MOXICore", re-entrant) for its
    body, except the kind accessors, the identity and type getters,
    SetAutoRemoveUnreachableDestinations, SetDeviceType, GetPath,
    GetAllowRenumber, SetFlagBit0, the smart-connect session operations and
    the setup-data size and image, which read or write single words. Any
    thread. Results are 16-bit codes: 0 done, 2 unknown item, 7 refused, 9 no
    such pending request, 16 no such object, 17 item of another type, 19
    message not built, 20 signal code not allowed this way, 22 value not
    stored, 26 buffer too small, 37 code below 256 or peer not in the
    session, 39 no such open session, 42 null text.

    Returned endpoint and device interfaces belong to the device; the caller
    does not release them. Stored names have '/' and '\' replaced by '-'. */
class IBaseLocalDevice : public virtual IHookedObject, public virtual IObject
{
  public:
    // --- Kind accessors: the kind interface when the device is of that kind, else null ---
    virtual ILocalDevice* GetLocalDevice() noexcept = 0;
    virtual IMIDI2QVLocalDevice* GetMIDI2QVLocalDevice() noexcept = 0;
    virtual IQV2MIDILocalDevice* GetQV2MIDILocalDevice() noexcept = 0;
    virtual IHybridMIDILocalDevice* GetHybridMIDILocalDevice() noexcept = 0;
    virtual IVMIDILinkInLocalDevice* GetVMIDILinkInLocalDevice() noexcept = 0;
    virtual IVMIDILinkOutLocalDevice* GetVMIDILinkOutLocalDevice() noexcept = 0;
    virtual IVMIDILinkHybridLocalDevice* GetVMIDILinkHybridLocalDevice() noexcept = 0;
    virtual ISharedDisplayLocalDevice* GetSharedDisplayLocalDevice() noexcept = 0;
    virtual ISharedDisplayClientLocalDevice* GetSharedDisplayClientLocalDevice() noexcept = 0;

    // --- Options and sections ---
    /** No lock. While set, the periodic steps remove destinations that stayed unreachable. */
    virtual void SetAutoRemoveUnreachableDestinations(bool remove) noexcept = 0;
    /** Excludes the setup data; recursive: every output, controller and sub-device too. */
    virtual void SetSetupDataExcluded(bool excluded, bool recursive) noexcept = 0;
    virtual void SetSectionName(const SectionID& section, const char* name) noexcept = 0;
    /** Empty when the section has no name. */
    virtual UTF8String GetSectionName(const SectionID& section) noexcept = 0;
    /** As the host interface's: counts pauses; the last resume acknowledges every peer. */
    virtual void PauseIncomingFlow(bool pause) noexcept = 0;

    // --- Sub-devices and the device tree ---
    virtual uint16_t GetHighestSubDeviceNumber() noexcept = 0;
    /** A sub-device with the parent's maker, model and device number and
        the given sub-number (null when taken); flag is bit 0 of its device
        flags; a null name takes the parent's. Marks this device changed. */
    virtual ILocalDevice* CreateSubLocalDevice(uint16_t subDeviceNumber, bool flag, uint32_t deviceClass,
                                               const char* name) noexcept = 0;
    virtual IMIDI2QVLocalDevice* CreateSubMIDI2QVLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                             uint32_t deviceClass,
                                                             const char* name) noexcept = 0;
    virtual IQV2MIDILocalDevice* CreateSubQV2MIDILocalDevice(uint16_t subDeviceNumber, bool flag,
                                                             uint32_t deviceClass,
                                                             const char* name) noexcept = 0;
    virtual IHybridMIDILocalDevice* CreateSubHybridMIDILocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                   uint32_t deviceClass,
                                                                   const char* name) noexcept = 0;
    virtual IVMIDILinkOutLocalDevice* CreateSubVMIDILinkOutLocalDevice(uint16_t subDeviceNumber,
                                                                       const char* name) noexcept = 0;
    virtual IVMIDILinkInLocalDevice* CreateSubVMIDILinkInLocalDevice(uint16_t subDeviceNumber,
                                                                     const char* name) noexcept = 0;
    virtual IVMIDILinkHybridLocalDevice* CreateSubVMIDILinkHybridLocalDevice(uint16_t subDeviceNumber,
                                                                             const char* name) noexcept = 0;
    virtual ISharedDisplayLocalDevice* CreateSubSharedDisplayLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                         uint32_t deviceClass,
                                                                         const char* name) noexcept = 0;
    virtual ISharedDisplayClientLocalDevice*
    CreateSubSharedDisplayClientLocalDevice(uint16_t subDeviceNumber, bool flag, uint32_t deviceClass,
                                            const char* name) noexcept = 0;
    virtual IBaseLocalDevice* GetFirstSubDevice() noexcept = 0;
    virtual IBaseLocalDevice* GetNextSiblingDevice() noexcept = 0;
    /** Null for a root device. */
    virtual IBaseLocalDevice* GetParentDevice() noexcept = 0;

    // --- Flags, handlers and identity ---
    virtual uint32_t GetAggregateFlags() noexcept = 0;
    virtual uint32_t GetAggregateOutputFlags() noexcept = 0;
    virtual uint32_t GetAggregateInputFlags() noexcept = 0;
    virtual uint32_t GetDeviceFlags() noexcept = 0;
    virtual uint32_t GetOutputFlags() noexcept = 0;
    virtual uint32_t GetInputFlags() noexcept = 0;
    /** The type word, read under the lock. */
    virtual uint32_t GetTypeFlags() noexcept = 0;
    /** Adds the handler once (null empties the set); not owned. */
    virtual void AddNotificationHandler(IBaseLocalDevice_NotificationHandler* handler) noexcept = 0;
    /** Removes it (null empties the set). */
    virtual void RemoveNotificationHandler(IBaseLocalDevice_NotificationHandler* handler) noexcept = 0;
    /** Stores it (null: none); device flag 0x8000000 follows. Not owned. */
    virtual void SetSetupDataHandler(IBaseLocalDevice_SetupDataHandler* handler) noexcept = 0;
    /** Stores it (null: none); device flag 0x400000 follows. Not owned. */
    virtual void SetSmartConnectHandler(IBaseLocalDevice_SmartConnectHandler* handler) noexcept = 0;
    /** No lock. */
    virtual DeviceID GetDeviceID() noexcept = 0;
    /** No lock. 7 on a sub-device for a word with bit 0x8; else stored, 0. */
    virtual uint16_t SetDeviceType(uint32_t typeWord) noexcept = 0;
    /** No lock. */
    virtual uint32_t GetDeviceType() noexcept = 0;
    /** No lock. The empty identity for a root device. */
    virtual DeviceID GetParentDeviceID() noexcept = 0;
    /** True when device is this device or one of its ancestors. */
    virtual bool IsDescendantOf(IBaseLocalDevice* device) noexcept = 0;

    // --- Names and properties ---
    virtual UTF8String GetVendorName() noexcept = 0;
    virtual UTF8String GetName() noexcept = 0;
    /** 42 for null (nothing stored); an empty text clears the user name; 0. */
    virtual uint16_t SetUserName(const char* name) noexcept = 0;
    virtual UTF8String GetUserName() noexcept = 0;
    /** Kind 1 shown name, 2 name with the device-number suffix, 3 user name,
        4 vendor, 5 name, 6 machine name, 7 vendor and name, 8 path; other
        kinds empty. */
    virtual UTF8String GetNameByKind(uint32_t kind) noexcept = 0;
    /** No lock. The shown names from the root down, joined by "/". */
    virtual UTF8String GetPath() noexcept = 0;
    /** No lock. */
    virtual uint32_t GetAllowRenumber() noexcept = 0;
    /** No lock. Sets or clears bit 0 of the device flags; 0. */
    virtual uint16_t SetFlagBit0(bool set) noexcept = 0;
    /** 37 for codes below 256. */
    virtual uint16_t SetPropertyText(uint16_t code, const char* text) noexcept = 0;
    virtual uint16_t SetPropertyNumeric(uint16_t code, uint64_t value) noexcept = 0;
    virtual uint16_t SetPropertyBinary(uint16_t code, const DynamicBinaryData* data) noexcept = 0;
    /** 2 when unknown. */
    virtual uint16_t GetPropertyText(uint16_t code, UTF8String* text) noexcept = 0;
    virtual uint16_t GetPropertyNumeric(uint16_t code, uint64_t* value) noexcept = 0;
    virtual uint16_t GetPropertyBinary(uint16_t code, BaseBinaryData* data) noexcept = 0;

    // --- Outputs (IDs 0x0000-0x3FFE in creation order) ---
    /** Null when refused. Marks the device tree changed. */
    virtual IOutput* CreateOutput(uint32_t typeWord, const char* name, const SectionID& section) noexcept = 0;
    virtual void RemoveAllOutputs() noexcept = 0;
    virtual uint16_t GetOutputCount() noexcept = 0;
    virtual IOutput* GetFirstOutput() noexcept = 0;
    virtual IOutput* GetLastOutput() noexcept = 0;
    /** The neighbour in ID order of the output with that ID; null when unknown or none. */
    virtual IOutput* GetPreviousOutput(uint16_t id) noexcept = 0;
    virtual IOutput* GetNextOutput(uint16_t id) noexcept = 0;
    virtual IOutput* GetOutput(uint16_t id) noexcept = 0;
    /** Flushes every output in ID order; the first result other than 0 stops and is returned. */
    virtual uint16_t FlushOutputs() noexcept = 0;

    // --- Inputs (IDs 0x0000-0x7FFE in creation order) ---
    virtual IInput* CreateInput(uint32_t typeWord, const char* name, const SectionID& section) noexcept = 0;
    virtual void RemoveAllInputs() noexcept = 0;
    virtual uint16_t GetInputCount() noexcept = 0;
    virtual IInput* GetFirstInput() noexcept = 0;
    virtual IInput* GetLastInput() noexcept = 0;
    virtual IInput* GetPreviousInput(uint16_t id) noexcept = 0;
    virtual IInput* GetNextInput(uint16_t id) noexcept = 0;
    virtual IInput* GetInput(uint16_t id) noexcept = 0;

    // --- Controllers (IDs 0x4000-0x7FFE) ---
    virtual IController* CreateController(const char* name, uint16_t flags, uint32_t defaultTargetKind,
                                          uint16_t defaultTargetParameter, uint16_t value,
                                          const SectionID& section) noexcept = 0;
    virtual void RemoveAllControllers() noexcept = 0;
    virtual uint16_t GetControllerCount() noexcept = 0;
    virtual IController* GetFirstController() noexcept = 0;
    virtual IController* GetLastController() noexcept = 0;
    virtual IController* GetPreviousController(uint16_t id) noexcept = 0;
    virtual IController* GetNextController(uint16_t id) noexcept = 0;
    virtual IController* GetController(uint16_t id) noexcept = 0;
    /** Every controller back to its default assignment; recursive: sub-devices too. */
    virtual void ResetControllerAssignments(bool recursive) noexcept = 0;
    virtual void StopLearn() noexcept = 0;
    virtual bool IsLearning() noexcept = 0;

    // --- Pipes (IDs 0xFFFE downwards) ---
    virtual IPipe* CreatePipe(uint32_t kind) noexcept = 0;
    virtual void RemoveAllPipes() noexcept = 0;
    virtual uint16_t GetPipeCount() noexcept = 0;
    /** The highest ID: the first pipe created. */
    virtual IPipe* GetLastPipe() noexcept = 0;
    /** The pipe with the next lower ID (the next one created). */
    virtual IPipe* GetPreviousPipe(uint16_t id) noexcept = 0;
    virtual IPipe* GetPipe(uint16_t id) noexcept = 0;

    // --- Signals: code bit 0x1000 allows sending to one target, 0x2000 to everyone ---
    virtual void
    AddSignalNotificationHandler(IBaseLocalDevice_SignalNotificationHandler* handler) noexcept = 0;
    virtual void
    RemoveSignalNotificationHandler(IBaseLocalDevice_SignalNotificationHandler* handler) noexcept = 0;
    /** 20 without bit 0x1000; 0 when the port took it, 1 when not. */
    virtual uint16_t SendSignalTo(const Endpoint& target, uint32_t code, uint16_t value1, uint16_t value2,
                                  uint16_t value3, uint16_t value4, const char* text,
                                  const Endpoint* record) noexcept = 0;
    /** 20 without bit 0x2000; through the port's rate-limited queue; 0 or 1. */
    virtual uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                                uint16_t value4, const char* text, const Endpoint* record) noexcept = 0;
    /** 20 without bit 0x1000; 19 not built; 0 or 1. */
    virtual uint16_t SendBinarySignalTo(const Endpoint& target, uint32_t code, const uint8_t* bytes,
                                        uint16_t length) noexcept = 0;
    /** 20 without bit 0x2000; 19, 0 or 1. */
    virtual uint16_t SendBinarySignal(uint32_t code, const uint8_t* bytes, uint16_t length) noexcept = 0;

    // --- Smart-connect session operations (no lock): 39 without such an open session ---
    virtual uint16_t SmartConnectSendSource0(uint16_t session, const DeviceID& peer) noexcept = 0;
    virtual uint16_t SmartConnectSendSource1(uint16_t session, const DeviceID& peer,
                                             const DeviceID& device) noexcept = 0;
    virtual uint16_t SmartConnectSendSource2(uint16_t session, const DeviceID& peer, uint16_t value,
                                             const ControllerInfo& info) noexcept = 0;
    virtual uint16_t SmartConnectSendSource3(uint16_t session, const DeviceID& peer, const DeviceID& device,
                                             const Endpoint& address) noexcept = 0;
    virtual uint16_t SmartConnectCloseSession(uint16_t session, uint16_t result) noexcept = 0;

    // --- Setup data ---
    /** No lock. 0 while excluded. */
    virtual uint32_t GetSetupDataSize() noexcept = 0;
    /** No lock. 7 excluded, 26 buffer too small, else 0. */
    virtual uint16_t GetSetupData(uint8_t* buffer, uint32_t size) noexcept = 0;
    /** 7 excluded; else the outputs' restore, or the controllers' when the outputs answer 16. */
    virtual uint16_t RestoreSetupData(const uint8_t* bytes, uint32_t length) noexcept = 0;
    /** 9 when no collect request with that key is pending. */
    virtual uint16_t SendCollectSetupDataChunk(uint16_t requestKey, uint16_t status, uint32_t nextOffset,
                                               uint32_t length, bool last, const uint8_t* bytes) noexcept = 0;
    /** 9 when no restore request with that key is pending. */
    virtual uint16_t SendRestoreSetupDataReply(uint16_t requestKey, uint16_t status,
                                               uint32_t nextOffset) noexcept = 0;
    /** 9 when no setup-data request with that key is pending. */
    virtual uint16_t CompleteSetupDataRequest(uint16_t requestKey) noexcept = 0;

  protected:
    ~IBaseLocalDevice() override = default;
};

} // namespace QVNS
