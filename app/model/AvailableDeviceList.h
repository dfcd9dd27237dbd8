#pragma once

// Lock order: the host's core lock, then one of the list's array locks,
// then an entry's name lock.

#include "host/core/MOXINotificationHandlers.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "net/types/UTF8String.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace QVNS
{
class IMOXI;
}

class AvailableDeviceList;

/** One entry of the device list: a recorder of the maker (its proxy, held
    by one reference) or a placeholder standing for a missing member of a
    synchronisation group (no proxy). Counted: the list and the views hold
    entries through MorvikDevice::Ptr, and the last reference must go on the
    message thread (the entry owns a juce::Timer).

    The synchronisation fields are written on the protocol thread with the
    core lock held and may be read from any thread. */
class MorvikDevice : public juce::ReferenceCountedObject,
                     public QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler,
                     public QVNS::IRemoteDevice_WatcherNotificationHandler,
                     private juce::Timer
{
  public:
    using Ptr = juce::ReferenceCountedObjectPtr<MorvikDevice>;

    /** The entry's place in a synchronisation group. */
    enum SyncRole : int
    {
        kNoRole = 0,
        kMaster = 1,
        kSlave = 2,
    };

    /** The recorder property that holds "group/slave number/slave count". */
    static constexpr uint16_t kSyncStatusProperty = 0xFF88;
    /** How long a status query that the host refused waits for its retry. */
    static constexpr int kStatusRetryMilliseconds = 2000;

    /** An entry for a declared recorder (null: a nameless "Unknown" entry).
        Takes a reference on remoteDevice; for the 24-track model it watches
        the device's properties and asks its synchronisation status. With
        the core lock held (message or protocol thread). */
    MorvikDevice(AvailableDeviceList& owner, QVNS::IRemoteDevice* remoteDevice);
    /** A placeholder of group (0: "Unknown"), named "Unknown Master" for
        slave number 0, else "Unknown Slave " and its number. */
    MorvikDevice(AvailableDeviceList& owner, uint32_t group, uint8_t slaveNumber, uint8_t slaveCount);
    /** Message thread: cancels its query, stops watching, drops the proxy. */
    ~MorvikDevice() override;

    /** The proxy, null for a placeholder; valid while the entry lives. */
    QVNS::IRemoteDevice* GetRemoteDevice() const noexcept { return remoteDevice_.Get(); }
    /** The proxy's identity; the null identity for a placeholder. */
    QVNS::DeviceID GetDeviceID() const noexcept;
    /** True when the entry has a proxy that is not lost. No lock. */
    bool IsPresent() const noexcept;
    /** The display name (the proxy's name read again, as UpdateDisplayName
        builds it), under the host's lock; asks the recorder nothing. Any
        thread. */
    QVNS::UTF8String GetDisplayName() const;
    /** Rebuilds the display name: a placeholder's fixed name, or the proxy's
        name with " [Not present]" appended while it is lost; a present
        recorder's status is asked again. With the core lock held. */
    void UpdateDisplayName();
    /** Cancels the pending status query and asks the recorder's
        synchronisation status; when the host makes no request the entry's
        timer retries after kStatusRetryMilliseconds. With the core lock
        held, or it takes it. */
    void QuerySyncStatus();

    uint32_t GetSyncGroup() const noexcept { return syncGroup_.load(); }
    uint8_t GetSlaveNumber() const noexcept { return slaveNumber_.load(); }
    uint8_t GetSlaveCount() const noexcept { return slaveCount_.load(); }
    /** kNoRole without a group, else kSlave for a non-zero slave number, else kMaster. */
    int GetSyncRole() const noexcept { return syncRole_.load(); }
    /** 1 the 24-track model (model code 1), 2 and 3 the two kinds of the
        second model (model codes 3 and 4), 0 anything else. */
    int GetKind() const noexcept { return kind_; }
    /** Set by the list's rebuild: some member of the entry's group is present. */
    bool IsGroupPresent() const noexcept { return groupPresent_.load(); }
    /** Whether a status query is under way. */
    bool IsSyncQueryPending() const noexcept { return syncQueryPending_.load(); }

    /** The kind of a model code (see GetKind). */
    static int KindOfModel(uint16_t modelCode) noexcept;

    // QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler (protocol thread,
    // core lock held): the status reply.
    void OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync* request, uint32_t status, uint16_t property,
                                                 const char* text) override;
    void OnRemoteDevice_GetPropertyNumeric_Return(QVNS::IAsync*, uint32_t, uint16_t, uint32_t, uint32_t) override {}
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t, uint16_t, QVNS::BaseBinaryData*) override {}
    // QVNS::IRemoteDevice_WatcherNotificationHandler: 0xFF88 changed.
    void OnRemoteDevice_Watcher_PropertyChanged(QVNS::IRemoteDevice* device, uint16_t propertyCode) override;

  private:
    friend class AvailableDeviceList;

    void timerCallback() override;
    void SetGroupPresent(bool present) noexcept { groupPresent_ = present; }
    /** Stores a status text's three numbers; true when they changed. */
    bool StoreSyncStatus(const char* text) noexcept;
    QVNS::IMOXI* GetHost() const noexcept;
    /** A placeholder's fixed name, or the proxy's with " [Not present]" while lost. */
    QVNS::UTF8String ComposeName() const;

    AvailableDeviceList& owner_;
    QVNS::ObjectRef<QVNS::IRemoteDevice> remoteDevice_;
    const bool placeholder_;
    const int kind_;
    mutable juce::CriticalSection nameLock_;
    mutable QVNS::UTF8String displayName_; // under nameLock_
    QVNS::IAsync* syncRequest_ = nullptr; // under the core lock
    std::atomic<uint32_t> syncGroup_{0};
    std::atomic<uint8_t> slaveNumber_{0};
    std::atomic<uint8_t> slaveCount_{0};
    std::atomic<int> syncRole_{kNoRole};
    std::atomic<bool> groupPresent_{true};
    std::atomic<bool> syncQueryPending_{false};
    bool watching_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvikDevice)
};

