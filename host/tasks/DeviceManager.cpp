#include "host/tasks/DeviceManager.h"

#include "host/core/MOXINotificationCodes.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/wire/ContainerBuilders.h"

namespace QVMOXI
{

bool CDeviceManager::CreateMOXIDevice() noexcept
{
    const uint64_t t = QVG::GetTimeMicroseconds();
    const auto lo = static_cast<uint32_t>(t);
    const auto hi = static_cast<uint32_t>(t >> 32);
    const uint32_t number = (lo ^ (lo >> 16) ^ hi ^ (hi >> 16)) & 0x3FFF;
    try
    {
        LocalDevice device;
        device.identity = QVNS::DeviceID(kOwnDeviceMaker, kOwnDeviceModel, number, 0);
        device.name = QVNS::UTF8String("MOXI");
        device.flags = kOwnDeviceFlags;
        devices_.push_back(std::move(device));
    }
    catch (const std::exception& error)
    {
        QVG::Log("DeviceManager: the own device was not created: %s\n", error.what());
        return false;
    }
    return true;
}

void CDeviceManager::RemoveAll(bool connected) noexcept
{
    for (const LocalDevice& device : devices_)
    {
        if (!connected)
            continue;
        QVG::CQVContainerMessage container;
        if (QVG::AddLMDeviceRemoved(container, device.identity) != nullptr)
            static_cast<void>(core_.SendToNetworkManager(container));
    }
    devices_.clear();
}

const CDeviceManager::LocalDevice* CDeviceManager::Find(const QVNS::DeviceID& identity) const noexcept
{
    for (const LocalDevice& device : devices_)
    {
        if (device.identity == identity)
            return &device;
    }
    return nullptr;
}

CDeviceManager::LocalDevice* CDeviceManager::FindMutable(const QVNS::DeviceID& identity) noexcept
{
    return const_cast<LocalDevice*>(Find(identity));
}

bool CDeviceManager::ContainsDevice(const QVNS::DeviceID& identity) const noexcept
{
    for (const LocalDevice& device : devices_)
    {
        if (device.identity.GetRootDeviceID() == identity.GetRootDeviceID())
            return true;
    }
    return false;
}

QVNS::DeviceID CDeviceManager::GetOwnDeviceID() const noexcept
{
    for (const LocalDevice& device : devices_)
    {
        if (device.identity.maker == kOwnDeviceMaker && device.identity.model == kOwnDeviceModel)
            return device.identity;
    }
    return QVNS::DeviceID();
}

bool CDeviceManager::RequestDuplicateResolution(LocalDevice& device) noexcept
{
    device.state = kStateResolving;
    QVG::CQVContainerMessage container;
    if (QVG::AddLMRootDeviceDuplicateResolutionRequest(container, device.identity, false) == nullptr)
        return false;
    return core_.SendToNetworkManager(container);
}

bool CDeviceManager::SendDeclaration(const LocalDevice& device) noexcept
{
    QVG::DeviceDescriptionWords words;
    words.deviceFlags = device.flags;
    words.aggregateFlags = device.flags;
    words.groupMask = core_.GetHostGroupMask();
    QVG::CQVContainerMessage container;
    if (QVG::AddLMDeviceDeclared(container, device.identity, QVNS::DeviceID(), words, device.name) == nullptr)
        return false;
    return core_.SendToNetworkManager(container);
}

bool CDeviceManager::StartDeclarations() noexcept
{
    for (LocalDevice& device : devices_)
    {
        if (device.identity.subDevice == 0 && !RequestDuplicateResolution(device))
            QVG::Log("DeviceManager: the duplicate-resolution request of %s was not sent\n",
                     QVNS::Endpoint(device.identity, 0).ToString().GetText());
    }
    if (!IsDeclarationPending())
        core_.OnDeclarationsDone();
    return true;
}

bool CDeviceManager::IsDeclarationPending() const noexcept
{
    for (const LocalDevice& device : devices_)
    {
        if (device.state == kStateResolving)
            return true;
    }
    return false;
}

void CDeviceManager::ResetAllDeclarations() noexcept
{
    for (LocalDevice& device : devices_)
        device.state = kStateUndeclared;
    core_.RestartNetworkStableTimer();
}

void CDeviceManager::ApplyIdentity(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity) noexcept
{
    LocalDevice* device = FindMutable(oldIdentity);
    if (device == nullptr)
        return;
    device->identity = newIdentity;
    device->state = kStateDeclared;
    if (!SendDeclaration(*device))
        QVG::Log("DeviceManager: the declaration of %s was not sent\n",
                 QVNS::Endpoint(newIdentity, 0).ToString().GetText());
    if (!IsDeclarationPending())
        core_.OnDeclarationsDone();
}

void CDeviceManager::OnDuplicateResolutionReply(
    const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply& reply) noexcept
{
    if (reply.GetStatus() == QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusTakeIdentity)
    {
        ApplyIdentity(reply.GetRequested(), reply.GetGranted());
        return;
    }
    if (reply.GetStatus() == QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply::kStatusRefused)
    {
        core_.PostHostNotification(QVNS::MNT_DuplicateResolutionRefused);
        return;
    }
    LocalDevice* device = FindMutable(reply.GetRequested());
    if (device != nullptr && reply.GetStatus() >= 3 && reply.GetStatus() <= 5)
        device->state = kStateUndeclared;
}

void CDeviceManager::OnIdentityChanged(const QVG::CQVMessage_LM_DeviceIdentityChanged& message) noexcept
{
    ApplyIdentity(message.GetOldIdentity(), message.GetNewIdentity());
}

uint32_t CDeviceManager::TranslateLostReason(uint16_t reason) noexcept
{
    switch (reason)
    {
    case 1: return 16;
    case 3: return 17;
    case 4: case 5: return 18;
    case 16: return 32;
    case 17: return 33;
    case 18: return 34;
    case 19: return 48;
    case 20: return 49;
    default: return 0;
    }
}

void CDeviceManager::OnDeviceLost(const QVG::CQVMessage_LM_DeviceLostOrNotFound& message) noexcept
{
    const uint16_t reason = message.GetReason();
    const bool redeclares = reason == 1 || (reason >= 3 && reason <= 5) || (reason >= 16 && reason <= 18);
    LocalDevice* device = FindMutable(message.GetDevice());
    if (redeclares && device != nullptr)
    {
        const QVNS::DeviceID root = device->identity.GetRootDeviceID();
        for (LocalDevice& each : devices_)
        {
            if (each.identity.GetRootDeviceID() == root)
                each.state = kStateUndeclared;
        }
        core_.RestartNetworkStableTimer();
    }
    core_.OnDeviceDiscarded(message.GetDevice(), TranslateLostReason(reason));
}

void CDeviceManager::ProcessPendingDeclarations() noexcept
{
    if (!redeclareAll_ || IsDeclarationPending())
        return;
    for (LocalDevice& device : devices_)
    {
        if (device.state == kStateDeclared)
            static_cast<void>(SendDeclaration(device));
        else if (device.state == kStateUndeclared && device.identity.subDevice == 0)
            static_cast<void>(RequestDuplicateResolution(device));
    }
    redeclareAll_ = false;
}

bool CDeviceManager::DeviceStep(uint32_t now) noexcept
{
    if (now - lastDeclarationCheck_ > kDeclarationCheckMilliseconds)
    {
        lastDeclarationCheck_ = now;
        ProcessPendingDeclarations();
    }
    return false;
}

} // namespace QVMOXI
