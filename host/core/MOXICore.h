#pragma once

#include "host/core/Cerbere.h"
#include "host/core/DelayedJobManager.h"
#include "host/core/FlowControl.h"
#include "host/core/IMOXI.h"
#include "host/core/IMOXIObjectCore.h"
#include "host/core/MOXIPort.h"
#include "host/core/NetworkClock.h"
#include "host/core/NetworkStableTimer.h"
#include "host/core/NotificationManager_MOXI.h"
#include "host/core/NotificationQueue.h"
#include "host/core/TimerThread.h"
#include "host/core/WarningSender.h"
#include "host/devices/Lists.h"
#include "host/devices/RemoteDevice.h"
#include "host/messages/IAppMessageHost.h"
#include "host/tasks/DeviceManager.h"
#include "host/tasks/ITaskManagerHandler.h"
#include "host/tasks/MOXIDevice.h"
#include "host/tasks/TaskManager.h"
#include "host/tasks/WatchNotifications.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/IMessageLinkMOXI.h"
#include "net/platform/NamedEvent.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/PosixThread.h"
#include "net/platform/TimingStatistics.h"
#include "net/platform/TrashCan.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace QVMOXI
{

class CAppInternalControlMessage;

/** Watches the rows whose handling the device manager does not have yet:
    each received message there, after its source was marked present
    (tests and the benchmark look at what arrives). Under the core lock on
    the protocol thread. */
class ISeamObserver
{
  public:
    /** decoded: the internal-control message built from an APP 8 body, else null. */
    virtual void OnSeamMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                               QVG::CQVMessage_Generic& message, CAppInternalControlMessage* decoded) noexcept = 0;

  protected:
    virtual ~ISeamObserver() = default;
};

/** The host object: holds every part of the host stack (core lock,
    "MOXI Thread", task manager, port, object registry, device manager,
    timers, notifications, network clock) and implements the public
    interface. The transport and discovery to the network manager come from
    the derived desktop class (CComputerMOXI); tests derive their own.

    Threads: the application's threads call the public interface; the
    "MOXI Thread" runs the event and timeout steps under the core lock; the
    "Timer Thread" takes the lock per step; the discovery thread takes it to
    post notifications and to run the connect procedure. The link's reading
    thread calls only OnLinkLost, which takes no lock.

    Connection states (GetConnectionState): 0 not connected, 1 waiting for
    the transport and the link, 2 declaring, 3 connected, 4 link lost. */
