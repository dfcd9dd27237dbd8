/*
 * Keeps a sorted list of recorders, filled with placeholders where a synchronisation group lacks a
 * member. Host callbacks add or rename entries in the declared list, mark it changed and arm a
 * timer. The timer's tick starts the search and the rebuild, which sorts a copy, completes the
 * groups, publishes the result to both lists and calls the listeners. Each recorder entry asks its
 * own group status, and a changed answer leads back to another rebuild. The host's core lock
 * guards the request pointers and spans the rebuild, while views read the visible list under its
 * own array lock.
 */
#include "app/model/AvailableDeviceList.h"

#include "app/model/NSLogger.h"
#include "app/model/ScopedHostLock.h"
#include "host/core/IMOXI.h"
#include "host/core/MOXINotificationCodes.h"

#include <algorithm>

namespace
{

constexpr uint32_t kPropertyNavigation = 5;
constexpr uint16_t kWatchProperties = 16;
constexpr uint32_t kStatusValue = 129;
constexpr uint32_t kStatusEnd = 128;
constexpr uint32_t kStatusFailed = 132;
constexpr uint32_t kStatusTimeout = 135;
/** Placeholders inserted in one rebuild at most: a group has at most 255
    slaves, so this is never reached by sound data. */
constexpr size_t kMaximumCompletionSteps = 65536;

/** Reads an unsigned decimal as sscanf's %u would (leading blanks, digits),
    saturating; false without a digit. */
bool ReadUnsigned(const char*& cursor, uint32_t& value) noexcept
{
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r')
        ++cursor;
    if (*cursor < '0' || *cursor > '9')
        return false;
    uint64_t number = 0;
    // The value is capped after each digit, so the 64-bit product never overflows however long the
    // number is. For example, "4294967296" gives 4294967295.
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor)
        number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(*cursor - '0'), 0xFFFFFFFFu);
    value = static_cast<uint32_t>(number);
    return true;
}

/** "group/slave number/slave count"; false unless all three are there. */
bool ReadSyncStatus(const char* text, uint32_t (&numbers)[3]) noexcept
{
    if (text == nullptr)
        return false;
    const char* cursor = text;
    for (int i = 0; i < 3; ++i)
    {
        // The slash is consumed here only before the second and third numbers, so "7/2/4" gives 7,
        // 2 and 4, while "7/2" fails. Text after the third number is ignored. On failure the array
        // may be partly filled, so the caller must not use it as it is.
        if (i > 0 && *cursor++ != '/')
            return false;
        if (!ReadUnsigned(cursor, numbers[i]))
            return false;
    }
    return true;
}

juce::String ToJuce(const QVNS::UTF8String& text)
{
    return juce::String::fromUTF8(text.GetText() != nullptr ? text.GetText() : "");
}

int RoleOf(uint32_t group, uint8_t slaveNumber) noexcept
{
    // The group decides first: without one, a slave number gives no role.
    if (group == 0)
        return MorvikDevice::kNoRole;
    return slaveNumber != 0 ? MorvikDevice::kSlave : MorvikDevice::kMaster;
}

} // namespace

// MorvikDevice --------------------------------------------------------------

MorvikDevice::MorvikDevice(AvailableDeviceList& owner, QVNS::IRemoteDevice* remoteDevice)
    : owner_(owner),
      remoteDevice_(QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(remoteDevice)),
      placeholder_(false),
      kind_(remoteDevice != nullptr ? KindOfModel(remoteDevice->GetDeviceID().model) : 0)
{
    // Without a proxy there is nothing to watch or ask, so the entry ends here with its fixed name
    // and watching_ still false.
    if (!remoteDevice_)
    {
        displayName_.AssignText("Unknown");
        return;
    }
    displayName_ = remoteDevice_->GetName();
    if (kind_ == 1)
    {
        // Watching starts before the first query, so a status that changes after that query still
        // leads to a new one.
        remoteDevice_->AddWatcher(kWatchProperties, this);
        watching_ = true;
        QuerySyncStatus();
    }
}

