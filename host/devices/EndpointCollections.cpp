/*
 * Keeps ordered lists of endpoints whose device addresses live in a shared table, and writes those
 * lists into outgoing containers. An entry stores a table index and an endpoint number, so address
 * and reachability are looked up in the table whenever they are needed. Adding an entry takes an
 * index from the table, and removing, popping or clearing gives it back, so the two must stay
 * paired. Destination lists filter by the table's state, while source and watcher lists run on a
 * time to live: adding refreshes it, ageing lowers it, and entries at zero stay listed until they
 * are popped.
 */
#include "host/devices/EndpointCollections.h"

#include "host/core/FlowControl.h"
#include "net/platform/Log.h"
#include "net/wire/CQVContainerMessage.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint16_t kDestinationHead = 0x0084;
constexpr uint16_t kSourceHead = 0x0044;
constexpr uint16_t kWatcherHead = 0x2344;
constexpr uint32_t kEndpointBytes = 12;

bool Listed(const QVG::CQVContainerMessage& container, const QVNS::Endpoint& endpoint) noexcept
{
    const QVG::EndpointArray& destinations = container.GetDestinations();
    for (uint16_t i = 0; i < destinations.GetCount(); ++i)
    {
        if (destinations.GetAt(i) == endpoint)
            return true;
    }
    return false;
}

/** The header and room for n destinations; false (23) when they do not fit. */
bool Prepare(QVG::CQVContainerMessage& container, uint16_t flags, const QVNS::Endpoint& sender, uint32_t groupMask,
             uint16_t n) noexcept
{
    // The header fields go in before the size is taken. They stay set when the room check fails,
    // so a refused container is not left unchanged.
    container.SetFlags(flags);
    container.SetSource(sender);
    container.SetGroupMask(groupMask);
    const uint32_t size = container.ComputeSize();
    // The bound is strict, so a total of exactly kMaxSize is refused. For example, 100 endpoints
    // need 1200 bytes on top of the computed size.
    return size + kEndpointBytes * n < QVG::CQVContainerMessage::kMaxSize &&
           container.ReserveDestinations(n) == QVNS::kResultDone;
}

bool SameRootOrAll(const QVNS::DeviceID& entry, const QVNS::DeviceID& lost) noexcept
{
    // A null identity matches every entry, and a root (sub-device 0) matches itself and all its
    // sub-devices. A lost sub-device matches only itself, so its root and siblings stay.
    return lost.IsNull() || entry == lost || (lost.subDevice == 0 && entry.GetRootDeviceID() == lost);
}

} // namespace

// --- Destinations ---------------------------------------------------------------------

int CDestinationCollection::Find(const QVNS::Endpoint& endpoint) const noexcept
{
    for (size_t i = 0; i < items_.size(); ++i)
    {
        // The number is compared first, so the table is asked only for entries that could match.
        if (items_[i].number == endpoint.number && table_.GetAddress(items_[i].index) == endpoint.id)
            return static_cast<int>(i);
    }
    return -1;
}

// False covers both a duplicate and a failure. A caller that must tell them apart reads result,
// which is kResultDone for a duplicate and kResultListFull otherwise.
bool CDestinationCollection::Add(const QVNS::Endpoint& endpoint, uint16_t* result) noexcept
{
    auto answer = [result](uint16_t value) {
        if (result != nullptr)
            *result = value;
    };
    if (Find(endpoint) >= 0)
    {
        answer(QVNS::kResultDone);
        return false;
    }
    if (items_.size() >= maximum_)
    {
        answer(QVNS::kResultListFull);
        return false;
    }
    try
    {
        // Room is made before the table hands out an index. The push_back below then cannot throw,
        // which would end the program in a noexcept method, and a failed allocation leaves no
        // index to give back.
        items_.reserve(items_.size() + 1);
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("DestinationCollection: no memory for another destination\n");
        answer(QVNS::kResultListFull);
        return false;
    }
    const uint16_t index = table_.Add(endpoint);
    if (index == kNoIndex)
    {
        answer(QVNS::kResultListFull);
        return false;
    }
    items_.push_back(Item{index, endpoint.number, 0, 0});
    answer(QVNS::kResultDone);
    return true;
}

// Later entries move down by one, so a caller that removes while counting upwards must look at the
// same position again.
bool CDestinationCollection::RemoveAt(uint16_t position) noexcept
{
    if (position >= items_.size())
        return false;
    // The index is read from the entry, so it has to be released before the entry is erased.
    static_cast<void>(table_.ReleaseIndex(items_[position].index));
    items_.erase(items_.begin() + position);
    return true;
}

bool CDestinationCollection::Remove(const QVNS::Endpoint& endpoint) noexcept
{
    const int position = Find(endpoint);
    return position >= 0 && RemoveAt(static_cast<uint16_t>(position));
}

