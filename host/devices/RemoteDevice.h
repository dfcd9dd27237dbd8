#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"
#include "host/devices/RemoteDeviceWatchers.h"
#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"
#include "net/wire/DeviceDescriptionWords.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
class DeviceSearchFilter;
} // namespace QVG

namespace QVMOXI
{

class CNotificationQueue;
class CRemoteDeviceCollection;

/** What the proxies and their collection need of the host core. Under the
    core lock. */
class IRemoteDeviceHost
{
  public:
    /** The core that registers the proxies and owns their lock. */
    virtual IMOXIObjectCore& GetRemoteObjectCore() noexcept = 0;
    /** The queue of the watcher events and declarations. */
    virtual CNotificationQueue& GetRemoteNotificationQueue() noexcept = 0;
    /** The port's send, not delayed; true when sent. */
    virtual bool SendRemoteContainer(QVG::CQVContainerMessage& container) noexcept = 0;
    /** The host's own device; null while it has none. */
    virtual QVNS::DeviceID GetOwnDeviceID() noexcept = 0;
    /** The host's group mask. */
    virtual uint32_t GetRemoteGroupMask() noexcept = 0;
    /** The network manager's transport address (kind none when unknown). */
    virtual QVG::CTransportAddress GetKSRTransportAddress() noexcept = 0;
    /** A device missed its fourth keepalive: the core's discard with reason 48. */
    virtual void OnRemoteDeviceSilent(const QVNS::DeviceID& identity) noexcept = 0;
    /** A lost proxy was heard again: MOXI_DeviceDeclaration of kind 0. */
    virtual void PostRemoteDeviceDeclaration(QVNS::IRemoteDevice* device) noexcept = 0;
    /** Whether one of this host's controllers is in learn mode. */
    virtual bool IsLearning() noexcept = 0;

  protected:
    virtual ~IRemoteDeviceHost() = default;
};

/** What a declaration tells of a device. */
struct RemoteDeviceDeclaration
{
    QVNS::DeviceID identity;
    QVNS::DeviceID parent;
    QVG::DeviceDescriptionWords words;
    QVNS::UTF8String name;
    QVNS::UTF8String machineName;
    QVG::CTransportAddress machineAddress;
};

/** The host's proxy of another device: what the network told of it, its
    presence, its watchers, and the operations the host performs on it.

    Registered at release level 5; the collection holds it without a
    reference and the final release takes it out. Status and watch mask are
    changed under the core lock; IsPresent reads the status atomically, the
    other getters take the core lock so that a declaration arriving
    meanwhile is never read half-written. */
class CRemoteDevice : public CMOXIObject, public QVNS::IRemoteDevice
{
  public:
    static constexpr uint16_t kObjectType = 0x8001;
    static constexpr uint32_t kReleaseLevel = 5;
    static constexpr uint8_t kStatusDeclared = 0x01;
    static constexpr uint8_t kStatusLost = 0x02;
    /** The watch request's and the keepalive's system signal. */
    static constexpr uint16_t kWatchSignal = 0x1203;
    /** Operation results. */
    static constexpr uint8_t kLost = 27;
    static constexpr uint8_t kNoDestination = 21;
    static constexpr uint8_t kNoName = 42;
    static constexpr uint8_t kLearning = 31;
    static constexpr uint8_t kSent = 1;
    static constexpr uint8_t kNotSent = 0;

    /** An empty proxy (neither declared nor lost) of host, held by collection. */
    CRemoteDevice(IRemoteDeviceHost& host, CRemoteDeviceCollection& collection) noexcept;
    ~CRemoteDevice() override;

