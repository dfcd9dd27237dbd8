/*
 * Supplies a complete remote device that does nothing, so that a fake derived from it needs to
 * override just the operations its test uses. Queries answer with an empty value, commands return
 * zero, and asynchronous requests return null without calling their handler. Nothing passed in is
 * stored, so no call influences the result of a later one. The exception is the reference count,
 * which AddRef and Release really change, though it never destroys the object.
 */
#pragma once

#include "host/core/IObject.h"
#include "host/devices/IRemoteDevice.h"
#include "net/types/TransportAddress.h"

#include <atomic>

namespace modeltest
{

/** Every remote-device operation answering nothing; fakes override what
    they need. The counting and object parts are the fake's. */
class StubRemoteDevice : public QVNS::IRemoteDevice
{
  public:
    // Empty braces value-initialise the return type, which makes this false: the device counts as
    // absent until a fake says otherwise. Elsewhere the same braces give 0, a null pointer or a
    // default-constructed id, text or address.
    bool IsPresent() noexcept override { return {}; }
    void CancelInfoRequest() noexcept override {}
    QVNS::DeviceID GetDeviceID() noexcept override { return {}; }
    QVNS::DeviceID GetParentDeviceID() noexcept override { return {}; }
    // The six flag queries return 0, so code that tests for a capability bit finds none. A fake
    // that should offer inputs or outputs has to override the matching ones.
    uint32_t GetAggregateFlags() noexcept override { return {}; }
    uint32_t GetAggregateOutputFlags() noexcept override { return {}; }
    uint32_t GetAggregateInputFlags() noexcept override { return {}; }
    uint32_t GetDeviceFlags() noexcept override { return {}; }
    uint32_t GetOutputFlags() noexcept override { return {}; }
    uint32_t GetInputFlags() noexcept override { return {}; }
    uint32_t GetDeviceType() noexcept override { return {}; }
    QVNS::UTF8String GetName() noexcept override { return {}; }
    QVNS::UTF8String GetMachineName() noexcept override { return {}; }
    QVNS::UTF8String GetMachineAddressText() noexcept override { return {}; }
    QVG::CTransportAddress GetMachineAddress() noexcept override { return {}; }
    bool IsOnLocalMachine() noexcept override { return {}; }
    uint32_t GetGroupMask() noexcept override { return {}; }
    // The filter is not read and no device matches, so a fake that a search should find must
    // override this.
    bool MatchesFilter(const QVG::DeviceSearchFilter*) noexcept override { return {}; }
    // This and the other operations returning uint8_t give 0 and change nothing. A test that
    // depends on the result or on the effect needs its own override.
    uint8_t GenericChange(const char*, uint8_t, uint32_t, uint32_t) noexcept override { return {}; }
    // The handler is not kept, so no notification ever reaches it. A fake that wants to report
    // changes must store the handler here and forget it in RemoveWatcher.
    void AddWatcher(uint16_t, QVNS::IRemoteDevice_WatcherNotificationHandler*) noexcept override {}
    void RemoveWatcher(QVNS::IRemoteDevice_WatcherNotificationHandler*) noexcept override {}
    // The asynchronous queries all work this way: the handler is ignored, no request starts, and
    // the null result leaves the caller nothing to cancel or wait for. Code that continues only in
    // the callback stops here, so its fake must override the query and call the handler itself.
    QVNS::IAsync* GetNameAsync(uint32_t, QVNS::IRemoteDevice_GetName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetProperty(uint32_t, uint16_t, QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t ClearAllDestinations(bool) noexcept override { return {}; }
    uint8_t ClearDestinations(uint16_t) noexcept override { return {}; }
    QVNS::IAsync* GetDestinationName(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetDestinationInfo(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // The endpoint is neither read nor copied; a destination added here does not appear in
    // QueryDestinationCount or in any other query.
    uint8_t AddDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t ReplaceDestination(uint16_t, const QVNS::Endpoint*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t RemoveDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    QVNS::IAsync* QueryDestinationCount(uint16_t, QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* QueryConnectedDevices(bool, QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* QueryConnectedDevicesAll(QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // The recording destinations have operations of their own. Overriding AddDestination in a fake
    // does not affect AddRecordingDestination, which stays empty until it is overridden too.
    uint8_t ClearAllRecordingDestinations(bool) noexcept override { return {}; }
    uint8_t ClearRecordingDestinations(uint16_t) noexcept override { return {}; }
    // Takes the same handler type as GetDestinationName, so one test handler can serve both
    // queries.
    QVNS::IAsync* GetRecordingDestinationName(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetRecordingDestinationInfo(uint16_t, uint16_t, QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t AddRecordingDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t ReplaceRecordingDestination(uint16_t, const QVNS::Endpoint*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint8_t RemoveRecordingDestination(uint16_t, const QVNS::Endpoint*) noexcept override { return {}; }
    QVNS::IAsync* GetInputInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetOutputInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetControllerInfo(uint32_t, uint16_t, QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // The section and parameter ids are not read, so the count passed with them has no effect.
    QVNS::IAsync* GetParameterInfo(uint32_t, const QVNS::SectionID*, uint16_t, const QVNS::ParameterID*, QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetModifierDataTypeInfo(const QVNS::ParameterID*, uint16_t, uint16_t, QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetSelectorParameterValueText(QVNS::IListID*, uint16_t, bool, QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetIndexListItem(QVNS::IListID*, uint16_t, bool, QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* GetParameterPath(const QVNS::ParameterID*, QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t AssignController(uint16_t, const QVNS::ControllerInfo*) noexcept override { return {}; }
    uint8_t UnassignController(uint16_t) noexcept override { return {}; }
    uint8_t UnassignAllControllers(bool) noexcept override { return {}; }
    QVNS::IAsync* CollectSnapshotData(uint32_t, uint32_t, uint32_t, uint16_t, QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // The snapshot data is not read, and the caller's buffer is not needed after the call returns.
    QVNS::IAsync* RestoreSnapshotData(uint8_t, uint32_t, uint32_t, uint16_t, uint8_t, const void*, QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    uint8_t Learn(uint8_t, uint16_t) noexcept override { return {}; }
    QVNS::IAsync* SmartConnect(uint16_t, const QVNS::SmartConnectItem*, QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    // Returns the count after the increment, so the first call on a new object gives 2. The
    // counter is atomic, so calls from several threads are not lost.
    int32_t AddRef() noexcept override { return ++references; }
    // Reaching zero deletes nothing, because the test owns the object, possibly on its stack. A
    // test can compare the count before and after to see whether the code under test gave back
    // each reference it took.
    void Release() noexcept override { --references; }
    int32_t GetRefCount() const noexcept override { return references; }
    QVNS::IMOXI* GetMOXI() noexcept override { return nullptr; }
    // Reports success although the hook is not stored, so a caller carries on as if it were
    // attached, but the hook is never called.
    bool AddHook(QVNS::IObjectHook*) noexcept override { return true; }
    void RemoveHook(QVNS::IObjectHook*) noexcept override {}
    uint16_t GetObjectType() const noexcept override { return 0; }
    uint32_t GetObjectID() const noexcept override { return 0; }
    // The value is dropped: after SetUserData(7), GetUserData still returns 0. Code that finds its
    // own data through this field needs an override of both, and the same holds for the second
    // pair.
    void SetUserData(uint32_t) noexcept override {}
    uint32_t GetUserData() const noexcept override { return 0; }
    void SetUserData2(uint32_t) noexcept override {}
    uint32_t GetUserData2() const noexcept override { return 0; }
    // There is no underlying object to hand out, and GetMOXI likewise returns null, so code that
    // goes on through either pointer needs a fake that supplies one.
    QVMOXI::CMOXIObject* GetObject() noexcept override { return nullptr; }

    /** References held by others; the fake lives as long as its test. */
    std::atomic<int32_t> references{1};
};

} // namespace modeltest
