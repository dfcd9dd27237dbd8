#include "host/devices/AddressTables.h"

#include "net/platform/Log.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kNoIndex = 0xFFFF;
/** The most references an entry holds: its 16-bit count never wraps. */
constexpr uint16_t kMaximumReferences = 0xFFFF;

/** The table's new size for n: never below the highest used slot + 1. */
template <class Entries> size_t ResizedCount(const Entries& entries, uint16_t n) noexcept
{
    size_t highest = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].references != 0)
            highest = i + 1;
    }
    return std::max<size_t>(n, highest);
}

template <class Entries> bool ResizeEntries(Entries& entries, uint16_t n) noexcept
{
    const size_t count = ResizedCount(entries, n);
    if (count == entries.size())
        return true;
    try
    {
        entries.resize(count);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("AddressTables: no memory to resize a table\n");
        return false;
    }
}

/** The first used entry of address, else the first free one (grown by 2
    when none is free); kNoIndex without memory. */
template <class Entries> uint16_t FindOrTakeSlot(Entries& entries, const QVNS::DeviceID& address, bool& existing) noexcept
{
    existing = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].references != 0 && entries[i].address == address)
        {
            existing = true;
            return static_cast<uint16_t>(i);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].references == 0)
            return static_cast<uint16_t>(i);
    }
    if (entries.size() + 2 >= kNoIndex)
        return kNoIndex; // 16-bit indexes never wrap
    const size_t first = entries.size();
    if (!ResizeEntries(entries, static_cast<uint16_t>(first + 2)))
        return kNoIndex;
    return static_cast<uint16_t>(first);
}

template <class Entries> void ShrinkEntriesWhenUnused(Entries& entries) noexcept
{
    const bool used = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.references != 0; });
    if (used)
        return;
    try
    {
        entries.assign(2, typename Entries::value_type{});
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("AddressTables: no memory to reset a table\n");
    }
}

bool Matches(const QVNS::DeviceID& entry, const QVNS::DeviceID& asked) noexcept
{
    return asked.IsNull() || entry == asked ||
           (asked.subDevice == 0 && entry.GetRootDeviceID() == asked);
}

} // namespace

// --- Destination table -----------------------------------------------------------------

uint16_t CDeviceIDDestinationCollection::Add(const QVNS::Endpoint& endpoint) noexcept
{
    bool existing = false;
    const uint16_t index = FindOrTakeSlot(entries_, endpoint.id, existing);
    if (index == kNoIndex)
        return kNoIndex;
    Entry& entry = entries_[index];
    if (existing)
    {
        if (entry.references == kMaximumReferences)
            return kNoIndex; // the count never wraps: the new destination is refused
        ++entry.references;
        return index;
    }
    entry = Entry{endpoint.id, 1, kStateUnconfirmed, 0};
    static_cast<void>(Probe(endpoint));
    return index;
}

bool CDeviceIDDestinationCollection::Probe(const QVNS::Endpoint& destination) noexcept
{
    if (probeSender_ == nullptr)
        return false;
    const QVNS::Endpoint source(probeSender_->GetProbeSource(), 0);
    QVG::CQVContainerMessage container;
    // A probe that cannot be built or sent is dropped: the periodic probes retry.
    if (QVG::AddSMGetDeviceInfoRequest(container, 0, source, destination.id, kProbeInfoCode, 0, 0, 0, 0,
                                       QVNS::SectionID(), QVNS::ParameterID()) == nullptr ||
        container.SetDestinationEndpoint(QVNS::Endpoint(destination.id, destination.number)) != QVNS::kResultDone)
        return false;
    return probeSender_->SendProbe(container);
}

uint16_t CDeviceIDDestinationCollection::Age() noexcept
{
    uint16_t unconfirmed = 0;
    for (Entry& entry : entries_)
    {
        if (entry.references == 0 || entry.state != kStateUnconfirmed)
            continue;
        if (entry.age < kAgeLimit)
            ++entry.age;
        // The step that brings the age to 60 expires the entry: 60 steps, not 61.
        if (entry.age >= kAgeLimit)
            entry.state = kStateExpired;
        else
            ++unconfirmed;
    }
    return unconfirmed;
}

uint16_t CDeviceIDDestinationCollection::ProbeEntries(uint32_t state) noexcept
{
    uint16_t sent = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        if (entries_[i].references == 0 || entries_[i].state != state)
            continue;
        const QVNS::DeviceID address = entries_[i].address;
        sent = static_cast<uint16_t>(sent + (Probe(QVNS::Endpoint(address, 0)) ? 1 : 0));
    }
    return sent;
}