MorvikDevice::MorvikDevice(AvailableDeviceList& owner, uint32_t group, uint8_t slaveNumber, uint8_t slaveCount)
    : owner_(owner), placeholder_(true), kind_(0)
{
    // These fields are set before the name is built, because ComposeName reads the group and slave
    // number from them.
    syncGroup_ = group;
    slaveNumber_ = slaveNumber;
    slaveCount_ = slaveCount;
    syncRole_ = RoleOf(group, slaveNumber);
    UpdateDisplayName();
}

MorvikDevice::~MorvikDevice()
{
    stopTimer();
    // The host is reached through the proxy, so it is fetched first and the proxy is released
    // last, after the query is cancelled and the watcher removed.
    QVNS::IMOXI* host = GetHost();
    const ScopedHostLock hostLock(host);
    CancelStoredRequest(host, syncRequest_);
    // watching_ is set only after a successful AddWatcher call on a proxy, so a placeholder never
    // dereferences its null proxy here.
    if (watching_)
        remoteDevice_->RemoveWatcher(this);
    // No reply or watcher call may reach the entry once its own part goes.
    IRemoteDevice_GetProperty_AsyncReturnHandler::DetachFromNotifications();
    IRemoteDevice_WatcherNotificationHandler::DetachFromNotifications();
    remoteDevice_.Reset();
}

int MorvikDevice::KindOfModel(uint16_t modelCode) noexcept
{
    switch (modelCode)
    {
    case 1: return 1;
    case 3: return 2;
    case 4: return 3;
    // Kind 0 also serves as a refusal: AddDevice takes in no device whose model maps to it.
    default: return 0;
    }
}

QVNS::DeviceID MorvikDevice::GetDeviceID() const noexcept
{
    return remoteDevice_ ? remoteDevice_->GetDeviceID() : QVNS::DeviceID();
}

bool MorvikDevice::IsPresent() const noexcept
{
    return remoteDevice_ && remoteDevice_->IsPresent();
}

QVNS::IMOXI* MorvikDevice::GetHost() const noexcept
{
    return remoteDevice_ ? remoteDevice_->GetMOXI() : nullptr;
}

// The lock comes from the list's host, as a placeholder has no proxy to reach one through. The
// rebuild calls this while sorting with the core lock already held, so that lock must allow the
// same thread to enter it again.
QVNS::UTF8String MorvikDevice::GetDisplayName() const
{
    // The proxy's name may come after the declaration: it is read again,
    // but no status is asked.
    const ScopedHostLock hostLock(owner_.GetHost());
    const QVNS::UTF8String name = ComposeName();
    const juce::ScopedLock scoped(nameLock_);
    displayName_ = name;
    return name;
}

QVNS::UTF8String MorvikDevice::ComposeName() const
{
    QVNS::UTF8String name;
    if (placeholder_)
    {
        if (syncGroup_ == 0)
            name.AssignText("Unknown");
        else if (slaveNumber_ != 0)
        {
            name.AssignText("Unknown Slave ");
            name.AppendDecimal(slaveNumber_);
        }
        else
            name.AssignText("Unknown Master");
    }
    else if (!remoteDevice_)
        name.AssignText("Unknown");
    else
    {
        name = remoteDevice_->GetName();
        if (!remoteDevice_->IsPresent())
            name.Append(" [Not present]");
    }
    return name;
}

void MorvikDevice::UpdateDisplayName()
{
    // The name is composed before nameLock_ is taken, so that lock covers nothing but the
    // assignment and no proxy call is made under it.
    const QVNS::UTF8String name = ComposeName();
    {
        const juce::ScopedLock scoped(nameLock_);
        displayName_ = name;
    }
    if (remoteDevice_ && remoteDevice_->IsPresent())
        QuerySyncStatus();
}

