#include "host/devices/Input.h"

#include "host/devices/LocalDevice.h"
#include "host/devices/Parameter.h"

#include <iterator>
#include <new>

namespace QVMOXI
{

// The input's machinery is minimal here: identity, name, type and section,
// and the tree that holds the inputs. Everything else answers nothing.

CInput::CInput(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
               const QVNS::SectionID& section) noexcept
    : CMOXIObject(kObjectType, device.GetCore()), device_(device), section_(section), type_(typeWord), id_(id)
{
    static_cast<void>(name_.AssignText(name));
}

CInput* CInput::Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
                       const QVNS::SectionID& section) noexcept
{
    auto* input = new (std::nothrow) CInput(device, id, name, typeWord, section);
    if (input != nullptr && !input->Register(kReleaseLevel))
    {
        input->Release();
        return nullptr;
    }
    return input;
}

void CInput::Cleanup() {}

CParameter* CInput::GetFirstParameter() const noexcept
{
    return nullptr;
}

QVNS::IBaseLocalDevice* CInput::GetDevice() noexcept
{
    return &device_;
}

uint32_t CInput::GetType() noexcept
{
    return type_;
}

QVNS::UTF8String CInput::GetName() noexcept
{
    return name_;
}

QVNS::SectionID CInput::GetSectionID() noexcept
{
    return section_;
}

QVNS::Endpoint CInput::GetEndpoint() noexcept
{
    return QVNS::Endpoint(device_.GetIdentity(), id_);
}

void CInput::AddNotificationHandler(QVNS::IInput_NotificationHandler*) noexcept {}

void CInput::RemoveNotificationHandler(QVNS::IInput_NotificationHandler*) noexcept {}

void CInput::AddMessageHandler(QVNS::IInput_NotificationHandler*) noexcept {}

void CInput::RemoveMessageHandler(QVNS::IInput_NotificationHandler*) noexcept {}

void CInput::AddClockListenerHandler(QVNS::IInput_ClockListenerControlNotificationHandler*) noexcept {}

void CInput::RemoveClockListenerHandler(QVNS::IInput_ClockListenerControlNotificationHandler*) noexcept {}

void CInput::AddParameterHandler(QVNS::IInput_ParameterNotificationHandler*) noexcept {}

void CInput::RemoveParameterHandler(QVNS::IInput_ParameterNotificationHandler*) noexcept {}

void CInput::SetType(uint32_t) noexcept {}

void CInput::SetName(const char*) noexcept {}

QVNS::UTF8String CInput::GetPath() noexcept
{
    return {};
}

void CInput::SetSectionID(const QVNS::SectionID&) noexcept {}

bool CInput::IsTypeCompatible(uint32_t) noexcept
{
    return false;
}

QVNS::IParameter* CInput::CreateModifierParameter(const char*, uint32_t, QVNS::IIndexList*, uint16_t,
                                                  uint16_t, uint16_t, const char*, const char*, const char*,
                                                  uint16_t, uint16_t) noexcept
{
    return nullptr;
}

QVNS::IParameter* CInput::CreateSelectorParameter(const char*, uint32_t, QVNS::IIndexList*,
                                                  QVNS::ISelectorItemList*, uint16_t, uint16_t,
                                                  uint16_t) noexcept
{
    return nullptr;
}

QVNS::IParameter* CInput::CreateTextParameter(const char*, uint32_t, QVNS::IIndexList*, uint16_t, uint16_t,
                                              uint16_t) noexcept
{
    return nullptr;
}

void CInput::CreateNumberedTextParameter(const char*, uint16_t) noexcept {}

void CInput::RemoveAllParameters() noexcept {}

uint8_t CInput::NotifySources() noexcept
{
    return 0;
}

QVNS::IParameter* CInput::FindParameter(uint32_t, uint16_t, uint16_t) noexcept
{
    return nullptr;
}

void CInput::SendChangedParameterValues() noexcept {}

bool CInput::HasSource() noexcept
{
    return false;
}

