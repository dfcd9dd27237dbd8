/*
 * Implements the node type of a host's device tree: a device that keeps lists of outputs, inputs,
 * controllers and pipes, has an identity and names, and sends signals and setup data through the
 * core. A factory allocates it, Initialize fills it and registers it last, and Teardown later
 * drops its handlers and endpoint lists. Tree links are raw pointers, with the roots chained from
 * the device manager and children from their parent. Methods that touch the tree or lists mostly
 * hold the core lock, while state bits and device flags are atomic and may be read without it.
 * Creating an endpoint, creating a pipe or detaching a child marks the ancestors as changed.
 */
#include "host/devices/LocalDevice.h"

#include "host/core/MOXICore.h"
#include "host/core/ObjectRef.h"
#include "host/devices/Controller.h"
#include "host/devices/OutputSetupData.h"
#include "host/devices/SharedDisplayDevices.h"
#include "host/midi/IMIDILocalDevices.h"
#include "host/midi/MIDILocalDevices.h"
#include "host/midi/VMIDILinkDevices.h"
#include "host/tasks/AnsweringProcesses.h"
#include "host/tasks/DeviceManager.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/wire/ContainerBuilders.h"

#include <new>
#include <utility>

namespace QVMOXI
{

namespace
{

// These two bits in deviceFlags_ mirror whether the matching handler pointer is set; the handler
// setters switch them on and off.
constexpr uint32_t kFlagSmartConnectHandler = 0x00400000;
constexpr uint32_t kFlagSetupDataHandler = 0x08000000;
// A signal code must carry the bit for the way it is sent: 0x1005 may go to one target, 0x2005 to
// all, 0x3005 either way, and 0x0005 is refused both ways. Both bits lie within the low 16, so
// they survive the narrowing and travel in the message.
constexpr uint32_t kSignalToOne = 0x1000;
constexpr uint32_t kSignalToAll = 0x2000;
// Results returned to callers of the interface, where 0 means success. The signal methods also
// return a plain 1 when sending fails.
constexpr uint16_t kResultRefused = 7;
constexpr uint16_t kResultNotBuilt = 19;
constexpr uint16_t kResultSignalNotAllowed = 20;
constexpr uint16_t kResultBufferTooSmall = 26;
constexpr uint16_t kResultNullText = 42;
/** The flags word a link sub-device is created with (its kind then sets its own). */
constexpr uint32_t kLinkSubDeviceFlags = 0x40001;
/** The host's vendor name for every device it publishes. */
constexpr const char* kVendorName = "Morvikon";

/** The device's lock for an interface body: the core lock, re-entrant. */
class CDeviceLock
{
  public:
    // Locks the core that the device belongs to, not the device itself, so two devices on one core
    // exclude each other. Recursive calls down the tree take it again at each level.
    explicit CDeviceLock(CBaseLocalDevice& device) noexcept : lock_(device.GetCore()) {}