bool CDestinationCollection::Replace(const QVNS::Endpoint& oldEndpoint, const QVNS::Endpoint& newEndpoint) noexcept
{
    const int position = Find(oldEndpoint);
    if (position < 0)
        return false;
    Item& item = items_[static_cast<size_t>(position)];
    // With the same device the table index stays valid, so the entry also keeps its hello flag and
    // clock rate.
    if (oldEndpoint.id == newEndpoint.id)
    {
        item.number = newEndpoint.number;
        return true;
    }
    // The new index is taken before the old one is released, so a full table leaves the entry as
    // it was.
    const uint16_t index = table_.Add(newEndpoint);
    if (index == kNoIndex)
        return false;
    static_cast<void>(table_.ReleaseIndex(item.index));
    // The hello flag was announced by the old device and starts again at 0, while the clock rate
    // carries over to the new one.
    item = Item{index, newEndpoint.number, 0, item.clockRate};
    return true;
}

void CDestinationCollection::Clear() noexcept
{
    for (const Item& item : items_)
        static_cast<void>(table_.ReleaseIndex(item.index));
    items_.clear();
}

void CDestinationCollection::SetSingle(const QVNS::Endpoint& endpoint) noexcept
{
    // Clearing first makes room even in a list whose maximum is 1. If the Add then fails, the list
    // stays empty.
    Clear();
    static_cast<void>(Add(endpoint, nullptr));
}

QVNS::Endpoint CDestinationCollection::GetEndpoint(uint16_t position) const noexcept
{
    if (position >= items_.size())
        return QVNS::Endpoint();
    const Item& item = items_[position];
    QVNS::Endpoint endpoint(table_.GetAddress(item.index), item.number);
    if (endpoint.id.IsNull())
        return QVNS::Endpoint();
    // An unconfirmed entry is marked disabled here, although IsActiveAt counts it as active and
    // AddToContainer sends to it.
    endpoint.disabled = table_.GetState(item.index) == CDeviceIDDestinationCollection::kStateReachable ? 0 : 1;
    return endpoint;
}

// The pointer refers into the vector, so it must not be kept across a call that adds or removes
// entries.
const CDestinationCollection::Item* CDestinationCollection::GetItem(uint16_t position) const noexcept
{
    return position < items_.size() ? &items_[position] : nullptr;
}

bool CDestinationCollection::Contains(const QVNS::Endpoint& endpoint) const noexcept
{
    return Find(endpoint) >= 0;
}

bool CDestinationCollection::IsActiveAt(uint16_t position, bool* unconfirmed) const noexcept
{
    // Past the end, unconfirmed is left unwritten, so callers need to initialise it.
    if (position >= items_.size())
        return false;
    const uint32_t state = table_.GetState(items_[position].index);
    if (unconfirmed != nullptr)
        *unconfirmed = state == CDeviceIDDestinationCollection::kStateUnconfirmed;
    return state == CDeviceIDDestinationCollection::kStateReachable ||
           state == CDeviceIDDestinationCollection::kStateUnconfirmed;
}

bool CDestinationCollection::IsExpiredAt(uint16_t position) const noexcept
{
    return position < items_.size() &&
           table_.GetState(items_[position].index) == CDeviceIDDestinationCollection::kStateExpired;
}

uint16_t CDestinationCollection::CountActive() const noexcept
{
    uint16_t active = 0;
    for (uint16_t i = 0; i < items_.size(); ++i)
        active = static_cast<uint16_t>(active + (IsActiveAt(i, nullptr) ? 1 : 0));
    return active;
}

bool CDestinationCollection::IsFlowReady() const noexcept
{
    if (flowControl_ == nullptr)
        return true;
    for (uint16_t i = 0; i < items_.size(); ++i)
    {
        // One active device over its window holds up the whole list. Inactive entries are passed
        // over, so an empty or wholly unreachable list counts as ready.
        if (IsActiveAt(i, nullptr) && flowControl_->IsWindowExceeded(table_.GetAddress(items_[i].index)))
            return false;
    }
    return true;
}

bool CDestinationCollection::SetHelloFlag(const QVNS::Endpoint& source, uint32_t value) noexcept
{
    const int position = Find(source);
    if (position < 0)
        return false;
    Item& item = items_[static_cast<size_t>(position)];
    // Only bit 0 changes. For example, flags 3 with a value lacking 0x200000 become 2, and with
    // that bit set they stay 3.
    item.flags = static_cast<uint16_t>((item.flags & ~1u) | ((value & 0x200000u) != 0 ? 1u : 0u));
    return true;
}

void CDestinationCollection::SetClockRate(const QVNS::Endpoint& source, uint8_t rate) noexcept
{
    const int position = Find(source);
    if (position >= 0)
        items_[static_cast<size_t>(position)].clockRate = rate;
}

