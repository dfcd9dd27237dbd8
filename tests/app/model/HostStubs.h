/*
 * Supplies do-nothing implementations of the remote device, local device and output interfaces, so
 * that a test double derived from one of them writes just the calls it cares about. A variadic
 * template carries the reference count and the object bookkeeping, and three stub classes inherit
 * it and fill in the operations of their own interface. Results are mostly value-initialised: null
 * for a pointer, false for a flag, zero for a number, a default-constructed object for a class
 * type. The reference count is the sole state, so setters drop their arguments and a getter does
 * not reflect an earlier set. No request is started and no handler is called, so a reply arrives
 * only if a derived fake sends it.
 */
#pragma once

// Stubs of the host's application interfaces: every operation answers
// nothing, and the fakes of the model's tests override what they use.

#include "host/core/IObject.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/IRemoteDevice.h"
#include "net/types/TransportAddress.h"

#include <atomic>

namespace modeltest
{

/** The counting and object parts of a host object that lives as long as
    its test: references are counted, nothing is deleted. */
template <class... Interfaces> class CountedStub : public Interfaces...
{
  public:
    // Returns the count after the increment: the first call on a new object answers 2.
    int32_t AddRef() noexcept override { return ++references; }
    // Reaching zero triggers nothing, because the test owns the object as a member or through a
    // smart pointer and a delete here would destroy it twice. A surplus release shows as a count
    // below the starting 1.
    void Release() noexcept override { --references; }
    // Lets a test compare the count before and after a step; with other threads holding references
    // the value may be out of date as soon as it is read.
    int32_t GetRefCount() const noexcept override { return references; }
    // Null, so code that goes from an object to its host needs a fake that overrides this.
    QVNS::IMOXI* GetMOXI() noexcept override { return nullptr; }
    // Answers true although the hook is not stored: a caller that checks the result carries on as
    // if registered, but the hook is not called.
    bool AddHook(QVNS::IObjectHook*) noexcept override { return true; }
    // Accepts a hook that was not added before, since AddHook keeps no list to search.
    void RemoveHook(QVNS::IObjectHook*) noexcept override {}
    // Type and ID are 0 for each stub object, so they cannot tell two stubs apart; compare
    // pointers or override them.
    uint16_t GetObjectType() const noexcept override { return 0; }
    uint32_t GetObjectID() const noexcept override { return 0; }
    // The value is dropped and GetUserData goes on answering 0; code that keeps a pointer or index
    // here needs an override of both.
    void SetUserData(uint32_t) noexcept override {}
    uint32_t GetUserData() const noexcept override { return 0; }
    // The second slot behaves like the first and is just as forgetful.
    void SetUserData2(uint32_t) noexcept override {}
    uint32_t GetUserData2() const noexcept override { return 0; }
    QVMOXI::CMOXIObject* GetObject() noexcept override { return nullptr; }

    // Starts at 1 for the creator's own reference, so balanced AddRef and Release calls bring it
    // back to 1. It is atomic because references may be taken and released on different threads.
    // One counter serves the whole object, however many interfaces the template is given.
    std::atomic<int32_t> references{1};
};

// A device that is absent, unnamed and without flags until a fake says otherwise. Methods with an
// IAsync result return null and leave the handler alone, so code under test that waits for an
// answer would wait for good unless the fake overrides the method and keeps the handler.
class StubRemoteDevice : public CountedStub<QVNS::IRemoteDevice>
{
  public:
    // IRemoteDevice
    bool IsPresent() noexcept override { return {}; }
    // Has nothing to cancel, since the query methods here start no request.
    void CancelInfoRequest() noexcept override {}
    // A default-constructed ID, built the same way for each stub; a fake that has to be found or
    // compared by ID must return its own.
    QVNS::DeviceID GetDeviceID() noexcept override { return {}; }
    QVNS::DeviceID GetParentDeviceID() noexcept override { return {}; }
    // The aggregate flags are not computed from the plain flags below: a fake that overrides
    // GetOutputFlags alone still reports 0 here.
    uint32_t GetAggregateFlags() noexcept override { return {}; }
    uint32_t GetAggregateOutputFlags() noexcept override { return {}; }
    uint32_t GetAggregateInputFlags() noexcept override { return {}; }
    uint32_t GetDeviceFlags() noexcept override { return {}; }
    uint32_t GetOutputFlags() noexcept override { return {}; }
    uint32_t GetInputFlags() noexcept override { return {}; }
    uint32_t GetDeviceType() noexcept override { return {}; }
    // An empty string returned by value, so the caller's copy does not depend on the life of the
    // stub.
    QVNS::UTF8String GetName() noexcept override { return {}; }
    QVNS::UTF8String GetMachineName() noexcept override { return {}; }
    QVNS::UTF8String GetMachineAddressText() noexcept override { return {}; }
    QVG::CTransportAddress GetMachineAddress() noexcept override { return {}; }
    // False places the device on another machine, whatever GetMachineAddress is made to return.
    bool IsOnLocalMachine() noexcept override { return {}; }
    uint32_t GetGroupMask() noexcept override { return {}; }
    // Does not read the filter, so null is accepted, and matches nothing: a search that keeps
    // matching devices leaves this one out until a fake overrides it.
    bool MatchesFilter(const QVG::DeviceSearchFilter*) noexcept override { return {}; }
    // The zero is simply the value-initialised status, as in the other operations of this class
    // that return a number; the arguments are ignored.
    uint8_t GenericChange(const char*, uint8_t, uint32_t, uint32_t) noexcept override { return {}; }
    // The watcher is not remembered, so a fake that announces changes has to keep its own list and
    // override RemoveWatcher along with this.
    void AddWatcher(uint16_t, QVNS::IRemoteDevice_WatcherNotificationHandler*) noexcept override {}
    void RemoveWatcher(QVNS::IRemoteDevice_WatcherNotificationHandler*) noexcept override {}
    QVNS::IAsync* GetNameAsync(uint32_t, QVNS::IRemoteDevice_GetName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // Drops the property number together with the handler; an override that answers later has to
    // keep both to send the reply to the right place.
    QVNS::IAsync* GetProperty(uint32_t, uint16_t, QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t ClearAllDestinations(bool) noexcept override { return {}; }
    uint8_t ClearDestinations(uint16_t) noexcept override { return {}; }
    QVNS::IAsync* GetDestinationName(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetDestinationInfo(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // The endpoint is not read, so the counts and queries below show no trace of an added
    // destination.
    uint8_t AddDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t ReplaceDestination(uint16_t, const QVNS::Endpoint*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t RemoveDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    // Null means that no query was started, which is different from a reply that reports zero
    // destinations.
    QVNS::IAsync* QueryDestinationCount(uint16_t, QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* QueryConnectedDevices(bool, QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // Shares its handler type with QueryConnectedDevices, so a fake can answer both through one
    // path.
    QVNS::IAsync* QueryConnectedDevicesAll(QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t ClearAllRecordingDestinations(bool) noexcept override { return {}; }
    uint8_t ClearRecordingDestinations(uint16_t) noexcept override { return {}; }
    // The recording variants take the same handler types as the plain destination queries. A fake
    // that records requests must note which method was called, because the handler does not tell.
    QVNS::IAsync* GetRecordingDestinationName(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetRecordingDestinationInfo(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t AddRecordingDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t ReplaceRecordingDestination(uint16_t, const QVNS::Endpoint*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t RemoveRecordingDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    QVNS::IAsync* GetInputInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetOutputInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetControllerInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // Neither the section nor the parameter is read. An override that answers after returning
    // should copy them, as the caller may pass pointers to short-lived objects.
    QVNS::IAsync* GetParameterInfo(uint32_t, const QVNS::SectionID*, uint16_t, const QVNS::ParameterID*, QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetModifierDataTypeInfo(const QVNS::ParameterID*, uint16_t, uint16_t, QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // Takes no reference on the list ID, so passing a list through here does not change its count.
    QVNS::IAsync* GetSelectorParameterValueText(QVNS::IListID*, uint16_t, bool, QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetIndexListItem(QVNS::IListID*, uint16_t, bool, QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetParameterPath(const QVNS::ParameterID*, QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t AssignController(uint16_t, const QVNS::ControllerInfo*) noexcept override { return {}; }
    uint8_t UnassignController(uint16_t) noexcept override { return {}; }
    uint8_t UnassignAllControllers(bool) noexcept override { return {}; }
    // Collecting and restoring share one handler type; the stub does not touch the data pointer of
    // the restore.
    QVNS::IAsync* CollectSnapshotData(uint32_t, uint32_t, uint32_t, uint16_t, QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RestoreSnapshotData(uint8_t, uint32_t, uint32_t, uint16_t, uint8_t, const void*, QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t Learn(uint8_t, uint16_t) noexcept override { return {}; }
    QVNS::IAsync* SmartConnect(uint16_t, const QVNS::SmartConnectItem*, QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
};

// A local device without relatives, outputs, inputs, controllers or pipes. The conversions between
// its interfaces answer null as well, GetLocalDevice and GetBaseLocalDevice included, although the
// object is an ILocalDevice. A fake that code reaches through such a conversion must override it.
// Override members of a group together, such as create, count and lookup, or they contradict each
// other.
class StubLocalDevice : public CountedStub<QVNS::ILocalDevice>
{
  public:
    // IBaseLocalDevice
    QVNS::ILocalDevice* GetLocalDevice() noexcept override { return {}; }
    // The typed getters from here on are null, so a caller that probes for the kind of a device
    // finds none of them.
    QVNS::IMIDI2QVLocalDevice* GetMIDI2QVLocalDevice() noexcept override { return {}; }
    QVNS::IQV2MIDILocalDevice* GetQV2MIDILocalDevice() noexcept override { return {}; }
    QVNS::IHybridMIDILocalDevice* GetHybridMIDILocalDevice() noexcept override { return {}; }
    QVNS::IVMIDILinkInLocalDevice* GetVMIDILinkInLocalDevice() noexcept override { return {}; }
    QVNS::IVMIDILinkOutLocalDevice* GetVMIDILinkOutLocalDevice() noexcept override { return {}; }
    QVNS::IVMIDILinkHybridLocalDevice* GetVMIDILinkHybridLocalDevice() noexcept override { return {}; }
    QVNS::ISharedDisplayLocalDevice* GetSharedDisplayLocalDevice() noexcept override { return {}; }
    QVNS::ISharedDisplayClientLocalDevice* GetSharedDisplayClientLocalDevice() noexcept override { return {}; }
    void SetAutoRemoveUnreachableDestinations(bool) noexcept override {}
    void SetSetupDataExcluded(bool, bool) noexcept override {}
    // Not stored: GetSectionName answers an empty string even for a section that was just named.
    void SetSectionName(const QVNS::SectionID&, const char*) noexcept override {}
    QVNS::UTF8String GetSectionName(const QVNS::SectionID&) noexcept override { return {}; }
    void PauseIncomingFlow(bool) noexcept override {}
    // Zero agrees with GetFirstSubDevice answering null.
    uint16_t GetHighestSubDeviceNumber() noexcept override { return {}; }
    // Creation yields null for whatever number and name are passed, here and in the typed variants
    // below, so code that uses the new sub-device at once needs an override.
    QVNS::ILocalDevice* CreateSubLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IMIDI2QVLocalDevice* CreateSubMIDI2QVLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IQV2MIDILocalDevice* CreateSubQV2MIDILocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IHybridMIDILocalDevice* CreateSubHybridMIDILocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkOutLocalDevice* CreateSubVMIDILinkOutLocalDevice(uint16_t, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkInLocalDevice* CreateSubVMIDILinkInLocalDevice(uint16_t, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkHybridLocalDevice* CreateSubVMIDILinkHybridLocalDevice(uint16_t, const char*) noexcept override { return {}; }
    QVNS::ISharedDisplayLocalDevice* CreateSubSharedDisplayLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::ISharedDisplayClientLocalDevice* CreateSubSharedDisplayClientLocalDevice(uint16_t, bool, uint32_t, const char*) noexcept override { return {}; }
    // Null ends a walk before its first step: a loop that starts here and goes on with
    // GetNextSiblingDevice runs zero times.
    QVNS::IBaseLocalDevice* GetFirstSubDevice() noexcept override { return {}; }
    QVNS::IBaseLocalDevice* GetNextSiblingDevice() noexcept override { return {}; }
    QVNS::IBaseLocalDevice* GetParentDevice() noexcept override { return {}; }
    uint32_t GetAggregateFlags() noexcept override { return {}; }
    uint32_t GetAggregateOutputFlags() noexcept override { return {}; }
    uint32_t GetAggregateInputFlags() noexcept override { return {}; }
    uint32_t GetDeviceFlags() noexcept override { return {}; }
    uint32_t GetOutputFlags() noexcept override { return {}; }
    uint32_t GetInputFlags() noexcept override { return {}; }
    uint32_t GetTypeFlags() noexcept override { return {}; }
    // The handler is dropped, so a fake that raises notifications must collect handlers itself.
    void AddNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler*) noexcept override {}
    void RemoveNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler*) noexcept override {}
    // Set handlers are single slots, unlike the added ones above, but here they are forgotten in
    // the same way.
    void SetSetupDataHandler(QVNS::IBaseLocalDevice_SetupDataHandler*) noexcept override {}
    void SetSmartConnectHandler(QVNS::IBaseLocalDevice_SmartConnectHandler*) noexcept override {}
    QVNS::DeviceID GetDeviceID() noexcept override { return {}; }
    // Returns 0 and leaves GetDeviceType at 0; a test that checks the published type needs a fake
    // that stores it.
    uint16_t SetDeviceType(uint32_t) noexcept override { return {}; }
    uint32_t GetDeviceType() noexcept override { return {}; }
    QVNS::DeviceID GetParentDeviceID() noexcept override { return {}; }
    // False for each argument, the stub itself and null included, which fits GetParentDevice
    // answering null.
    bool IsDescendantOf(QVNS::IBaseLocalDevice*) noexcept override { return {}; }
    QVNS::UTF8String GetVendorName() noexcept override { return {}; }
    QVNS::UTF8String GetName() noexcept override { return {}; }
    // The name is not kept, so GetUserName stays empty afterwards.
    uint16_t SetUserName(const char*) noexcept override { return {}; }
    QVNS::UTF8String GetUserName() noexcept override { return {}; }
    QVNS::UTF8String GetNameByKind(uint32_t) noexcept override { return {}; }
    QVNS::UTF8String GetPath() noexcept override { return {}; }
    uint32_t GetAllowRenumber() noexcept override { return {}; }
    uint16_t SetFlagBit0(bool) noexcept override { return {}; }
    // The three property setters return 0 without storing, so a value written here cannot be read
    // back by the getters below.
    uint16_t SetPropertyText(uint16_t, const char*) noexcept override { return {}; }
    uint16_t SetPropertyNumeric(uint16_t, uint64_t) noexcept override { return {}; }
    uint16_t SetPropertyBinary(uint16_t, const QVNS::DynamicBinaryData*) noexcept override { return {}; }
    // Returns 0 and leaves the output parameter as it was. A caller has to initialise its variable
    // first: a string holding "a" still holds "a" after the call. The numeric and binary getters
    // behave alike.
    uint16_t GetPropertyText(uint16_t, QVNS::UTF8String*) noexcept override { return {}; }
    uint16_t GetPropertyNumeric(uint16_t, uint64_t*) noexcept override { return {}; }
    uint16_t GetPropertyBinary(uint16_t, QVNS::BaseBinaryData*) noexcept override { return {}; }
    // Null, so a model that creates its outputs at start-up needs a fake that builds and owns
    // them.
    QVNS::IOutput* CreateOutput(uint32_t, const char*, const QVNS::SectionID&) noexcept override { return {}; }
    void RemoveAllOutputs() noexcept override {}
    // The zero count and the null first, last and numbered lookups agree, so both a counting loop
    // and a pointer walk see an empty set. Keep them in step when overriding.
    uint16_t GetOutputCount() noexcept override { return {}; }
    QVNS::IOutput* GetFirstOutput() noexcept override { return {}; }
    QVNS::IOutput* GetLastOutput() noexcept override { return {}; }
    QVNS::IOutput* GetPreviousOutput(uint16_t) noexcept override { return {}; }
    QVNS::IOutput* GetNextOutput(uint16_t) noexcept override { return {}; }
    QVNS::IOutput* GetOutput(uint16_t) noexcept override { return {}; }
    // Nothing is queued by the stub, so there is nothing to send out.
    uint16_t FlushOutputs() noexcept override { return {}; }
    // Inputs follow the pattern of the outputs: creation gives null and the set stays empty.
    QVNS::IInput* CreateInput(uint32_t, const char*, const QVNS::SectionID&) noexcept override { return {}; }
    void RemoveAllInputs() noexcept override {}
    uint16_t GetInputCount() noexcept override { return {}; }
    QVNS::IInput* GetFirstInput() noexcept override { return {}; }
    QVNS::IInput* GetLastInput() noexcept override { return {}; }
    QVNS::IInput* GetPreviousInput(uint16_t) noexcept override { return {}; }
    QVNS::IInput* GetNextInput(uint16_t) noexcept override { return {}; }
    QVNS::IInput* GetInput(uint16_t) noexcept override { return {}; }
    // The name and section are not read, and the controller set stays empty in its count and its
    // lookups.
    QVNS::IController* CreateController(const char*, uint16_t, uint32_t, uint16_t, uint16_t, const QVNS::SectionID&) noexcept override { return {}; }
    void RemoveAllControllers() noexcept override {}
    uint16_t GetControllerCount() noexcept override { return {}; }
    QVNS::IController* GetFirstController() noexcept override { return {}; }
    QVNS::IController* GetLastController() noexcept override { return {}; }
    QVNS::IController* GetPreviousController(uint16_t) noexcept override { return {}; }
    QVNS::IController* GetNextController(uint16_t) noexcept override { return {}; }
    QVNS::IController* GetController(uint16_t) noexcept override { return {}; }
    void ResetControllerAssignments(bool) noexcept override {}
    void StopLearn() noexcept override {}
    // Stays false whatever was called before, so code that polls for the end of learning stops at
    // its first check.
    bool IsLearning() noexcept override { return {}; }
    // Pipes have no first or next lookup among these overrides: a walk starts at GetLastPipe and
    // goes backwards, and here it ends at once.
    QVNS::IPipe* CreatePipe(uint32_t) noexcept override { return {}; }
    void RemoveAllPipes() noexcept override {}
    uint16_t GetPipeCount() noexcept override { return {}; }
    QVNS::IPipe* GetLastPipe() noexcept override { return {}; }
    QVNS::IPipe* GetPreviousPipe(uint16_t) noexcept override { return {}; }
    QVNS::IPipe* GetPipe(uint16_t) noexcept override { return {}; }
    // Sent signals are not looped back to these handlers; a fake that wants that has to connect
    // the two sides.
    void AddSignalNotificationHandler(QVNS::IBaseLocalDevice_SignalNotificationHandler*) noexcept override {}
    void RemoveSignalNotificationHandler(QVNS::IBaseLocalDevice_SignalNotificationHandler*) noexcept override {}
    // Takes an explicit destination endpoint ahead of the arguments it shares with SendSignal;
    // both drop the signal.
    uint16_t SendSignalTo(const QVNS::Endpoint&, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint16_t SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVNS::Endpoint*) noexcept override { return {}; }
    // The bytes are not read, so the buffer has to live no longer than the call.
    uint16_t SendBinarySignalTo(const QVNS::Endpoint&, uint32_t, const uint8_t*, uint16_t) noexcept override { return {}; }
    uint16_t SendBinarySignal(uint32_t, const uint8_t*, uint16_t) noexcept override { return {}; }
    // The four send variants and the close call keep no session, so they may come in whatever
    // order a test needs.
    uint16_t SmartConnectSendSource0(uint16_t, const QVNS::DeviceID&) noexcept override { return {}; }
    uint16_t SmartConnectSendSource1(uint16_t, const QVNS::DeviceID&, const QVNS::DeviceID&) noexcept override { return {}; }
    uint16_t SmartConnectSendSource2(uint16_t, const QVNS::DeviceID&, uint16_t, const QVNS::ControllerInfo&) noexcept override { return {}; }
    uint16_t SmartConnectSendSource3(uint16_t, const QVNS::DeviceID&, const QVNS::DeviceID&, const QVNS::Endpoint&) noexcept override { return {}; }
    uint16_t SmartConnectCloseSession(uint16_t, uint16_t) noexcept override { return {}; }
    // Zero goes with GetSetupData, which writes nothing: a caller that sizes its buffer by this
    // allocates no bytes and gets none.
    uint32_t GetSetupDataSize() noexcept override { return {}; }
    uint16_t GetSetupData(uint8_t*, uint32_t) noexcept override { return {}; }
    // Does not look at the data, so saving and restoring through the stub says nothing about the
    // format.
    uint16_t RestoreSetupData(const uint8_t*, uint32_t) noexcept override { return {}; }
    uint16_t SendCollectSetupDataChunk(uint16_t, uint16_t, uint32_t, uint32_t, bool, const uint8_t*) noexcept override { return {}; }
    uint16_t SendRestoreSetupDataReply(uint16_t, uint16_t, uint32_t) noexcept override { return {}; }
    uint16_t CompleteSetupDataRequest(uint16_t) noexcept override { return {}; }
    // ILocalDevice
    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return {}; }
};

// Implements the output and its base interface in one object, with the single counter of
// CountedStub behind both. The two interfaces are separate bases, so pointers to them may hold
// different addresses for the same object; convert through the class or through GetBaseOutput,
// which a fake must override to return itself because it is null here.
class StubOutput : public CountedStub<QVNS::IOutput, QVNS::IBaseOutput>
{
  public:
    // IBaseOutput
    QVNS::IBaseLocalDevice* GetDevice() noexcept override { return {}; }
    // Forgotten like the other settings; a test that checks the exclusion needs a fake that
    // records the flag.
    void SetSnapshotExcluded(bool) noexcept override {}
    QVNS::UTF8String GetName() noexcept override { return {}; }
    void SetName(const char*) noexcept override {}
    // A default-constructed endpoint that is not tied to the device or to the number from GetID.
    QVNS::Endpoint GetEndpoint() noexcept override { return {}; }
    void SetSectionID(const QVNS::SectionID&) noexcept override {}
    QVNS::SectionID GetSectionID() noexcept override { return {}; }
    // False for each type, even for the 0 that GetType reports, so a connection that depends on
    // compatibility is refused.
    bool IsTypeCompatible(uint32_t) noexcept override { return {}; }
    uint32_t GetType() noexcept override { return {}; }
    bool HasRecordingDestination() noexcept override { return {}; }
    void ClearRecordingDestinations() noexcept override {}
    // Returns 0 without adding: the count stays 0 and HasRecordingDestination stays false.
    uint16_t AddRecordingDestination(const QVNS::Endpoint&) noexcept override { return {}; }
    uint16_t RemoveRecordingDestination(const QVNS::Endpoint&) noexcept override { return {}; }
    uint16_t GetRecordingDestinationCount() noexcept override { return {}; }
    // Answers a default endpoint for each index without a range check, although the count is 0.
    QVNS::Endpoint GetRecordingDestination(uint16_t) noexcept override { return {}; }
    void SetSendDuringLearn(bool) noexcept override {}
    void ClearHeaderOptions() noexcept override {}
    void SetHeaderFlag80() noexcept override {}
    void SetHeaderValue(uint32_t) noexcept override {}
    void SetHeaderTimestamp(uint64_t) noexcept override {}
    // Reads no clock, so the stub brings no dependence on time into a test.
    void SetHeaderTimestampNow() noexcept override {}
    void SetAutoTimestamp(bool) noexcept override {}
    // Neither sends nor counts the request; a test on refreshes needs a fake that counts them.
    uint16_t RequestRefresh() noexcept override { return {}; }
    uint16_t RequestParameterValue(const QVNS::ParameterID&) noexcept override { return {}; }
    // IOutput
    QVNS::IBaseOutput* GetBaseOutput() noexcept override { return {}; }
    // Each stub output has number 0, so a fake device with several outputs must hand out distinct
    // numbers if they are looked up by number.
    uint16_t GetID() noexcept override { return {}; }
    void SetType(uint32_t) noexcept override {}
    // Forgets the handler. A fake that delivers values or checks that handlers are removed at
    // shutdown has to keep the list.
    void AddNotificationHandler(QVNS::IOutput_NotificationHandler*) noexcept override {}
    void RemoveNotificationHandler(QVNS::IOutput_NotificationHandler*) noexcept override {}
    // Clock handlers are registered apart from the notification handlers, with a type of their
    // own, so an override of one pair does not cover the other.
    void AddClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler*) noexcept override {}
    void RemoveClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler*) noexcept override {}
    // The clock operations from here to SendClockCommand6 keep no running state: a start, stop or
    // position leaves no trace.
    uint16_t SetClockFormat(uint16_t, uint8_t) noexcept override { return {}; }
    uint16_t SendClockSync(uint16_t) noexcept override { return {}; }
    // Holds no reference on the input, so the caller's ownership of it is unchanged.
    uint16_t SetLocalClockListener(QVNS::IInput*) noexcept override { return {}; }
    uint16_t SendClockValue(uint32_t) noexcept override { return {}; }
    uint16_t SendClockStart(uint8_t) noexcept override { return {}; }
    uint16_t SendClockStop(uint8_t) noexcept override { return {}; }
    uint16_t SendClockContinue(uint8_t) noexcept override { return {}; }
    uint16_t SendClockCommand7(uint8_t) noexcept override { return {}; }
    uint16_t SendClockCommand8(uint8_t, bool) noexcept override { return {}; }
    uint16_t SendSongPosition(uint8_t, uint32_t) noexcept override { return {}; }
    uint16_t SendSongPositionNoFlag(uint8_t, uint32_t) noexcept override { return {}; }
    uint16_t SendClockCommand6(uint8_t) noexcept override { return {}; }
    bool HasDestination() noexcept override { return {}; }
    void ClearDestinations() noexcept override {}
    // Nothing is connected: HasDestination stays false and the count 0. Override these together
    // with ClearDestinations, or a test sees connections that cannot be cleared.
    uint16_t AddDestination(const QVNS::Endpoint&) noexcept override { return {}; }
    uint16_t RemoveDestination(const QVNS::Endpoint&) noexcept override { return {}; }
    uint16_t GetDestinationCount() noexcept override { return {}; }
    QVNS::Endpoint GetDestination(uint16_t) noexcept override { return {}; }
    // A fixed 0, independent of the destinations a fake may add.
    uint16_t GetConnectionState() noexcept override { return {}; }
    bool UpdateReachability() noexcept override { return {}; }
    // Neither reads, keeps nor releases the message, so a test that tracks its references sees no
    // change from here.
    uint16_t SendMessage(QVNS::IBaseMessage*) noexcept override { return {}; }
    uint16_t SendMessageEx(QVNS::IBaseMessage*, bool) noexcept override { return {}; }
    uint16_t Flush() noexcept override { return {}; }
    // The last parameter is an EndpointRecord, whereas the local device's SendSignal takes an
    // Endpoint. The signature has to match exactly, as override makes a mismatch fail to compile.
    uint16_t SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVG::EndpointRecord*) noexcept override { return {}; }
};

} // namespace modeltest
