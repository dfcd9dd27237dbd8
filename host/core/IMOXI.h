#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"
#include "net/types/UTF8String.h"

#include <cstdint>

namespace QVG
{
class DeviceSearchFilter;
}

namespace QVMOXI
{
class CMOXICore;
}

namespace QVNS
{

class IAsync;
class IBaseLocalDevice;
class IBaseMessage;
class IDeviceEnumerationContext;
class IDataTransferMessage;
class IEventMessage;
class IHybridMIDILocalDevice;
class IIndexList;
class IIndexListProvider;
class ILocalDevice;
class IMIDI2QVLocalDevice;
class IMIDISysexMessage;
class IModifierMessage;
class IMOXI_GlobalTimer_NotificationHandler;
class IMOXI_NotificationHandler;
class IMOXI_OnDemandNotificationHandler;
class IMOXI_RemoteDevice_Find_AsyncReturnHandler;
class IMOXI_SystemSignal_NotificationHandler;
class IMOXI_Timer_NotificationHandler;
class IMOXI_WatchNotificationHandler;
class IQV2MIDILocalDevice;
class IRemoteDevice;
class IRemoteDevice_NotificationHandler;
class ISelectorItemList;
class ISelectorItemListProvider;
class ISelectorMessage;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class ITextMessage;
class ITimer;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;
struct SelectorItem;

/** The host's public interface, the one object that the application gets
    from CreateMOXI and drives everything through.

    It carries, in their order, the operations of the host object's life
    (release, description, lock, notifications, search options, start, stop,
    connection state, group mask); the device, search, timer and message
    operations extend it as the parts behind them come. Handlers and the
    on-demand handler receive the host as an IMOXI pointer.

    Locked operations take the core lock ("MOXICore", re-entrant) for their
    body; plain ones read or write one word without it. Any thread unless an
    operation says otherwise. */
class IMOXI
{
  public:
    // --- Host, identity and configuration (slots 0 to 22) ---
    /** The final release: stops the host, delivers the queued notifications,
        stops every thread of the host and deletes it. The application's
        last call. Never with the core lock held, nor from a host callback
        (handlers, hooks, outputs): that would wait for the thread it runs
        on. */
    virtual void Release() noexcept = 0;
    /** Locked. Own protocol version (0x1404) and the manager's (0 unknown). */
    virtual void GetProtocolVersions(uint16_t* own, uint16_t* ksr) noexcept = 0;
    /** Plain. "MOXI: " + own version + " KSR: " + the manager's version text. */
    virtual void GetDescription(UTF8String* description) noexcept = 0;
    /** Plain. The machine identifier (read again while it is 0). */
    virtual uint32_t GetMachineID() noexcept = 0;
    /** Locked. The manager's name from its information reply. */
    virtual void GetKSRName(UTF8String* name) noexcept = 0;
    /** Locked. The manager's six address bytes as hexadecimal pairs; empty unless IPv4. */
    virtual void GetKSRAddressText(UTF8String* text) noexcept = 0;
    /** Locked. A copy of the manager's transport address. */
    virtual void GetKSRAddress(QVG::CTransportAddress* address) noexcept = 0;
    /** Plain. One step of the process-wide random generator, plus 1. */
    virtual uint32_t GetRandom() noexcept = 0;
    /** Locked. The host's label " [name]"; the own device "MOXI" is named "name's MOXI". */
    virtual void SetApplicationName(const char* name) noexcept = 0;
    /** Locked. Sends the fitness to the manager at once. */
    virtual void SetFitness(uint8_t value) noexcept = 0;
    /** Enters the core lock (re-entrant on one thread). */
    virtual void Lock() noexcept = 0;
    /** Leaves it once. */
    virtual void Unlock() noexcept = 0;
    /** Locked. "MOXI Thread" priority: 0 below normal, 1 normal, 2 time critical. */
    virtual void SetThreadPriority(uint8_t priority) noexcept = 0;
    /** Plain. Whether remote-device information queries repeat (default true). */
    virtual void SetDeviceInfoRetry(bool retry) noexcept = 0;
    /** Plain. Stored only. */
    virtual void SetReservedFlag(bool flag) noexcept = 0;
    /** Plain. Leave other hosts' own devices and this host's local devices
        out of the declarations reported (both true at first). */
    virtual void SetDeclarationFilter(bool ignoreOtherHostsOwnDevices, bool ignoreOwnLocalDevices) noexcept = 0;
    /** Locked. Installs (null removes) the handler told when a notification
        is queued; not owned, kept alive by the application while set. */
    virtual void SetOnDemandNotificationHandler(IMOXI_OnDemandNotificationHandler* handler) noexcept = 0;
    /** Locked. Delivers every queued notification on the calling thread. */
    virtual void ProcessPendingNotifications() noexcept = 0;
    /** Plain. Discovery's options: mode 2 (default) takes, on the adapter
        passes, only managers whose type word is above 0x9000, mode 1 any;
        address 0 searches loopback and the adapters, otherwise that IPv4
        address (network byte order) with that mask. */
    virtual void SetKSRSearchOptions(uint32_t mode, uint32_t address, uint32_t netmask) noexcept = 0;
    /** Plain. IPv4 address (network byte order) of the manager discovery chose; 0 for none. */
    virtual uint32_t GetKSRHostAddress() noexcept = 0;
    /** Plain. Whether warnings go to every device (default true). */
    virtual void SetWarningBroadcast(bool broadcast) noexcept = 0;
    /** Locked. The window this host announces to its peers; every peer is acknowledged again. */
    virtual void SetIncomingFlowWindow(uint32_t window) noexcept = 0;
    /** Locked. Pause (announce window 1) or resume; the last resume acknowledges every peer. */
    virtual void PauseIncomingFlow(bool pause) noexcept = 0;