void MorvikDevice::QuerySyncStatus()
{
    if (!remoteDevice_)
        return;
    QVNS::IMOXI* host = GetHost();
    const ScopedHostLock hostLock(host);
    // At most one query is outstanding per entry: the older one is cancelled, and a reply to it
    // would no longer match syncRequest_.
    CancelStoredRequest(host, syncRequest_);
    // The core lock is held until the new pointer is stored. A reply, which also comes under that
    // lock, could otherwise arrive on the protocol thread before syncRequest_ was set and be
    // discarded as unknown.
    syncRequest_ = remoteDevice_->GetProperty(kPropertyNavigation, kSyncStatusProperty, this, 0);
    syncQueryPending_ = syncRequest_ != nullptr;
    if (syncRequest_ == nullptr)
        startTimer(kStatusRetryMilliseconds);
}

bool MorvikDevice::StoreSyncStatus(const char* text) noexcept
{
    uint32_t numbers[3] = {0, 0, 0};
    // Missing or malformed text counts as 0/0/0, which takes away any role the entry had.
    if (!ReadSyncStatus(text, numbers))
        numbers[0] = numbers[1] = numbers[2] = 0;
    auto slaveNumber = static_cast<uint8_t>(numbers[1]);
    auto slaveCount = static_cast<uint8_t>(numbers[2]);
    uint32_t group = numbers[0];
    // With "7/4/4" the recorder is the last slave of group 7 and is kept; with "7/5/4" it loses
    // its group. A master has slave number 0 and so always passes.
    if (group != 0 && slaveNumber > slaveCount)
    {
        // A slave beyond its group's count would make the group's completion
        // endless; such a recorder is taken as one without a role.
        LogTimestamped("MorvikDevice::StoreSyncStatus [" + ToJuce(GetDisplayName()) + "] slave "
                       + juce::String(slaveNumber) + " above its count " + juce::String(slaveCount)
                       + ": no role");
        group = 0;
        slaveNumber = slaveCount = 0;
    }
    // Reporting no change matters: the caller then asks for no rebuild, so repeated queries with
    // the same answer leave the list and its listeners alone.
    if (group == syncGroup_ && slaveNumber == slaveNumber_ && slaveCount == slaveCount_)
        return false;
    // Each field is atomic, but the four are stored one after another. A reader that needs them to
    // agree must hold the core lock, as the rebuild does.
    syncGroup_ = group;
    slaveNumber_ = slaveNumber;
    slaveCount_ = slaveCount;
    syncRole_ = RoleOf(group, slaveNumber);
    return true;
}

void MorvikDevice::OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync* request, uint32_t status,
                                                           uint16_t property, const char* text)
{
    // Drops replies to a cancelled or replaced query, which must not overwrite what a newer one
    // will bring.
    if (request == nullptr || request != syncRequest_ || property != kSyncStatusProperty)
        return;
    // Cleared before anything else, so a new query started below does not try to cancel the
    // request that has just finished.
    syncRequest_ = nullptr;
    syncQueryPending_ = false;
    if (status == kStatusValue)
    {
        if (StoreSyncStatus(text))
        {
            // The mark must come with the request, because Refresh returns at once when nothing is
            // marked as changed.
            owner_.MarkChanged();
            owner_.RequestRefresh();
        }
    }
    else if (status == kStatusTimeout)
    {
        LogTimestamped("OnRemoteDevice_GetPropertyString_Return [" + ToJuce(GetDisplayName())
                       + "] DPS_SyncStatus AR_Timeout");
        // A timeout is asked again at once, without the retry timer. Other statuses without a
        // value end the query and leave the stored role as it was.
        QuerySyncStatus();
    }
}

void MorvikDevice::OnRemoteDevice_Watcher_PropertyChanged(QVNS::IRemoteDevice*, uint16_t propertyCode)
{
    if (propertyCode == kSyncStatusProperty)
        QuerySyncStatus();
}

void MorvikDevice::timerCallback()
{
    stopTimer();
    // Another query may have started during the wait; retrying then would only cancel and repeat
    // it.
    if (!syncQueryPending_)
        QuerySyncStatus();
}