uint8_t CInput::DisconnectSource(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CInput::GetSourceCount() noexcept
{
    return 0;
}

QVNS::Endpoint CInput::GetSource(uint16_t) noexcept
{
    return {};
}

uint8_t CInput::SendSignal(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*,
                           const QVG::EndpointRecord*) noexcept
{
    return 0;
}

uint8_t CInput::SendSourceControl70() noexcept
{
    return 0;
}

uint8_t CInput::SetClockRate(uint8_t) noexcept
{
    return 0;
}

void CInput::DeliverAppMessages(const QVG::CQVContainerMessage&) noexcept {}

void CInput::DeliverRecordingMessages(const QVG::CQVContainerMessage&) noexcept {}

void CInput::DeliverMessage(QVNS::IBaseMessage&) noexcept {}

void CInput::OnInternalControl(CAppInternalControlMessage&) noexcept {}

void CInput::FlushChanges() noexcept {}

void CInput::AgeSources() noexcept {}

void CInput::AnnounceSelectorListChange(QVNS::ISelectorItemList*, uint16_t) noexcept {}

void CInput::AnnounceIndexListChange(QVNS::IIndexList*) noexcept {}

bool CInput::RefreshSourceDevice(const QVNS::DeviceID&) noexcept
{
    return false;
}

bool CInput::OnSourceDeviceLost(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CInput::ReleaseHandlers() noexcept {}

CInput* CInputTree::Create(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                           const QVNS::SectionID& section) noexcept
{
    if (inputs_.size() >= kMaximumCount)
        return nullptr;
    const auto id = static_cast<uint16_t>(inputs_.size());
    auto input = QVNS::ObjectRef<CInput>::Adopt(CInput::Create(device, id, name, typeWord, section));
    if (!input)
        return nullptr;
    CInput* result = input.Get();
    inputs_.emplace(id, std::move(input));
    return result;
}

CInput* CInputTree::Get(uint16_t id) const noexcept
{
    const auto found = inputs_.find(id);
    return found == inputs_.end() ? nullptr : found->second.Get();
}

CInput* CInputTree::GetFirst() const noexcept
{
    return inputs_.empty() ? nullptr : inputs_.begin()->second.Get();
}

CInput* CInputTree::GetLast() const noexcept
{
    return inputs_.empty() ? nullptr : inputs_.rbegin()->second.Get();
}

CInput* CInputTree::GetNext(uint16_t id) const noexcept
{
    auto found = inputs_.find(id);
    if (found == inputs_.end() || ++found == inputs_.end())
        return nullptr;
    return found->second.Get();
}

CInput* CInputTree::GetPrevious(uint16_t id) const noexcept
{
    const auto found = inputs_.find(id);
    if (found == inputs_.end() || found == inputs_.begin())
        return nullptr;
    return std::prev(found)->second.Get();
}

uint32_t CInputTree::GetInputFlags() const noexcept
{
    uint32_t flags = 0;
    for (const auto& entry : inputs_)
    {
        if ((entry.second->GetType() & 0x10000) == 0)
            flags |= entry.second->GetType();
    }
    return flags;
}

void CInputTree::ReleaseAll() noexcept
{
    auto inputs = std::move(inputs_);
    inputs_.clear();
    inputs.clear();
}

void CInputTree::Tick() noexcept {}

void CInputTree::AgeSources() noexcept {}

void CInputTree::DeliverToAll(uint16_t, QVNS::IBaseMessage&) noexcept {}

uint16_t CInputTree::CountSourceValues() const noexcept
{
    return 0;
}

bool CInputTree::RefreshSourceDevice(const QVNS::DeviceID&) noexcept
{
    return false;
}

bool CInputTree::OnDeviceLost(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CInputTree::AnnounceSelectorListChange(QVNS::ISelectorItemList*, uint16_t) noexcept {}

void CInputTree::AnnounceIndexListChange(QVNS::IIndexList*) noexcept {}

void CInputTree::ReleaseHandlers() noexcept {}

CInput* CInputTree::FindFirstMatching(const QVNS::SectionID&) const noexcept
{
    return nullptr;
}

CInput* CInputTree::FindLastMatching(const QVNS::SectionID&) const noexcept
{
    return nullptr;
}

CInput* CInputTree::FindNextMatching(const CInput&, const QVNS::SectionID&) const noexcept
{
    return nullptr;
}

CInput* CInputTree::FindPreviousMatching(const CInput&, const QVNS::SectionID&) const noexcept
{
    return nullptr;
}

} // namespace QVMOXI