    // --- Requests, notifications and clocks (slots 23 to 37) ---
    /** Locked. Whether a request with this handle is in the task list. */
    virtual bool IsAsyncPending(IAsync* handle) noexcept = 0;
    /** Locked. Cancels the first request with this handle; true when found. */
    virtual bool CancelAsync(IAsync* handle) noexcept = 0;
    /** Locked. Registers a notification handler (null ignored; not owned). */
    virtual void AddNotificationHandler(IMOXI_NotificationHandler* handler) noexcept = 0;
    /** Locked. Unregisters it; its queued notifications are forgotten. */
    virtual void RemoveNotificationHandler(IMOXI_NotificationHandler* handler) noexcept = 0;
    /** Locked. Adds a watch handler (null empties the set) and replaces the watch kind mask. */
    virtual void AddWatchNotificationHandler(uint16_t kindMask, IMOXI_WatchNotificationHandler* handler) noexcept = 0;
    /** Locked. Removes it (null empties the set). */
    virtual void RemoveWatchNotificationHandler(IMOXI_WatchNotificationHandler* handler) noexcept = 0;
    /** Locked. The network clock. */
    virtual uint64_t GetNetworkTimeUs() noexcept = 0;
    virtual uint32_t GetNetworkTimeMs() noexcept = 0;
    /** Locked. The flag byte of the last clock sample (1 before the first). */
    virtual uint8_t GetNetworkClockFlag() noexcept = 0;
    /** Locked. The local clock. */
    virtual uint64_t GetLocalTimeUs() noexcept = 0;
    virtual uint32_t GetLocalTimeMs() noexcept = 0;
    /** Locked. When a network-wide mode is active: 25. Otherwise this host
        claims mode 1, sends signal 0x2051 at once and returns 0; the claim
        is repeated every 700 ms while connected. */
    [[nodiscard]] virtual uint16_t StartGlobalMode1() noexcept = 0;
    /** As StartGlobalMode1 for mode 2 (signal 0x2053). */
    [[nodiscard]] virtual uint16_t StartGlobalMode2() noexcept = 0;
    /** Locked. Sends the end signal of the active mode (0x2050 or 0x2052)
        and stops claiming; the mode ends when the end signal comes back or
        the claims stop arriving. */
    virtual void StopGlobalMode() noexcept = 0;
    /** Plain. 0 none, 1 or 2. */
    virtual uint32_t GetGlobalMode() noexcept = 0;