  private:
    CCoreLock lock_;
};

// The downcast is unchecked, so pass only objects taken from outputs_. Null stays null through
// both conversions, which lets the getters forward a failed lookup directly.
QVNS::IOutput* AsOutput(CBaseOutput* output) noexcept
{
    return static_cast<COutput*>(output);
}

// Same contract as AsOutput, for objects taken from controllers_.
QVNS::IController* AsController(CBaseOutput* controller) noexcept
{
    return static_cast<CController*>(controller);
}

} // namespace

// --- Object, construction and the tree -----------------------------------------------------

CBaseLocalDevice::CBaseLocalDevice(uint16_t kind, CDeviceManager& manager) noexcept
    : CMOXIObject(kind, &manager.GetCore().GetDeviceCore()), manager_(manager)
{
    destinations_.SetProbeSender(this);
}

// Teardown leaves pipes_ alone, so pipes still listed go here, ahead of the endpoints. The other
// three releases cover a device destroyed without a Teardown, such as one whose members were never
// torn down by a Cleanup.
CBaseLocalDevice::~CBaseLocalDevice()
{
    pipes_.ReleaseAll();
    inputs_.ReleaseAll();
    controllers_.ReleaseAll();
    outputs_.ReleaseAll();
}

// Reaches, through the manager, the same device core that the constructor handed to the base
// object.
CMOXICore& CBaseLocalDevice::GetMOXICore() const noexcept
{
    return manager_.GetCore().GetDeviceCore();
}

// Fills in identity, flags and name before registering, so the device is complete when it becomes
// known. A false result means the name could not be stored or registration failed; the caller then
// has to release the object.
bool CBaseLocalDevice::Initialize(uint16_t model, uint32_t deviceNumber, uint16_t subDeviceNumber,
                                  uint32_t allowRenumber, int32_t flags, uint32_t typeWord,
                                  const char* name) noexcept
{
    // The top bit of flags selects the maker code: 0x80000001 is negative as an int32_t and gives
    // maker 1, while 0x40001 is positive and gives kMakerCode. The bit stays in the stored flags.
    id_ = QVNS::DeviceID(flags < 0 ? uint16_t{1} : CDeviceManager::kMakerCode, model, deviceNumber,
                         subDeviceNumber);
    allowRenumber_.store(allowRenumber);
    deviceFlags_.store(static_cast<uint32_t>(flags));
    // The aggregate starts as the device's own flags, with nothing from sub-devices yet.
    aggregateFlags_ = static_cast<uint32_t>(flags);
    typeWord_.store(typeWord);
    if (!name_.AssignText(name))
        return false;
    // Comes last because the name assignment above can still fail, and a device that fails there
    // must not have been registered.
    return Register(kReleaseLevel);
}

void CBaseLocalDevice::Teardown() noexcept
{
    // The field is cleared before the reference is dropped, so code that runs during Release
    // already finds no learning controller on this device.
    if (CController* learning = std::exchange(learningController_, nullptr))
        learning->Release();
    setupBlock_.Free();
    // Handlers go before the endpoint lists, so whatever the releases below set off finds none
    // left in these two lists.
    eventHandlers_.Clear();
    signalHandlers_.Clear();
    setupDataHandler_ = nullptr;
    smartConnectHandler_ = nullptr;
    outputs_.ReleaseAll();
    controllers_.ReleaseAll();
    inputs_.ReleaseAll();
    internalSignalListener_ = nullptr;
}

// Appends the device at the end of its parent's child list, or of the root list when parent is
// null. Attaching twice to the same list changes nothing. The links add no reference, so a device
// must be detached before it dies. nextSibling_ must be null on entry, as DetachFromParent leaves
// it, or the old siblings would come along.
void CBaseLocalDevice::AttachToParent(CBaseLocalDevice* parent) noexcept
{
    CBaseLocalDevice** link = nullptr;
    if (parent != nullptr)
    {
        parent_ = parent;
        // A root may have no root_ of its own, in which case the parent itself is the root.
        // Copying it down gives deeper devices the top of the tree in one step.
        root_ = parent->root_ != nullptr ? parent->root_ : parent;
        link = &parent->firstChild_;
    }
    else
    {
        // The head of the root list lives in the manager behind a getter and setter, so the empty
        // list is handled apart; later roots hang on the sibling links.
        CBaseLocalDevice* first = manager_.GetFirstRoot();
        if (first == nullptr)
        {
            manager_.SetFirstRoot(this);
            return;
        }
        link = &first->nextSibling_;
        // Without this return, a device that is already the first root and has no sibling would be
        // written into its own nextSibling_, turning the list into an endless loop.
        if (first == this)
            return;
    }
    // With children A and B, link moves from firstChild_ to A's and then B's sibling field, finds
    // null there and stores the new device. If the device is met on the way, the store rewrites
    // the same pointer.
    while (*link != nullptr && *link != this)
        link = &(*link)->nextSibling_;
    *link = this;
}

// Unlinks the device from its parent or from the root list. Its own children stay attached to it,
// and a device found in neither list is left as it is apart from its cleared sibling link.
void CBaseLocalDevice::DetachFromParent() noexcept
{
    if (parent_ != nullptr)
    {
        // Must run before parent_ is cleared, since the walk to the top starts from it.
        for (CBaseLocalDevice* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->parent_)
            ancestor->stateBits_.fetch_or(kStateChanged);
        // Walking the address of each link lets the first child and a later one be removed by the
        // same assignment.
        for (CBaseLocalDevice** link = &parent_->firstChild_; *link != nullptr; link = &(*link)->nextSibling_)
        {
            if (*link == this)
            {
                *link = nextSibling_;
                break;
            }
        }
        parent_ = nullptr;
    }
    else if (manager_.GetFirstRoot() == this)
    {
        manager_.SetFirstRoot(nextSibling_);
    }
    else
    {
        // Not the first root, so the predecessor has to be found in order to bridge the gap.
        for (CBaseLocalDevice* root = manager_.GetFirstRoot(); root != nullptr; root = root->nextSibling_)
        {
            if (root->nextSibling_ == this)
            {
                root->nextSibling_ = nextSibling_;
                break;
            }
        }
    }
    // A stale link here would drag the former siblings into the next list this device is appended
    // to.
    nextSibling_ = nullptr;
}

// Sets the changed bit on this device and its ancestors, so a look at the root alone shows that
// something below it moved. The other state bits are kept.
void CBaseLocalDevice::MarkTreeChanged() noexcept
{
    for (CBaseLocalDevice* device = this; device != nullptr; device = device->parent_)
        device->stateBits_.fetch_or(kStateChanged);
}

// Searches the whole tree this device belongs to, whichever node it is called on. The root's own
// number is not counted, and a tree without sub-devices gives 0. If the root has children 1 and 3,
// and 1 has a child 5, the walk visits 1, 5, 3 and returns 5.
uint16_t CBaseLocalDevice::GetHighestSubDeviceNumber() noexcept
{
    CDeviceLock lock(*this);
    const CBaseLocalDevice* root = root_ != nullptr ? root_ : this;
    uint16_t highest = 0;
    // Pre-order below the root: first child, else next sibling, else the
    // next sibling of the nearest ancestor that has one.
    const CBaseLocalDevice* device = root->firstChild_;
    while (device != nullptr)
    {
        highest = std::max(highest, device->id_.subDevice);
        if (device->firstChild_ != nullptr)
        {
            device = device->firstChild_;
            continue;
        }
        // After 5 in that example, the climb stops at 1, whose sibling 3 comes next. After 3 it
        // reaches the root and ends. The test against root matters because roots are chained
        // through nextSibling_ too, and climbing past it would lead into another tree.
        while (device != nullptr && device != root && device->nextSibling_ == nullptr)
            device = device->parent_;
        device = device == nullptr || device == root ? nullptr : device->nextSibling_;
    }
    return highest;
}

// A device counts as its own descendant, because the walk begins with this. Null gives false.
bool CBaseLocalDevice::IsDescendantOf(QVNS::IBaseLocalDevice* device) noexcept
{
    CDeviceLock lock(*this);
    for (CBaseLocalDevice* each = this; each != nullptr; each = each->parent_)
    {
        if (static_cast<QVNS::IBaseLocalDevice*>(each) == device)
            return true;
    }
    return false;
}

// The lock covers just the read of the link. The pointer is returned without adding a reference,
// which holds for the sibling and parent getters as well.
QVNS::IBaseLocalDevice* CBaseLocalDevice::GetFirstSubDevice() noexcept
{
    CDeviceLock lock(*this);
    return firstChild_;
}

QVNS::IBaseLocalDevice* CBaseLocalDevice::GetNextSiblingDevice() noexcept
{
    CDeviceLock lock(*this);
    return nextSibling_;
}

QVNS::IBaseLocalDevice* CBaseLocalDevice::GetParentDevice() noexcept
{
    CDeviceLock lock(*this);
    return parent_;
}

// --- Kinds ------------------------------------------------------------------------------------

QVNS::ILocalDevice* CBaseLocalDevice::GetLocalDevice() noexcept
{
    // The stored kind decides, and the cast then finds the matching interface; a device of another
    // kind yields null. The CreateSub methods pass these functions along to turn a new device into
    // its interface.
    return GetKind() == kKindLocal ? dynamic_cast<QVNS::ILocalDevice*>(this) : nullptr;
}

QVNS::IMIDI2QVLocalDevice* CBaseLocalDevice::GetMIDI2QVLocalDevice() noexcept
{
    return GetKind() == kKindMIDI2QV ? dynamic_cast<QVNS::IMIDI2QVLocalDevice*>(this) : nullptr;
}

QVNS::IQV2MIDILocalDevice* CBaseLocalDevice::GetQV2MIDILocalDevice() noexcept
{
    return GetKind() == kKindQV2MIDI ? dynamic_cast<QVNS::IQV2MIDILocalDevice*>(this) : nullptr;
}

QVNS::IHybridMIDILocalDevice* CBaseLocalDevice::GetHybridMIDILocalDevice() noexcept
{
    return GetKind() == kKindHybridMIDI ? dynamic_cast<QVNS::IHybridMIDILocalDevice*>(this) : nullptr;
}

QVNS::IVMIDILinkInLocalDevice* CBaseLocalDevice::GetVMIDILinkInLocalDevice() noexcept
{
    return GetKind() == kKindVMIDILinkIn ? dynamic_cast<QVNS::IVMIDILinkInLocalDevice*>(this) : nullptr;
}

QVNS::IVMIDILinkOutLocalDevice* CBaseLocalDevice::GetVMIDILinkOutLocalDevice() noexcept
{
    return GetKind() == kKindVMIDILinkOut ? dynamic_cast<QVNS::IVMIDILinkOutLocalDevice*>(this) : nullptr;
}

QVNS::IVMIDILinkHybridLocalDevice* CBaseLocalDevice::GetVMIDILinkHybridLocalDevice() noexcept
{
    return GetKind() == kKindVMIDILinkHybrid ? dynamic_cast<QVNS::IVMIDILinkHybridLocalDevice*>(this)
                                             : nullptr;
}

// The shared-display kinds answer for themselves; any other device is neither.
QVNS::ISharedDisplayLocalDevice* CBaseLocalDevice::GetSharedDisplayLocalDevice() noexcept
{
    return nullptr;
}

QVNS::ISharedDisplayClientLocalDevice* CBaseLocalDevice::GetSharedDisplayClientLocalDevice() noexcept
{
    return nullptr;
}

// Has the signature of a manager factory, so CreateSubLocalDevice can pass its address. The result
// is either a fully initialized device or null.
CBaseLocalDevice* CLocalDevice::Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                       uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                       uint32_t typeWord, const char* name) noexcept
{
    // The function is noexcept, so a throwing allocation would end the program instead of
    // returning null.
    auto* device = new (std::nothrow) CLocalDevice(manager);
    if (device == nullptr)
        return nullptr;
    if (!device->Initialize(model, deviceNumber, subDeviceNumber, allowRenumber, flags, typeWord, name))
    {
        // Given up through its reference count rather than by delete, like other core objects.
        device->Release();
        return nullptr;
    }
    return device;
}

