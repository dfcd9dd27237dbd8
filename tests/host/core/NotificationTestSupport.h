/*
 * Gives tests a host interface that does nothing and handlers that remember what they were told.
 * The fake core hands out the address of its stub interface, which a test can compare with the
 * pointer a handler received. The recording handler writes its calls as short text into a shared
 * event log, so the order across several handlers can be checked as one list, and keeps arguments
 * that do not fit the text in public fields. Both handlers finish recording before they run a
 * test's callback. The device, enumeration context and task serve as counted objects whose
 * lifetime or use a test can watch.
 */
#pragma once

#include "host/core/IMOXI.h"
#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationHandlers.h"
#include "host/core/MOXIObject.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/IAsync.h"
#include "host/tasks/IAsyncTask.h"
#include "host/tasks/IDeviceEnumerationContext.h"
#include "tests/host/core/FakeObjectCore.h"
#include "tests/host/devices/RemoteDeviceTestSupport.h"

#include <atomic>
#include <functional>
#include <string>

namespace QVMOXI
{
namespace test
{

/** Stands for the host's public interface; only its address matters. */
class FakeMOXI : public QVNS::IMOXI
{
  public:
    // Every override here has an empty body or returns a value-initialized result: null for
    // pointers, false for bool, 0 for integers. No call changes any state, so one object can serve
    // a whole test. A pure virtual method added to the interface needs an override here too, or
    // the class becomes abstract and the fake core no longer compiles.
    void Release() noexcept override {}
    // Output parameters are left untouched, here and in the getters below that take a pointer to
    // fill. A caller that reads its variable afterwards sees whatever it held before the call.
    void GetProtocolVersions(uint16_t*, uint16_t*) noexcept override {}
    void GetDescription(QVNS::UTF8String*) noexcept override {}
    uint32_t GetMachineID() noexcept override { return {}; }
    void GetKSRName(QVNS::UTF8String*) noexcept override {}
    void GetKSRAddressText(QVNS::UTF8String*) noexcept override {}
    void GetKSRAddress(QVG::CTransportAddress*) noexcept override {}
    uint32_t GetRandom() noexcept override { return {}; }
    void SetApplicationName(const char*) noexcept override {}
    void SetFitness(uint8_t) noexcept override {}
    // Neither Lock nor Unlock touches a mutex. A test that needs the core lock takes the core's
    // own mutex directly.
    void Lock() noexcept override {}
    void Unlock() noexcept override {}
    void SetThreadPriority(uint8_t) noexcept override {}
    void SetDeviceInfoRetry(bool) noexcept override {}
    void SetReservedFlag(bool) noexcept override {}
    void SetDeclarationFilter(bool, bool) noexcept override {}
    void SetOnDemandNotificationHandler(QVNS::IMOXI_OnDemandNotificationHandler*) noexcept override {}
    void ProcessPendingNotifications() noexcept override {}
    void SetKSRSearchOptions(uint32_t, uint32_t, uint32_t) noexcept override {}
    uint32_t GetKSRHostAddress() noexcept override { return {}; }
    void SetWarningBroadcast(bool) noexcept override {}
    void SetIncomingFlowWindow(uint32_t) noexcept override {}
    void PauseIncomingFlow(bool) noexcept override {}
    bool IsAsyncPending(QVNS::IAsync*) noexcept override { return {}; }
    bool CancelAsync(QVNS::IAsync*) noexcept override { return {}; }
    void AddNotificationHandler(QVNS::IMOXI_NotificationHandler*) noexcept override {}
    void RemoveNotificationHandler(QVNS::IMOXI_NotificationHandler*) noexcept override {}
    void AddWatchNotificationHandler(uint16_t, QVNS::IMOXI_WatchNotificationHandler*) noexcept override {}
    void RemoveWatchNotificationHandler(QVNS::IMOXI_WatchNotificationHandler*) noexcept override {}
    // The time getters give 0 whatever clock a test drives, so a test's times have to reach the
    // code by another way, such as the arguments of a tick.
    uint64_t GetNetworkTimeUs() noexcept override { return {}; }
    uint32_t GetNetworkTimeMs() noexcept override { return {}; }
    uint8_t GetNetworkClockFlag() noexcept override { return {}; }
    uint64_t GetLocalTimeUs() noexcept override { return {}; }
    uint32_t GetLocalTimeMs() noexcept override { return {}; }
    uint16_t StartGlobalMode1() noexcept override { return {}; }
    uint16_t StartGlobalMode2() noexcept override { return {}; }
    void StopGlobalMode() noexcept override {}
    uint32_t GetGlobalMode() noexcept override { return {}; }
    // Factories and lookups return null, so code that creates an object through this interface
    // gets none. A test that needs a real object builds it directly, for example through a timer
    // collection.
    QVNS::IIndexList* CreateIndexList(uint16_t, QVNS::IIndexListProvider*) noexcept override { return {}; }
    QVNS::IIndexList* CreateIndexListFromTexts(uint16_t, const char**) noexcept override { return {}; }
    bool DeleteIndexList(QVNS::IIndexList*) noexcept override { return {}; }
    QVNS::ISelectorItemList* CreateSelectorItemList(uint16_t, QVNS::ISelectorItemListProvider*) noexcept override { return {}; }
    QVNS::ISelectorItemList* CreateSelectorItemListFromTexts(uint16_t, const QVNS::SelectorItem*) noexcept override { return {}; }
    bool DeleteSelectorItemList(QVNS::ISelectorItemList*) noexcept override { return {}; }
    bool RedeclareLocalDevices() noexcept override { return {}; }
    QVNS::ILocalDevice* CreateLocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IMIDI2QVLocalDevice* CreateMIDI2QVLocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IQV2MIDILocalDevice* CreateQV2MIDILocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IHybridMIDILocalDevice* CreateHybridMIDILocalDevice(uint16_t, uint32_t, bool, bool, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkOutLocalDevice* CreateVMIDILinkOutLocalDevice(uint16_t, uint32_t, bool, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkInLocalDevice* CreateVMIDILinkInLocalDevice(uint16_t, uint32_t, bool, const char*) noexcept override { return {}; }
    QVNS::IVMIDILinkHybridLocalDevice* CreateVMIDILinkHybridLocalDevice(uint16_t, uint32_t, bool, const char*) noexcept override { return {}; }
    QVNS::ISharedDisplayLocalDevice* CreateSharedDisplayLocalDevice(uint16_t, uint32_t, bool, uint8_t, uint32_t, const char*) noexcept override { return {}; }
    QVNS::ISharedDisplayClientLocalDevice* CreateSharedDisplayClientLocalDevice(uint16_t, uint32_t, bool, uint8_t, uint32_t, const char*) noexcept override { return {}; }
    QVNS::IBaseLocalDevice* FindLocalDevice(const QVNS::DeviceID*) noexcept override { return {}; }
    bool DeleteLocalDevice(QVNS::IBaseLocalDevice*) noexcept override { return {}; }
    uint16_t Start() noexcept override { return {}; }
    void Stop() noexcept override {}
    bool IsConnected() noexcept override { return {}; }
    void SetGroupMask(uint32_t) noexcept override {}
    uint32_t GetGroupMask() noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_FindFiltered(const QVG::DeviceSearchFilter*, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_Find(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint32_t, uint16_t, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_FindAnyIdentity(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_FindSimple(uint32_t, const QVNS::DeviceID*, uint32_t, uint32_t, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_FindNext(QVNS::IDeviceEnumerationContext*, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    QVNS::IAsync* RemoteDevice_FindPrevious(QVNS::IDeviceEnumerationContext*, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler*, uint32_t) noexcept override { return {}; }
    void RegisterGlobalTimer(uint32_t, QVNS::IMOXI_GlobalTimer_NotificationHandler*) noexcept override {}
    void UnregisterGlobalTimer(QVNS::IMOXI_GlobalTimer_NotificationHandler*) noexcept override {}
    QVNS::ITimer* CreateTimer(QVNS::IMOXI_Timer_NotificationHandler*) noexcept override { return {}; }
    bool DeleteTimer(QVNS::ITimer*) noexcept override { return {}; }
    uint16_t StartRecordingOnEndpoint(const QVNS::Endpoint*, uint16_t) noexcept override { return {}; }
    uint16_t StartRecordingOnDevice(const QVNS::DeviceID*) noexcept override { return {}; }
    uint16_t StartRecording() noexcept override { return {}; }
    uint16_t StopRecordingOnEndpoint(const QVNS::Endpoint*, uint16_t) noexcept override { return {}; }
    uint16_t StopRecordingOnDevice(const QVNS::DeviceID*) noexcept override { return {}; }
    uint16_t StopRecording() noexcept override { return {}; }
    uint16_t SendWarning(const QVNS::Endpoint*, uint16_t, uint16_t, const char*, const char*) noexcept override { return {}; }
    void AddSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler*) noexcept override {}
    void RemoveSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler*) noexcept override {}
    uint16_t SendSignalTo(const QVNS::Endpoint&, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint16_t SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*, const QVNS::Endpoint*) noexcept override { return {}; }
    uint16_t SendBinarySignalTo(const QVNS::Endpoint&, uint32_t, const void*, uint16_t) noexcept override { return {}; }
    uint16_t SendBinarySignal(uint32_t, const void*, uint16_t) noexcept override { return {}; }
    QVNS::IRemoteDevice* CreateRemoteDevice(const QVNS::Endpoint*, uint32_t, uint32_t) noexcept override { return {}; }
    QVNS::IRemoteDevice* GetRemoteDevice(const QVNS::DeviceID*, QVNS::IRemoteDevice_NotificationHandler*) noexcept override { return {}; }
    QVNS::IRemoteDevice* GetLocalDeviceAsRemote(QVNS::IBaseLocalDevice*) noexcept override { return {}; }
    QVNS::IEventMessage* CreateEventMessageFor(QVNS::IBaseMessage*) noexcept override { return {}; }
    QVNS::IEventMessage* CreateEventMessage() noexcept override { return {}; }
    QVNS::IModifierMessage* CreateModifierMessageWithValue(uint16_t, uint16_t, const QVNS::Value*, uint32_t) noexcept override { return {}; }
    QVNS::IModifierMessage* CreateModifierMessageWithShortValue(uint16_t, uint16_t, uint16_t, uint32_t) noexcept override { return {}; }
    QVNS::IModifierMessage* CreateModifierMessageFor(QVNS::IBaseMessage*) noexcept override { return {}; }
    QVNS::IModifierMessage* CreateModifierMessage() noexcept override { return {}; }
    QVNS::ISelectorMessage* CreateSelectorMessageWithValue(uint16_t, uint16_t, uint16_t, uint32_t) noexcept override { return {}; }
    QVNS::ISelectorMessage* CreateSelectorMessage() noexcept override { return {}; }
    QVNS::ITextMessage* CreateTextMessageWithText(uint16_t, uint16_t, const char*) noexcept override { return {}; }
    QVNS::ITextMessage* CreateTextMessage() noexcept override { return {}; }
    QVNS::IMIDISysexMessage* CreateMIDISysexMessage() noexcept override { return {}; }
    QVNS::IDataTransferMessage* CreateDataTransferMessageWithID(uint16_t) noexcept override { return {}; }
    QVNS::IDataTransferMessage* CreateDataTransferMessage() noexcept override { return {}; }
    // Returns null even when the stub is a member of a fake core, so there is no way back from the
    // interface to the core that holds it.
    QVMOXI::CMOXICore* GetCore() noexcept override { return {}; }
};

/** A core whose public interface is a FakeMOXI. */
class FakeNotificationCore : public FakeObjectCore
{
  public:
    // The address stays the same for the life of the core, because the stub is a member and not
    // made on demand. Tests rely on this when they compare a recorded pointer with the address of
    // the member.
    QVNS::IMOXI* GetMOXIInterface() noexcept override { return &moxi; }
    FakeMOXI moxi;
};

/** Logs "name:code" for each notification and may act during the call. */
class RecordingHandler : public QVNS::IMOXI_NotificationHandler
{
  public:
    // The log is held by reference and must outlive the handler. Several handlers may share one
    // log, and the name then tells their entries apart.
    RecordingHandler(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}

    // A handler named "a" that gets code 5 logs "a:5". The fields and the log entry are written
    // before the callback runs, so if the callback causes a further notification, the outer entry
    // stands first in the log.
    void OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& data) override
    {
        lastMOXI = moxi;
        lastData = data;
        log_.Add(name_ + ":" + std::to_string(code));
        // Calling an empty std::function throws, so a test that sets no callback must be let past
        // here.
        if (onNotification)
            onNotification(code);
    }
    // The pointer is stored without taking a reference, so after the call it is good for
    // comparing, but may be used only if something else keeps the device alive. The reference
    // count is read during the call for the same reason; a null device records 0. Kind 2 logs
    // "a:declared 2".
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t kind, QVNS::IRemoteDevice* device) override
    {
        lastDevice = device;
        lastDeviceReferences = device != nullptr ? device->GetRefCount() : 0;
        log_.Add(name_ + ":declared " + std::to_string(kind));
    }
    // The log gets the reason but not the identity, so a test that cares which device went has to
    // look at lastIdentity.
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t reason) override
    {
        lastIdentity = identity;
        log_.Add(name_ + ":discarded " + std::to_string(reason));
    }
    // The old identity goes into the same field that a discard uses, so a later discard overwrites
    // it. Check both fields before causing the next event.
    void OnMOXI_DeviceIdentityChanged(QVNS::IMOXI*, const QVNS::DeviceID& oldIdentity,
                                      const QVNS::DeviceID& newIdentity) override
    {
        lastIdentity = oldIdentity;
        lastNewIdentity = newIdentity;
        log_.Add(name_ + ":changed");
    }
    // Code 5 at level 2 with a null title and the text "x" logs "a:warning 5/2 (null) x". Null
    // pointers must be replaced first, since appending a null character pointer to a string is
    // undefined. The sender goes into lastData, which ordinary notifications also overwrite.
    void OnMOXI_Warning(QVNS::IMOXI*, const QVNS::Endpoint& sender, uint16_t code, uint32_t level,
                        const char* title, const char* text) override
    {
        lastData = sender;
        log_.Add(name_ + ":warning " + std::to_string(code) + "/" + std::to_string(level) + " " +
                 (title != nullptr ? title : "(null)") + " " + (text != nullptr ? text : "(null)"));
    }

    // Runs inside OnMOXI_Notification and gets just the code; the other four callbacks do not call
    // it.
    std::function<void(uint32_t)> onNotification;
    // Set by OnMOXI_Notification alone. The other callbacks ignore their host pointer, so this
    // says nothing about them.
    QVNS::IMOXI* lastMOXI = nullptr;
    QVNS::Endpoint lastData;
    QVNS::IRemoteDevice* lastDevice = nullptr;
    // The count as it was while the declaration was being delivered; it is not updated when
    // references are taken or released later.
    int32_t lastDeviceReferences = 0;
    QVNS::DeviceID lastIdentity;
    QVNS::DeviceID lastNewIdentity;

  private:
    EventLog& log_;
    std::string name_;
};

/** Counts its calls and may act on them (the model processes the queue at
    once). */
class CountingOnDemandHandler : public QVNS::IMOXI_OnDemandNotificationHandler
{
  public:
    // The pointer is stored before the count goes up, so a thread that waits for the first call
    // through the count can then read it. The callback runs last and already sees its own call
    // counted.
    void OnMOXI_NotificationQueued(QVNS::IMOXI* moxi) override
    {
        lastMOXI = moxi;
        ++calls;
        if (onQueued)
            onQueued();
    }
    // Atomic so that a test may poll it while another thread delivers. The two fields below are
    // plain, so onQueued has to be set before another thread can call the handler.
    std::atomic<int> calls{0};
    QVNS::IMOXI* lastMOXI = nullptr;
    std::function<void()> onQueued;
};

/** A remote device that is only a counted host object (a proxy with a
    host and collection of its own). */
class FakeRemoteDevice : private StandaloneProxyParts, public CRemoteDevice
{
  public:
    // The order of the base classes matters: bases are built in the order they are declared, so
    // the host and the collection exist before the CRemoteDevice constructor is given them. They
    // are also destroyed after it.
    explicit FakeRemoteDevice(IMOXIObjectCore* core, std::atomic<int>* deleted = nullptr)
        : StandaloneProxyParts(core), CRemoteDevice(host, collection), deleted_(deleted)
    {
    }
    // Adds one to the test's counter, which shows that the object is really gone and not just
    // released once. With no counter given, destruction passes unrecorded.
    ~FakeRemoteDevice() override
    {
        if (deleted_ != nullptr)
            ++*deleted_;
    }

  private:
    // Not owned and may be null. A counter that is given must outlive the device, as the
    // destructor writes to it.
    std::atomic<int>* deleted_;
};

/** An enumeration context that is only a counted host object. */
class FakeEnumerationContext : public CMOXIObject, public QVNS::IDeviceEnumerationContext
{
  public:
    explicit FakeEnumerationContext(IMOXIObjectCore* core) : CMOXIObject(0x8002, core) {}

  protected:
    // Nothing to let go, since this class adds no members to its bases.
    void Cleanup() override {}
};

/** A search task: a use count and its handle. */
class FakeTask : public QVG::IAsyncTask, public QVNS::IAsync
{
  public:
    // The value is kept as given and handed back by GetUserData, so a test can tell which request
    // a task belongs to.
    explicit FakeTask(uint32_t userData) : userData_(userData) {}
    ~FakeTask() override = default;

    // The count starts at 0 and reaching 0 again deletes nothing, so the test owns the task and
    // can still read the count afterwards. Balanced use ends at 0; one release too many shows as
    // -1.
    void AddUse() noexcept override { ++uses; }
    void ReleaseUse() noexcept override { --uses; }
    // The task is its own handle. With two base classes the handle's address may differ from that
    // of the IAsyncTask part, so compare handles with what this returns. The handle is valid as
    // long as the task lives.
    QVNS::IAsync* GetHandle() noexcept override { return this; }
    uint32_t GetUserData() const noexcept override { return userData_; }

    // Public so that tests can check it directly, and atomic because uses may be added and
    // released on different threads.
    std::atomic<int> uses{0};

  private:
    uint32_t userData_;
};

} // namespace test
} // namespace QVMOXI
