#include "host/devices/Output.h"

#include "host/devices/LocalDevice.h"

#include <iterator>
#include <new>

namespace QVMOXI
{

// The outputs' machinery is minimal here: identity, name, type and section,
// and the tree that holds them. Everything else answers nothing.

CBaseOutput::CBaseOutput(uint16_t objectType, CBaseLocalDevice& device, uint16_t id, const char* name,
                         uint32_t typeWord, const QVNS::SectionID& section) noexcept
    : CMOXIObject(objectType, device.GetCore()), device_(device), section_(section), type_(typeWord), id_(id)
{
    static_cast<void>(name_.AssignText(name));
}

QVNS::IBaseLocalDevice* CBaseOutput::GetDevice() noexcept
{
    return &device_;
}

QVNS::UTF8String CBaseOutput::GetName() noexcept
{
    return name_;
}

QVNS::Endpoint CBaseOutput::GetEndpoint() noexcept
{
    return QVNS::Endpoint(device_.GetIdentity(), id_);
}

QVNS::SectionID CBaseOutput::GetSectionID() noexcept
{
    return section_;
}

uint32_t CBaseOutput::GetType() noexcept
{
    return type_;
}

void CBaseOutput::SetSnapshotExcluded(bool) noexcept {}

void CBaseOutput::SetName(const char*) noexcept {}

void CBaseOutput::SetSectionID(const QVNS::SectionID&) noexcept {}

bool CBaseOutput::IsTypeCompatible(uint32_t) noexcept
{
    return false;
}

bool CBaseOutput::HasRecordingDestination() noexcept
{
    return false;
}

void CBaseOutput::ClearRecordingDestinations() noexcept {}

uint16_t CBaseOutput::AddRecordingDestination(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::RemoveRecordingDestination(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::GetRecordingDestinationCount() noexcept
{
    return 0;
}

QVNS::Endpoint CBaseOutput::GetRecordingDestination(uint16_t) noexcept
{
    return {};
}

void CBaseOutput::SetSendDuringLearn(bool) noexcept {}

void CBaseOutput::ClearHeaderOptions() noexcept {}

void CBaseOutput::SetHeaderFlag80() noexcept {}

void CBaseOutput::SetHeaderValue(uint32_t) noexcept {}

void CBaseOutput::SetHeaderTimestamp(uint64_t) noexcept {}

void CBaseOutput::SetHeaderTimestampNow() noexcept {}

void CBaseOutput::SetAutoTimestamp(bool) noexcept {}

uint16_t CBaseOutput::RequestRefresh() noexcept
{
    return 0;
}

uint16_t CBaseOutput::RequestParameterValue(const QVNS::ParameterID&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::FlushPending() noexcept
{
    return 0;
}

uint16_t CBaseOutput::AddDestinationEntry(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::RemoveDestinationEntry(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::ReplaceDestinationEntry(const QVNS::Endpoint&, const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CBaseOutput::ReplaceRecordingDestinationEntry(const QVNS::Endpoint&, const QVNS::Endpoint&) noexcept
{
    return 0;
}

void CBaseOutput::RemoveAllDestinations() noexcept {}

uint16_t CBaseOutput::CountDestinationEntries() const noexcept
{
    return 0;
}

uint16_t CBaseOutput::CountRecordingDestinationEntries() const noexcept
{
    return 0;
}

bool CBaseOutput::HasActiveDestination(bool) const noexcept
{
    return false;
}

void CBaseOutput::SetRecording(bool) noexcept {}

void CBaseOutput::Step(bool) noexcept {}

uint8_t CBaseOutput::UpdateFlowState() noexcept
{
    return 0;
}

bool CBaseOutput::OnDeviceLost(const QVNS::DeviceID&) noexcept
{
    return false;
}

bool CBaseOutput::OnDeviceFound(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CBaseOutput::RenumberDestinations(const QVNS::DeviceID&, uint32_t) noexcept {}

bool CBaseOutput::IsSetupExcluded() const noexcept
{
    return false;
}

COutput::COutput(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
                 const QVNS::SectionID& section) noexcept
    : CBaseOutput(kObjectType, device, id, name, typeWord, section)
{
}

COutput* COutput::Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
                         const QVNS::SectionID& section) noexcept
{
    auto* output = new (std::nothrow) COutput(device, id, name, typeWord, section);
    if (output != nullptr && !output->Register(0))
    {
        output->Release();
        return nullptr;
    }
    return output;
}

void COutput::Cleanup() {}

void COutput::SetType(uint32_t) noexcept {}

void COutput::AddNotificationHandler(QVNS::IOutput_NotificationHandler*) noexcept {}

void COutput::RemoveNotificationHandler(QVNS::IOutput_NotificationHandler*) noexcept {}

void COutput::AddClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler*) noexcept {}

void COutput::RemoveClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler*) noexcept {}

uint16_t COutput::SetClockFormat(uint16_t, uint8_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockSync(uint16_t) noexcept
{
    return 0;
}

uint16_t COutput::SetLocalClockListener(QVNS::IInput*) noexcept
{
    return 0;
}

uint16_t COutput::SendClockValue(uint32_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockStart(uint8_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockStop(uint8_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockContinue(uint8_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockCommand7(uint8_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockCommand8(uint8_t, bool) noexcept
{
    return 0;
}

uint16_t COutput::SendSongPosition(uint8_t, uint32_t) noexcept
{
    return 0;
}

uint16_t COutput::SendSongPositionNoFlag(uint8_t, uint32_t) noexcept
{
    return 0;
}

uint16_t COutput::SendClockCommand6(uint8_t) noexcept
{
    return 0;
}

bool COutput::HasDestination() noexcept
{
    return false;
}

void COutput::ClearDestinations() noexcept {}

uint16_t COutput::AddDestination(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t COutput::RemoveDestination(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t COutput::GetDestinationCount() noexcept
{
    return 0;
}

QVNS::Endpoint COutput::GetDestination(uint16_t) noexcept
{
    return {};
}

uint16_t COutput::GetConnectionState() noexcept
{
    return 0;
}

bool COutput::UpdateReachability() noexcept
{
    return false;
}

uint16_t COutput::SendMessage(QVNS::IBaseMessage*) noexcept
{
    return 0;
}

uint16_t COutput::SendMessageEx(QVNS::IBaseMessage*, bool) noexcept
{
    return 0;
}

uint16_t COutput::Flush() noexcept
{
    return 0;
}

uint16_t COutput::SendSignal(uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*,
                             const QVG::EndpointRecord*) noexcept
{
    return 0;
}

void COutput::OnInternalControl(CAppInternalControlMessage&) noexcept {}

void COutput::ReleaseHandlers() noexcept {}

COutput* CBaseOutputTree::CreateOutput(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                                       const QVNS::SectionID& section) noexcept
{
    if (objects_.size() >= kMaximumCount || name == nullptr)
        return nullptr;
    const auto id = static_cast<uint16_t>(objects_.size());
    COutput* output = COutput::Create(device, id, name, typeWord, section);
    if (output == nullptr)
        return nullptr;
    objects_.emplace(id, QVNS::ObjectRef<CBaseOutput>::Adopt(output));
    return output;
}

CBaseOutput* CBaseOutputTree::Get(uint16_t id) const noexcept
{
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : found->second.Get();
}

CBaseOutput* CBaseOutputTree::GetFirst() const noexcept
{
    return objects_.empty() ? nullptr : objects_.begin()->second.Get();
}

CBaseOutput* CBaseOutputTree::GetLast() const noexcept
{
    return objects_.empty() ? nullptr : objects_.rbegin()->second.Get();
}

CBaseOutput* CBaseOutputTree::GetNext(uint16_t id) const noexcept
{
    auto found = objects_.find(id);
    if (found == objects_.end() || ++found == objects_.end())
        return nullptr;
    return found->second.Get();
}

CBaseOutput* CBaseOutputTree::GetPrevious(uint16_t id) const noexcept
{
    const auto found = objects_.find(id);
    if (found == objects_.end() || found == objects_.begin())
        return nullptr;
    return std::prev(found)->second.Get();
}

void CBaseOutputTree::CollectFlags(uint32_t& typeWords, uint8_t& inSetupData) const noexcept
{
    typeWords = 0;
    inSetupData = 0;
    for (const auto& entry : objects_)
    {
        const uint32_t type = entry.second->GetTypeWord();
        if ((type & CBaseOutput::kTypeInternal) == 0)
            typeWords |= type;
    }
}

void CBaseOutputTree::ReleaseAll() noexcept
{
    auto objects = std::move(objects_);
    objects_.clear();
    objects.clear();
}

void CBaseOutputTree::ClearDestinations(bool, bool) noexcept {}

uint16_t CBaseOutputTree::CountDestinations(bool, bool) const noexcept
{
    return 0;
}

bool CBaseOutputTree::HasActiveDestinations(bool) const noexcept
{
    return false;
}

void CBaseOutputTree::Step(bool) noexcept {}

uint16_t CBaseOutputTree::FlushAll() noexcept
{
    return 0;
}

void CBaseOutputTree::StartRecording() noexcept {}

void CBaseOutputTree::StopRecording() noexcept {}

void CBaseOutputTree::SetSetupDataExcluded(bool) noexcept {}

uint8_t CBaseOutputTree::UpdateFlowState() noexcept
{
    return 0;
}

bool CBaseOutputTree::OnDeviceLost(const QVNS::DeviceID&) noexcept
{
    return false;
}

bool CBaseOutputTree::OnDeviceFound(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CBaseOutputTree::RenumberDestinations(const QVNS::DeviceID&, uint32_t) noexcept {}

uint32_t CBaseOutputTree::SetupDataSize() const noexcept
{
    return 0;
}

bool CBaseOutputTree::WriteSetupData(uint8_t*, uint32_t) const noexcept
{
    return false;
}

uint16_t CBaseOutputTree::RestoreSetupData(const uint8_t*, uint32_t) noexcept
{
    return 0;
}

void CBaseOutputTree::ReleaseHandlers() noexcept {}

} // namespace QVMOXI
