// The setup-data records of a local device's outputs.

#include "host/devices/OutputSetupData.h"

#include "host/devices/BaseOutput.h"
#include "host/devices/EndpointCollections.h"
#include "host/devices/SetupDataBlock.h"
#include "net/platform/Log.h"

#include <exception>
#include <optional>
#include <vector>

namespace QVMOXI
{

namespace
{

// Two bits, 16 and 24. InSetupData tests for overlap, so either one set in the type word is enough
// to keep the output out.
constexpr uint32_t kTypeNotInSetup = 0x01010000;

/** An output as a restore sees it. */
class COutputSetupTarget final : public ISetupDataObject
{
  public:
    explicit COutputSetupTarget(CBaseOutput& output) noexcept : output_(output) {}

    // Locking matters here and not in InSetupData: a locked output is still written to a setup
    // image, but a restore leaves its destinations as they are.
    bool SkipsSetupData() const noexcept override { return output_.IsSetupExcluded() || output_.IsLocked(); }
    void ApplySetupRecord(const SetupRecord& record) noexcept override { output_.ApplySetupRecord(record); }

  private:
    CBaseOutput& output_;
};

/** The outputs and controllers of one device; a found object is wrapped for its record. */
class CDeviceSetupObjects final : public ISetupDataObjects
{
  public:
    CDeviceSetupObjects(CBaseOutputTree& outputs, CBaseOutputTree* controllers) noexcept
        : outputs_(outputs), controllers_(controllers)
    {
    }

    ISetupDataObject* FindSetupObject(bool controllers, uint16_t id) noexcept override
    {
        CBaseOutputTree* tree = controllers ? controllers_ : &outputs_;
        CBaseOutput* object = tree != nullptr ? tree->Get(id) : nullptr;
        if (object == nullptr)
            return nullptr;
        // One slot serves the whole restore. Each successful find destroys the wrapper before it,
        // so a returned pointer holds only until the next find and must not be kept.
        target_.emplace(*object);
        return &*target_;
    }

  private:
    CBaseOutputTree& outputs_;
    CBaseOutputTree* controllers_;
    std::optional<COutputSetupTarget> target_; // the object of the record being read
};

bool InSetupData(const CBaseOutput& output) noexcept
{
    return !output.IsSetupExcluded() && (output.GetTypeWord() & kTypeNotInSetup) == 0;
}

} // namespace

// Must agree with WriteSetupRecord on which outputs take part. A size of 0 here pairs with a write
// that succeeds without moving the cursor.
uint32_t CBaseOutput::GetSetupRecordSize() noexcept
{
    return InSetupData(*this) ? SetupOutputRecordSize(GetList(false).GetCount()) : 0;
}

bool CBaseOutput::WriteSetupRecord(uint8_t*& cursor, uint32_t& remaining) noexcept
{
    if (!InSetupData(*this))
        return true;
    // Growing the vector can throw, and an exception leaving a noexcept function would end the
    // process, so it becomes a logged failure.
    try
    {
        const CDestinationCollection& list = GetList(false);
        std::vector<QVNS::Endpoint> destinations;
        destinations.reserve(list.GetCount());
        for (uint16_t i = 0; i < list.GetCount(); ++i)
            destinations.push_back(list.GetEndpoint(i));
        return WriteSetupOutputRecord(cursor, remaining, GetEndpointNumber(), destinations);
    }
    catch (const std::exception& error)
    {
        QVG::Log("output %u: setup record not written: %s\n", static_cast<unsigned>(GetEndpointNumber()),
                 error.what());
        return false;
    }
}

// Only adds. Destinations already in the list are not removed here, and one refused endpoint is
// logged while the rest are still tried.
void CBaseOutput::ApplySetupRecord(const SetupRecord& record) noexcept
{
    // The selector counts only in version 1 records: version 1 with selector 1 gives true, while
    // version 2 with selector 1 gives false, the list that WriteSetupRecord reads.
    const bool recording = record.version == 1 && record.listSelector == 1;
    for (const QVNS::Endpoint& endpoint : record.endpoints)
    {
        const uint16_t result = AddDestinationTo(recording, endpoint);
        if (result != 0)
            QVG::Log("output %u: restored destination not added (%u)\n", static_cast<unsigned>(GetEndpointNumber()),
                     static_cast<unsigned>(result));
    }
}

uint16_t RestoreDeviceSetupImage(CBaseOutputTree& outputs, CBaseOutputTree* controllers, const uint8_t* bytes,
                                 uint32_t length) noexcept
{
    try
    {
        CDeviceSetupObjects objects(outputs, controllers);
        return RestoreSetupImage(bytes, length, objects);
    }
    catch (const std::exception& error)
    {
        // An exception shares its return code with a short record, so only the log tells the two
        // apart.
        QVG::Log("setup image not restored: %s\n", error.what());
        return kSetupShortRecord;
    }
}

SetupReply ReceiveDeviceSetupChunk(CSetupDataBlock& block, CBaseOutputTree& outputs, CBaseOutputTree& controllers,
                                   uint32_t offset, const uint8_t* bytes, uint32_t length, bool last) noexcept
{
    // Built anew for each chunk and gone on return. It carries nothing from one chunk to the next,
    // so only block can hold what must last between calls.
    CDeviceSetupObjects objects(outputs, &controllers);
    return block.Receive(objects, offset, bytes, length, last);
}

} // namespace QVMOXI