void CLocalDevice::Cleanup()
{
    Teardown();
}

// --- Options, sections and sub-devices ----------------------------------------------------------

void CBaseLocalDevice::SetAutoRemoveUnreachableDestinations(bool remove) noexcept
{
    // Each branch is a single atomic operation that leaves the other state bits alone, so no lock
    // is taken. The cast brings the complement back to the width of the state byte.
    if (remove)
        stateBits_.fetch_or(kStateAutoRemove);
    else
        stateBits_.fetch_and(static_cast<uint8_t>(~kStateAutoRemove));
}

// While the bit is set, GetSetupDataSize reports 0 and reading or restoring setup data is refused.
// Without recursive only this device's own bit changes; its endpoints and sub-devices keep theirs.
void CBaseLocalDevice::SetSetupDataExcluded(bool excluded, bool recursive) noexcept
{
    CDeviceLock lock(*this);
    if (excluded)
        stateBits_.fetch_or(kStateSetupExcluded);
    else
        stateBits_.fetch_and(static_cast<uint8_t>(~kStateSetupExcluded));
    if (!recursive)
        return;
    outputs_.SetSetupDataExcluded(excluded);
    controllers_.SetSetupDataExcluded(excluded);
    // Each child takes the core lock again, which works because it is re-entrant.
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
        child->SetSetupDataExcluded(excluded, true);
}

void CBaseLocalDevice::PauseIncomingFlow(bool pause) noexcept
{
    // Acts on the core as a whole, as no device is passed, so other devices on the same core are
    // affected too.
    GetMOXICore().PauseIncomingFlow(pause);
}