    // QVNS::IRemoteDevice
    bool IsPresent() noexcept override { return IsPresentNow(); }
    /** IsPresent for const callers. */
    bool IsPresentNow() const noexcept { return (status_.load() & kStatusLost) == 0; }
    void CancelInfoRequest() noexcept override;
    QVNS::DeviceID GetDeviceID() noexcept override;
    QVNS::DeviceID GetParentDeviceID() noexcept override;
    uint32_t GetAggregateFlags() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::aggregateFlags); }
    uint32_t GetAggregateOutputFlags() noexcept override
    {
        return ReadWord(&QVG::DeviceDescriptionWords::aggregateOutputFlags);
    }
    uint32_t GetAggregateInputFlags() noexcept override
    {
        return ReadWord(&QVG::DeviceDescriptionWords::aggregateInputFlags);
    }
    uint32_t GetDeviceFlags() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::deviceFlags); }
    uint32_t GetOutputFlags() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::outputFlags); }
    uint32_t GetInputFlags() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::inputFlags); }
    uint32_t GetDeviceType() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::deviceType); }
    QVNS::UTF8String GetName() noexcept override;
    QVNS::UTF8String GetMachineName() noexcept override;
    QVNS::UTF8String GetMachineAddressText() noexcept override;
    QVG::CTransportAddress GetMachineAddress() noexcept override;
    bool IsOnLocalMachine() noexcept override;
    uint32_t GetGroupMask() noexcept override { return ReadWord(&QVG::DeviceDescriptionWords::groupMask); }
    bool MatchesFilter(const QVG::DeviceSearchFilter* filter) noexcept override;
    uint8_t GenericChange(const char* name, uint8_t allowRenumber, uint32_t deviceNumber,
                          uint32_t groupMask) noexcept override;
    void AddWatcher(uint16_t mask, QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept override;
    void RemoveWatcher(QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept override;
    QVNS::IAsync* GetNameAsync(uint32_t nameKind, QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler,
                               uint32_t userData) noexcept override;
    QVNS::IAsync* GetProperty(uint32_t navigation, uint16_t propertyCode,
                              QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler,
                              uint32_t userData) noexcept override;
    uint8_t ClearAllDestinations(bool withSubDevices) noexcept override;
    uint8_t ClearDestinations(uint16_t objectId) noexcept override;
    QVNS::IAsync* GetDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                     QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept override;
    QVNS::IAsync* GetDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                     QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept override;
    uint8_t AddDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept override;
    uint8_t ReplaceDestination(uint16_t outputId, const QVNS::Endpoint* oldEndpoint,
                               const QVNS::Endpoint* newEndpoint) noexcept override;
    uint8_t RemoveDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept override;
    QVNS::IAsync* QueryDestinationCount(uint16_t objectId,
                                        QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler,
                                        uint32_t userData) noexcept override;
    QVNS::IAsync* QueryConnectedDevices(bool flag, QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                        uint32_t userData) noexcept override;
    QVNS::IAsync* QueryConnectedDevicesAll(QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                           uint32_t userData) noexcept override;
    uint8_t ClearAllRecordingDestinations(bool withSubDevices) noexcept override;
    uint8_t ClearRecordingDestinations(uint16_t objectId) noexcept override;
    QVNS::IAsync* GetRecordingDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                              QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept override;
    QVNS::IAsync* GetRecordingDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                              QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept override;
    uint8_t AddRecordingDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept override;
    uint8_t ReplaceRecordingDestination(uint16_t outputId, const QVNS::Endpoint* oldEndpoint,
                                        const QVNS::Endpoint* newEndpoint) noexcept override;
    uint8_t RemoveRecordingDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept override;
    QVNS::IAsync* GetInputInfo(uint32_t navigation, uint16_t inputId,
                               QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler* handler,
                               uint32_t userData) noexcept override;
    QVNS::IAsync* GetOutputInfo(uint32_t navigation, uint16_t outputId,
                                QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler* handler,
                                uint32_t userData) noexcept override;
    QVNS::IAsync* GetControllerInfo(uint32_t navigation, uint16_t controllerId,
                                    QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler* handler,
                                    uint32_t userData) noexcept override;
    QVNS::IAsync* GetParameterInfo(uint32_t navigation, const QVNS::SectionID* section, uint16_t inputId,
                                   const QVNS::ParameterID* parameter,
                                   QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                                   uint32_t userData) noexcept override;
    QVNS::IAsync* GetModifierDataTypeInfo(const QVNS::ParameterID* parameter, uint16_t argument2, uint16_t argument1,
                                          QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept override;
    QVNS::IAsync* GetSelectorParameterValueText(
        QVNS::IListID* list, uint16_t firstIndex, bool several,
        QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler,
        uint32_t userData) noexcept override;
    QVNS::IAsync* GetIndexListItem(QVNS::IListID* list, uint16_t index, bool several,
                                   QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                                   uint32_t userData) noexcept override;
    QVNS::IAsync* GetParameterPath(const QVNS::ParameterID* parameter,
                                   QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                                   uint32_t userData) noexcept override;
    uint8_t AssignController(uint16_t controllerId, const QVNS::ControllerInfo* info) noexcept override;
    uint8_t UnassignController(uint16_t controllerId) noexcept override;
    uint8_t UnassignAllControllers(bool flag) noexcept override;
    QVNS::IAsync* CollectSnapshotData(uint32_t a, uint32_t b, uint32_t c, uint16_t d,
                                      QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                      uint32_t userData) noexcept override;
    QVNS::IAsync* RestoreSnapshotData(uint8_t a, uint32_t b, uint32_t c, uint16_t d, uint8_t e, const void* data,
                                      QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                      uint32_t userData) noexcept override;
    uint8_t Learn(uint8_t mode, uint16_t controllerId) noexcept override;
    QVNS::IAsync* SmartConnect(uint16_t itemCount, const QVNS::SmartConnectItem* items,
                               QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler,
                               uint32_t userData) noexcept override;

    // Inside the host, under the core lock.
    /** Takes a declaration's fields; the status becomes declared only. */
    void Declare(const RemoteDeviceDeclaration& declaration) noexcept;
    /** Sets the identity (endpoint part included). */
    void SetIdentity(const QVNS::Endpoint& identity) noexcept;
    const QVNS::Endpoint& GetIdentity() const noexcept { return identity_; }
    uint8_t GetStatus() const noexcept { return status_.load(); }
    void SetStatus(uint8_t status) noexcept { status_.store(status); }
    uint16_t GetWatchMask() const noexcept { return watchMask_; }
    uint8_t GetMissedServiceCount() const noexcept { return missed_; }
    void SetMissedServiceCount(uint8_t count) noexcept { missed_ = count; }
    /** Sends the watch request (signal 0x1203 with the watch mask) from the
        own device; false when there is none or the send failed. */
    bool SendWatchRequest() noexcept;
    /** Whether the proxy has at least one watcher. */
    bool HasWatchers() const noexcept { return watchers_.GetHandlerCount() != 0; }
    RemoteDeviceWatcherNotificationManager& GetWatchers() noexcept { return watchers_; }

    // The information query (added with the device-information tasks).
    /** Sets the identity (endpoint 0) and the ready handler, clears the
        declared words but the group mask and asks the device for its
        information; false when the question cannot start. Core lock. */
    bool InitForDeviceID(const QVNS::DeviceID& identity, QVNS::IRemoteDevice_NotificationHandler* handler) noexcept;
    /** The answer (status 129 with answer) or its failure (128, 132, 135,
        answer null): takes the answer's fields when the group masks fit,
        else marks the proxy lost; tells the waiting handler and forgets it.
        Protocol thread, core lock. */
    void OnDeviceInfoReturn(uint32_t status, const RemoteDeviceDeclaration* answer) noexcept;
    /** Sets the identity with endpoint number and disabled flag and the
        information handler, clears the declared words but the group mask
        and asks the device about that endpoint: an output (output true) or
        an input; the answer's name is the device's path, "/" and the
        endpoint's name. False when the question cannot start. Core lock. */
    bool InitForEndpoint(const QVNS::Endpoint& endpoint, bool output,
                         QVNS::IRemoteDevice_NotificationHandler2* handler) noexcept;

    // Task statistics: the device-information tasks that ended for this proxy.
    /** Counts one ended task of elapsed microseconds. Core lock. */
    void AddTaskTime(int64_t elapsedMicroseconds) noexcept;
    uint32_t GetTaskCount() const noexcept { return taskCount_; }
    int64_t GetTaskTimeTotal() const noexcept { return taskTimeTotal_; }

  protected:
    /** Out of the collection; a pending information request cancelled. */
    void Cleanup() override;

  private:
    uint32_t ReadWord(uint32_t QVG::DeviceDescriptionWords::*word) noexcept;
    /** The presence test, the core lock, the Remote_Destination message and the send. */
    uint8_t SendDestinationOperation(uint16_t operation, uint16_t objectId, const QVNS::Endpoint& a,
                                     const QVNS::Endpoint& b) noexcept;
    /** A new container from the own device, built by build, sent; kSent or kNotSent. */
    template <class Build> uint8_t SendBuilt(Build build) noexcept;
    /** The information query's endpoint kinds. */
    static constexpr uint16_t kEndpointKindDevice = 0;
    static constexpr uint16_t kEndpointKindOutput = 1;
    static constexpr uint16_t kEndpointKindInput = 2;
    /** Sets the waiting handlers, clears the declared words but the group
        mask and starts the information query; false (handlers cleared) when
        it cannot start. */
    bool AskAbout(uint16_t endpointKind, QVNS::IRemoteDevice_NotificationHandler* ready,
                  QVNS::IRemoteDevice_NotificationHandler2* info) noexcept;

    IRemoteDeviceHost& host_;
    CRemoteDeviceCollection& collection_;
    RemoteDeviceWatcherNotificationManager watchers_;
    uint16_t watchMask_ = 0;
    QVNS::Endpoint identity_;
    QVNS::DeviceID parent_;
    QVG::DeviceDescriptionWords words_;
    QVG::CTransportAddress machineAddress_;
    QVNS::UTF8String name_;
    QVNS::UTF8String machineName_;
    std::atomic<uint8_t> status_{0};
    uint8_t missed_ = 0;
    // The information query: its handle and the handler waiting for it.
    QVNS::IAsync* infoRequest_ = nullptr;
    QVNS::IRemoteDevice_NotificationHandler* readyHandler_ = nullptr;
    QVNS::IRemoteDevice_NotificationHandler2* infoHandler_ = nullptr;
    uint32_t taskCount_ = 0;
    int64_t taskTimeTotal_ = 0;
};

/** Every proxy of the host, in creation order: found, marked present or
    lost, updated from declarations, told of watched changes, and kept alive
    by the keepalive round. Holds plain pointers; a proxy leaves in its final
    release. A member of the core; every operation under the core lock.

    Operations that reach the application (posting notifications, the
    discard of a silent device) work on a held copy of the array, so a proxy
    released meanwhile never leaves a gap under them. */
class CRemoteDeviceCollection
{
  public:
    /** A keepalive round starts when more than this has passed since the last. */
    static constexpr uint32_t kRoundMilliseconds = 949;
    /** The keepalive's service kind. */
    static constexpr uint16_t kServiceKind = 2;
    /** Keepalives without an answer after which a device is reported gone. */
    static constexpr uint8_t kMissedLimit = 4;
    /** The discard reason of a silent device. */
    static constexpr uint32_t kSilentReason = 48;
    /** The array's largest count. */
    static constexpr uint16_t kCapacityLimit = 0xFFFF;

    /** Empty; host outlives it. */
    explicit CRemoteDeviceCollection(IRemoteDeviceHost& host) noexcept : host_(host) {}

    /** An empty proxy registered at level 5 and added; one reference for the
        caller; null when it could not be made, registered or added (nothing left). */
    CRemoteDevice* NewRemoteDevice() noexcept;
    /** A proxy filled from a declaration, status declared. As NewRemoteDevice. */
    CRemoteDevice* NewDeclaredRemoteDevice(const RemoteDeviceDeclaration& declaration) noexcept;

    /** Appends; false when the array is full or without memory. */
    bool Add(CRemoteDevice* device) noexcept;
    /** Takes it out (the gap closes). */
    void Remove(CRemoteDevice* device) noexcept;
    /** The first proxy of exactly this identity with a reference added; null when none. */
    CRemoteDevice* Find(const QVNS::DeviceID& identity) noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(devices_.size()); }

    /** A message of the device arrived: a lost proxy of exactly this
        identity is present again (declaration posted); every one's missed
        count restarts. */
    void MarkPresent(const QVNS::DeviceID& identity) noexcept;
    /** The device was declared again: lost proxies of the same device (any
        sub-number) are present again and their watchers hear Redeclared. */
    void MarkRedeclared(const QVNS::DeviceID& identity) noexcept;
    /** Every not yet lost proxy of the device (any sub-number) is lost; the
        watchers hear it. True when any was marked. */
    bool MarkLostByRoot(const QVNS::DeviceID& identity) noexcept;
    /** The same for exactly this identity. */
    bool MarkLost(const QVNS::DeviceID& identity) noexcept;
    /** Every proxy lost, silently (disconnection). */
    void MarkAllLost() noexcept;
    /** Proxies of the old device take the new maker, model and number. */
    void ChangeIdentity(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept;
    /** Proxies of exactly this identity take the declaration; status declared only. */
    void UpdateFromDeclaration(const RemoteDeviceDeclaration& declaration) noexcept;

    /** A watched change reported by a device: every proxy of exactly that
        identity whose watch mask has the change's bit posts it. */
    void PostDestinationChange(const QVNS::DeviceID& identity, uint16_t outputId) noexcept;
    void PostSourceChange(const QVNS::DeviceID& identity, uint16_t value) noexcept;
    void PostControllerAssignmentChange(const QVNS::DeviceID& identity, const QVNS::Endpoint& controller) noexcept;
    void PostSmartConnectOpenSession(const QVNS::DeviceID& identity, uint16_t value) noexcept;
    void PostSmartConnectOperationCompleted(const QVNS::DeviceID& identity, uint16_t value) noexcept;
    void PostPropertyChanged(const QVNS::DeviceID& identity, uint16_t propertyCode) noexcept;

    /** The keepalive at now (ms): every 950 ms one service message to
        count / 8 proxies (at least 1) in turn; a device that missed its
        fourth is reported silent; watched present proxies repeat their
        watch request. */
    void Tick(uint32_t now) noexcept;

  private:
    using Held = std::vector<QVNS::ObjectRef<CRemoteDevice>>;
    /** The proxies that match, each with a reference (those being finalised left out). */
    template <class Match> Held Hold(Match match) noexcept;
    bool MarkLostWhere(const QVNS::DeviceID& identity, bool exact) noexcept;
    template <class Post> void PostChange(const QVNS::DeviceID& identity, uint16_t bit, Post post) noexcept;
    /** Registers and adds a new proxy; deletes it on failure. */
    CRemoteDevice* Admit(CRemoteDevice* device) noexcept;

    IRemoteDeviceHost& host_;
    std::vector<CRemoteDevice*> devices_;
    uint32_t lastRound_ = 0;
    uint16_t cursor_ = 0;
};

} // namespace QVMOXI
