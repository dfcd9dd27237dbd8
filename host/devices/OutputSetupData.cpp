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

constexpr uint32_t kTypeNotInSetup = 0x01010000;

/** An output as a restore sees it. */
class COutputSetupTarget final : public ISetupDataObject
{
  public:
    explicit COutputSetupTarget(CBaseOutput& output) noexcept : output_(output) {}

    bool SkipsSetupData() const noexcept override { return output_.IsSetupExcluded() || output_.IsLocked(); }
    void ApplySetupRecord(const SetupRecord& record) noexcept override
    {
        const bool recording = record.version == 1 && record.listSelector == 1;
        for (const QVNS::Endpoint& endpoint : record.endpoints)
        {
            const uint16_t result = output_.AddDestinationTo(recording, endpoint);
            if (result != 0)
                QVG::Log("output %u: restored destination not added (%u)\n",
                         static_cast<unsigned>(output_.GetEndpointNumber()), static_cast<unsigned>(result));
        }
    }

  private:
    CBaseOutput& output_;
};

/** The outputs of one device; a found output is wrapped for its record. */
class COutputsSetupObjects final : public ISetupDataObjects
{
  public:
    explicit COutputsSetupObjects(CBaseOutputTree& outputs) noexcept : outputs_(outputs) {}

    ISetupDataObject* FindSetupObject(bool controllers, uint16_t id) noexcept override
    {
        CBaseOutput* output = controllers ? nullptr : outputs_.Get(id);
        if (output == nullptr)
            return nullptr;
        target_.emplace(*output);
        return &*target_;
    }

  private:
    CBaseOutputTree& outputs_;
    std::optional<COutputSetupTarget> target_; // the object of the record being read
};

bool InSetupData(const CBaseOutput& output) noexcept
{
    return !output.IsSetupExcluded() && (output.GetTypeWord() & kTypeNotInSetup) == 0;
}

} // namespace

uint32_t CBaseOutput::GetSetupRecordSize() noexcept
{
    return InSetupData(*this) ? SetupOutputRecordSize(GetList(false).GetCount()) : 0;
}

bool CBaseOutput::WriteSetupRecord(uint8_t*& cursor, uint32_t& remaining) noexcept
{
    if (!InSetupData(*this))
        return true;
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

uint16_t RestoreOutputsSetupImage(CBaseOutputTree& outputs, const uint8_t* bytes, uint32_t length) noexcept
{
    try
    {
        COutputsSetupObjects objects(outputs);
        return RestoreSetupImage(bytes, length, objects);
    }
    catch (const std::exception& error)
    {
        QVG::Log("setup image not restored: %s\n", error.what());
        return kSetupShortRecord;
    }
}

} // namespace QVMOXI