// AvailableDeviceList -------------------------------------------------------

AvailableDeviceList::AvailableDeviceList() = default;

AvailableDeviceList::~AvailableDeviceList()
{
    stopTimer();
    cancelPendingUpdate();
    // Entries hold a plain reference to this list and use it in their callbacks, so the arrays are
    // emptied while the list's members still exist.
    droppedEntries_.clear();
    DropAll(visibleList_);
    DropAll(declaredList_);
    droppedEntries_.clear();
}

void AvailableDeviceList::SetHost(QVNS::IMOXI* host)
{
    // Stored before registering, so a callback that arrives at once already finds the host through
    // GetHost.
    host_ = host;
    if (host != nullptr)
        host->AddNotificationHandler(this);
}

void AvailableDeviceList::AddListener(Listener* listener)
{
    listeners_.add(listener);
}

void AvailableDeviceList::RemoveListener(Listener* listener)
{
    listeners_.remove(listener);
}

void AvailableDeviceList::ArmTimer(int milliseconds)
{
    // One timer serves searches, rebuilds and the re-query steps, and the latest call sets the
    // delay. What is due is remembered in the flags, not in the timer, so a shorter or longer
    // delay loses no request.
    startTimer(milliseconds); // restarts the count when it runs
}

void AvailableDeviceList::RequestSearch()
{
    searchRequested_ = true;
    ArmTimer(kRequestDelayMilliseconds);
}

void AvailableDeviceList::RequestRefresh()
{
    refreshRequested_ = true;
    ArmTimer(kRequestDelayMilliseconds);
}

void AvailableDeviceList::Search()
{
    searchRequested_ = false;
    QVNS::IMOXI* host = GetHost();
    if (host == nullptr)
        return;
    {
        const ScopedHostLock hostLock(host);
        // A search still running is cancelled first, so only replies to the newest one match
        // findRequest_.
        CancelStoredRequest(host, findRequest_);
        const QVNS::DeviceID start;
        findRequest_ = host->RemoteDevice_Find(0, &start, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, kMakerCode,
                                               0xFFFF, 0, 0, this, 0);
        if (findRequest_ == nullptr)
            searchArmed_ = true; // not connected: the next stable network searches
    }
    RequestRefresh();
}

bool AvailableDeviceList::AddDevice(QVNS::IRemoteDevice* remoteDevice)
{
    if (remoteDevice == nullptr)
        return false;
    const QVNS::DeviceID identity = remoteDevice->GetDeviceID();
    if (identity.maker != kMakerCode || MorvikDevice::KindOfModel(identity.model) == 0)
        return false;
    // Entries are matched by proxy pointer, not by identity. Placeholders have a null proxy and so
    // can never match the non-null device.
    const auto byProxy = [remoteDevice](const MorvikDevice::Ptr& entry) {
        return entry->GetRemoteDevice() == remoteDevice;
    };
    const EntryVector visible = CopyOf(visibleList_);
    auto found = std::find_if(visible.begin(), visible.end(), byProxy);
    MorvikDevice::Ptr entry;
    if (found != visible.end())
    {
        entry = *found;
        // The entry on show is reused, so views holding it keep the same object, and it is added
        // only if the declared list lacks it.
        declaredList_.addIfNotAlreadyThere(entry.get());
    }
    else
    {
        const EntryVector declared = CopyOf(declaredList_);
        auto known = std::find_if(declared.begin(), declared.end(), byProxy);
        if (known != declared.end())
            entry = *known;
        else
        {
            entry = new MorvikDevice(*this, remoteDevice);
            declaredList_.add(entry);
        }
    }
    // This also runs for a known device: once its proxy is present again, the name loses its
    // suffix and the status is asked anew.
    entry->UpdateDisplayName();
    changed_ = true;
    return true;
}