// Shared body of the CreateSub methods: factory says what to build, this device becomes the
// parent, and kind turns the result into the interface the caller wants. Null comes back if
// creation fails or the new device is not of that kind.
template <class Interface>
Interface* CBaseLocalDevice::CreateSubDeviceOfKind(CDeviceManager::Factory factory,
                                                   Interface* (CBaseLocalDevice::*kind)() noexcept,
                                                   uint16_t subDeviceNumber, uint32_t flags,
                                                   uint32_t deviceClass, const char* name) noexcept
{
    CBaseLocalDevice* device = nullptr;
    {
        // The inner block ends the lock right after creation, before the conversion below.
        CDeviceLock lock(*this);
        device = manager_.CreateSubDevice(factory, *this, subDeviceNumber, flags, deviceClass, name);
    }
    return device != nullptr ? (device->*kind)() : nullptr;
}

// The bool becomes a flags word of 1 or 0, so a caller can choose just bit 0 here. SetFlagBit0 can
// change that bit later. The MIDI and shared-display variants work the same way.
QVNS::ILocalDevice* CBaseLocalDevice::CreateSubLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                           uint32_t deviceClass, const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CLocalDevice::Create, &CBaseLocalDevice::GetLocalDevice, subDeviceNumber,
                                 flag ? 1 : 0, deviceClass, name);
}

QVNS::IMIDI2QVLocalDevice* CBaseLocalDevice::CreateSubMIDI2QVLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                         uint32_t deviceClass,
                                                                         const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CMIDI2QVLocalDevice>,
                                 &CBaseLocalDevice::GetMIDI2QVLocalDevice, subDeviceNumber, flag ? 1 : 0,
                                 deviceClass, name);
}

QVNS::IQV2MIDILocalDevice* CBaseLocalDevice::CreateSubQV2MIDILocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                         uint32_t deviceClass,
                                                                         const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CQV2MIDILocalDevice>,
                                 &CBaseLocalDevice::GetQV2MIDILocalDevice, subDeviceNumber, flag ? 1 : 0,
                                 deviceClass, name);
}

QVNS::IHybridMIDILocalDevice* CBaseLocalDevice::CreateSubHybridMIDILocalDevice(uint16_t subDeviceNumber,
                                                                               bool flag,
                                                                               uint32_t deviceClass,
                                                                               const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CHybridMIDILocalDevice>,
                                 &CBaseLocalDevice::GetHybridMIDILocalDevice, subDeviceNumber, flag ? 1 : 0,
                                 deviceClass, name);
}

// Link sub-devices take no flag or class from the caller: they start with 0x40001, which has bit 0
// set, and class 0. The three link variants differ in the type built and the interface returned.
QVNS::IVMIDILinkOutLocalDevice* CBaseLocalDevice::CreateSubVMIDILinkOutLocalDevice(uint16_t subDeviceNumber,
                                                                                   const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CVMIDILinkOutLocalDevice>,
                                 &CBaseLocalDevice::GetVMIDILinkOutLocalDevice, subDeviceNumber,
                                 kLinkSubDeviceFlags, 0, name);
}

QVNS::IVMIDILinkInLocalDevice* CBaseLocalDevice::CreateSubVMIDILinkInLocalDevice(uint16_t subDeviceNumber,
                                                                                 const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CVMIDILinkInLocalDevice>,
                                 &CBaseLocalDevice::GetVMIDILinkInLocalDevice, subDeviceNumber,
                                 kLinkSubDeviceFlags, 0, name);
}

QVNS::IVMIDILinkHybridLocalDevice*
CBaseLocalDevice::CreateSubVMIDILinkHybridLocalDevice(uint16_t subDeviceNumber, const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CreateMIDIDevice<CVMIDILinkHybridLocalDevice>,
                                 &CBaseLocalDevice::GetVMIDILinkHybridLocalDevice, subDeviceNumber,
                                 kLinkSubDeviceFlags, 0, name);
}

QVNS::ISharedDisplayLocalDevice* CBaseLocalDevice::CreateSubSharedDisplayLocalDevice(uint16_t subDeviceNumber,
                                                                                     bool flag, uint32_t deviceClass,
                                                                                     const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CSharedDisplayLocalDevice::Create, &CBaseLocalDevice::GetSharedDisplayLocalDevice, subDeviceNumber,
                                 flag ? 1 : 0, deviceClass, name);
}

QVNS::ISharedDisplayClientLocalDevice*
CBaseLocalDevice::CreateSubSharedDisplayClientLocalDevice(uint16_t subDeviceNumber, bool flag, uint32_t deviceClass,
                                                          const char* name) noexcept
{
    return CreateSubDeviceOfKind(&CSharedDisplayClientLocalDevice::Create, &CBaseLocalDevice::GetSharedDisplayClientLocalDevice, subDeviceNumber,
                                 flag ? 1 : 0, deviceClass, name);
}

// --- Flags, handlers and identity -----------------------------------------------------------------

uint32_t CBaseLocalDevice::GetAggregateFlags() noexcept
{
    CDeviceLock lock(*this);
    return aggregateFlags_;
}

uint32_t CBaseLocalDevice::GetAggregateOutputFlags() noexcept
{
    CDeviceLock lock(*this);
    return aggregateOutputFlags_;
}

uint32_t CBaseLocalDevice::GetAggregateInputFlags() noexcept
{
    CDeviceLock lock(*this);
    return aggregateInputFlags_;
}

// One atomic load needs no lock, so this can be called without waiting for the core.
uint32_t CBaseLocalDevice::GetDeviceFlags() noexcept
{
    return deviceFlags_.load();
}

uint32_t CBaseLocalDevice::GetOutputFlags() noexcept
{
    CDeviceLock lock(*this);
    return outputFlags_;
}

uint32_t CBaseLocalDevice::GetInputFlags() noexcept
{
    CDeviceLock lock(*this);
    return inputFlags_;
}