    // --- Lists and local devices (slots 38 to 60) ---
    /** Locked. A new index list asking provider; null, nothing linked, on failure. */
    virtual IIndexList* CreateIndexList(uint16_t count, IIndexListProvider* provider) noexcept = 0;
    /** Locked. A new index list over texts (not copied; they outlive the list). */
    virtual IIndexList* CreateIndexListFromTexts(uint16_t count, const char** texts) noexcept = 0;
    /** Locked. Unlinks and clears the list and drops the host's reference; false when not this host's. */
    virtual bool DeleteIndexList(IIndexList* list) noexcept = 0;
    virtual ISelectorItemList* CreateSelectorItemList(uint16_t count, ISelectorItemListProvider* provider) noexcept = 0;
    virtual ISelectorItemList* CreateSelectorItemListFromTexts(uint16_t count, const SelectorItem* table) noexcept = 0;
    virtual bool DeleteSelectorItemList(ISelectorItemList* list) noexcept = 0;
    /** Locked. Connected: the local devices are declared again (true); otherwise remembered for the connection (false). */
    virtual bool RedeclareLocalDevices() noexcept = 0;
    /** Locked. Local devices of each kind; null on failure. */
    virtual ILocalDevice* CreateLocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber, bool flag,
                                            uint32_t deviceClass, const char* name) noexcept = 0;
    virtual IMIDI2QVLocalDevice* CreateMIDI2QVLocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber,
                                                          bool flag, uint32_t deviceClass, const char* name) noexcept = 0;
    virtual IQV2MIDILocalDevice* CreateQV2MIDILocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber,
                                                          bool flag, uint32_t deviceClass, const char* name) noexcept = 0;
    virtual IHybridMIDILocalDevice* CreateHybridMIDILocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber,
                                                                bool flag, uint32_t deviceClass,
                                                                const char* name) noexcept = 0;
    virtual IVMIDILinkOutLocalDevice* CreateVMIDILinkOutLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                    bool renumber, const char* name) noexcept = 0;
    virtual IVMIDILinkInLocalDevice* CreateVMIDILinkInLocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber,
                                                                  const char* name) noexcept = 0;
    virtual IVMIDILinkHybridLocalDevice* CreateVMIDILinkHybridLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                          bool renumber, const char* name) noexcept = 0;
    virtual ISharedDisplayLocalDevice* CreateSharedDisplayLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                      bool renumber, uint8_t flags,
                                                                      uint32_t deviceClass,
                                                                      const char* name) noexcept = 0;
    virtual ISharedDisplayClientLocalDevice* CreateSharedDisplayClientLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                                  bool renumber, uint8_t flags,
                                                                                  uint32_t deviceClass,
                                                                                  const char* name) noexcept = 0;
    /** Locked. The local device of that identity, no reference added; null when absent. */
    virtual IBaseLocalDevice* FindLocalDevice(const DeviceID* identity) noexcept = 0;
    /** Locked. Withdraws and removes the device; false (nothing released) for a device not of this host. */
    virtual bool DeleteLocalDevice(IBaseLocalDevice* device) noexcept = 0;
    /** Locked. Starts the connection procedure. 0 connected or connecting,
        1 the declarations could not start, 4 the transport is not connected
        or there is no link (discovery restarted), 40 busy. */
    [[nodiscard]] virtual uint16_t Start() noexcept = 0;
    /** Locked. Disconnects; when the link was up, notification 1 is
        delivered on the calling thread before Stop returns. */
    virtual void Stop() noexcept = 0;
    /** Plain. Connected to the manager with every local device declared. */
    virtual bool IsConnected() noexcept = 0;
    /** Locked. The host's group mask; when connected the local devices are
        declared again with it. */
    virtual void SetGroupMask(uint32_t mask) noexcept = 0;
    /** Plain. */
    virtual uint32_t GetGroupMask() noexcept = 0;

    // --- Device searches (slots 61 to 66): results through handler; null without one ---
    virtual IAsync* RemoteDevice_FindFiltered(const QVG::DeviceSearchFilter* filter,
                                              IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept = 0;
    virtual IAsync* RemoteDevice_Find(uint32_t options, const DeviceID* parent, uint32_t word1, uint32_t word2,
                                      uint32_t word3, uint32_t word4, uint32_t word5, uint32_t word6, uint16_t maker,
                                      uint16_t model, uint32_t device, uint16_t subDevice,
                                      IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                      uint32_t userData) noexcept = 0;
    virtual IAsync* RemoteDevice_FindAnyIdentity(uint32_t options, const DeviceID* parent, uint32_t word1,
                                                 uint32_t word2, uint32_t word3, uint32_t word4, uint32_t word5,
                                                 uint32_t word6, IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                 uint32_t userData) noexcept = 0;
    virtual IAsync* RemoteDevice_FindSimple(uint32_t options, const DeviceID* parent, uint32_t word1, uint32_t word2,
                                            IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                            uint32_t userData) noexcept = 0;
    virtual IAsync* RemoteDevice_FindNext(IDeviceEnumerationContext* context,
                                          IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept = 0;
    virtual IAsync* RemoteDevice_FindPrevious(IDeviceEnumerationContext* context,
                                              IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept = 0;

    // --- Timers, recording, warnings and signals (slots 67 to 83) ---
    /** Locked. Adds or updates the handler's global-timer registration. */
    virtual void RegisterGlobalTimer(uint32_t phaseMask, IMOXI_GlobalTimer_NotificationHandler* handler) noexcept = 0;
    virtual void UnregisterGlobalTimer(IMOXI_GlobalTimer_NotificationHandler* handler) noexcept = 0;
    /** Locked. A new timer; null on failure. */
    virtual ITimer* CreateTimer(IMOXI_Timer_NotificationHandler* handler) noexcept = 0;
    /** Locked. Stops, removes and releases the timer; false for a timer not of this host. */
    virtual bool DeleteTimer(ITimer* timer) noexcept = 0;
    /** Locked. Recording control from the own device; 0 sent, 1 not. */
    virtual uint16_t StartRecordingOnEndpoint(const Endpoint* endpoint, uint16_t objectId) noexcept = 0;
    virtual uint16_t StartRecordingOnDevice(const DeviceID* device) noexcept = 0;
    virtual uint16_t StartRecording() noexcept = 0;
    virtual uint16_t StopRecordingOnEndpoint(const Endpoint* endpoint, uint16_t objectId) noexcept = 0;
    virtual uint16_t StopRecordingOnDevice(const DeviceID* device) noexcept = 0;
    virtual uint16_t StopRecording() noexcept = 0;
    /** Locked. A health warning; 0 sent, 1 not. */
    virtual uint16_t SendWarning(const Endpoint* sender, uint16_t code, uint16_t level, const char* title,
                                 const char* text) noexcept = 0;
    virtual void AddSystemSignalHandler(IMOXI_SystemSignal_NotificationHandler* handler) noexcept = 0;
    virtual void RemoveSystemSignalHandler(IMOXI_SystemSignal_NotificationHandler* handler) noexcept = 0;
    /** Locked. Signals through the own device; 1 when there is none. */
    virtual uint16_t SendSignalTo(const Endpoint& target, uint32_t signalCode, uint16_t value1, uint16_t value2,
                                  uint16_t value3, uint16_t value4, const char* text,
                                  const Endpoint* record) noexcept = 0;
    virtual uint16_t SendSignal(uint32_t signalCode, uint16_t value1, uint16_t value2, uint16_t value3,
                                uint16_t value4, const char* text, const Endpoint* record) noexcept = 0;
    virtual uint16_t SendBinarySignalTo(const Endpoint& target, uint32_t signalCode, const void* bytes,
                                        uint16_t length) noexcept = 0;
    virtual uint16_t SendBinarySignal(uint32_t signalCode, const void* bytes, uint16_t length) noexcept = 0;

    // --- Remote devices and application messages (slots 84 to 101) ---
    /** Locked. A new proxy for an endpoint, which asks for its information; null when it cannot. */
    virtual IRemoteDevice* CreateRemoteDevice(const Endpoint* endpoint, uint32_t value1, uint32_t value2) noexcept = 0;
    /** Locked. The known proxy (with a reference) or a new one asking for its information. */
    virtual IRemoteDevice* GetRemoteDevice(const DeviceID* identity, IRemoteDevice_NotificationHandler* handler) noexcept = 0;
    /** Locked. The proxy of one of this host's local devices. */
    virtual IRemoteDevice* GetLocalDeviceAsRemote(IBaseLocalDevice* device) noexcept = 0;
    /** Locked. New messages (release level 60, one reference for the caller); null on failure. */
    virtual IEventMessage* CreateEventMessageFor(IBaseMessage* received) noexcept = 0;
    virtual IEventMessage* CreateEventMessage() noexcept = 0;
    virtual IModifierMessage* CreateModifierMessageWithValue(uint16_t id, uint16_t index, const Value* value,
                                                             uint32_t valueMode) noexcept = 0;
    virtual IModifierMessage* CreateModifierMessageWithShortValue(uint16_t id, uint16_t index, uint16_t value,
                                                                  uint32_t valueMode) noexcept = 0;
    virtual IModifierMessage* CreateModifierMessageFor(IBaseMessage* received) noexcept = 0;
    virtual IModifierMessage* CreateModifierMessage() noexcept = 0;
    virtual ISelectorMessage* CreateSelectorMessageWithValue(uint16_t id, uint16_t index, uint16_t value,
                                                             uint32_t valueMode) noexcept = 0;
    virtual ISelectorMessage* CreateSelectorMessage() noexcept = 0;
    virtual ITextMessage* CreateTextMessageWithText(uint16_t id, uint16_t index, const char* text) noexcept = 0;
    virtual ITextMessage* CreateTextMessage() noexcept = 0;
    virtual IMIDISysexMessage* CreateMIDISysexMessage() noexcept = 0;
    virtual IDataTransferMessage* CreateDataTransferMessageWithID(uint16_t type) noexcept = 0;
    virtual IDataTransferMessage* CreateDataTransferMessage() noexcept = 0;
    /** Plain. The implementing object. */
    virtual QVMOXI::CMOXICore* GetCore() noexcept = 0;

  protected:
    /** Slot 101: the application never destroys the host; Release ends it. */
    virtual ~IMOXI() = default;
};

} // namespace QVNS
