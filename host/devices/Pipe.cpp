#include "host/devices/Pipe.h"

#include "host/devices/LocalDevice.h"

#include <iterator>
#include <new>

namespace QVMOXI
{

// The pipes' machinery is minimal here: identity and kind, and the tree
// that holds them. Everything else answers nothing.

CPipe::CPipe(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept
    : CMOXIObject(kObjectType, device.GetCore()), device_(device), id_(id), kind_(kind)
{
}

CPipe* CPipe::Create(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept
{
    auto* pipe = new (std::nothrow) CPipe(device, id, kind);
    if (pipe != nullptr && !pipe->Register(kReleaseLevel))
    {
        pipe->Release();
        return nullptr;
    }
    return pipe;
}

void CPipe::Cleanup() {}

QVNS::IBaseLocalDevice* CPipe::GetDevice() noexcept
{
    return &device_;
}

void CPipe::AddNotificationHandler(QVNS::IPipe_NotificationHandler*) noexcept {}

void CPipe::RemoveNotificationHandler(QVNS::IPipe_NotificationHandler*) noexcept {}

bool CPipe::HasPeer() noexcept
{
    return false;
}

void CPipe::CloseAll() noexcept {}

uint8_t CPipe::Open(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint8_t CPipe::Close(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint8_t CPipe::KeepOnlyPeer(const QVNS::Endpoint&) noexcept
{
    return 0;
}

uint16_t CPipe::GetPeerCount() noexcept
{
    return 0;
}

QVNS::Endpoint CPipe::GetPeer(uint16_t) noexcept
{
    return {};
}

bool CPipe::CanSend() noexcept
{
    return false;
}

uint8_t CPipe::SendMessage(QVNS::IBaseMessage*) noexcept
{
    return 0;
}

uint8_t CPipe::SendMessageEx(QVNS::IBaseMessage*, bool) noexcept
{
    return 0;
}

uint8_t CPipe::Flush() noexcept
{
    return 0;
}

uint8_t CPipe::SendSignal(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const char*,
                          const QVG::EndpointRecord*) noexcept
{
    return 0;
}

uint8_t CPipe::SendPeerControl70() noexcept
{
    return 0;
}

void CPipe::DeliverAppMessages(const QVG::CQVContainerMessage&) noexcept {}

void CPipe::DeliverMessage(QVNS::IBaseMessage&) noexcept {}

void CPipe::OnInternalControl(CAppInternalControlMessage&) noexcept {}

void CPipe::OnDeviceLost(const QVNS::DeviceID&) noexcept {}

void CPipe::OnDeviceFound(const QVNS::DeviceID&) noexcept {}

void CPipe::RenumberPeers(const QVNS::DeviceID&, uint32_t) noexcept {}

bool CPipe::RefreshSourceDevice(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CPipe::ReleaseHandlers() noexcept {}

CPipe* CPipeTree::Create(CBaseLocalDevice& device, uint8_t kind) noexcept
{
    if (pipes_.size() >= kMaximumCount)
        return nullptr;
    const auto id = static_cast<uint16_t>(0xFFFE - pipes_.size());
    auto pipe = QVNS::ObjectRef<CPipe>::Adopt(CPipe::Create(device, id, kind));
    if (!pipe)
        return nullptr;
    CPipe* result = pipe.Get();
    pipes_.emplace(id, std::move(pipe));
    return result;
}

CPipe* CPipeTree::Get(uint16_t id) const noexcept
{
    const auto found = pipes_.find(id);
    return found == pipes_.end() ? nullptr : found->second.Get();
}

CPipe* CPipeTree::GetLast() const noexcept
{
    return pipes_.empty() ? nullptr : pipes_.rbegin()->second.Get();
}

CPipe* CPipeTree::GetPreviousByID(uint16_t id) const noexcept
{
    const auto found = pipes_.find(id);
    if (found == pipes_.end() || found == pipes_.begin())
        return nullptr;
    return std::prev(found)->second.Get();
}

void CPipeTree::ReleaseAll() noexcept
{
    auto pipes = std::move(pipes_);
    pipes_.clear();
    pipes.clear();
}

void CPipeTree::DeliverAppMessages(uint16_t, const QVG::CQVContainerMessage&) noexcept {}

void CPipeTree::DeliverMessage(uint16_t, QVNS::IBaseMessage&) noexcept {}

void CPipeTree::OnDeviceLost(const QVNS::DeviceID&) noexcept {}

void CPipeTree::OnDeviceFound(const QVNS::DeviceID&) noexcept {}

void CPipeTree::RenumberPeers(const QVNS::DeviceID&, uint32_t) noexcept {}

bool CPipeTree::RefreshSourceDevice(const QVNS::DeviceID&) noexcept
{
    return false;
}

void CPipeTree::ReleaseHandlers() noexcept {}

} // namespace QVMOXI
