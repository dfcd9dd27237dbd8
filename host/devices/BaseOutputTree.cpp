/*
 * Keeps the outputs and controllers of a local device in one list, in the order of creation, and
 * carries device-wide operations to them. The create functions check the limit and the name,
 * derive a number and a section, and hand the new object's reference to the list, which holds it
 * until ReleaseAll. Operations that change objects or make them send go through ForEach, which
 * walks a referenced copy; lookups, sums and setup data read the list directly. Nothing here locks
 * the list itself, so the caller must keep other threads from changing it meanwhile.
 */
#include "host/devices/BaseOutputTree.h"

#include "host/devices/Controller.h"
#include "host/devices/Output.h"
#include "net/platform/Log.h"

#include <algorithm>
#include <new>

namespace QVMOXI
{

namespace
{

// Either bit alone keeps an object out of the destination count and the active-destination check.
constexpr uint32_t kTypeOutOfSums = CBaseOutput::kTypeLocked | CBaseOutput::kTypeUncounted;

bool IsNullSection(const QVNS::SectionID& section) noexcept
{
    return section.idLow == 0 && section.idHigh == 0;
}

} // namespace

// Walks a copy, so a call that adds objects or empties the list cannot invalidate the iteration;
// objects added meanwhile are not visited. When the copy cannot be allocated no object is visited,
// and callers return their starting value.
template <class Call> void CBaseOutputTree::ForEach(Call call) const noexcept
{
    std::vector<CBaseOutput*> walked;
    try
    {
        walked = objects_;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("OutputTree: no memory to walk the outputs\n");
        return;
    }
    // Every reference is taken before the first call, because an early call may lead to the
    // release of an object still waiting its turn.
    for (CBaseOutput* object : walked)
        static_cast<void>(object->AddRef());
    for (CBaseOutput* object : walked)
    {
        call(*object);
        object->Release();
    }
}

// Both kinds share one count: with three objects present, the next output gets 3 and the next
// controller kControllerBase + 3. Numbers stay unique because objects leave the list only all
// together.
uint16_t CBaseOutputTree::NextID(bool controllers) const noexcept
{
    return static_cast<uint16_t>(GetCount() + (controllers ? kControllerBase : 0));
}

uint16_t CBaseOutputTree::NextSectionNumber(const QVNS::SectionID& section) const noexcept
{
    // Starting at -1 gives the first object of a section index 0. Gaps are not refilled: with 0
    // and 4 in use the result is 5.
    int highest = -1;
    for (CBaseOutput* object : objects_)
    {
        const QVNS::SectionID used = object->GetSection();
        if (used.idLow == section.idLow && used.idHigh == section.idHigh && used.index != QVNS::SectionID::kAnyIndex)
            highest = std::max<int>(highest, used.index);
    }
    return static_cast<uint16_t>(highest + 1);
}

// An explicit index is kept as given, even if another object already has it. A null section moves
// to the substitute id and is always numbered there, whatever index it carried.
QVNS::SectionID CBaseOutputTree::PlaceSection(const QVNS::SectionID& section) const noexcept
{
    QVNS::SectionID placed = section;
    if (IsNullSection(section))
    {
        placed.idHigh = kNullSectionHigh;
        placed.idLow = kNullSectionLow;
    }
    // Tests the argument, since placed no longer has a null id at this point.
    if (IsNullSection(section) || section.index == QVNS::SectionID::kAnyIndex)
        placed.index = NextSectionNumber(placed);
    return placed;
}

COutput* CBaseOutputTree::Keep(COutput* output) noexcept
{
    return output != nullptr && Insert(output) ? output : nullptr;
}

COutput* CBaseOutputTree::CreateOutput(IOutputOwner& owner, const char* name, uint32_t type,
                                       const QVNS::SectionID& section) noexcept
{
    if (GetCount() >= kMaxObjects || name == nullptr)
        return nullptr;
    return Keep(COutput::Create(owner, NextID(false), type, name, PlaceSection(section)));
}

COutput* CBaseOutputTree::CreateOutput(CBaseLocalDevice& device, const char* name, uint32_t type,
                                       const QVNS::SectionID& section) noexcept
{
    if (GetCount() >= kMaxObjects || name == nullptr)
        return nullptr;
    return Keep(COutput::Create(device, NextID(false), name, type, PlaceSection(section)));
}

CController* CBaseOutputTree::CreateController(CBaseLocalDevice& device, const char* name, uint16_t flags,
                                              uint32_t defaultKind, uint16_t defaultParameter, uint16_t subKind,
                                              const QVNS::SectionID& section) noexcept
{
    if (GetCount() >= kMaxObjects || name == nullptr)
        return nullptr;
    CController* controller = CController::Create(device, NextID(true), name, flags, defaultKind, defaultParameter,
                                                  subKind, PlaceSection(section));
    return controller != nullptr && Insert(controller) ? controller : nullptr;
}

// Takes over the caller's reference. On failure it is released here, which may destroy the object,
// so the caller must not touch the pointer after false.
bool CBaseOutputTree::Insert(CBaseOutput* object) noexcept
{
    if (object == nullptr)
        return false;
    try
    {
        objects_.push_back(object);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("OutputTree: no memory for another output\n");
        object->Release();
        return false;
    }
}

// The pointer is borrowed: no reference is added for the caller.
CBaseOutput* CBaseOutputTree::Get(uint16_t id) const noexcept
{
    for (CBaseOutput* object : objects_)
    {
        if (object->GetEndpointNumber() == id)
            return object;
    }
    return nullptr;
}

CBaseOutput* CBaseOutputTree::GetNext(uint16_t id) const noexcept
{
    // Written as i + 1 < size because size - 1 would wrap around on an empty list. The last object
    // and an unknown number both give null.
    for (size_t i = 0; i + 1 < objects_.size(); ++i)
    {
        if (objects_[i]->GetEndpointNumber() == id)
            return objects_[i + 1];
    }
    return nullptr;
}

CBaseOutput* CBaseOutputTree::GetPrevious(uint16_t id) const noexcept
{
    for (size_t i = 1; i < objects_.size(); ++i)
    {
        if (objects_[i]->GetEndpointNumber() == id)
            return objects_[i - 1];
    }
    return nullptr;
}

// Takes the place in the list, not the endpoint number: a controller created third is at position
// 2 but numbered kControllerBase + 2.
CBaseOutput* CBaseOutputTree::GetAt(uint16_t position) const noexcept
{
    return position < objects_.size() ? objects_[position] : nullptr;
}

// The two results filter differently: an uncounted object adds no type bits yet can set
// inSetupData, while a locked one adds its bits but never sets it.
void CBaseOutputTree::CollectFlags(uint32_t& typeWords, uint8_t& inSetupData) const noexcept
{
    typeWords = 0;
    inSetupData = 0;
    for (const CBaseOutput* object : objects_)
    {
        const uint32_t type = object->GetTypeWord();
        if ((type & CBaseOutput::kTypeUncounted) == 0)
            typeWords |= type;
        if ((type & CBaseOutput::kTypeLocked) == 0 && (object->GetStateFlags() & CBaseOutput::kStateSetupExcluded) == 0)
            inSetupData = 1;
    }
}

uint16_t CBaseOutputTree::CountDestinations(bool destinations, bool recordingDestinations) const noexcept
{
    uint32_t count = 0;
    for (CBaseOutput* object : objects_)
    {
        if ((object->GetTypeWord() & kTypeOutOfSums) != 0)
            continue;
        count += destinations ? object->CountDestinations(false) : 0;
        count += recordingDestinations ? object->CountDestinations(true) : 0;
    }
    // Summed in 32 bits and capped, so a large total reads as 0xFFFF instead of wrapping to a
    // small number.
    return static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF));
}