uint32_t CBaseLocalDevice::GetTypeFlags() noexcept
{
    CDeviceLock lock(*this);
    return typeWord_.load();
}

void CBaseLocalDevice::AddNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    // The result of Add is dropped, so the caller is not told whether the handler was taken.
    static_cast<void>(eventHandlers_.Add(handler));
}

void CBaseLocalDevice::RemoveNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    eventHandlers_.Remove(handler);
}

// Null removes the handler. The pointer and its flag change under one lock; flags of 0x00000001
// become 0x08000001 with a handler and return to 0x00000001 without one.
void CBaseLocalDevice::SetSetupDataHandler(QVNS::IBaseLocalDevice_SetupDataHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    setupDataHandler_ = handler;
    if (handler != nullptr)
        deviceFlags_.fetch_or(kFlagSetupDataHandler);
    else
        deviceFlags_.fetch_and(~kFlagSetupDataHandler);
}

// Works like SetSetupDataHandler with its own bit: flags of 0x00000001 become 0x00400001 while a
// handler is set.
void CBaseLocalDevice::SetSmartConnectHandler(QVNS::IBaseLocalDevice_SmartConnectHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    smartConnectHandler_ = handler;
    if (handler != nullptr)
        deviceFlags_.fetch_or(kFlagSmartConnectHandler);
    else
        deviceFlags_.fetch_and(~kFlagSmartConnectHandler);
}

QVNS::DeviceID CBaseLocalDevice::GetDeviceID() noexcept
{
    return id_;
}

// Bit 3 is reserved for root devices: a type word of 0x18 is refused with 7 on a sub-device,
// leaving the old word in place, but is stored on a root.
uint16_t CBaseLocalDevice::SetDeviceType(uint32_t typeWord) noexcept
{
    if (parent_ != nullptr && (typeWord & 0x8) != 0)
        return kResultRefused;
    typeWord_.store(typeWord);
    return 0;
}

// Reads the same word as GetTypeFlags, here without taking the lock.
uint32_t CBaseLocalDevice::GetDeviceType() noexcept
{
    return typeWord_.load();
}

// A root has no parent and answers with a default-constructed ID.
QVNS::DeviceID CBaseLocalDevice::GetParentDeviceID() noexcept
{
    return parent_ != nullptr ? parent_->id_ : QVNS::DeviceID();
}

// --- Names -----------------------------------------------------------------------------------------

QVNS::UTF8String CBaseLocalDevice::GetNameWithNumber() const
{
    QVNS::UTF8String text(name_);
    // Only a root with a nonzero device number gets the suffix, a dot and the number in
    // hexadecimal. Sub-devices keep the plain name. A failed append is ignored and leaves the text
    // shorter.
    if (parent_ == nullptr && id_.device != 0)
    {
        static_cast<void>(text.Append("."));
        static_cast<void>(text.AppendHex(id_.device));
    }
    return text;
}

QVNS::UTF8String CBaseLocalDevice::GetShownName() const
{
    // A user name replaces both the given name and its number suffix; an empty one counts as
    // unset.
    return userName_.IsEmpty() ? GetNameWithNumber() : userName_;
}

QVNS::UTF8String CBaseLocalDevice::GetVendorName() noexcept
{
    return QVNS::UTF8String(kVendorName);
}

QVNS::UTF8String CBaseLocalDevice::GetName() noexcept
{
    CDeviceLock lock(*this);
    return name_;
}

// Null is refused with 42, and an empty text takes the user name away, so GetShownName falls back
// to the numbered name.
uint16_t CBaseLocalDevice::SetUserName(const char* name) noexcept
{
    if (name == nullptr)
        return kResultNullText;
    CDeviceLock lock(*this);
    QVNS::UTF8String copy;
    // Works on a copy, so a failure leaves the current user name untouched. Separators are
    // replaced because GetPath joins names with a slash, and a slash inside a name would look like
    // another level.
    if (!copy.AssignText(name) || !copy.ReplacePathSeparators())
        return 22;
    userName_ = copy;
    return 0;
}

QVNS::UTF8String CBaseLocalDevice::GetUserName() noexcept
{
    CDeviceLock lock(*this);
    return userName_;
}

QVNS::UTF8String CBaseLocalDevice::GetNameByKind(uint32_t kind) noexcept
{
    CDeviceLock lock(*this);
    // Kinds 1 and 8 honour the user name, while 2, 5 and 7 ignore it. Kind 3 can be empty, and an
    // unknown kind gives an empty text instead of an error.
    switch (kind)
    {
    case 1:
        return GetShownName();
    case 2:
        return GetNameWithNumber();
    case 3:
        return userName_;
    case 4:
        return QVNS::UTF8String(kVendorName);
    case 5:
        return name_;
    case 6:
    {
        // The host's machine name: the network manager's, as the core keeps it.
        QVNS::UTF8String machine;
        GetMOXICore().GetKSRName(&machine);
        return machine;
    }
    case 7:
    {
        QVNS::UTF8String text(kVendorName);
        static_cast<void>(text.Append(" "));
        static_cast<void>(text.Append(GetNameWithNumber()));
        return text;
    }
    case 8:
        return GetPath();
    default:
        return QVNS::UTF8String();
    }
}

// Builds the names from the root down to this device, joined by slashes. It takes no lock itself;
// GetNameByKind calls it with the lock held.
QVNS::UTF8String CBaseLocalDevice::GetPath() noexcept
{
    const CBaseLocalDevice* chain[64];
    size_t depth = 0;
    // Collects from the device upwards, so chain[0] is this device. In a tree deeper than 64
    // levels the topmost ones are left out.
    for (const CBaseLocalDevice* device = this; device != nullptr && depth < 64; device = device->parent_)
        chain[depth++] = device;
    QVNS::UTF8String path;
    // The test lowers depth before the body runs, so it is already the index to print. For C under
    // B under A, the indexes 2, 1, 0 give A/B/C, and index 0 adds no slash.
    while (depth-- > 0)
    {
        static_cast<void>(path.Append(chain[depth]->GetShownName()));
        if (depth != 0)
            static_cast<void>(path.Append("/"));
    }
    return path;
}