// The last parameter is unnamed because destination entries have no report filter; the active
// state alone decides.
QVNS::Result CDestinationCollection::AddToContainer(QVG::CQVContainerMessage& container, uint16_t family,
                                                    const QVNS::Endpoint& sender, uint32_t groupMask, bool) noexcept
{
    const uint16_t n = CountActive();
    // The header is written before the empty check, so the container carries flags, sender and
    // group mask even when the answer is kResultNoDestination. A family of 0x2300, for instance,
    // gives 0x2384.
    container.SetFlags(static_cast<uint16_t>(family | kDestinationHead));
    container.SetSource(sender);
    container.SetGroupMask(groupMask);
    if (n == 0)
        return QVNS::kResultNoDestination;
    if (!Prepare(container, static_cast<uint16_t>(family | kDestinationHead), sender, groupMask, n))
        return QVNS::kResultListFull;
    QVNS::Result result = QVNS::kResultDone;
    for (uint16_t i = 0; i < items_.size(); ++i)
    {
        bool unconfirmed = false;
        if (!IsActiveAt(i, &unconfirmed))
            continue;
        // Built straight from the table, because GetEndpoint would set disabled on an unconfirmed
        // destination.
        const QVNS::Endpoint endpoint(table_.GetAddress(items_[i].index), items_[i].number);
        if (endpoint.id.IsNull() || container.AddDestination(endpoint) != QVNS::kResultDone)
            continue;
        // Reached only for an endpoint that went into the container, so a skipped one cannot turn
        // the result into unconfirmed. One such entry is enough to change the result for the whole
        // list.
        if (unconfirmed)
            result = QVNS::kResultDoneUnconfirmed;
    }
    return result;
}

// --- Sources ---------------------------------------------------------------------------

int CSourceCollection::Find(const QVNS::Endpoint& endpoint) const noexcept
{
    for (size_t i = 0; i < items_.size(); ++i)
    {
        if (items_[i].number == endpoint.number && table_.GetAddress(items_[i].index) == endpoint.id)
            return static_cast<int>(i);
    }
    return -1;
}

QVNS::Endpoint CSourceCollection::EndpointOf(const Item& item) const noexcept
{
    // An address the table no longer knows gives the whole null endpoint, so callers need to test
    // only the id.
    const QVNS::DeviceID address = table_.GetAddress(item.index);
    return address.IsNull() ? QVNS::Endpoint() : QVNS::Endpoint(address, item.number);
}

bool CSourceCollection::Append(const QVNS::Endpoint& endpoint, uint16_t mask) noexcept
{
    if (items_.size() >= 0xFFFF)
        return false; // 16-bit counts never wrap
    try
    {
        // As in the destination list, memory comes before the table index, so that no index is
        // taken for an entry that cannot be stored.
        items_.reserve(items_.size() + 1);
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("SourceCollection: no memory for another entry\n");
        return false;
    }
    const uint16_t index = table_.Add(endpoint.id);
    if (index == kNoIndex)
        return false;
    // The entry starts with a full time to live and flag bit 0 set, so it is included in
    // report-only containers until SetReportFlag clears it.
    items_.push_back(Item{index, endpoint.number, kTimeToLive, 1, mask});
    return true;
}

bool CSourceCollection::Add(const QVNS::Endpoint& endpoint) noexcept
{
    const int position = Find(endpoint);
    if (position >= 0)
    {
        // Adding again is the keep-alive: only the time to live is reset, and the report flag and
        // mask stay. False therefore means either already listed or not stored.
        items_[static_cast<size_t>(position)].timeToLive = kTimeToLive;
        return false;
    }
    return Append(endpoint, 0);
}

bool CSourceCollection::Remove(const QVNS::Endpoint& endpoint) noexcept
{
    const int position = Find(endpoint);
    if (position < 0)
        return false;
    table_.ReleaseIndex(items_[static_cast<size_t>(position)].index);
    items_.erase(items_.begin() + position);
    return true;
}

bool CSourceCollection::RefreshDevice(const QVNS::DeviceID& device) noexcept
{
    bool found = false;
    for (Item& item : items_)
    {
        // A device may be listed under several endpoint numbers, so the loop does not stop at the
        // first match. Unlike ExpireDevice, a root does not stand for its sub-devices here.
        if (table_.GetAddress(item.index) == device)
        {
            item.timeToLive = kTimeToLive;
            found = true;
        }
    }
    return found;
}

bool CSourceCollection::ExpireDevice(const QVNS::DeviceID& device) noexcept
{
    bool found = false;
    for (Item& item : items_)
    {
        if (SameRootOrAll(table_.GetAddress(item.index), device))
        {
            // The entry is only marked. It stays listed, with its table index, until PopExpired
            // hands it out, and a refresh before that revives it.
            item.timeToLive = 0;
            found = true;
        }
    }
    return found;
}