// Ordinary destinations are always examined; the argument only adds the recording ones.
bool CBaseOutputTree::HasActiveDestinations(bool recordingDestinations) const noexcept
{
    return std::any_of(objects_.begin(), objects_.end(), [&](CBaseOutput* object) {
        return (object->GetTypeWord() & kTypeOutOfSums) == 0 &&
               (object->HasActiveDestination(false) || (recordingDestinations && object->HasActiveDestination(true)));
    });
}

// Unlike the count, this skips only locked objects, so uncounted ones are cleared too.
void CBaseOutputTree::ClearDestinations(bool destinations, bool recordingDestinations) noexcept
{
    ForEach([&](CBaseOutput& object) {
        if (object.IsLocked())
            return; // locked against the network: only its owner changes its destinations
        if (destinations)
            object.ClearList(false);
        if (recordingDestinations)
            object.ClearList(true);
    });
}

// Returns the first code other than kResultDone; objects after that one are not flushed and keep
// their pending containers.
uint16_t CBaseOutputTree::FlushAll() noexcept
{
    uint16_t result = QVNS::kResultDone;
    ForEach([&](CBaseOutput& object) {
        if (result == QVNS::kResultDone)
            result = object.FlushPending();
    });
    return result;
}

void CBaseOutputTree::SetRecording(bool active) noexcept
{
    ForEach([&](CBaseOutput& object) { object.SetRecording(active); });
}