bool CDeviceIDDestinationCollection::IsListed(const QVNS::DeviceID& address) const noexcept
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.references != 0 && entry.address == address; });
}

uint8_t CDeviceIDDestinationCollection::GetAge(uint16_t index) const noexcept
{
    return IsUsed(index) ? entries_[index].age : 0;
}

bool CDeviceIDDestinationCollection::Release(const QVNS::DeviceID& address) noexcept
{
    bool freed = false;
    for (uint16_t i = 0; i < entries_.size(); ++i)
    {
        if (IsUsed(i) && entries_[i].address == address && --entries_[i].references == 0)
        {
            entries_[i] = Entry{};
            freed = true;
        }
    }
    ShrinkWhenUnused();
    return freed;
}

bool CDeviceIDDestinationCollection::ReleaseIndex(uint16_t index) noexcept
{
    bool freed = false;
    if (IsUsed(index) && --entries_[index].references == 0)
    {
        entries_[index] = Entry{};
        freed = true;
    }
    ShrinkWhenUnused();
    return freed;
}

void CDeviceIDDestinationCollection::ShrinkWhenUnused() noexcept
{
    ShrinkEntriesWhenUnused(entries_);
}

template <class Change>
bool CDeviceIDDestinationCollection::ChangeMatching(const QVNS::DeviceID& address, Change change) noexcept
{
    bool changed = false;
    for (Entry& entry : entries_)
    {
        if (entry.references != 0 && Matches(entry.address, address))
            changed = change(entry) || changed;
    }
    return changed;
}

bool CDeviceIDDestinationCollection::MarkUnreachable(const QVNS::DeviceID& address) noexcept
{
    return ChangeMatching(address, [](Entry& entry) {
        if (entry.state != kStateReachable)
            return false;
        entry.state = kStateUnconfirmed;
        entry.age = 0;
        return true;
    });
}

bool CDeviceIDDestinationCollection::MarkReachable(const QVNS::DeviceID& address) noexcept
{
    return ChangeMatching(address, [](Entry& entry) {
        if (entry.state == kStateReachable)
            return false;
        entry.state = kStateReachable;
        entry.age = 0;
        return true;
    });
}

bool CDeviceIDDestinationCollection::Resize(uint16_t n) noexcept
{
    return ResizeEntries(entries_, n);
}

QVNS::DeviceID CDeviceIDDestinationCollection::GetAddress(uint16_t index) const noexcept
{
    return IsUsed(index) ? entries_[index].address : QVNS::DeviceID();
}

uint32_t CDeviceIDDestinationCollection::GetState(uint16_t index) const noexcept
{
    return IsUsed(index) ? entries_[index].state : kStateFree;
}

uint16_t CDeviceIDDestinationCollection::GetReferences(uint16_t index) const noexcept
{
    return index < entries_.size() ? entries_[index].references : 0;
}

uint16_t CDeviceIDDestinationCollection::CountReachable() const noexcept
{
    return static_cast<uint16_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return e.references != 0 && e.state == kStateReachable;
    }));
}

// --- Source table --------------------------------------------------------------------------

uint16_t CDeviceIDSourceCollection::Add(const QVNS::DeviceID& address) noexcept
{
    bool existing = false;
    const uint16_t index = FindOrTakeSlot(entries_, address, existing);
    if (index == kNoIndex)
        return kNoIndex;
    if (existing && entries_[index].references == kMaximumReferences)
        return kNoIndex; // the count never wraps: the new source is refused
    if (existing)
        ++entries_[index].references;
    else
        entries_[index] = Entry{address, 1};
    return index;
}

void CDeviceIDSourceCollection::ReleaseIndex(uint16_t index) noexcept
{
    if (index < entries_.size() && entries_[index].references != 0 && --entries_[index].references == 0)
        entries_[index] = Entry{};
    ShrinkEntriesWhenUnused(entries_);
}

bool CDeviceIDSourceCollection::Resize(uint16_t n) noexcept
{
    return ResizeEntries(entries_, n);
}

QVNS::DeviceID CDeviceIDSourceCollection::GetAddress(uint16_t index) const noexcept
{
    return index < entries_.size() && entries_[index].references != 0 ? entries_[index].address : QVNS::DeviceID();
}

uint16_t CDeviceIDSourceCollection::GetReferences(uint16_t index) const noexcept
{
    return index < entries_.size() ? entries_[index].references : 0;
}

} // namespace QVMOXI