bool AvailableDeviceList::MarkDeviceDiscarded(const QVNS::DeviceID& identity)
{
    // The entry stays in the declared list, so a lost recorder remains visible and keeps its place
    // in its group. The loop runs over a copy, so the array lock is not held while the name is
    // rebuilt.
    for (const MorvikDevice::Ptr& entry : CopyOf(declaredList_))
        if (entry->GetDeviceID() == identity)
        {
            entry->UpdateDisplayName();
            changed_ = true;
            return true;
        }
    return false;
}

void AvailableDeviceList::Clear()
{
    QVNS::IMOXI* host = GetHost();
    {
        const ScopedHostLock hostLock(host);
        // The search is cancelled before the lists are emptied, so a late result cannot refill
        // them.
        CancelStoredRequest(host, findRequest_);
    }
    DropAll(visibleList_);
    DropAll(declaredList_);
    // Leaves a change for the next Refresh, which then publishes the empty list and tells the
    // listeners.
    changed_ = true;
}

void AvailableDeviceList::DropAll(EntryArray& array)
{
    // The entries are swapped out under the array lock but released outside it. Their destructor
    // takes the host's lock, which must come before an array lock, never after it.
    EntryArray taken;
    {
        const juce::ScopedLock scoped(array.getLock());
        taken.swapWith(array);
    }
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return; // released here, on leaving
    {
        const juce::ScopedLock scoped(droppedEntries_.getLock());
        droppedEntries_.addArray(taken);
    }
    // This thread gives up its references before asking for the update. In the other order the
    // message thread could empty droppedEntries_ first, and the last reference would go here, on
    // the wrong thread.
    taken.clear();
    triggerAsyncUpdate();
}

void AvailableDeviceList::handleAsyncUpdate()
{
    // taken is declared outside the locked block, so the entries are destroyed after the array
    // lock is released.
    EntryArray taken;
    {
        const juce::ScopedLock scoped(droppedEntries_.getLock());
        taken.swapWith(droppedEntries_);
    }
}

void AvailableDeviceList::Stop()
{
    // Clear needs the host to cancel the search, so it runs before the host is forgotten.
    // Listeners are called after it and therefore find an empty list.
    Clear();
    CallListeners();
    // The exchange makes a second Stop skip the unregistering, since it finds null.
    if (QVNS::IMOXI* host = host_.exchange(nullptr))
        host->RemoveNotificationHandler(this);
}

MorvikDevice::Ptr AvailableDeviceList::GetDevice(int index) const
{
    // The count and this read take the lock separately, so the list may shrink between them;
    // callers must be ready for null.
    return visibleList_[index];
}

int AvailableDeviceList::GetNumDevices() const
{
    return visibleList_.size();
}

AvailableDeviceList::EntryVector AvailableDeviceList::CopyOf(const EntryArray& array)
{
    // The lock is held over the whole loop, which keeps the unchecked index valid. The copy holds
    // its own references, so its entries outlive any later change to the array.
    const juce::ScopedLock scoped(array.getLock());
    EntryVector copy;
    copy.reserve(static_cast<size_t>(array.size()));
    for (int i = 0; i < array.size(); ++i)
        copy.emplace_back(array.getObjectPointerUnchecked(i));
    return copy;
}

void AvailableDeviceList::Publish(EntryArray& array, const EntryVector& entries)
{
    EntryArray replacement;
    for (const MorvikDevice::Ptr& entry : entries)
        replacement.add(entry);
    const juce::ScopedLock scoped(array.getLock());
    array.swapWith(replacement); // the old entries go after the lock, with replacement
}

// The rebuild -----------------------------------------------------------------