uint32_t CBaseLocalDevice::GetAllowRenumber() noexcept
{
    return allowRenumber_.load();
}

// Touches just the lowest flag bit, so 0x40001 becomes 0x40000 when cleared, and reports success
// in both cases.
uint16_t CBaseLocalDevice::SetFlagBit0(bool set) noexcept
{
    if (set)
        deviceFlags_.fetch_or(1u);
    else
        deviceFlags_.fetch_and(~1u);
    return 0;
}

// --- Outputs, inputs, controllers and pipes -------------------------------------------------------

QVNS::IOutput* CBaseLocalDevice::CreateOutput(uint32_t typeWord, const char* name,
                                              const QVNS::SectionID& section) noexcept
{
    CDeviceLock lock(*this);
    COutput* output = outputs_.CreateOutput(*this, name, typeWord, section);
    if (output == nullptr)
        return nullptr;
    // Reached only when the output exists, so a failed creation does not mark the tree as changed.
    // CreateInput, CreateController and CreatePipe follow the same order.
    MarkTreeChanged();
    return output;
}

void CBaseLocalDevice::RemoveAllOutputs() noexcept
{
    CDeviceLock lock(*this);
    outputs_.ReleaseAll();
}

uint16_t CBaseLocalDevice::GetOutputCount() noexcept
{
    CDeviceLock lock(*this);
    return outputs_.GetCount();
}

QVNS::IOutput* CBaseLocalDevice::GetFirstOutput() noexcept
{
    CDeviceLock lock(*this);
    return AsOutput(outputs_.GetFirst());
}

QVNS::IOutput* CBaseLocalDevice::GetLastOutput() noexcept
{
    CDeviceLock lock(*this);
    return AsOutput(outputs_.GetLast());
}

// Steps by endpoint number rather than by pointer, so a caller walking the list does not have to
// keep the current output alive.
QVNS::IOutput* CBaseLocalDevice::GetPreviousOutput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsOutput(outputs_.GetPrevious(id));
}

QVNS::IOutput* CBaseLocalDevice::GetNextOutput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsOutput(outputs_.GetNext(id));
}

QVNS::IOutput* CBaseLocalDevice::GetOutput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsOutput(outputs_.Get(id));
}

uint16_t CBaseLocalDevice::FlushOutputs() noexcept
{
    CDeviceLock lock(*this);
    return outputs_.FlushAll();
}

QVNS::IInput* CBaseLocalDevice::CreateInput(uint32_t typeWord, const char* name,
                                            const QVNS::SectionID& section) noexcept
{
    CDeviceLock lock(*this);
    CInput* input = inputs_.Create(*this, name, typeWord, section);
    if (input == nullptr)
        return nullptr;
    MarkTreeChanged();
    return input;
}

void CBaseLocalDevice::RemoveAllInputs() noexcept
{
    CDeviceLock lock(*this);
    inputs_.ReleaseAll();
}

uint16_t CBaseLocalDevice::GetInputCount() noexcept
{
    CDeviceLock lock(*this);
    return inputs_.GetCount();
}

// Unlike outputs and controllers, the input list hands out its concrete type, so no cast helper is
// needed.
QVNS::IInput* CBaseLocalDevice::GetFirstInput() noexcept
{
    CDeviceLock lock(*this);
    return inputs_.GetFirst();
}

QVNS::IInput* CBaseLocalDevice::GetLastInput() noexcept
{
    CDeviceLock lock(*this);
    return inputs_.GetLast();
}

QVNS::IInput* CBaseLocalDevice::GetPreviousInput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return inputs_.GetPrevious(id);
}

QVNS::IInput* CBaseLocalDevice::GetNextInput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return inputs_.GetNext(id);
}

QVNS::IInput* CBaseLocalDevice::GetInput(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return inputs_.Get(id);
}

QVNS::IController* CBaseLocalDevice::CreateController(const char* name, uint16_t flags, uint32_t defaultTargetKind,
                                                      uint16_t defaultTargetParameter, uint16_t value,
                                                      const QVNS::SectionID& section) noexcept
{
    CDeviceLock lock(*this);
    CController* controller = controllers_.CreateController(*this, name, flags, defaultTargetKind,
                                                           defaultTargetParameter, value, section);
    if (controller == nullptr)
        return nullptr;
    // Computed over the whole list once the new controller is in it. The OR keeps bits that were
    // set earlier.
    outputFlags_ |= ControllerOutputFlags(controllers_);
    MarkTreeChanged();
    return controller;
}

void CBaseLocalDevice::RemoveAllControllers() noexcept
{
    CDeviceLock lock(*this);
    // Learning ends while the controllers are still listed, since the one being taught may be
    // among those released next.
    StopLearn();
    controllers_.ReleaseAll();
}

uint16_t CBaseLocalDevice::GetControllerCount() noexcept
{
    CDeviceLock lock(*this);
    return controllers_.GetCount();
}

QVNS::IController* CBaseLocalDevice::GetFirstController() noexcept
{
    CDeviceLock lock(*this);
    return AsController(controllers_.GetFirst());
}

QVNS::IController* CBaseLocalDevice::GetLastController() noexcept
{
    CDeviceLock lock(*this);
    return AsController(controllers_.GetLast());
}

QVNS::IController* CBaseLocalDevice::GetPreviousController(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsController(controllers_.GetPrevious(id));
}