/** The recorders of the maker that the network manager knows, plus
    placeholders for the missing members of synchronisation groups, in the
    sorted list that the device selection shows. Embedded in the model,
    which hands it the host. Searches after the network became stable and
    after a disconnection; every request goes through one 1000 ms one-shot
    timer, so a burst of them leads to one search or rebuild.

    Host callbacks run on the protocol thread with the core lock held; the
    timer, the rebuild and the listeners run on the message thread. */
class AvailableDeviceList : public QVNS::IMOXI_NotificationHandler,
                            public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler,
                            private juce::Timer,
                            private juce::AsyncUpdater
{
  public:
    /** Told after every rebuild and at Stop, on the message thread. */
    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void OnAvailableDeviceList_ListChanged() = 0;
    };

    static constexpr uint16_t kMakerCode = 14;
    /** The quiet time after the last request before the timer's tick. */
    static constexpr int kRequestDelayMilliseconds = 1000;
    /** The step of the delayed status re-query and its tick count. */
    static constexpr int kRequeryStepMilliseconds = 500;
    static constexpr int kRequeryTicks = 10;

    AvailableDeviceList();
    /** Message thread. Stop must have run when a host was set. */
    ~AvailableDeviceList() override;

    /** Stores the host and registers the list as its notification handler.
        Message thread, before the host starts. */
    void SetHost(QVNS::IMOXI* host);
    /** The host, null before SetHost and after Stop. */
    QVNS::IMOXI* GetHost() const noexcept { return host_.load(); }

    /** Listeners are held once, not owned, called last added first. Message thread. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    /** Asks a search at the timer's next tick (re-arming it). Any thread. */
    void RequestSearch();
    /** Asks a rebuild at the timer's next tick (re-arming it). Any thread. */
    void RequestRefresh();
    /** Starts a search for the maker's devices; when the host makes none
        (not connected) the next stable network searches again. Message thread. */
    void Search();
    /** When the declared list changed: sorts it, completes the
        synchronisation groups with placeholders, publishes it as the visible
        list and tells the listeners. Message thread. */
    void Refresh();
    /** Takes a declared recorder (maker 14, model 1, 3 or 4) into the
        declared list; false for other devices. Core lock held. */
    bool AddDevice(QVNS::IRemoteDevice* remoteDevice);
    /** Renames the entry of a discarded device " [Not present]"; false when
        none has that identity. Core lock held. */
    bool MarkDeviceDiscarded(const QVNS::DeviceID& identity);
    /** Cancels the search and empties both lists; entries dropped off the
        message thread are released on it later. Core lock held. */
    void Clear();
    /** Clear, tells the listeners, unregisters from the host and forgets it.
        Message thread, core lock held by the caller. */
    void Stop();

    /** The entry at index of the visible list; null outside it. Any thread. */
    MorvikDevice::Ptr GetDevice(int index) const;
    /** The number of entries of the visible list. Any thread. */
    int GetNumDevices() const;
    /** The network manager's IPv4 address (network byte order) taken at the
        connection; 0 while disconnected. */
    uint32_t GetKSRHostAddress() const noexcept { return ksrHostAddress_.load(); }

    /** The order of the list: entries without a role by name, before
        entries with one, which go by group, slave number and proxy. */
    static int CompareMorvikDevices(const MorvikDevice& a, const MorvikDevice& b);

    // QVNS::IMOXI_NotificationHandler (protocol thread, core lock held;
    // a disconnection during Stop comes on the caller's thread).
    void OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint& data) override;
    void OnMOXI_DeviceDeclaration(QVNS::IMOXI* moxi, uint32_t kind, QVNS::IRemoteDevice* device) override;
    void OnMOXI_DeviceDiscarded(QVNS::IMOXI* moxi, const QVNS::DeviceID& identity, uint32_t reason) override;
    // QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync* request, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext* context) override;

  private:
    friend class MorvikDevice;
    using EntryArray = juce::ReferenceCountedArray<MorvikDevice, juce::CriticalSection>;
    using EntryVector = std::vector<MorvikDevice::Ptr>;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void ArmTimer(int milliseconds);
    void MarkChanged() noexcept { changed_ = true; }
    void CompleteGroups(EntryVector& list);
    void InsertPlaceholder(EntryVector& list, uint32_t group, uint32_t slaveNumber, uint8_t slaveCount);
    static void UpdateGroupPresence(const EntryVector& list);
    void ArmSyncRequery(const EntryVector& list);
    static EntryVector CopyOf(const EntryArray& array);
    static void Publish(EntryArray& array, const EntryVector& entries);
    /** Empties array; the entries go now on the message thread, else later there. */
    void DropAll(EntryArray& array);
    void RunSyncRequery();
    void CallListeners();

    std::atomic<QVNS::IMOXI*> host_{nullptr};
    juce::ListenerList<Listener> listeners_;
    EntryArray visibleList_;
    EntryArray declaredList_;
    EntryArray droppedEntries_; // released on the message thread
    QVNS::IAsync* findRequest_ = nullptr; // under the core lock
    std::atomic<uint32_t> ksrHostAddress_{0};
    std::atomic<bool> searchArmed_{true};
    std::atomic<bool> changed_{false};
    std::atomic<bool> syncRequeryArmed_{false};
    std::atomic<bool> searchRequested_{false};
    std::atomic<bool> refreshRequested_{false};
    int requeryTicks_ = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AvailableDeviceList)
};