void CBaseOutputTree::SetSetupDataExcluded(bool excluded) noexcept
{
    ForEach([&](CBaseOutput& object) { object.SetSnapshotExcluded(excluded); });
}

void CBaseOutputTree::Step(bool autoRemove) noexcept
{
    ForEach([&](CBaseOutput& object) { object.Step(autoRemove); });
}

uint8_t CBaseOutputTree::UpdateFlowState() noexcept
{
    uint8_t highest = CBaseOutput::kReadyUnchanged;
    // Every object is recomputed, and the larger code wins: one object turning ready (1) and
    // another not ready (2) give 2.
    ForEach([&](CBaseOutput& object) { highest = std::max(highest, object.UpdateFlowState()); });
    return highest;
}

bool CBaseOutputTree::OnDeviceLost(const QVNS::DeviceID& device) noexcept
{
    bool matched = false;
    // The call stands left of the || so that an earlier match cannot short-circuit it and leave
    // later objects uninformed.
    ForEach([&](CBaseOutput& object) { matched = object.OnDeviceLost(device) || matched; });
    return matched;
}

bool CBaseOutputTree::OnDeviceFound(const QVNS::DeviceID& device) noexcept
{
    bool matched = false;
    ForEach([&](CBaseOutput& object) { matched = object.OnDeviceFound(device) || matched; });
    return matched;
}

void CBaseOutputTree::RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newNumber) noexcept
{
    ForEach([&](CBaseOutput& object) { object.RenumberDestinations(oldIdentity, newNumber); });
}

// True means only that the number exists; the object may still drop the message if its sender is
// not a destination.
bool CBaseOutputTree::DispatchInternalControl(uint16_t id, CAppInternalControlMessage& message) noexcept
{
    CBaseOutput* object = Get(id);
    if (object == nullptr)
        return false;
    // Keeps the object alive should handling the message lead to its release.
    static_cast<void>(object->AddRef());
    object->OnInternalControl(message);
    object->Release();
    return true;
}

void CBaseOutputTree::ReleaseHandlers() noexcept
{
    ForEach([](CBaseOutput& object) { object.ReleaseHandlers(); });
}

uint32_t CBaseOutputTree::SetupDataSize() const noexcept
{
    uint32_t size = 0;
    for (CBaseOutput* object : objects_)
        size += object->GetSetupRecordSize();
    return size;
}

// Both parameters are local copies that each record advances, so records lie back to back in list
// order. On false, records already written remain in the buffer.
bool CBaseOutputTree::WriteSetupData(uint8_t* buffer, uint32_t size) const noexcept
{
    for (CBaseOutput* object : objects_)
    {
        if (!object->WriteSetupRecord(buffer, size))
            return false;
    }
    return true;
}

void CBaseOutputTree::ReleaseAll() noexcept
{
    std::vector<CBaseOutput*> released;
    // The list is emptied first, so code reached from the releases finds no half-released objects
    // in it.
    released.swap(objects_);
    for (CBaseOutput* object : released)
    {
        // Must precede the release: the application may hold another reference, and the object
        // would then outlive the device's table.
        object->DetachFromDevice();
        object->Release();
    }
}

} // namespace QVMOXI