QVNS::IController* CBaseLocalDevice::GetNextController(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsController(controllers_.GetNext(id));
}

QVNS::IController* CBaseLocalDevice::GetController(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return AsController(controllers_.Get(id));
}

// Clears the assignment of each controller on this device and, if recursive, of those on the
// sub-devices below it.
void CBaseLocalDevice::ResetControllerAssignments(bool recursive) noexcept
{
    CDeviceLock lock(*this);
    for (CBaseOutput* object = controllers_.GetFirst(); object != nullptr;)
    {
        // Read before the reset, because the walk goes on from this number and does not touch the
        // object again.
        const uint16_t id = object->GetEndpointNumber();
        auto* controller = static_cast<CController*>(object);
        // Holds a reference across the reset, so the controller stays alive even if the list lets
        // go of it meanwhile.
        const QVNS::ObjectRef<CController> held = QVNS::ObjectRef<CController>::Share(controller);
        controller->ResetAssignment();
        object = controllers_.GetNext(id);
    }
    if (!recursive)
        return;
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
        child->ResetControllerAssignments(true);
}

void CBaseLocalDevice::AssignController(uint32_t mode, uint16_t controllerID,
                                        const QVNS::ControllerInfo& info) noexcept
{
    // The number is classified first, so an ID from another endpoint range is never looked up
    // among the controllers. Such an ID, or one that matches no controller, is ignored without a
    // report.
    CBaseOutput* object = ClassifySendingID(controllerID) == kObjectController ? controllers_.Get(controllerID)
                                                                                 : nullptr;
    if (object == nullptr)
        return;
    auto* controller = static_cast<CController*>(object);
    const QVNS::ObjectRef<CController> held = QVNS::ObjectRef<CController>::Share(controller);
    // A zero f1 means there is nothing to assign and clears the controller instead. Mode is cut to
    // 16 bits, so 0x10002 arrives as 2.
    if (info.f1 != 0)
        controller->ApplyAssignment(info, static_cast<uint16_t>(mode));
    else
        controller->ResetAssignment();
}

QVNS::IPipe* CBaseLocalDevice::CreatePipe(uint32_t kind) noexcept
{
    CDeviceLock lock(*this);
    // Only the low eight bits of kind are used: 0x101 creates the same pipe as 1.
    CPipe* pipe = pipes_.Create(*this, static_cast<uint8_t>(kind));
    if (pipe == nullptr)
        return nullptr;
    MarkTreeChanged();
    return pipe;
}

void CBaseLocalDevice::RemoveAllPipes() noexcept
{
    CDeviceLock lock(*this);
    pipes_.ReleaseAll();
}

uint16_t CBaseLocalDevice::GetPipeCount() noexcept
{
    CDeviceLock lock(*this);
    return pipes_.GetCount();
}

// Starting point for walking pipes from the newest end backwards, continued with GetPreviousPipe.
QVNS::IPipe* CBaseLocalDevice::GetLastPipe() noexcept
{
    CDeviceLock lock(*this);
    return pipes_.GetLast();
}

QVNS::IPipe* CBaseLocalDevice::GetPreviousPipe(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return pipes_.GetPreviousByID(id);
}

QVNS::IPipe* CBaseLocalDevice::GetPipe(uint16_t id) noexcept
{
    CDeviceLock lock(*this);
    return pipes_.Get(id);
}

// --- Signals -------------------------------------------------------------------------------------

void CBaseLocalDevice::AddSignalNotificationHandler(
    QVNS::IBaseLocalDevice_SignalNotificationHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    static_cast<void>(signalHandlers_.Add(handler));
}

void CBaseLocalDevice::RemoveSignalNotificationHandler(
    QVNS::IBaseLocalDevice_SignalNotificationHandler* handler) noexcept
{
    CDeviceLock lock(*this);
    signalHandlers_.Remove(handler);
}

// Lets build fill a container with the core's group mask and then sends it. A false result covers
// both a failed build and a failed send, and the text signal methods report either as 1. The
// binary ones do not use it, because they report a failed build separately.
template <class Build> bool CBaseLocalDevice::SendBuilt(bool delayed, Build build) noexcept
{
    QVG::CQVContainerMessage container;
    if (!build(container, GetMOXICore().GetGroupMask()))
        return false;
    return GetMOXICore().SendContainer(container, delayed);
}

uint16_t CBaseLocalDevice::SendSignalTo(const QVNS::Endpoint& target, uint32_t code, uint16_t value1,
                                        uint16_t value2, uint16_t value3, uint16_t value4, const char* text,
                                        const QVNS::Endpoint* record) noexcept
{
    // Checked before the lock and before anything is built, so a code without the bit costs
    // nothing and has no effect.
    if ((code & kSignalToOne) == 0)
        return kResultSignalNotAllowed;
    CDeviceLock lock(*this);
    const bool sent =
        SendBuilt(false,
                  [&](QVG::CQVContainerMessage& c, uint32_t mask)
                  {
                      // Only the target's id is used. The code is cut to 16 bits, so 0x11005 goes
                      // out as 0x1005, and a missing record is replaced by the null endpoint
                      // because the builder gets it by value or reference, not as a pointer.
                      return QVG::AddSMSignalTo(c, mask, id_, target.id, static_cast<uint16_t>(code), value1,
                                                value2, value3, value4, text,
                                                record != nullptr ? *record : QVNS::kNullEndpoint) != nullptr;
                  });
    return sent ? 0 : 1;
}