class CMOXICore : public QVG::IThreadNotificationHandler,
                  public QVG::ITaskManagerHandler,
                  public QVG::IMessageLinkMOXINotificationHandler,
                  public IMOXIObjectCore,
                  public IPortOwner,
                  public CNetworkStableTimer::IOwner,
                  public IDeviceManagerCore,
                  public IFlowControlOwner,
                  public IRemoteDeviceHost,
                  public IListChangeObserver,
                  public IAppMessageHost,
                  public IWarningHost,
                  public virtual QVNS::IMOXI
{
  public:
    static constexpr uint32_t kStateNotConnected = 0;
    static constexpr uint32_t kStateConnecting = 1;
    static constexpr uint32_t kStateDeclaring = 2;
    static constexpr uint32_t kStateConnected = 3;
    static constexpr uint32_t kStateLost = 4;

    static constexpr uint16_t kProtocolVersion = 0x1404;
    static constexpr uint16_t kOldestGoodKSRVersion = 0x1101;
    static constexpr uint32_t kStepMilliseconds = 40;
    static constexpr uint32_t kDelayedStepMilliseconds = 5;
    static constexpr uint32_t kLongestStepMilliseconds = 100;
    static constexpr uint32_t kRetryMilliseconds = 6000;
    static constexpr uint32_t kLostCheckMilliseconds = 2000;
    static constexpr uint32_t kAnnounceMilliseconds = 700;
    static constexpr uint32_t kReconnectPauseMilliseconds = 500;
    static constexpr uint32_t kProtocolThreadPeriod = 250;
    static constexpr uint16_t kResultModeActive = 25;
    static constexpr uint8_t kGlobalModeLifetime = 2;

    /** Start results. */
    static constexpr uint16_t kStartDone = 0;
    static constexpr uint16_t kStartDeclarationsFailed = 1;
    static constexpr uint16_t kStartNoTransport = 4;
    static constexpr uint16_t kStartBusy = 40;

    /** Every probe of the core, by use. */
    enum Probe : uint8_t
    {
        kProbeWholeStep,
        kProbeDispatch,
        kProbeSend,
        kProbeDelayedSends,
        kProbeDeviceManager,
        kProbeNetworkStable,
        kProbeConnection,
        kProbeTasks,
        kProbeApplicationCall,
        kProbeCount
    };

    /** Constructs every member (nothing runs yet); threadManager is the
        derived class's (may be null). Selects the process's clock source and
        seeds the random generator. */
    explicit CMOXICore(QVG::CThreadManager* threadManager) noexcept;
    ~CMOXICore() override;
    CMOXICore(const CMOXICore&) = delete;
    CMOXICore& operator=(const CMOXICore&) = delete;

    /** Once: starts the "MOXI Thread" and the "Timer Thread" and creates the
        own device "MOXI". False when a thread cannot start (whatever was
        started is stopped again). A second call returns true. */
    [[nodiscard]] bool Initialize() noexcept;

    // QVNS::IMOXI
    void Release() noexcept override;
    void GetDescription(QVNS::UTF8String* description) noexcept override;
    void Lock() noexcept override;
    void Unlock() noexcept override;
    void SetOnDemandNotificationHandler(QVNS::IMOXI_OnDemandNotificationHandler* handler) noexcept override;
    void ProcessPendingNotifications() noexcept override;
    void SetKSRSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask) noexcept override;
    uint32_t GetKSRHostAddress() noexcept override { return 0; }
    void AddNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IMOXI_NotificationHandler* handler) noexcept override;
    uint16_t StartGlobalMode1() noexcept override { return StartGlobalMode(1); }
    uint16_t StartGlobalMode2() noexcept override { return StartGlobalMode(2); }
    void StopGlobalMode() noexcept override;
    uint32_t GetGlobalMode() noexcept override { return globalMode_.load(); }
    uint16_t Start() noexcept override;
    void Stop() noexcept override;
    bool IsConnected() noexcept override { return state_.load() == kStateConnected; }
    void SetGroupMask(uint32_t mask) noexcept override;
    uint32_t GetGroupMask() noexcept override { return groupMask_.load(); }

    // QVNS::IMOXI, the slots the host-interface file implements (MOXICoreInterface.cpp)
    void GetProtocolVersions(uint16_t* own, uint16_t* ksr) noexcept override;
    uint32_t GetMachineID() noexcept override;
    void GetKSRName(QVNS::UTF8String* name) noexcept override;
    void GetKSRAddressText(QVNS::UTF8String* text) noexcept override;
    void GetKSRAddress(QVG::CTransportAddress* address) noexcept override;
    uint32_t GetRandom() noexcept override;
    void SetApplicationName(const char* name) noexcept override;
    void SetFitness(uint8_t value) noexcept override;
    void SetThreadPriority(uint8_t priority) noexcept override;
    void SetDeviceInfoRetry(bool retry) noexcept override { deviceInfoRetry_.store(retry); }
    /** Plain. Whether device-information tasks resend and time out. */
    bool GetDeviceInfoRetry() const noexcept { return deviceInfoRetry_.load(); }
    void SetReservedFlag(bool flag) noexcept override { reservedFlag_.store(flag); }
    void SetDeclarationFilter(bool ignoreOtherHostsOwnDevices, bool ignoreOwnLocalDevices) noexcept override;
    void SetWarningBroadcast(bool broadcast) noexcept override { warningBroadcast_.store(broadcast); }
    void SetIncomingFlowWindow(uint32_t window) noexcept override;
    void PauseIncomingFlow(bool pause) noexcept override;
    bool IsAsyncPending(QVNS::IAsync* handle) noexcept override;
    bool CancelAsync(QVNS::IAsync* handle) noexcept override;
    void AddWatchNotificationHandler(uint16_t kindMask, QVNS::IMOXI_WatchNotificationHandler* handler) noexcept override;
    void RemoveWatchNotificationHandler(QVNS::IMOXI_WatchNotificationHandler* handler) noexcept override;
    uint64_t GetNetworkTimeUs() noexcept override;
    uint32_t GetNetworkTimeMs() noexcept override;
    uint8_t GetNetworkClockFlag() noexcept override;
    uint64_t GetLocalTimeUs() noexcept override;
    uint32_t GetLocalTimeMs() noexcept override;
    QVNS::IIndexList* CreateIndexList(uint16_t count, QVNS::IIndexListProvider* provider) noexcept override;
    QVNS::IIndexList* CreateIndexListFromTexts(uint16_t count, const char** texts) noexcept override;
    bool DeleteIndexList(QVNS::IIndexList* list) noexcept override;
    QVNS::ISelectorItemList* CreateSelectorItemList(uint16_t count, QVNS::ISelectorItemListProvider* provider) noexcept override;
    QVNS::ISelectorItemList* CreateSelectorItemListFromTexts(uint16_t count, const QVNS::SelectorItem* table) noexcept override;
    bool DeleteSelectorItemList(QVNS::ISelectorItemList* list) noexcept override;
    bool RedeclareLocalDevices() noexcept override;
    QVNS::ILocalDevice* CreateLocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override;
    QVNS::IMIDI2QVLocalDevice* CreateMIDI2QVLocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override;
    QVNS::IQV2MIDILocalDevice* CreateQV2MIDILocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override;
    QVNS::IHybridMIDILocalDevice* CreateHybridMIDILocalDevice(uint16_t, uint32_t, bool, bool, uint32_t,
                                                              const char*) noexcept override;
    QVNS::IVMIDILinkOutLocalDevice* CreateVMIDILinkOutLocalDevice(uint16_t, uint32_t, bool, const char*) noexcept override;
    QVNS::IVMIDILinkInLocalDevice* CreateVMIDILinkInLocalDevice(uint16_t, uint32_t, bool, const char*) noexcept override;
    QVNS::IVMIDILinkHybridLocalDevice* CreateVMIDILinkHybridLocalDevice(uint16_t, uint32_t, bool,
                                                                        const char*) noexcept override;
    QVNS::ISharedDisplayLocalDevice* CreateSharedDisplayLocalDevice(uint16_t, uint32_t, bool, uint8_t, uint32_t,
                                                                    const char*) noexcept override;
    QVNS::ISharedDisplayClientLocalDevice* CreateSharedDisplayClientLocalDevice(uint16_t, uint32_t, bool, uint8_t,
                                                                                uint32_t, const char*) noexcept override;
    QVNS::IBaseLocalDevice* FindLocalDevice(const QVNS::DeviceID* identity) noexcept override;
    bool DeleteLocalDevice(QVNS::IBaseLocalDevice* device) noexcept override;
    QVNS::IAsync* RemoteDevice_FindFiltered(const QVG::DeviceSearchFilter*, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*,
                                            uint32_t) noexcept override;
    QVNS::IAsync* RemoteDevice_Find(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint16_t, uint16_t, uint32_t, uint16_t,
                                    QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override;
    QVNS::IAsync* RemoteDevice_FindAnyIdentity(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, uint32_t, uint32_t,
                                               uint32_t, uint32_t, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*,
                                               uint32_t) noexcept override;
    QVNS::IAsync* RemoteDevice_FindSimple(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t,
                                          QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override;
    QVNS::IAsync* RemoteDevice_FindNext(QVNS::IDeviceEnumerationContext*, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*,
                                        uint32_t) noexcept override;
    QVNS::IAsync* RemoteDevice_FindPrevious(QVNS::IDeviceEnumerationContext*,
                                            QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override;
    void RegisterGlobalTimer(uint32_t phaseMask, QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept override;
    void UnregisterGlobalTimer(QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept override;
    QVNS::ITimer* CreateTimer(QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept override;
    bool DeleteTimer(QVNS::ITimer* timer) noexcept override;
    uint16_t StartRecordingOnEndpoint(const QVNS::Endpoint* endpoint, uint16_t objectId) noexcept override;
    uint16_t StartRecordingOnDevice(const QVNS::DeviceID* device) noexcept override;
    uint16_t StartRecording() noexcept override;
    uint16_t StopRecordingOnEndpoint(const QVNS::Endpoint* endpoint, uint16_t objectId) noexcept override;
    uint16_t StopRecordingOnDevice(const QVNS::DeviceID* device) noexcept override;
    uint16_t StopRecording() noexcept override;
    uint16_t SendWarning(const QVNS::Endpoint*, uint16_t, uint16_t, const char*, const char*) noexcept override;
    void AddSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler*) noexcept override;
    void RemoveSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler*) noexcept override;
    uint16_t SendSignalTo(const QVNS::Endpoint&, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*,
                          const QVNS::Endpoint*) noexcept override;
    uint16_t SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVNS::Endpoint*) noexcept override;
    uint16_t SendBinarySignalTo(const QVNS::Endpoint&, uint32_t, const void*, uint16_t) noexcept override;
    uint16_t SendBinarySignal(uint32_t, const void*, uint16_t) noexcept override;
    QVNS::IRemoteDevice* CreateRemoteDevice(const QVNS::Endpoint*, uint32_t, uint32_t) noexcept override;
    QVNS::IRemoteDevice* GetRemoteDevice(const QVNS::DeviceID*, QVNS::IRemoteDevice_NotificationHandler*) noexcept override;
    QVNS::IRemoteDevice* GetLocalDeviceAsRemote(QVNS::IBaseLocalDevice*) noexcept override;
    QVNS::IEventMessage* CreateEventMessageFor(QVNS::IBaseMessage* received) noexcept override;
    QVNS::IEventMessage* CreateEventMessage() noexcept override;
    QVNS::IModifierMessage* CreateModifierMessageWithValue(uint16_t id, uint16_t index, const QVNS::Value* value,
                                                           uint32_t valueMode) noexcept override;
    QVNS::IModifierMessage* CreateModifierMessageWithShortValue(uint16_t id, uint16_t index, uint16_t value,
                                                                uint32_t valueMode) noexcept override;
    QVNS::IModifierMessage* CreateModifierMessageFor(QVNS::IBaseMessage* received) noexcept override;
    QVNS::IModifierMessage* CreateModifierMessage() noexcept override;
    QVNS::ISelectorMessage* CreateSelectorMessageWithValue(uint16_t id, uint16_t index, uint16_t value,
                                                           uint32_t valueMode) noexcept override;
    QVNS::ISelectorMessage* CreateSelectorMessage() noexcept override;
    QVNS::ITextMessage* CreateTextMessageWithText(uint16_t id, uint16_t index, const char* text) noexcept override;
    QVNS::ITextMessage* CreateTextMessage() noexcept override;
    QVNS::IMIDISysexMessage* CreateMIDISysexMessage() noexcept override;
    QVNS::IDataTransferMessage* CreateDataTransferMessageWithID(uint16_t type) noexcept override;
    QVNS::IDataTransferMessage* CreateDataTransferMessage() noexcept override;
    CMOXICore* GetCore() noexcept override { return this; }
    /** The application's label (" [name]"), empty until it is set. Core lock. */
    const QVNS::UTF8String& GetHostLabel() const noexcept { return hostLabel_; }
    /** The watch handlers' kind mask (0 without handlers). Core lock. */
    uint16_t GetWatchKindMask() const noexcept { return watchKindMask_; }
    /** The thread priority asked for (1 normal at first). */
    uint8_t GetThreadPriority() const noexcept { return threadPriority_.load(); }

    // QVG::IThreadNotificationHandler (the "MOXI Thread")
    void OnThreadStart() override;
    void OnThreadStop() override;
    void OnThreadTimeout() override;
    void OnThreadEvent() override;

    // QVG::ITaskManagerHandler
    bool SendContainer(QVG::CQVContainerMessage& container, bool delayed) noexcept override;
    void WakeUp() noexcept override;

    /** The link lost the manager: state 4, but only from states 2 and 3, so
        a repeated report, a deliberate stop and a failed open change
        nothing. The link's reading thread among others: takes no lock. */
    void OnLinkLost(QVG::IMessageLinkMOXI* link) noexcept override;

    // IMOXIObjectCore
    bool IsLockHeldByCurrentThread() const noexcept override { return coreLock_.IsHeldByCurrentThread(); }
    QVG::CTrashCan& GetObjectRegistry() noexcept override { return registry_; }
    DelayedJobManager& GetDelayedJobManager() noexcept override { return delayedJobs_; }
    QVG::CTimingStatistics& GetApplicationCallProbe() noexcept override { return probes_[kProbeApplicationCall]; }
    QVNS::IMOXI* GetMOXIInterface() noexcept override { return this; }

    // IPortOwner
    uint32_t GetPortGroupMask() noexcept override { return groupMask_.load(); }
    bool IsLocalDevice(const QVNS::DeviceID& identity) noexcept override { return devices_.Contains(identity); }
    void OnDelayedBacklog(uint32_t waiting) noexcept override;
    void OnPortMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                       QVG::CQVMessage_Generic& message) noexcept override;

    // CNetworkStableTimer::IOwner
    bool IsDeclarationPending() noexcept override { return devices_.IsDeclarationPending(); }
    uint16_t GetKSRVersion() noexcept override { return ksrVersion_.load(); }
    void SendKSRInfoRequest() noexcept override;

    // IDeviceManagerCore
    bool SendToNetworkManager(QVG::CQVContainerMessage& container) noexcept override;
    void OnDeclarationsDone() noexcept override { OnConnected(); }
    void RestartNetworkStableTimer() noexcept override;
    void OnDeviceDiscarded(const QVNS::DeviceID& identity, uint32_t reason) noexcept override;
    void PostHostNotification(uint32_t code) noexcept override;
    /** Posts a host notification with its data record (queued). Takes the core lock. */
    void PostHostNotification(uint32_t code, const QVNS::Endpoint& record) noexcept;
    uint32_t GetHostGroupMask() noexcept override { return groupMask_.load(); }
    CMOXICore& GetDeviceCore() noexcept override { return *this; }

    // IFlowControlOwner
    IMOXIObjectCore* GetFlowObjectCore() noexcept override { return this; }
    bool SendFlowContainer(QVG::CQVContainerMessage& container) noexcept override { return port_.Send(container, false); }
    void RequestFlowRecheck() noexcept override { flowRecheck_ = true; }
    void WakeFlowThread() noexcept override { WakeUp(); }
    uint32_t GetFlowTime() noexcept override;

    // IRemoteDeviceHost
    IMOXIObjectCore& GetRemoteObjectCore() noexcept override { return *this; }
    CNotificationQueue& GetRemoteNotificationQueue() noexcept override { return notificationQueue_; }
    bool SendRemoteContainer(QVG::CQVContainerMessage& container) noexcept override { return port_.Send(container, false); }
    QVNS::DeviceID GetOwnDeviceID() noexcept override { return devices_.GetOwnDeviceID(); }
    uint32_t GetRemoteGroupMask() noexcept override { return groupMask_.load(); }
    QVG::CTransportAddress GetKSRTransportAddress() noexcept override;
    void OnRemoteDeviceSilent(const QVNS::DeviceID& identity) noexcept override;
    void PostRemoteDeviceDeclaration(QVNS::IRemoteDevice* device) noexcept override;
    /** Whether a controller of this host's local devices is learning. */
    bool IsLearning() noexcept override { return devices_.IsLearning(); }

    // IListChangeObserver: a changed list is announced to the sources of the parameters using it.
    void OnSelectorItemListChanged(QVNS::ISelectorItemList* list) noexcept override;
    void OnIndexListChanged(QVNS::IIndexList* list) noexcept override;

    // IAppMessageHost
    IMOXIObjectCore* GetObjectCore() noexcept override { return this; }
    QVNS::Endpoint GetOwnDeviceEndpoint() noexcept override { return QVNS::Endpoint(devices_.GetOwnDeviceID(), 0); }
    QVNS::Result CheckOutgoing(QVG::CQVContainerMessage& container, const CBaseAppMessage& message) noexcept override
    {
        return flowControl_.CheckOutgoing(container, &message);
    }
    void WarnTooManyDestinations(const QVNS::Endpoint& sender) noexcept override;
    bool SendContainer(QVG::CQVContainerMessage& container) noexcept override { return port_.Send(container, false); }

    // IWarningHost: the health warnings go out through the port's delayed queue.
    uint32_t GetWarningGroupMask() noexcept override { return groupMask_.load(); }
    QVNS::DeviceID GetWarningOwnDevice() noexcept override { return devices_.GetOwnDeviceID(); }
    QVNS::UTF8String GetWarningHostLabel() noexcept override { return hostLabel_; }
    bool IsWarningBroadcast() noexcept override { return warningBroadcast_.load(); }
    bool SendDelayedWarning(QVG::CQVContainerMessage& container) noexcept override { return port_.Send(container, true); }
    /** The host's warning sender. Core lock. */
    CWarningSender& GetWarningSender() noexcept { return warnings_; }
    /** The health watchdog. Core lock. */
    CCerbere& GetCerbere() noexcept { return cerbere_; }

    /** Installs (null removes) the observer of the rows not handled yet; not owned. Core lock. */
    void SetSeamObserver(ISeamObserver* observer) noexcept;
    /** A declaration (kind 0 first, 1 again, 2 for a search): flow control
        forgets every window; unless filtered out the proxy (found or made)
        is declared and reported. Core lock. */
    void OnDeviceDeclaration(uint32_t kind, const RemoteDeviceDeclaration& declaration) noexcept;
    /** A device changed its identity: every window forgotten, the change
        reported unless filtered out. Core lock. */
    void OnDeviceIdentityChanged(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept;
    CFlowControl& GetFlowControl() noexcept { return flowControl_; }
    CRemoteDeviceCollection& GetRemoteDevices() noexcept { return remoteDevices_; }
    CListIDCollection& GetListIDs() noexcept { return listIds_; }
    CLocalLists& GetLocalLists() noexcept { return lists_; }
    /** The remote watchers of the local devices and their pending notifications. Core lock. */
    CWatchersToBeNotified& GetWatchNotifications() noexcept { return watchNotifications_; }
    /** The own device's Mirror endpoints and system signals. Core lock. */
    CMOXIDevice& GetMOXIDevice() noexcept { return moxiDevice_; }
    /** The application's host-wide watch handlers (their kind mask: GetWatchKindMask). Core lock. */
    const std::vector<QVNS::IMOXI_WatchNotificationHandler*>& GetWatchHandlers() const noexcept
    {
        return watchHandlers_;
    }
    /** Whether flow control asked the senders to be re-evaluated; reading clears it. Core lock. */
    bool TakeFlowRecheck() noexcept
    {
        const bool recheck = flowRecheck_;
        flowRecheck_ = false;
        return recheck;
    }

    /** Primary slot 6: the desktop class restarts discovery; nothing here. */
    virtual void RestartKSRSearch() noexcept {}
    /** Primary slot 7: whether the transport is connected; true here. */
    virtual bool IsTransportConnected() noexcept { return true; }

    /** Under the core lock stores the link in the port and becomes its owner. */
    void AttachLink(QVG::IMessageLinkMOXI* link) noexcept;

    /** The periodic step at now (ms); the thread step set the interval to 40. Core lock. */
    void Process(uint32_t now) noexcept;
    /** The connection procedure (Start's result). Core lock. Opening the
        link waits (the pause after a recent disconnection and the link's
        acceptance) on the protocol thread without the core lock. */
    uint16_t Connect() noexcept;
    /** Disconnects; notification 1 queued (queue) or delivered at once. Core lock. */
    void Disconnect(bool queue) noexcept;
    /** The declarations are done: from state 2 only, state 3 and notification 0. Core lock. */
    void OnConnected() noexcept;
    /** The stable timer restarts; a lost connection (state 4) ends here with notification 1. Core lock. */
    void OnDisconnected() noexcept;
    /** The manager's information reply. Core lock. */
    void OnKSRInfo(uint16_t version, const QVNS::UTF8String& name, const QVG::CTransportAddress& address) noexcept;
    /** The manager reported a network change. Core lock. */
    void OnNetworkModified(bool modified) noexcept;
    /** The own device heard a mode claim (0x2051: 1, 0x2053: 2): when no
        mode is active it becomes this one (notification 14 or 15); the
        expiry countdown starts again at 2. Core lock. */
    void OnGlobalModeClaimed(uint32_t mode) noexcept;
    /** The claims of mode stopped: mode 0, notification 16 or 17. Core lock. */
    void OnGlobalModeExpired(uint32_t mode) noexcept;
    /** A peer changed this host's group mask: stored, notification 8, the
        local devices declared again when connected. Core lock. */
    void SetGroupMaskFromNetwork(uint32_t mask) noexcept;
    /** From the transport after a TCP connect: Connect when in state 1. Takes the core lock. */
    void RunConnectIfConnecting() noexcept;

    /** "V?    ", "RC2.0(n)", "RC3.0(n)", "1.0(n)" or "a.b(c)" by the version's range. */
    static QVNS::UTF8String FormatProtocolVersion(uint16_t version) noexcept;

    uint32_t GetConnectionState() const noexcept { return state_.load(); }
    bool IsStarted() const noexcept { return started_; }
    uint32_t GetProcessingInterval() const noexcept { return interval_; }
    QVG::CNamedMutex& GetCoreLock() noexcept { return coreLock_; }
    QVG::CNamedEvent& GetWakeEvent() noexcept { return wakeEvent_; }
    CMOXIPort& GetPort() noexcept { return port_; }
    CDeviceManager& GetDeviceManager() noexcept { return devices_; }
    QVG::CTaskManager& GetTaskManager() noexcept { return tasks_; }
    CNetworkClock& GetNetworkClock() noexcept { return networkClock_; }
    TimerThread& GetTimerThread() noexcept { return timerThread_; }
    CNetworkStableTimer& GetNetworkStableTimer() noexcept { return stableTimer_; }
    CNotificationQueue& GetNotificationQueue() noexcept { return notificationQueue_; }
    QVG::CPosixThread& GetProtocolThread() noexcept { return protocolThread_; }
    KSRSearchOptions GetSearchOptions() const noexcept;
    QVG::CTimingStatistics& GetProbe(Probe probe) noexcept { return probes_[probe]; }
    /** Messages received for rows the host does not handle yet, by row. */
    uint32_t GetNotHandledYetCount(PortRoute route) const noexcept;
    /** Whether a link open waits for the protocol thread. */
    bool IsLinkOpenPending() const noexcept { return linkOpenPending_.load(); }

  protected:
    /** Starts the "MOXI Thread" (tests replace it to drive the steps themselves). */
    virtual bool StartProtocolThread() noexcept;
    /** Starts the "Timer Thread". */
    virtual bool StartTimerThread() noexcept;
    /** The release's first step after the stop: the derived class stops its
        discovery and transport, without the core lock. */
    virtual void StopTransport() noexcept {}
    /** Stops the timer thread, flushes the delayed jobs, stops the protocol
        thread, then resets without a new own device. Without the core lock. */
    void Shutdown() noexcept;

  private:
    /** One thread step; event: the wake event was signalled. */
    void RunStep(bool event) noexcept;
    /** The protocol thread opens a requested link without the core lock. */
    void OpenLinkIfDue() noexcept;
    /** The rest of the connection after the link opened (state 2). Core lock. */
    uint16_t BeginDeclarations() noexcept;
    void Reset(bool createOwnDevice) noexcept;
    void HandleConnectionState(uint32_t now) noexcept;
    /** The 700 ms announcements: the mode claim, or the expiry countdown. */
    void Announce() noexcept;
    uint16_t StartGlobalMode(uint32_t mode) noexcept;
    /** A system signal from the own device to everyone, through the delayed queue; 0 sent, 1 not. */
    uint16_t SendOwnSignal(uint16_t signalCode, uint16_t value1 = 0) noexcept;
    void ClearManagerInfo() noexcept;
    void NotHandledYet(PortRoute route, const QVG::CQVMessage_Generic& message) noexcept;
    void HandleLinkManagement(PortRoute route, const QVG::CQVContainerMessage& container,
                              QVG::CQVMessage_Generic& message) noexcept;
    /** A declaration restarts the stable timer; reporting it is the remote-device collection's. */
    void HandleDeclaration(PortRoute route, const QVG::CQVMessage_Generic& message) noexcept;
    /** The first step of the device manager's entries: the source is heard;
        then the seam (an acknowledgement goes to flow control). */
    void HandleDeviceMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                             QVG::CQVMessage_Generic& message) noexcept;
    bool IsFilteredOut(const QVNS::DeviceID& identity, bool exact) noexcept;
    bool IsHostThread() const noexcept;

    QVG::CNamedMutex coreLock_{"MOXICore"};
    QVG::CThreadManager* const threadManager_;
    std::array<QVG::CTimingStatistics, kProbeCount> probes_;
    std::atomic<bool> initialised_{false};
    std::atomic<bool> ignoreOtherHostsOwnDevices_{true};
    std::atomic<bool> ignoreOwnLocalDevices_{true};
    std::atomic<uint16_t> ksrVersion_{0};
    std::atomic<uint32_t> machineId_{0};
    QVNS::UTF8String ksrName_;
    uint32_t lastFullStep_ = 0;
    uint32_t interval_ = 50;
    uint32_t lastLostCheck_ = 0;
    uint32_t lastAnnouncement_ = 0;
    std::atomic<uint32_t> groupMask_{0};
    std::atomic<uint32_t> globalMode_{0};
    bool claimsGlobalMode_ = false;
    uint8_t globalModeCountdown_ = 0;
    QVG::CTransportAddress ksrAddress_;
    std::atomic<uint32_t> state_{kStateNotConnected};
    bool started_ = false;
    std::atomic<uint32_t> searchMode_{KSRSearchOptions::kModeDefault};
    std::atomic<uint32_t> searchAddress_{0};
    std::atomic<uint32_t> searchMask_{0};
    uint32_t lastConnectAttempt_ = 0;
    uint32_t lastDisconnection_ = 0;
    bool disconnectionRecorded_ = false;
    // A link open requested by Connect, carried out by the protocol thread.
    std::atomic<bool> linkOpenPending_{false};
    std::atomic<uint32_t> linkOpenNotBefore_{0};
    uint32_t connectGeneration_ = 0; // every disconnection moves it; a late open then closes again
    uint32_t linkOpenGeneration_ = 0;
    std::atomic<std::thread::id> protocolThreadId_{};
    QVG::CNamedEvent wakeEvent_{"MOXICore"};
    QVG::CTrashCan registry_;
    DelayedJobManager delayedJobs_;
    CNotificationQueue notificationQueue_;
    NotificationManager_MOXI notifications_;
    CNetworkClock networkClock_;
    QVG::CTaskManager tasks_;
    CMOXIPort port_;
    CDeviceManager devices_;
    CFlowControl flowControl_{*this};
    CWarningSender warnings_{*this};
    bool flowRecheck_ = false;
    std::atomic<bool> deviceInfoRetry_{true};
    std::atomic<bool> reservedFlag_{false};
    std::atomic<bool> warningBroadcast_{true};
    std::atomic<uint8_t> threadPriority_{1};
    bool deferredRedeclare_ = false;
    QVNS::UTF8String hostLabel_;
    std::vector<QVNS::IMOXI_WatchNotificationHandler*> watchHandlers_;
    uint16_t watchKindMask_ = 0;
    ISeamObserver* seamObserver_ = nullptr;
    CListIDCollection listIds_;
    CLocalLists lists_{*this, *this};
    CRemoteDeviceCollection remoteDevices_{*this};
    CWatchersToBeNotified watchNotifications_{*this}; // the local devices' remote watchers
    CMOXIDevice moxiDevice_{*this}; // the own device's Mirror endpoints and system signals
    CNetworkStableTimer stableTimer_;
    std::array<uint32_t, static_cast<size_t>(PortRoute::Count)> notHandledYet_{};
    TimerThread timerThread_;
    CCerbere cerbere_{registry_, tasks_, warnings_}; // the health watchdog
    QVG::CPosixThread protocolThread_; // last: destroyed first
};

} // namespace QVMOXI