void CSourceCollection::SetReportFlag(const QVNS::Endpoint& endpoint, bool wants) noexcept
{
    const int position = Find(endpoint);
    if (position >= 0)
        items_[static_cast<size_t>(position)].flags = wants ? 1 : 0;
}

bool CSourceCollection::Contains(const QVNS::Endpoint& endpoint) const noexcept
{
    return Find(endpoint) >= 0;
}

QVNS::Endpoint CSourceCollection::GetEndpoint(uint16_t position) const noexcept
{
    return position < items_.size() ? EndpointOf(items_[position]) : QVNS::Endpoint();
}

uint8_t CSourceCollection::GetTimeToLive(uint16_t position) const noexcept
{
    // 0 stands for an expired entry as well as for a position past the end.
    return position < items_.size() ? items_[position].timeToLive : 0;
}

void CSourceCollection::Age() noexcept
{
    for (Item& item : items_)
    {
        // The guard keeps an expired entry at 0 instead of wrapping to 255. Without a refresh an
        // entry goes 4, 3, 2, 1, 0, so it expires on the fourth call.
        if (item.timeToLive != 0)
            --item.timeToLive;
    }
}

// Takes out one entry per call and searches from the start each time, so a caller repeats it to
// collect all expired endpoints.
QVNS::Endpoint CSourceCollection::PopExpired() noexcept
{
    for (size_t i = 0; i < items_.size(); ++i)
    {
        if (items_[i].timeToLive != 0)
            continue;
        // The address comes from the table, so the endpoint is copied before its index is
        // released.
        const QVNS::Endpoint endpoint = EndpointOf(items_[i]);
        table_.ReleaseIndex(items_[i].index);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        return endpoint;
    }
    return QVNS::Endpoint();
}

void CSourceCollection::Clear() noexcept
{
    for (const Item& item : items_)
        table_.ReleaseIndex(item.index);
    items_.clear();
}

QVNS::Result CSourceCollection::AddToContainer(QVG::CQVContainerMessage& container, uint16_t family,
                                               const QVNS::Endpoint& sender, uint32_t groupMask,
                                               bool flaggedOnly) noexcept
{
    // Room is reserved for all entries before filtering. With 50 entries, 600 bytes must fit even
    // if only two ask for reports. An empty list is no error here, unlike in the destination list.
    if (!Prepare(container, static_cast<uint16_t>(family | kSourceHead), sender, groupMask, GetCount()))
        return QVNS::kResultListFull;
    for (const Item& item : items_)
    {
        const QVNS::Endpoint endpoint = EndpointOf(item);
        // The duplicate check applies only with flaggedOnly, and the cheap flag test spares the
        // search through the container. Without flaggedOnly, every entry that still has an address
        // is added.
        if (endpoint.id.IsNull() || (flaggedOnly && ((item.flags & 1) == 0 || Listed(container, endpoint))))
            continue;
        static_cast<void>(container.AddDestination(endpoint));
    }
    return QVNS::kResultDone;
}

// --- Watchers ----------------------------------------------------------------------------

bool CWatchers::Add(const QVNS::Endpoint& endpoint, uint16_t mask) noexcept
{
    const int position = Find(endpoint);
    if (position >= 0)
    {
        // A watcher that widens (or narrows) its watch takes the new mask at once.
        Item& item = items_[static_cast<size_t>(position)];
        item.timeToLive = kTimeToLive;
        item.mask = mask;
        return false;
    }
    return Append(endpoint, mask);
}

uint16_t CWatchers::GetMask(uint16_t position) const noexcept
{
    // 0 past the end shares no bit with any mask, so it reads as watching nothing.
    return position < items_.size() ? items_[position].mask : 0;
}

QVNS::Result CWatchers::AddWatchersToContainer(uint16_t mask, QVG::CQVContainerMessage& container,
                                               const QVNS::Endpoint& source, uint32_t groupMask) noexcept
{
    if (!Prepare(container, kWatcherHead, source, groupMask, GetCount()))
        return QVNS::kResultListFull;
    for (const Item& item : items_)
    {
        const QVNS::Endpoint endpoint = EndpointOf(item);
        // One shared bit is enough: a watcher with mask 5 is taken for 4 but not for 2. The Listed
        // check lets several calls fill one container without naming a watcher twice.
        if (endpoint.id.IsNull() || (item.mask & mask) == 0 || Listed(container, endpoint))
            continue;
        static_cast<void>(container.AddDestination(endpoint));
    }
    return QVNS::kResultDone;
}

} // namespace QVMOXI