uint16_t CBaseLocalDevice::SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3,
                                      uint16_t value4, const char* text,
                                      const QVNS::Endpoint* record) noexcept
{
    if ((code & kSignalToAll) == 0)
        return kResultSignalNotAllowed;
    CDeviceLock lock(*this);
    // Same steps as SendSignalTo, but with no target and with the delayed argument set to true.
    const bool sent = SendBuilt(
        true,
        [&](QVG::CQVContainerMessage& c, uint32_t mask)
        {
            return QVG::AddSMSignal(c, mask, id_, static_cast<uint16_t>(code), value1, value2, value3, value4,
                                    text, record != nullptr ? *record : QVNS::kNullEndpoint) != nullptr;
        });
    return sent ? 0 : 1;
}

uint16_t CBaseLocalDevice::SendBinarySignalTo(const QVNS::Endpoint& target, uint32_t code,
                                              const uint8_t* bytes, uint16_t length) noexcept
{
    if ((code & kSignalToOne) == 0)
        return kResultSignalNotAllowed;
    CDeviceLock lock(*this);
    QVG::CQVContainerMessage container;
    // A message that cannot be built returns 19 and is not sent; a send that fails returns 1, so
    // the caller can tell the two apart.
    if (QVG::AddSMBinarySignalTo(container, GetMOXICore().GetGroupMask(), id_, target.id,
                                 static_cast<uint16_t>(code), bytes, length) == nullptr)
        return kResultNotBuilt;
    return GetMOXICore().SendContainer(container, false) ? 0 : 1;
}

// Needs the to-all bit in the code and sends delayed, where SendBinarySignalTo sends with delayed
// off. The results are the same.
uint16_t CBaseLocalDevice::SendBinarySignal(uint32_t code, const uint8_t* bytes, uint16_t length) noexcept
{
    if ((code & kSignalToAll) == 0)
        return kResultSignalNotAllowed;
    CDeviceLock lock(*this);
    QVG::CQVContainerMessage container;
    if (QVG::AddSMBinarySignal(container, GetMOXICore().GetGroupMask(), id_, static_cast<uint16_t>(code),
                               bytes, length) == nullptr)
        return kResultNotBuilt;
    return GetMOXICore().SendContainer(container, true) ? 0 : 1;
}

// --- Setup data ------------------------------------------------------------------------------------

uint32_t CBaseLocalDevice::SetupImageSize() const noexcept
{
    // The image is the output data followed directly by the controller data, with nothing in
    // between. No lock is taken here; GetSetupDataSize calls it with the lock held, so both sizes
    // belong to the same state.
    return outputs_.SetupDataSize() + controllers_.SetupDataSize();
}

// Writes the two parts one after the other. With 40 bytes of outputs and 24 of controllers, a
// buffer of at least 64 is needed and the controllers start at offset 40. If a part fails, what
// was written before it stays in the buffer.
bool CBaseLocalDevice::WriteSetupImage(uint8_t* buffer, uint32_t size) const noexcept
{
    const uint32_t outputsSize = outputs_.SetupDataSize();
    // The order of the tests matters: the size check comes before size - outputsSize, which could
    // otherwise wrap around, and before the first write.
    return buffer != nullptr && size >= outputsSize + controllers_.SetupDataSize() &&
           outputs_.WriteSetupData(buffer, outputsSize) &&
           controllers_.WriteSetupData(buffer + outputsSize, size - outputsSize);
}

uint32_t CBaseLocalDevice::GetSetupDataSize() noexcept
{
    // The bit is atomic, so an excluded device answers 0 without waiting for the lock. Reading or
    // restoring such a device returns 7 instead.
    if ((stateBits_.load() & kStateSetupExcluded) != 0)
        return 0;
    CDeviceLock lock(*this);
    return SetupImageSize();
}

uint16_t CBaseLocalDevice::GetSetupData(uint8_t* buffer, uint32_t size) noexcept
{
    if ((stateBits_.load() & kStateSetupExcluded) != 0)
        return kResultRefused;
    CDeviceLock lock(*this);
    // A null buffer and a failure while writing also come back as 26, not just a buffer that is
    // too short.
    return WriteSetupImage(buffer, size) ? 0 : kResultBufferTooSmall;
}

uint16_t CBaseLocalDevice::RestoreSetupData(const uint8_t* bytes, uint32_t length) noexcept
{
    if ((stateBits_.load() & kStateSetupExcluded) != 0)
        return kResultRefused;
    CDeviceLock lock(*this);
    // Gets the same two lists that the image is written from, and its result goes to the caller
    // unchanged.
    return RestoreDeviceSetupImage(outputs_, &controllers_, bytes, length);
}

uint16_t CBaseLocalDevice::SendCollectSetupDataChunk(uint16_t requestKey, uint16_t status, uint32_t nextOffset,
                                                     uint32_t length, bool last, const uint8_t* bytes) noexcept
{
    CCoreLock lock(GetCore());
    // The namespace is needed: inside the class the plain name finds this member, which hides the
    // free function. CCoreLock on GetCore is the same lock that CDeviceLock takes.
    return QVMOXI::SendCollectSetupDataChunk(*this, requestKey, status, nextOffset, length, last, bytes);
}

uint16_t CBaseLocalDevice::SendRestoreSetupDataReply(uint16_t requestKey, uint16_t status,
                                                     uint32_t nextOffset) noexcept
{
    CCoreLock lock(GetCore());
    return QVMOXI::SendRestoreSetupDataReply(*this, requestKey, status, nextOffset);
}

uint16_t CBaseLocalDevice::CompleteSetupDataRequest(uint16_t requestKey) noexcept
{
    CCoreLock lock(GetCore());
    // Passes the device and key on under the core lock, like the two replies above, and returns
    // the free function's result as it is.
    return QVMOXI::CompleteSetupDataRequest(*this, requestKey);
}

} // namespace QVMOXI
