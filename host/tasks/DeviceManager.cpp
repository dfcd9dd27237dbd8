/*
 * Keeps the host's local devices in a map ordered by identity, which owns a reference to each, and
 * drives their declarations, message routing and periodic work. A device enters through Insert and
 * leaves through Withdraw, and a renumbering takes the entry out and puts it back, so the map key
 * and the device's own identity stay equal. Incoming messages first report their sender through
 * NoteSource and then reach the addressed devices, or all of them for a broadcast. Replies to
 * declaration requests pass through ApplyIdentity, which ends by telling the core once no device
 * is still resolving. Slower reactions are left as flags (recheck_, redeclareAll_, inputsPending_)
 * that the step methods pick up later.
 */
#include "host/tasks/DeviceManager.h"

#include "host/core/MOXICore.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/devices/LocalDevice.h"
#include "host/messages/AppInternalControlMessage.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/DeviceSearchRecords.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMControlMessages.h"

#include <chrono>
#include <thread>
#include <vector>

namespace QVMOXI
{

namespace
{

/** The pause after each root device's declaration request. */
void PauseBetweenDeclarations() noexcept
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

/** "/" and "\" become "-"; false when the copy cannot be held. */
bool CopyDeviceName(const char* name, QVNS::UTF8String& copy) noexcept
{
    return copy.AssignText(name) && copy.ReplacePathSeparators();
}

/** The flags that a class word adds. */
uint32_t FlagsOfClassWord(uint32_t classWord) noexcept
{
    // A class word of 0 adds nothing, while a non-zero word whose bits 25 to 27 are clear adds
    // 0x20000. So 0x2 gives 0x20000 and 0x02000002 gives 0x10000.
    if (classWord == 0)
        return 0;
    switch (classWord & 0x0E000000)
    {
    case 0:
        return 0x20000;
    case 0x2000000:
        return 0x10000;
    case 0x4000000:
        return 0x8000;
    default:
        return 0;
    }
}

} // namespace

// The sub-device number is compared last, so a device and its sub-devices are neighbours in the
// map. ContainsDevice depends on this order.
bool CDeviceManager::IdentityLess::operator()(const QVNS::DeviceID& a, const QVNS::DeviceID& b) const noexcept
{
    if (a.maker != b.maker)
        return a.maker < b.maker;
    if (a.model != b.model)
        return a.model < b.model;
    if (a.device != b.device)
        return a.device < b.device;
    return a.subDevice < b.subDevice;
}

CDeviceManager::CDeviceManager(IDeviceManagerCore& core) noexcept : core_(core) {}

CDeviceManager::~CDeviceManager()
{
    // The devices go without a removal message, since false keeps Withdraw from calling
    // SendRemoved.
    RemoveAll(false);
}

template <class Visit> void CDeviceManager::ForEachDevice(Visit visit) noexcept
{
    // Each visited device is held and its successor found by identity, so a
    // device removed by the visit does not break the walk.
    for (auto it = devices_.begin(); it != devices_.end();)
    {
        // A device that joins the map during the walk is visited too if its identity lies above
        // the current one; one that sorts below is missed.
        QVNS::ObjectRef<CBaseLocalDevice> held = it->second;
        const QVNS::DeviceID identity = it->first;
        visit(*held);
        it = devices_.upper_bound(identity);
    }
}

// --- Creation and removal --------------------------------------------------------------

CBaseLocalDevice* CDeviceManager::Insert(CBaseLocalDevice* device) noexcept
{
    // Takes over the caller's reference, also when it fails. The returned pointer is borrowed from
    // the map and carries no reference of its own.
    if (device == nullptr)
        return nullptr;
    auto ref = QVNS::ObjectRef<CBaseLocalDevice>::Adopt(device);
    try
    {
        // An identity that is already present leaves the existing entry untouched.
        if (!devices_.emplace(device->GetIdentity(), ref).second)
            return nullptr; // ref releases the device
    }
    catch (const std::exception& error)
    {
        QVG::Log("DeviceManager: a local device was not kept: %s\n", error.what());
        return nullptr;
    }
    return device;
}

// Finds a free identity before a device is built. Without renumber a taken identity fails and the
// host is notified; with it the device number counts upwards, so if 5 and 6 are taken, a request
// for 5 yields 7. The caller's identity changes only on success.
bool CDeviceManager::ReserveDeviceID(bool renumber, QVNS::DeviceID& identity) noexcept
{
    if (!Contains(identity))
        return true;
    if (!renumber)
    {
        core_.PostHostNotification(QVNS::MNT_LocalDeviceIDInUse);
        return false;
    }
    QVNS::DeviceID candidate = identity;
    while (Contains(candidate))
    {
        // The search stops here so that the number can neither reach 0xFFFFFFFF nor wrap to 0. The
        // failure posts no notification.
        if (candidate.device >= 0xFFFFFFFE)
            return false;
        ++candidate.device;
    }
    identity = candidate;
    core_.PostHostNotification(QVNS::MNT_LocalDeviceIDChanged);
    return true;
}

CBaseLocalDevice* CDeviceManager::CreateLocalDevice(Factory factory, uint16_t model, uint32_t deviceNumber,
                                                    bool renumber, uint32_t flags, uint32_t classWord,
                                                    const char* name) noexcept
{
    QVNS::UTF8String copy;
    // The name is checked and copied before an identity is reserved, so a bad name causes no
    // notification about identities.
    if (factory == nullptr || name == nullptr || !CopyDeviceName(name, copy))
        return nullptr;
    QVNS::DeviceID identity(kMakerCode, model, deviceNumber, 0);
    if (!ReserveDeviceID(renumber, identity))
        return nullptr;
    // This bit must be set before FlagsOfClassWord runs below: it turns a class word of 0 into 2,
    // which then adds the flag 0x20000.
    if (core_.GetDeviceCore().GetFlowControl().GetIncomingWindow() != 0)
        classWord |= 0x2;
    // The number comes from identity, not from deviceNumber, because the reservation may have
    // moved it. An empty name reaches the factory as null.
    CBaseLocalDevice* device = Insert(factory(*this, model, identity.device, 0, renumber ? 1 : 0,
                                              static_cast<int32_t>(flags | FlagsOfClassWord(classWord)),
                                              classWord, copy.IsEmpty() ? nullptr : copy.GetText()));
    // A null parent makes the device a root. It is attached only after the map has accepted it, so
    // a rejected device never enters the tree.
    if (device != nullptr)
        device->AttachToParent(nullptr);
    return device;
}

CBaseLocalDevice* CDeviceManager::CreateSubDevice(Factory factory, CBaseLocalDevice& parent,
                                                  uint16_t subDeviceNumber, uint32_t flags,
                                                  uint32_t classWord, const char* name) noexcept
{
    // The parent's tree is marked as changed before any check, so this happens even when no
    // sub-device results.
    parent.MarkTreeChanged();
    QVNS::UTF8String copy;
    if (factory == nullptr || !CopyDeviceName(name != nullptr ? name : parent.GetName().GetText(), copy))
        return nullptr;
    // A sub-device shares maker, model and device number with its parent, and takes over the
    // parent's name when none is given as well as its renumbering permission.
    const QVNS::DeviceID& p = parent.GetIdentity();
    const QVNS::DeviceID identity(p.maker, p.model, p.device, subDeviceNumber);
    // Number 0 belongs to the root itself. A number in use is refused rather than moved on, unlike
    // the device number of a root.
    if (subDeviceNumber == 0 || Contains(identity))
        return nullptr;
    if (core_.GetDeviceCore().GetFlowControl().GetIncomingWindow() != 0)
        classWord |= 0x2;
    CBaseLocalDevice* device =
        Insert(factory(*this, p.model, p.device, subDeviceNumber, parent.GetAllowRenumber(),
                       static_cast<int32_t>(flags | FlagsOfClassWord(classWord)), classWord,
                       copy.IsEmpty() ? nullptr : copy.GetText()));
    if (device != nullptr)
        device->AttachToParent(&parent);
    return device;
}

bool CDeviceManager::CreateMOXIDevice() noexcept
{
    const uint64_t t = QVG::GetTimeMicroseconds();
    const auto lo = static_cast<uint32_t>(t);
    const auto hi = static_cast<uint32_t>(t >> 32);
    // Folds the 64-bit clock into 14 bits, giving a number from 0 to 16383. With lo 0x00020005 and
    // hi 1 the XOR is 0x20006, and the mask leaves 6. The number is not checked beforehand: if the
    // identity is taken, Insert refuses it and the method returns false.
    const uint32_t number = (lo ^ (lo >> 16) ^ hi ^ (hi >> 16)) & 0x3FFF;
    CBaseLocalDevice* device = Insert(CLocalDevice::Create(*this, kOwnDeviceModel, number, 0, 1,
                                                           static_cast<int32_t>(kOwnDeviceFlags), 0, "MOXI"));
    if (device == nullptr)
        return false;
    device->AttachToParent(nullptr);
    return true;
}

void CDeviceManager::Withdraw(CBaseLocalDevice& device, bool connected) noexcept
{
    // Erasing the map entry below may drop the last other reference, so this one keeps the device
    // valid until the method returns.
    const QVNS::ObjectRef<CBaseLocalDevice> held = QVNS::ObjectRef<CBaseLocalDevice>::Share(&device);
    // The removal is sent while the device is still in the tree and the map, and before those of
    // its children.
    if (connected)
        device.SendRemoved();
    // The loop ends because each call detaches the child it is given, which makes the next sibling
    // the first child.
    while (CBaseLocalDevice* child = device.GetFirstChild())
        Withdraw(*child, connected);
    device.DetachFromParent();
    // The position of DeviceStep may name this device, so the next round starts again at the front
    // of the map.
    cursorSet_ = false;
    if (activeDevice_ == &device)
        activeDevice_ = nullptr;
    devices_.erase(device.GetIdentity());
}

bool CDeviceManager::RemoveLocalDevice(CBaseLocalDevice& device) noexcept
{
    // Comparing pointers, not just identities, refuses an object that is not the registered one,
    // for example a device that has already been removed.
    if (Find(device.GetIdentity()) != &device)
        return false;
    // A running learn is stopped whichever device is being removed, and before the tree changes.
    if (activeDevice_ != nullptr)
        activeDevice_->StopLearn();
    core_.RestartNetworkStableTimer();
    Withdraw(device, true);
    return true;
}

void CDeviceManager::RemoveAll(bool connected) noexcept
{
    // One call can take out several entries because a device's children go with it, so the loop
    // starts from the front each time instead of advancing an iterator.
    while (!devices_.empty())
        Withdraw(*devices_.begin()->second, connected);
    firstRoot_ = nullptr;
}

// --- Lookup ----------------------------------------------------------------------------

CBaseLocalDevice* CDeviceManager::Find(const QVNS::DeviceID& identity) const noexcept
{
    const auto found = devices_.find(identity);
    return found == devices_.end() ? nullptr : found->second.Get();
}

bool CDeviceManager::ContainsDevice(const QVNS::DeviceID& identity) const noexcept
{
    // The lookup starts at the root identity and accepts the first entry at or after it if that
    // has the same root. It therefore succeeds even when only a sub-device of that root is
    // registered.
    const QVNS::DeviceID root = identity.GetRootDeviceID();
    const auto found = devices_.lower_bound(root);
    return found != devices_.end() && found->first.GetRootDeviceID() == root;
}

QVNS::DeviceID CDeviceManager::GetOwnDeviceID() const noexcept
{
    for (const auto& entry : devices_)
    {
        // The own device is recognised by maker and model alone, since CreateMOXIDevice draws its
        // number from the clock. Without such a device the result is a null identity.
        if (entry.first.maker == kOwnDeviceMaker && entry.first.model == kOwnDeviceModel)
            return entry.first;
    }
    return QVNS::DeviceID();
}

CBaseLocalDevice* CDeviceManager::GetFirst() const noexcept
{
    return devices_.empty() ? nullptr : devices_.begin()->second.Get();
}

CBaseLocalDevice* CDeviceManager::GetNext(const CBaseLocalDevice& device) const noexcept
{
    // Searching by identity instead of by iterator also works when device has left the map in the
    // meantime; the result is then the next higher one.
    const auto next = devices_.upper_bound(device.GetIdentity());
    return next == devices_.end() ? nullptr : next->second.Get();
}

// Returns the first match in identity order. The record is written only on a match, so after a
// null result it still holds the caller's values.
CBaseLocalDevice* CDeviceManager::FindLocalDeviceFiltered(uint8_t options, const QVNS::DeviceID& parent,
                                                          const uint32_t (&masks)[6],
                                                          QVG::DeviceEnumerationRecord& record) const noexcept
{
    constexpr uint32_t kAny = 0xFFFFFFFF;
    for (const auto& entry : devices_)
    {
        CBaseLocalDevice& device = *entry.second;
        const CBaseLocalDevice* up = device.GetParent();
        // Bit 0 of options accepts a device at any place in the tree. Otherwise a null parent
        // selects the roots, and any other parent selects its direct children only.
        const bool placed = (options & 1) != 0 ||
                            (parent.IsNull() ? up == nullptr : up != nullptr && up->GetIdentity() == parent);
        const uint32_t aggregate = device.GetAggregateFlags();
        // The device needs at least one bit of masks[0] and none of masks[1]. All ones in masks[0]
        // drops the first condition, so even a device without flags passes it, whereas 0 there
        // matches nothing.
        const bool flagsPass =
            (masks[0] == kAny || (masks[0] & aggregate) != 0) && (masks[1] & aggregate) == 0;
        const bool inputsPass = (masks[2] == kAny || (masks[2] & device.GetAggregateInputFlags()) != 0) &&
                                (masks[2] & device.GetInputFlags()) == 0;
        const bool outputsPass = (masks[4] == kAny || (masks[4] & device.GetAggregateOutputFlags()) != 0) &&
                                 (masks[4] & device.GetOutputFlags()) == 0;
        if (!placed || !flagsPass || !inputsPass || !outputsPass)
            continue;
        record.firstIdentity = device.GetIdentity();
        record.secondIdentity = parent;
        for (size_t i = 0; i < 6; ++i)
            record.values[i] = masks[i];
        // Bit 0 of options moves to bit 2 and bit 1 to bit 7, while higher bits fall out in the
        // cast. Options 1 gives 0x07 and options 3 gives 0x87.
        record.flags = static_cast<uint8_t>(((options & 0xFE) << 6) | ((options & 1) << 2) | 3);
        return &device;
    }
    return nullptr;
}

// --- Routing ---------------------------------------------------------------------------

void CDeviceManager::NoteSource(const QVNS::DeviceID& source) noexcept
{
    OnRemoteDeviceHeard(source, false);
}

// True means that the route is known, not that a device took the message: a missing decoded
// message or an unknown destination still returns true.
bool CDeviceManager::HandlePortMessage(PortRoute route, const QVG::CQVContainerMessage& container,
                                       QVG::CQVMessage_Generic& message,
                                       CAppInternalControlMessage* decoded) noexcept
{
    switch (route)
    {
    case PortRoute::AppToDestinations:
        HandleAppToDestinations(container);
        return true;
    case PortRoute::AppInternalControl:
        if (decoded != nullptr)
            HandleInternalControl(container, *decoded);
        return true;
    case PortRoute::AppPipeData:
        if (decoded == nullptr)
            return true;
        // The sender is reported before delivery, so the devices have heard of it by the time they
        // handle its data.
        NoteSource(container.GetSource().id);
        // For pipe data and requests an empty destination list addresses every local device; pipe
        // data then uses object number 0. The routes that go to destinations deliver nothing in
        // that case.
        if (container.GetDestinations().GetCount() == 0)
        {
            ForEachDevice([&](CBaseLocalDevice& device) { device.DeliverPipeData(0, *decoded); });
            return true;
        }
        ForEachDestination(container.GetDestinations(), [&](CBaseLocalDevice& device, uint16_t object)
                           { device.DeliverPipeData(object, *decoded); });
        return true;
    case PortRoute::SystemToDestinations:
        HandleSystemToDestinations(container, message);
        return true;
    case PortRoute::SystemBroadcast:
        HandleBroadcastSystemMessage(container, message);
        return true;
    case PortRoute::Request:
        NoteSource(container.GetSource().id);
        if (container.GetDestinations().GetCount() == 0)
        {
            ForEachDevice([&](CBaseLocalDevice& device) { device.DispatchRequest(container, message); });
            return true;
        }
        ForEachDestination(container.GetDestinations(), [&](CBaseLocalDevice& device, uint16_t)
                           { device.DispatchRequest(container, message); });
        return true;
    case PortRoute::DestinationProbeReply:
        OnRemoteDeviceHeard(container.GetSource().id, false);
        return true;
    default:
        return false;
    }
}

template <class Visit>
void CDeviceManager::ForEachDestination(const QVG::EndpointArray& destinations, Visit visit) noexcept
{
    for (uint16_t i = 0; i < destinations.GetCount(); ++i)
    {
        const QVNS::Endpoint destination = destinations.GetAt(i);
        // Destinations on other hosts are not found here and are skipped. The reference keeps the
        // device alive should the visit remove it, and a device listed twice is visited twice,
        // once for each object number.
        const QVNS::ObjectRef<CBaseLocalDevice> device =
            QVNS::ObjectRef<CBaseLocalDevice>::Share(Find(destination.id));
        if (device)
            visit(*device, destination.number);
    }
}

void CDeviceManager::HandleAppToDestinations(const QVG::CQVContainerMessage& container) noexcept
{
    NoteSource(container.GetSource().id);
    ForEachDestination(container.GetDestinations(), [&](CBaseLocalDevice& device, uint16_t object)
                       { device.DeliverAppMessage(object, container); });
    // The recording destinations are a separate list, so a device named in both gets the same
    // container through both calls.
    ForEachDestination(container.GetRecordingDestinations(), [&](CBaseLocalDevice& device, uint16_t object)
                       { device.DeliverRecordingMessage(object, container); });
}

void CDeviceManager::HandleInternalControl(const QVG::CQVContainerMessage& container,
                                           CAppInternalControlMessage& message) noexcept
{
    NoteSource(container.GetSource().id);
    ForEachDestination(container.GetDestinations(), [&](CBaseLocalDevice& device, uint16_t object)
                       { device.DispatchInternalControl(object, message); });
}

void CDeviceManager::HandleSystemToDestinations(const QVG::CQVContainerMessage& container,
                                                QVG::CQVMessage_Generic& message) noexcept
{
    NoteSource(container.GetSource().id);
    ForEachDestination(container.GetDestinations(), [&](CBaseLocalDevice& device, uint16_t)
                       { device.DispatchSystemMessage(container, message); });
}

void CDeviceManager::HandleBroadcastSystemMessage(const QVG::CQVContainerMessage& container,
                                                  QVG::CQVMessage_Generic& message) noexcept
{
    NoteSource(container.GetSource().id);
    // Two signal codes are for the manager itself and return early, so the devices do not see
    // them. All other messages go to every device.
    if (const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(&message))
    {
        if (signal->GetSignalCode() == 0x2203)
        {
            // Registers the sender as a watcher under a null device identity, with the signal's
            // first value.
            static_cast<void>(core_.GetDeviceCore().GetWatchNotifications().AddWatcher(
                QVNS::DeviceID(), container.GetSource().id, signal->GetValue(0)));
            return;
        }
        if (signal->GetSignalCode() == 0x3030)
        {
            // While a controller of this host learns, it stays the host's learning one: a
            // peer's beacon neither replaces nor ends it (outputs keep refusing, a second
            // local learn still stops it).
            if (activeDevice_ == nullptr)
                SetActiveEndpoint(signal->GetValue(0) != 0, nullptr, signal->GetEndpoint());
            return;
        }
    }
    ForEachDevice([&](CBaseLocalDevice& device) { device.DispatchSystemMessage(container, message); });
}

void CDeviceManager::NotifySelectorItemListChanged(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept
{
    ForEachDevice([&](CBaseLocalDevice& device) { device.AnnounceSelectorListChange(list, itemIndex); });
}

void CDeviceManager::NotifyIndexListChanged(QVNS::IIndexList* list) noexcept
{
    ForEachDevice([&](CBaseLocalDevice& device) { device.AnnounceIndexListChange(list); });
}

// --- Remote devices --------------------------------------------------------------------

void CDeviceManager::OnRemoteDeviceHeard(const QVNS::DeviceID& identity, bool all) noexcept
{
    // A null identity names nobody and counts only together with all.
    if (identity.IsNull() && !all)
        return;
    ForEachDevice([&](CBaseLocalDevice& device)
                  { static_cast<void>(device.OnRemoteDeviceHeard(identity, all)); });
    // The flow states are not updated here but in the next ProcessPendingDeclarations, so many
    // messages in a short time cost one pass instead of one each.
    recheck_ = true;
}

bool CDeviceManager::OnRemoteDeviceLost(const QVNS::DeviceID& identity) noexcept
{
    bool changed = false;
    // The call stands to the left of ||, so every device hears of the loss. The other way round,
    // the first change would short-circuit the calls to the rest.
    ForEachDevice([&](CBaseLocalDevice& device)
                  { changed = device.OnRemoteDeviceLost(identity) || changed; });
    return changed;
}

// --- Declarations ----------------------------------------------------------------------

bool CDeviceManager::StartDeclarations() noexcept
{
    ForEachDevice(
        [&](CBaseLocalDevice& device)
        {
            // Only roots ask for duplicate resolution; sub-devices follow once the reply for their
            // root arrives in ApplyIdentity.
            if (device.GetParent() != nullptr)
                return;
            device.UpdateFlags();
            if (!device.RequestDuplicateResolution())
                QVG::Log("DeviceManager: the duplicate-resolution request of %s was not sent\n",
                         QVNS::Endpoint(device.GetIdentity(), 0).ToString().GetText());
            // This blocks the calling thread, so ten roots take at least 30 ms.
            PauseBetweenDeclarations();
        });
    // If no device is resolving after the requests, for example because there are none, no reply
    // would report the end, so it is reported here.
    if (!IsDeclarationPending())
        core_.OnDeclarationsDone();
    return true;
}

bool CDeviceManager::IsDeclarationPending() const noexcept
{
    for (const auto& entry : devices_)
    {
        if (entry.second->GetDeclarationState() == kStateResolving)
            return true;
    }
    return false;
}

void CDeviceManager::ResetAllDeclarations() noexcept
{
    ForEachDevice([](CBaseLocalDevice& device) { device.SetState(kStateUndeclared, 3); });
    core_.RestartNetworkStableTimer();
}

void CDeviceManager::RedeclareDevicesOfRoot(const QVNS::DeviceID& identity) noexcept
{
    ForEachDevice(
        [&](CBaseLocalDevice& device)
        {
            // A device without a root pointer counts as its own root. The identity of a sub-device
            // therefore matches nothing, and only the timer is restarted.
            const CBaseLocalDevice* root = device.GetRoot() != nullptr ? device.GetRoot() : &device;
            if (root->GetIdentity() == identity)
                device.SetState(kStateUndeclared, 3);
        });
    core_.RestartNetworkStableTimer();
}

// Declares everything below device, depth first. Sub-devices do not ask for resolution themselves:
// an undeclared one becomes declared on the strength of its root and sends an update, any other
// sends its declaration again.
void CDeviceManager::ResetSubDeviceDeclarations(CBaseLocalDevice& device) noexcept
{
    for (CBaseLocalDevice* child = device.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        const QVNS::ObjectRef<CBaseLocalDevice> held = QVNS::ObjectRef<CBaseLocalDevice>::Share(child);
        if (child->GetDeclarationState() != kStateUndeclared)
        {
            static_cast<void>(child->SendDeclaration());
        }
        else
        {
            child->TrimAddressTables();
            if (child->GetDeclarationState() != kStateDeclared)
                child->SetState(kStateDeclared, 2);
            static_cast<void>(child->SendDeclarationUpdate(false));
        }
        ResetSubDeviceDeclarations(*child);
    }
}

void CDeviceManager::RenumberLocalDevice(CBaseLocalDevice& device, uint32_t deviceNumber) noexcept
{
    if (device.GetIdentity().device == deviceNumber)
        return;
    const auto found = devices_.find(device.GetIdentity());
    if (found == devices_.end() || found->second.Get() != &device)
        return;
    // The number is part of the map key, so the entry has to come out before it changes and go in
    // again under the new one. The reference is moved out first because erasing the entry would
    // otherwise release the device.
    QVNS::ObjectRef<CBaseLocalDevice> held = std::move(found->second);
    devices_.erase(found);
    device.SetDeviceNumber(deviceNumber);
    // The walk position of DeviceStep was chosen in the old order and is dropped.
    cursorSet_ = false;
    try
    {
        devices_.emplace(device.GetIdentity(), std::move(held));
    }
    catch (const std::exception& error)
    {
        QVG::Log("DeviceManager: a renumbered device was lost: %s\n", error.what());
    }
}

// Carries out the identity a device was given or confirmed. If root number 5 becomes 7, the map
// entry moves first, then the device is told, declared and announced, and its sub-devices follow.
// With equal identities the renumbering steps fall away, but the device is still declared.
void CDeviceManager::ApplyIdentity(const QVNS::DeviceID& oldIdentity, const QVNS::DeviceID& newIdentity,
                                   bool resolution) noexcept
{
    const QVNS::ObjectRef<CBaseLocalDevice> device =
        QVNS::ObjectRef<CBaseLocalDevice>::Share(Find(oldIdentity));
    if (!device)
        return;
    const bool renumbering = oldIdentity.device != newIdentity.device;
    if (renumbering)
        RenumberLocalDevice(*device, newIdentity.device);
    device->TrimAddressTables();
    if (renumbering)
        device->NotifyEvent(0);
    if (device->GetDeclarationState() != kStateDeclared)
        device->SetState(kStateDeclared, 2);
    static_cast<void>(device->SendDeclarationUpdate(renumbering));
    // A confirmed resolution reaches the sub-devices even when the number stays the same, because
    // they wait for their root.
    if (device->GetIdentity().subDevice == 0 && (renumbering || resolution))
    {
        // The sub-devices must carry the new number before they are declared, or they would be
        // announced under the old one.
        device->SyncSubDeviceNumbers();
        ResetSubDeviceDeclarations(*device);
    }
    if (!IsDeclarationPending())
        core_.OnDeclarationsDone();
    // Needs the old identity to find the entries to change, which is why the parameter must not be
    // replaced by the device's current identity.
    device->RenumberDestinations(oldIdentity, newIdentity.device);
}

void CDeviceManager::OnDuplicateResolutionReply(
    const QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply& reply) noexcept
{
    using Reply = QVG::CQVMessage_LM_RootDeviceDuplicateResolutionReply;
    if (reply.GetStatus() == Reply::kStatusTakeIdentity)
    {
        ApplyIdentity(reply.GetRequested(), reply.GetGranted(), true);
        return;
    }
    // A refusal only informs the host; the device's declaration state stays as it was.
    if (reply.GetStatus() == Reply::kStatusRefused)
    {
        core_.PostHostNotification(QVNS::MNT_DuplicateResolutionRefused);
        return;
    }
    const QVNS::ObjectRef<CBaseLocalDevice> device =
        QVNS::ObjectRef<CBaseLocalDevice>::Share(Find(reply.GetRequested()));
    if (!device)
        return;
    switch (reply.GetStatus())
    {
    case 3:
        device->SetState(kStateUndeclared, 4);
        break;
    case 4:
        device->SetState(kStateUndeclared, 1);
        break;
    case 5:
        device->SetState(kStateUndeclared, 5);
        break;
    default:
        break;
    }
}

void CDeviceManager::OnIdentityChanged(const QVG::CQVMessage_LM_DeviceIdentityChanged& message) noexcept
{
    // With false the sub-devices are touched only if the device number really changed.
    ApplyIdentity(message.GetOldIdentity(), message.GetNewIdentity(), false);
}

uint32_t CDeviceManager::TranslateLostReason(uint16_t reason) noexcept
{
    switch (reason)
    {
    case 1:
        return 16;
    case 3:
        return 17;
    case 4:
    case 5:
        return 18;
    case 16:
        return 32;
    case 17:
        return 33;
    case 18:
        return 34;
    case 19:
        return 48;
    case 20:
        return 49;
    default:
        // Reason 2 and all values not listed become 0.
        return 0;
    }
}

void CDeviceManager::OnDeviceLost(const QVG::CQVMessage_LM_DeviceLostOrNotFound& message) noexcept
{
    const uint16_t reason = message.GetReason();
    // Reasons 19 and 20 have a translation but do not undo the declaration; the core still hears
    // of them below.
    const bool redeclares = reason == 1 || (reason >= 3 && reason <= 5) || (reason >= 16 && reason <= 18);
    const QVNS::ObjectRef<CBaseLocalDevice> device =
        QVNS::ObjectRef<CBaseLocalDevice>::Share(Find(message.GetDevice()));
    if (redeclares && device)
    {
        device->SetState(kStateUndeclared, 3);
        // This reaches the sub-devices when the lost device is a root, and restarts the network
        // timer in either case.
        RedeclareDevicesOfRoot(message.GetDevice());
    }
    // The core is told even if the device is not a local one.
    core_.OnDeviceDiscarded(message.GetDevice(), TranslateLostReason(reason));
}

void CDeviceManager::ProcessPendingDeclarations() noexcept
{
    // Flow control asks through the core (a window reopened, a peer forgotten, the transport).
    if (core_.GetDeviceCore().TakeFlowRecheck())
        recheck_ = true;
    if (recheck_)
    {
        // Cleared before the walk, so a recheck requested while the devices update survives for
        // the next pass.
        recheck_ = false;
        ForEachDevice([](CBaseLocalDevice& device) { device.UpdateFlowStates(); });
    }
    // While a device is still resolving, redeclareAll_ stays set and the next check tries again.
    if (!redeclareAll_ || IsDeclarationPending())
        return;
    for (CBaseLocalDevice* root = firstRoot_; root != nullptr;)
    {
        const QVNS::ObjectRef<CBaseLocalDevice> held = QVNS::ObjectRef<CBaseLocalDevice>::Share(root);
        if (root->GetDeclarationState() != kStateResolving)
            root->UpdateFlags();
        // A declared root only repeats its declaration and those of its sub-devices; an undeclared
        // one has to go through resolution first. A root that is resolving is left alone.
        if (root->GetDeclarationState() == kStateDeclared)
        {
            static_cast<void>(root->SendDeclaration());
            ResetSubDeviceDeclarations(*root);
        }
        else if (root->GetDeclarationState() == kStateUndeclared)
        {
            static_cast<void>(root->RequestDuplicateResolution());
        }
        PauseBetweenDeclarations();
        // The next sibling is read while held still keeps this root alive.
        root = root->GetNextSibling();
    }
    redeclareAll_ = false;
}

// --- Periodic steps --------------------------------------------------------------------

bool CDeviceManager::DeviceStep(uint32_t now) noexcept
{
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 50 it
    // gives 66.
    if (now - lastDeviceStep_ < deviceStepInterval_)
        return false;
    lastDeviceStep_ = now;
    // Declarations are checked before the test for an empty map, so flow rechecks are consumed
    // even without devices.
    if (now - lastDeclarationCheck_ > kDeclarationCheckMilliseconds)
    {
        lastDeclarationCheck_ = now;
        ProcessPendingDeclarations();
    }
    if (devices_.empty())
        return false;
    // If the device at the cursor is gone, lower_bound yields the next higher one. With devices A,
    // B and C and the cursor at B, the round runs B, C, A.
    auto it = cursorSet_ ? devices_.lower_bound(cursor_) : devices_.begin();
    if (it == devices_.end())
        it = devices_.begin();
    const QVNS::DeviceID start = it->first;
    // One round, starting at the cursor; a device removed by its step does not break it.
    for (size_t visited = 0, n = devices_.size(); visited < n && !devices_.empty(); ++visited)
    {
        const QVNS::ObjectRef<CBaseLocalDevice> device = it->second;
        static_cast<void>(device->Tick(now));
        // The identity is read after the tick, through the held reference, so the walk continues
        // from a number the tick may have changed.
        it = devices_.upper_bound(device->GetIdentity());
        if (it == devices_.end())
            it = devices_.begin();
        if (it == devices_.end() || it->first == start)
            break;
    }
    if (!devices_.empty())
    {
        cursor_ = it == devices_.end() ? devices_.begin()->first : it->first;
        cursorSet_ = true;
    }
    deviceStepInterval_ = 100;
    return false;
}

bool CDeviceManager::InputStep(uint32_t now) noexcept
{
    if (now - lastInputStep_ <= kInputStepMilliseconds)
        return false;
    lastInputStep_ = now;
    const bool pending = inputsPending_;
    if (!pending)
        return false;
    // Cleared before the devices run, so input that becomes pending during the walk is handled in
    // the next step.
    inputsPending_ = false;
    ForEachDevice([](CBaseLocalDevice& device) { static_cast<void>(device.RunInputStep()); });
    return pending;
}

void CDeviceManager::ActiveEndpointStep(uint32_t now) noexcept
{
    // An expiry of 0 means that no endpoint is active. The signed difference copes with clock
    // wrap: with expiry 0x10 and now 0xFFFFFFF0 it is -32, so the time is not yet up.
    if (activeExpiry_ == 0 || static_cast<int32_t>(now - activeExpiry_) < 0)
        return;
    activeExpiry_ = 0;
    // A learning device of this host is stopped through its own StopLearn; for an endpoint
    // reported by a peer, which has no device here, the host is notified directly.
    if (activeDevice_ != nullptr)
        activeDevice_->StopLearn();
    else
        core_.GetDeviceCore().PostHostNotification(QVNS::MNT_ActiveEndpointCleared, activeEndpoint_);
    activeEndpoint_.Clear();
}

void CDeviceManager::SetActiveEndpoint(bool active, CBaseLocalDevice* device,
                                       const QVNS::Endpoint& record) noexcept
{
    if (active)
    {
        activeDevice_ = device;
        // A repeated report of the same endpoint only extends its time, so the host gets one
        // notification instead of one for each beacon.
        if (activeExpiry_ == 0 || activeEndpoint_ != record)
        {
            activeEndpoint_ = record;
            core_.GetDeviceCore().PostHostNotification(QVNS::MNT_ActiveEndpointChanged, record);
        }
        activeExpiry_ = QVG::GetTimeMilliseconds() + kActiveEndpointMilliseconds;
        // 0 is reserved for "none active", so a sum that wraps to exactly 0 becomes 1, one
        // millisecond late.
        if (activeExpiry_ == 0)
            activeExpiry_ = 1;
        return;
    }
    // Clearing when nothing is active posts no notification. The endpoint is passed on before it
    // is cleared below.
    if (activeExpiry_ != 0 || !activeEndpoint_.IsNull())
        core_.GetDeviceCore().PostHostNotification(QVNS::MNT_ActiveEndpointCleared, activeEndpoint_);
    activeExpiry_ = 0;
    activeEndpoint_.Clear();
    activeDevice_ = nullptr;
}

} // namespace QVMOXI
