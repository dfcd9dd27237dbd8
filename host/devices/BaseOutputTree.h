#pragma once

#include "host/devices/OutputOwner.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <vector>

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;
class CBaseOutput;
class CController;
class COutput;

/** A local device's outputs (IDs 0x0000-0x3FFF, in creation order) or
    controllers (0x4000-0x7FFF), and what the device runs over all of them,
    in ascending ID order. Holds one reference per object. Every call with
    the core lock held, on the thread that holds it; each walk takes its own
    references first, so an object released meanwhile stays valid. */
class CBaseOutputTree
{
  public:
    static constexpr uint16_t kMaxObjects = 0x3FFF;
    static constexpr uint16_t kControllerBase = 0x4000;
    /** The section of an output created with the null section. */
    static constexpr uint32_t kNullSectionHigh = 0x4FFFFFFF;
    static constexpr uint32_t kNullSectionLow = 0xFFFFFFFF;

    CBaseOutputTree() noexcept = default;
    ~CBaseOutputTree() { ReleaseAll(); }
    CBaseOutputTree(const CBaseOutputTree&) = delete;
    CBaseOutputTree& operator=(const CBaseOutputTree&) = delete;

    /** The next output (ID = the count so far); null when 0x3FFF exist, the
        name is null, or it cannot be made. The section: the null section
        becomes 0x4FFFFFFF/0xFFFFFFFF, and a null section or a number of
        0xFFFF takes one above the highest number used in that section. The
        tree keeps the reference; the device hands the pointer out. */
    COutput* CreateOutput(IOutputOwner& owner, const char* name, uint32_t type,
                          const QVNS::SectionID& section) noexcept;
    /** The same for an output of a local device (which outlives the tree). */
    COutput* CreateOutput(CBaseLocalDevice& device, const char* name, uint32_t type,
                          const QVNS::SectionID& section) noexcept;
    /** The next controller of device (ID 0x4000 + the count), sections placed
        as for outputs; null under the same rules. The tree keeps the reference. */
    CController* CreateController(CBaseLocalDevice& device, const char* name, uint16_t flags, uint32_t defaultKind,
                                  uint16_t defaultParameter, uint16_t subKind,
                                  const QVNS::SectionID& section) noexcept;
    /** Takes an object made by its own factory; false, and the object
        released, when it cannot be held. */
    bool Insert(CBaseOutput* object) noexcept;

    /** The object with that ID; null when none. */
    CBaseOutput* Get(uint16_t id) const noexcept;
    CBaseOutput* GetFirst() const noexcept { return GetAt(0); }
    CBaseOutput* GetLast() const noexcept { return objects_.empty() ? nullptr : objects_.back(); }
    /** The neighbour in ID order; null when id is unknown or has none. */
    CBaseOutput* GetNext(uint16_t id) const noexcept;
    CBaseOutput* GetPrevious(uint16_t id) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(objects_.size()); }
    /** The object at position (ID order); null past the end. */
    CBaseOutput* GetAt(uint16_t position) const noexcept;
    /** The ID the next object gets (controllers: 0x4000 + count). */
    uint16_t NextID(bool controllers) const noexcept;

    /** OR of the type words without 0x10000; inSetupData set when one
        object is neither locked (0x01000000) nor excluded from setup data. */
    void CollectFlags(uint32_t& typeWords, uint8_t& inSetupData) const noexcept;
    /** Summed list sizes of the objects without 0x01010000. */
    uint16_t CountDestinations(bool destinations, bool recordingDestinations) const noexcept;
    /** An object without 0x01010000 has an active destination (or recording one, when asked). */
    bool HasActiveDestinations(bool recordingDestinations) const noexcept;
    /** Clears the lists of every object not locked against the network (0x01000000). */
    void ClearDestinations(bool destinations, bool recordingDestinations) noexcept;
    /** Flushes in order; the first result other than 0 ends it and is returned. */
    [[nodiscard]] uint16_t FlushAll() noexcept;
    void StartRecording() noexcept { SetRecording(true); }
    void StopRecording() noexcept { SetRecording(false); }
    void SetSetupDataExcluded(bool excluded) noexcept;
    /** The periodic step of every object (hold, expiry when autoRemove). */
    void Step(bool autoRemove) noexcept;
    /** Recomputes every ready flag; the highest change code (0, 1 ready, 2 not ready). */
    uint8_t UpdateFlowState() noexcept;
    /** Code 2 for the destinations of the lost device; entries stay. True when one matched. */
    bool OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    /** The destinations of the found device are greeted again. True when one matched. */
    bool OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newNumber) noexcept;
    /** The internal control a destination sent to object id; false when there is no such object. */
    bool DispatchInternalControl(uint16_t id, CAppInternalControlMessage& message) noexcept;
    void ReleaseHandlers() noexcept;
    /** Setup data: the summed record sizes, and the records written in ID
        order (false when they do not fit in size). */
    uint32_t SetupDataSize() const noexcept;
    bool WriteSetupData(uint8_t* buffer, uint32_t size) const noexcept;
    /** Releases every object and empties the tree. */
    void ReleaseAll() noexcept;

  private:
    void SetRecording(bool active) noexcept;
    /** Calls call(object) on each object, holding a reference to each. */
    template <class Call> void ForEach(Call call) const noexcept;
    uint16_t NextSectionNumber(const QVNS::SectionID& section) const noexcept;
    QVNS::SectionID PlaceSection(const QVNS::SectionID& section) const noexcept;
    COutput* Keep(COutput* output) noexcept;

    std::vector<CBaseOutput*> objects_;
};

} // namespace QVMOXI