int AvailableDeviceList::CompareMorvikDevices(const MorvikDevice& a, const MorvikDevice& b)
{
    const bool aHasRole = a.GetSyncRole() != MorvikDevice::kNoRole;
    const bool bHasRole = b.GetSyncRole() != MorvikDevice::kNoRole;
    if (!aHasRole && !bHasRole)
        return a.GetDisplayName().Compare(b.GetDisplayName().GetText());
    // Entries without a role come first; a negative result puts a before b.
    if (aHasRole != bHasRole)
        return aHasRole ? 1 : -1;
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (const int byGroup = order(a.GetSyncGroup(), b.GetSyncGroup()))
        return byGroup;
    if (const int bySlave = order(a.GetSlaveNumber(), b.GetSlaveNumber()))
        return bySlave;
    // A placeholder's null proxy sorts before a recorder with the same group and slave number.
    // CompleteGroups relies on this when it removes the earlier of two equal members.
    return order(reinterpret_cast<uintptr_t>(a.GetRemoteDevice()), reinterpret_cast<uintptr_t>(b.GetRemoteDevice()));
}

void AvailableDeviceList::InsertPlaceholder(EntryVector& list, uint32_t group, uint32_t slaveNumber,
                                            uint8_t slaveCount)
{
    // The list must already be in CompareMorvikDevices order, as the binary search depends on it.
    MorvikDevice::Ptr entry = new MorvikDevice(*this, group, static_cast<uint8_t>(slaveNumber), slaveCount);
    // After any equal entry.
    auto at = std::upper_bound(list.begin(), list.end(), entry, [](const MorvikDevice::Ptr& x, const MorvikDevice::Ptr& y) {
        return CompareMorvikDevices(*x, *y) < 0;
    });
    list.insert(at, entry);
}

void AvailableDeviceList::CompleteGroups(EntryVector& list)
{
    if (list.empty())
        return;
    // The scan below looks at pairs, so a master missing before the very first entry has to be
    // added here. Example: a list with only slave 2 of 3 in group 7 gets its master here, slave 1
    // in the scan and slave 3 after it.
    const MorvikDevice& first = *list.front();
    if (first.GetSyncGroup() != 0 && first.GetSlaveNumber() != 0)
        InsertPlaceholder(list, first.GetSyncGroup(), 0, first.GetSlaveCount());
    size_t steps = 0;
    // Each insertion or removal continues without advancing i, so the new pair at the same place
    // is checked again. The index moves on only when nothing is missing between two neighbours.
    for (size_t i = 1; i < list.size() && steps < kMaximumCompletionSteps; ++steps)
    {
        // These refer to the entries, not to the vector's slots, so an insertion that moves the
        // slots does not invalidate them.
        const MorvikDevice& prev = *list[i - 1];
        const MorvikDevice& entry = *list[i];
        const uint32_t prevGroup = prev.GetSyncGroup();
        const uint32_t nextSlave = prev.GetSlaveNumber() + 1u;
        // Only slaves up to the count are inserted, so the scan ends.
        const bool prevMissesSlaves = nextSlave <= prev.GetSlaveCount();
        if (prevGroup == 0)
        {
            // After an entry without a group, a new group has to start with its master.
            if (entry.GetSyncGroup() != 0 && entry.GetSlaveNumber() != 0)
            {
                InsertPlaceholder(list, entry.GetSyncGroup(), 0, entry.GetSlaveCount());
                continue;
            }
        }
        else if (entry.GetSyncGroup() == prevGroup)
        {
            if (entry.GetSlaveNumber() == prev.GetSlaveNumber())
            {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i - 1)); // a recorder replaces its placeholder
                continue;
            }
            if (entry.GetSlaveNumber() != nextSlave && prevMissesSlaves)
            {
                InsertPlaceholder(list, prevGroup, nextSlave, prev.GetSlaveCount());
                continue;
            }
        }
        else
        {
            // The earlier group is filled up before the next one gets its master. With slave 1 of
            // 3 in group 7 followed by slave 2 in group 9, successive passes add slaves 2 and 3 of
            // group 7, then the master of group 9.
            if (prev.GetSlaveNumber() != prev.GetSlaveCount() && prevMissesSlaves)
            {
                InsertPlaceholder(list, prevGroup, nextSlave, prev.GetSlaveCount());
                continue;
            }
            if (entry.GetSlaveNumber() != 0)
            {
                InsertPlaceholder(list, entry.GetSyncGroup(), 0, entry.GetSlaveCount());
                continue;
            }
        }
        ++i;
    }
    const MorvikDevice& last = *list.back();
    const uint32_t lastGroup = last.GetSyncGroup();
    const uint8_t lastCount = last.GetSlaveCount();
    // The last group has no successor to reveal its missing tail. The counter is wider than the
    // count, so a count of 255 still ends the loop instead of wrapping to 0.
    if (lastGroup != 0)
        for (uint32_t n = last.GetSlaveNumber() + 1u; n <= lastCount; ++n)
            InsertPlaceholder(list, lastGroup, n, lastCount);
}

