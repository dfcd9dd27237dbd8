#pragma once

#include "host/core/IObject.h"
#include "host/core/OnDemandNotificationHandler.h"
#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVG
{
class DeviceSearchFilter;
}

namespace QVNS
{

class IAsync;
class IListID;
class IRemoteDevice;

/** Told once when the information asked for by the host's GetRemoteDevice
    arrives (present) or fails. On the protocol thread with the core lock held. */
class IRemoteDevice_NotificationHandler
{
  public:
    virtual void OnRemoteDevice_Ready(IRemoteDevice* device, bool present) = 0;

  protected:
    virtual ~IRemoteDevice_NotificationHandler() = default;
};

/** Told once when the information of an endpoint's proxy arrives (ok) or
    fails; texts are null when absent. On the protocol thread with the core
    lock held. */
class IRemoteDevice_NotificationHandler2
{
  public:
    virtual void OnRemoteDevice_InfoReceived(IRemoteDevice* device, bool ok, const char* name,
                                             const char* machineName) = 0;
    virtual ~IRemoteDevice_NotificationHandler2() = default;
};

/** A watcher of a remote device: hears its loss and return whatever the
    watch mask, and the changes the mask asks for (0x01 destinations, 0x02
    sources, 0x04 controller assignments, 0x08 smart connect, 0x10
    properties). Calls come through the notification queue with the core
    lock held; every call does nothing by default. */
class IRemoteDevice_WatcherNotificationHandler : public Base_OnDemandNotificationHandler
{
  public:
    /** Detaches from the queue before the handler's own part goes. */
    ~IRemoteDevice_WatcherNotificationHandler() override;
    virtual void OnRemoteDevice_Watcher_Redeclared(IRemoteDevice* device);
    virtual void OnRemoteDevice_Watcher_Lost(IRemoteDevice* device);
    /** outputId 0xFFFF: every output. */
    virtual void OnRemoteDevice_Watcher_DestinationChange(IRemoteDevice* device, uint16_t outputId);
    virtual void OnRemoteDevice_Watcher_SourceChange(IRemoteDevice* device, uint16_t value);
    virtual void OnRemoteDevice_Watcher_ControllerAssignmentChange(IRemoteDevice* device, Endpoint controller);
    virtual void OnRemoteDevice_Watcher_SmartConnectOpenSession(IRemoteDevice* device, uint16_t value);
    virtual void OnRemoteDevice_Watcher_SmartConnectOperationCompleted(IRemoteDevice* device, uint16_t value);
    virtual void OnRemoteDevice_Watcher_PropertyChanged(IRemoteDevice* device, uint16_t propertyCode);
};

// The result handlers of the device-information requests; their calls come
// with the information tasks.
class IRemoteDevice_GetName_AsyncReturnHandler;
class IRemoteDevice_GetProperty_AsyncReturnHandler;
class IRemoteDevice_GetDestinationName_AsyncReturnHandler;
class IRemoteDevice_GetDestinationInfo_AsyncReturnHandler;
class IRemoteDevice_QueryDestinationCount_AsyncReturnHandler;
class IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler;
class IRemoteDevice_GetInputInfo_AsyncReturnHandler;
class IRemoteDevice_GetOutputInfo_AsyncReturnHandler;
class IRemoteDevice_GetControllerInfo_AsyncReturnHandler;
class IRemoteDevice_GetParameterInfo_AsyncReturnHandler;
class IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler;
class IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler;
class IRemoteDevice_GetIndexListItem_AsyncReturnHandler;
class IRemoteDevice_GetParameterPath_AsyncReturnHandler;
class IRemoteDevice_Snapshot_AsyncReturnHandler;
class IRemoteDevice_SmartConnect_AsyncReturnHandler;
struct SmartConnectItem;

/** Another device on the control network, as the host shows it to the
    application: a reference-counted host object (AddRef, Release).

    Operations that talk to the device answer 27 (or null) while it is lost
    and otherwise run under the core lock; sending operations give 1 when
    the container was sent, 0 when not. The getters and MatchesFilter take
    no lock. Any thread. */
class IRemoteDevice : public virtual IHookedObject, public virtual IObject
{
  public:
    /** True while the device is not lost. No lock. */
    virtual bool IsPresent() noexcept = 0;
    /** Cancels a pending information request (its handler hears a failure)
        and forgets both waiting handlers. Core lock. */
    virtual void CancelInfoRequest() noexcept = 0;
    virtual DeviceID GetDeviceID() noexcept = 0;
    virtual DeviceID GetParentDeviceID() noexcept = 0;
    virtual uint32_t GetAggregateFlags() noexcept = 0;
    virtual uint32_t GetAggregateOutputFlags() noexcept = 0;
    virtual uint32_t GetAggregateInputFlags() noexcept = 0;
    virtual uint32_t GetDeviceFlags() noexcept = 0;
    virtual uint32_t GetOutputFlags() noexcept = 0;
    virtual uint32_t GetInputFlags() noexcept = 0;
    /** The declared type word (bits 16-27 the device class). */
    virtual uint32_t GetDeviceType() noexcept = 0;
    virtual UTF8String GetName() noexcept = 0;
    virtual UTF8String GetMachineName() noexcept = 0;
    /** The machine address's six bytes as hexadecimal pairs; empty unless IPv4. */
    virtual UTF8String GetMachineAddressText() noexcept = 0;
    virtual QVG::CTransportAddress GetMachineAddress() noexcept = 0;
    /** Whether the device is served by this host's network manager. Core lock. */
    virtual bool IsOnLocalMachine() noexcept = 0;
    virtual uint32_t GetGroupMask() noexcept = 0;
    /** Whether the device passes a search filter (a lost device never does). No lock. */
    virtual bool MatchesFilter(const QVG::DeviceSearchFilter* filter) noexcept = 0;
    /** Renames, renumbers or regroups the device; 27 lost, 42 no name (an
        empty one sends none), else the sent result. */
    virtual uint8_t GenericChange(const char* name, uint8_t allowRenumber, uint32_t deviceNumber,
                                  uint32_t groupMask) noexcept = 0;
    /** Widens the watch mask, registers handler (null: none) and sends the
        watch request from the own device. Core lock. */
    virtual void AddWatcher(uint16_t mask, IRemoteDevice_WatcherNotificationHandler* handler) noexcept = 0;
    /** Removes one registration of handler here; with no watcher left the
        mask is cleared. Core lock. */
    virtual void RemoveWatcher(IRemoteDevice_WatcherNotificationHandler* handler) noexcept = 0;
    virtual IAsync* GetNameAsync(uint32_t nameKind, IRemoteDevice_GetName_AsyncReturnHandler* handler,
                                 uint32_t userData) noexcept = 0;
    virtual IAsync* GetProperty(uint32_t navigation, uint16_t propertyCode,
                                IRemoteDevice_GetProperty_AsyncReturnHandler* handler, uint32_t userData) noexcept = 0;
    virtual uint8_t ClearAllDestinations(bool withSubDevices) noexcept = 0;
    virtual uint8_t ClearDestinations(uint16_t objectId) noexcept = 0;
    virtual IAsync* GetDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                       IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                       uint32_t userData) noexcept = 0;
    virtual IAsync* GetDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                       IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                       uint32_t userData) noexcept = 0;
    /** 21 for an endpoint whose device part is zero. */
    virtual uint8_t AddDestination(uint16_t outputId, const Endpoint* endpoint) noexcept = 0;
    virtual uint8_t ReplaceDestination(uint16_t outputId, const Endpoint* oldEndpoint,
                                       const Endpoint* newEndpoint) noexcept = 0;
    virtual uint8_t RemoveDestination(uint16_t outputId, const Endpoint* endpoint) noexcept = 0;
    virtual IAsync* QueryDestinationCount(uint16_t objectId, IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept = 0;
    virtual IAsync* QueryConnectedDevices(bool flag, IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept = 0;
    virtual IAsync* QueryConnectedDevicesAll(IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                             uint32_t userData) noexcept = 0;
    virtual uint8_t ClearAllRecordingDestinations(bool withSubDevices) noexcept = 0;
    virtual uint8_t ClearRecordingDestinations(uint16_t objectId) noexcept = 0;
    virtual IAsync* GetRecordingDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                                IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                                uint32_t userData) noexcept = 0;
    virtual IAsync* GetRecordingDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                                IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                                uint32_t userData) noexcept = 0;
    /** The recording twins send the endpoint whatever it is. */
    virtual uint8_t AddRecordingDestination(uint16_t outputId, const Endpoint* endpoint) noexcept = 0;
    virtual uint8_t ReplaceRecordingDestination(uint16_t outputId, const Endpoint* oldEndpoint,
                                                const Endpoint* newEndpoint) noexcept = 0;
    virtual uint8_t RemoveRecordingDestination(uint16_t outputId, const Endpoint* endpoint) noexcept = 0;
    virtual IAsync* GetInputInfo(uint32_t navigation, uint16_t inputId, IRemoteDevice_GetInputInfo_AsyncReturnHandler* handler,
                                 uint32_t userData) noexcept = 0;
    virtual IAsync* GetOutputInfo(uint32_t navigation, uint16_t outputId,
                                  IRemoteDevice_GetOutputInfo_AsyncReturnHandler* handler, uint32_t userData) noexcept = 0;
    virtual IAsync* GetControllerInfo(uint32_t navigation, uint16_t controllerId,
                                      IRemoteDevice_GetControllerInfo_AsyncReturnHandler* handler,
                                      uint32_t userData) noexcept = 0;
    virtual IAsync* GetParameterInfo(uint32_t navigation, const SectionID* section, uint16_t inputId,
                                     const ParameterID* parameter, IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept = 0;
    virtual IAsync* GetModifierDataTypeInfo(const ParameterID* parameter, uint16_t argument2, uint16_t argument1,
                                            IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler,
                                            uint32_t userData) noexcept = 0;
    virtual IAsync* GetSelectorParameterValueText(IListID* list, uint16_t firstIndex, bool several,
                                                  IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler,
                                                  uint32_t userData) noexcept = 0;
    virtual IAsync* GetIndexListItem(IListID* list, uint16_t index, bool several,
                                     IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept = 0;
    virtual IAsync* GetParameterPath(const ParameterID* parameter, IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept = 0;
    virtual uint8_t AssignController(uint16_t controllerId, const ControllerInfo* info) noexcept = 0;
    virtual uint8_t UnassignController(uint16_t controllerId) noexcept = 0;
    virtual uint8_t UnassignAllControllers(bool flag) noexcept = 0;
    virtual IAsync* CollectSnapshotData(uint32_t a, uint32_t b, uint32_t c, uint16_t d,
                                        IRemoteDevice_Snapshot_AsyncReturnHandler* handler, uint32_t userData) noexcept = 0;
    virtual IAsync* RestoreSnapshotData(uint8_t a, uint32_t b, uint32_t c, uint16_t d, uint8_t e, const void* data,
                                        IRemoteDevice_Snapshot_AsyncReturnHandler* handler, uint32_t userData) noexcept = 0;
    /** 31 while one of this host's controllers is learning. */
    virtual uint8_t Learn(uint8_t mode, uint16_t controllerId) noexcept = 0;
    virtual IAsync* SmartConnect(uint16_t itemCount, const SmartConnectItem* items,
                                 IRemoteDevice_SmartConnect_AsyncReturnHandler* handler, uint32_t userData) noexcept = 0;

  protected:
    ~IRemoteDevice() override = default;
};

} // namespace QVNS