void AvailableDeviceList::UpdateGroupPresence(const EntryVector& list)
{
    size_t runStart = 0;
    bool present = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        MorvikDevice& entry = *list[i];
        const uint32_t group = entry.GetSyncGroup();
        if (group == 0)
            continue;
        // Members of a group are neighbours in the sorted list, so a different group before this
        // entry starts a new run and resets the presence found so far.
        if (i == 0 || list[i - 1]->GetSyncGroup() != group)
        {
            runStart = i;
            present = false;
        }
        // One present member is enough for the whole run. The result is written back when the last
        // slave, whose number equals the count, is reached: an absent master with a present slave
        // 1 of 1 marks both as having a present group.
        present = present || entry.IsPresent();
        // A run whose first member already closes it is left as it is.
        if (entry.GetSlaveNumber() == entry.GetSlaveCount() && i != runStart)
            for (size_t k = runStart; k <= i; ++k)
                list[k]->SetGroupPresent(present);
    }
}

void AvailableDeviceList::ArmSyncRequery(const EntryVector& list)
{
    syncRequeryArmed_ = false;
    // An absent member of a group that is otherwise present may be a recorder whose role is not
    // yet known, so one such entry is enough to arm the delayed re-query.
    for (const MorvikDevice::Ptr& entry : list)
        if (!entry->IsPresent() && entry->GetSyncRole() != MorvikDevice::kNoRole && entry->IsGroupPresent())
        {
            syncRequeryArmed_ = true;
            ArmTimer(kRequeryStepMilliseconds);
            return;
        }
}

void AvailableDeviceList::Refresh()
{
    refreshRequested_ = false;
    if (!changed_)
        return;
    {
        // The lock spans the copy and both publications. A recorder declared in between would
        // otherwise be overwritten by the older copy and lost.
        const ScopedHostLock hostLock(GetHost());
        // Cleared before the work: a declaration during the rebuild asks another.
        changed_ = false;
        EntryVector list = CopyOf(declaredList_);
        std::stable_sort(list.begin(), list.end(), [](const MorvikDevice::Ptr& a, const MorvikDevice::Ptr& b) {
            return CompareMorvikDevices(*a, *b) < 0;
        });
        // The order of these steps matters: presence is settled at a run's last slave, which
        // completion may have to insert, and the re-query reads the presence flags.
        CompleteGroups(list);
        UpdateGroupPresence(list);
        ArmSyncRequery(list);
        // Placeholders go into the declared list too and return in the next rebuild, where a
        // recorder that has since taken such a place replaces its placeholder.
        Publish(declaredList_, list);
        Publish(visibleList_, list);
    }
    // Called after the rebuild's lock scope has ended and both lists are published, so listeners
    // read the new list.
    CallListeners();
}

void AvailableDeviceList::CallListeners()
{
    // juce::ListenerList calls the last added first.
    listeners_.call([](Listener& listener) { listener.OnAvailableDeviceList_ListChanged(); });
}

void AvailableDeviceList::RunSyncRequery()
{
    const ScopedHostLock hostLock(GetHost());
    // Asks the present recorders that have no role, as one of them may be the missing member. A
    // changed answer marks the list and requests a rebuild.
    for (const MorvikDevice::Ptr& entry : CopyOf(visibleList_))
        if (entry->IsPresent() && entry->GetSyncRole() == MorvikDevice::kNoRole)
            entry->QuerySyncStatus();
}

void AvailableDeviceList::timerCallback()
{
    stopTimer();
    // Search itself requests a refresh, so the check below runs Refresh within this same tick. The
    // timer it armed still fires later and picks up what came in meanwhile.
    if (searchRequested_)
        Search();
    if (refreshRequested_)
        Refresh();
    if (!syncRequeryArmed_)
        return;
    // Counting from 0, ticks 1 to 10 only arm the next step and the eleventh runs the re-query.
    // The tick whose Refresh armed it counts as the first, so the wait is ten steps of 500 ms, or
    // 5 seconds, unless another request restarts the timer.
    if (++requeryTicks_ <= kRequeryTicks)
    {
        ArmTimer(kRequeryStepMilliseconds);
        return;
    }
    requeryTicks_ = 0;
    syncRequeryArmed_ = false;
    RunSyncRequery();
}

// Host callbacks ----------------------------------------------------------------

void AvailableDeviceList::OnMOXI_Notification(QVNS::IMOXI* moxi, uint32_t code, const QVNS::Endpoint&)
{
    switch (code)
    {
    case QVNS::MNT_Connected:
        ksrHostAddress_ = moxi != nullptr ? moxi->GetKSRHostAddress() : 0;
        // Only arms the search; it is requested once the network is reported stable.
        searchArmed_ = true;
        break;
    case QVNS::MNT_NetworkChanged:
        searchArmed_ = true;
        break;
    case QVNS::MNT_Disconnected:
        ksrHostAddress_ = 0;
        // Clear marks the list as changed, so the refresh that follows the requested search also
        // shows the emptied list.
        Clear();
        RequestSearch();
        break;
    case QVNS::MNT_NetworkStable:
        // The exchange uses up the mark, so repeated stable notices without a new connection or
        // network change start no further search.
        if (searchArmed_.exchange(false))
            RequestSearch();
        break;
    default:
        break;
    }
}

void AvailableDeviceList::OnMOXI_DeviceDeclaration(QVNS::IMOXI*, uint32_t, QVNS::IRemoteDevice* device)
{
    LogTimestamped("AvailableDeviceList::OnMOXI_DeviceDeclaration");
    AddDevice(device);
    changed_ = true;
    RequestRefresh();
}

void AvailableDeviceList::OnMOXI_DeviceDiscarded(QVNS::IMOXI*, const QVNS::DeviceID& identity, uint32_t)
{
    LogTimestamped("AvailableDeviceList::OnMOXI_DeviceDiscarded");
    if (MarkDeviceDiscarded(identity))
        RequestRefresh();
}

void AvailableDeviceList::OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync* request, uint32_t status,
                                                          QVNS::IRemoteDevice* device,
                                                          QVNS::IDeviceEnumerationContext* context)
{
    if (request == nullptr || request != findRequest_)
        return; // a cancelled or replaced search
    // Cleared first, so neither the next step nor a new search treats the finished request as one
    // to cancel.
    findRequest_ = nullptr;
    switch (status)
    {
    case kStatusValue:
        AddDevice(device);
        // Each reply brings one device, and the follow-up request takes over findRequest_ so that
        // its reply is accepted too.
        if (QVNS::IMOXI* host = GetHost(); host != nullptr && context != nullptr)
            findRequest_ = host->RemoteDevice_FindNext(context, this, 0);
        // Every result restarts the 1000 ms delay, so a quick series of devices ends in one
        // rebuild.
        RequestRefresh();
        break;
    case kStatusEnd:
        RequestRefresh();
        break;
    case kStatusFailed:
        // A failed search is tried again after the request delay, not at once.
        RequestSearch();
        break;
    case kStatusTimeout:
        LogTimestamped("OnMOXI_RemoteDevice_Find_Return :: Timeout");
        RequestSearch();
        break;
    default:
        break;
    }
}
