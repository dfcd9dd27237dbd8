// The host interface's operations that are not part of the connection's
// life (which MOXICore.cpp holds): identity, configuration, flow control,
// requests, clocks, lists, timers, recording and the message creators.

#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/SharedDisplayDevices.h"
#include "host/messages/AppMessage.h"
#include "host/midi/MIDILocalDevices.h"
#include "host/midi/VMIDILinkDevices.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "host/tasks/DeviceManager.h"
#include "host/tasks/DeviceSearches.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/RandomGenerator.h"
#include "net/wire/ContainerBuilders.h"

#include <algorithm>
#include <cstring>

namespace QVMOXI
{

namespace
{

/** Recording-control commands. */
constexpr uint16_t kRecordEndpointStart = 5;
constexpr uint16_t kRecordEndpointStop = 6;
// StartRecording and StopRecording also send this pair, although their messages name no device.
constexpr uint16_t kRecordDeviceStart = 1;
constexpr uint16_t kRecordDeviceStop = 2;
// These are the results of the recording methods. Zero means success, so a caller must not read
// the value as a boolean. The warning and signal methods return kNotSent too.
constexpr uint16_t kSent = 0;
constexpr uint16_t kNotSent = 1;

} // namespace

// Either pointer may be null, so a caller can ask for one version alone. The own version is a
// constant of this build, while the other is whatever ksrVersion_ holds at the time of the call.
void CMOXICore::GetProtocolVersions(uint16_t* own, uint16_t* ksr) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (own != nullptr)
        *own = kProtocolVersion;
    if (ksr != nullptr)
        *ksr = ksrVersion_.load();
}

// The identifier is fetched on first use and kept in machineId_, where zero means that it is not
// known yet. No lock is taken: two threads that both see zero each fetch and store it. If the
// platform call itself gives zero, nothing is remembered and the next call asks again.
uint32_t CMOXICore::GetMachineID() noexcept
{
    uint32_t id = machineId_.load();
    if (id == 0)
    {
        id = QVG::GetMachineID();
        machineId_.store(id);
    }
    return id;
}

void CMOXICore::GetKSRName(QVNS::UTF8String* name) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (name != nullptr)
        *name = ksrName_;
}

// The output is emptied before the address is looked at, so a caller never keeps text from an
// earlier call. An empty result therefore means that the address is not of the accepted kind or
// that the text could not be built.
void CMOXICore::GetKSRAddressText(QVNS::UTF8String* text) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (text == nullptr)
        return;
    *text = QVNS::UTF8String();
    // Addresses of another kind have no text form here and leave the string empty.
    if (ksrAddress_.GetKind() != QVG::CTransportAddress::kKindIPv4)
        return;
    // The copy takes six bytes whatever the address holds, so GetAddressBytes has to give at least
    // that many readable bytes for this kind. The kind check above must stay in front of it.
    uint8_t bytes[6];
    std::memcpy(bytes, ksrAddress_.GetAddressBytes(), sizeof bytes);
    if (!text->AppendMAC(bytes))
        QVG::Log("MOXICore: no memory for the manager's address text\n");
}

void CMOXICore::GetKSRAddress(QVG::CTransportAddress* address) noexcept
{
    // Under the core lock: the manager's information reply writes it on the
    // protocol thread.
    QVG::CNamedMutexLock lock(coreLock_);
    if (address != nullptr)
        *address = ksrAddress_;
}

// The result is the generator's value plus one, taken in 32 bits: a drawn 0 is returned as 1 and a
// drawn 41 as 42.
uint32_t CMOXICore::GetRandom() noexcept
{
    // The process-wide generator steps by compare-and-swap, so callers on
    // several threads never share one step.
    return static_cast<uint32_t>(QVG::Random()) + 1;
}

// One name feeds two strings. With "Studio", the host label becomes "Studio" and the own device is
// renamed "Studio's MOXI". Both change under one hold of the core lock, so code that takes the
// lock does not see the new label beside the old device name.
void CMOXICore::SetApplicationName(const char* name) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // Warning titles read "[name] title".
    QVNS::UTF8String label;
    // Running out of memory is logged and does not end the call: the label is still replaced, with
    // whatever the string holds after the failed append.
    if (!label.Append(name))
        QVG::Log("MOXICore: no memory for the application's label\n");
    hostLabel_ = label;
    QVNS::UTF8String ownName(name);
    // The suffix goes onto a separate string, so the label used for warnings stays the bare name.
    if (!ownName.Append("'s MOXI"))
        QVG::Log("MOXICore: no memory for the own device's name\n");
    // The own device is looked up by its identity each time and may not be there, in which case
    // only the label changes. GetText can give null, hence the empty string in its place. The
    // result of SetUserName is dropped because this method has no way to report it.
    if (CBaseLocalDevice* own = devices_.Find(devices_.GetOwnDeviceID()))
        static_cast<void>(own->SetUserName(ownName.GetText() != nullptr ? ownName.GetText() : ""));
}

// The value is not stored here; it only travels in the message. The caller gets no result, so a
// failure shows up in the log alone.
void CMOXICore::SetFitness(uint8_t value) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    QVG::CQVContainerMessage container;
    // The order matters: when the message cannot be added, the short-circuit keeps the incomplete
    // container from being sent.
    if (QVG::AddLMSetFitness(container, value) == nullptr || !port_.Send(container, false))
        QVG::Log("MOXICore: the fitness was not sent\n");
}

// The priority is both recorded in threadPriority_ and applied to the protocol thread at once.
// Both steps happen under the core lock, so two callers cannot leave the record and the thread
// with different values.
void CMOXICore::SetThreadPriority(uint8_t priority) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    threadPriority_.store(priority);
    protocolThread_.SetPriority(priority);
}

// The two flags are separate atomics written without the core lock. A reader on another thread may
// for a moment see the new first flag with the old second one, so neither should be relied on to
// imply the other.
void CMOXICore::SetDeclarationFilter(bool ignoreOtherHostsOwnDevices, bool ignoreOwnLocalDevices) noexcept
{
    ignoreOtherHostsOwnDevices_.store(ignoreOtherHostsOwnDevices);
    ignoreOwnLocalDevices_.store(ignoreOwnLocalDevices);
}

void CMOXICore::SetIncomingFlowWindow(uint32_t window) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    flowControl_.SetIncomingWindow(window);
}

void CMOXICore::PauseIncomingFlow(bool pause) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    flowControl_.PauseIncoming(pause);
}

bool CMOXICore::IsAsyncPending(QVNS::IAsync* handle) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return tasks_.IsAsyncPending(handle);
}

bool CMOXICore::CancelAsync(QVNS::IAsync* handle) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return tasks_.CancelByAsync(handle);
}

// The handlers share a single kind mask, which the latest registration replaces. Adding one
// handler with mask 1 and then another with mask 2 leaves mask 2 for both. A null handler does not
// register anything; it clears the list and the mask, whatever kindMask says.
void CMOXICore::AddWatchNotificationHandler(uint16_t kindMask, QVNS::IMOXI_WatchNotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (handler == nullptr)
    {
        watchHandlers_.clear();
        watchKindMask_ = 0;
        return;
    }
    try
    {
        // A handler is kept once, however often it is added. Registering a known handler again is
        // thus a way to change the mask without a second list entry.
        if (std::find(watchHandlers_.begin(), watchHandlers_.end(), handler) == watchHandlers_.end())
            watchHandlers_.push_back(handler);
        // This comes after the insertion on purpose: if the list cannot grow, push_back throws and
        // both the list and the old mask stay as they were.
        watchKindMask_ = kindMask;
    }
    catch (const std::bad_alloc&)
    {
        // The exception must be caught here, because leaving a noexcept method with it would end
        // the process.
        QVG::Log("MOXICore: no memory for a watch handler\n");
    }
}

// Null removes every handler, as it does in AddWatchNotificationHandler. A handler that was not
// registered makes std::remove return the end of the list, so the erase covers an empty range and
// nothing changes.
void CMOXICore::RemoveWatchNotificationHandler(QVNS::IMOXI_WatchNotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (handler == nullptr)
        watchHandlers_.clear();
    else
        watchHandlers_.erase(std::remove(watchHandlers_.begin(), watchHandlers_.end(), handler), watchHandlers_.end());
    // The mask goes back to zero only with the last handler. While others remain it keeps its full
    // value, since it does not record which handler asked for which kinds.
    if (watchHandlers_.empty())
        watchKindMask_ = 0;
}

// The microsecond and millisecond readings each take the lock on their own, so two calls in a row
// describe two different moments. Code that needs both units for one moment should read once and
// convert.
uint64_t CMOXICore::GetNetworkTimeUs() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return networkClock_.GetTimeUs();
}

uint32_t CMOXICore::GetNetworkTimeMs() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return networkClock_.GetTimeMs();
}

uint8_t CMOXICore::GetNetworkClockFlag() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return networkClock_.GetFlag() ? 1 : 0;
}

// The local clock is read from the platform and uses no member of the core, so unlike the network
// clock it needs no core lock and cannot wait behind another thread that holds it.
uint64_t CMOXICore::GetLocalTimeUs() noexcept
{
    return QVG::GetTimeMicroseconds();
}

uint32_t CMOXICore::GetLocalTimeMs() noexcept
{
    return QVG::GetTimeMilliseconds();
}

// --- Lists ---------------------------------------------------------------------------

QVNS::IIndexList* CMOXICore::CreateIndexList(uint16_t count, QVNS::IIndexListProvider* provider) noexcept
{
    // Both ways of making an index list end in the same call, which takes a table of texts and a
    // provider. Each form fills one of the two and passes null for the other. The list methods do
    // not take the core lock, so a change that makes them touch state guarded by it has to add the
    // lock.
    return lists_.CreateIndexList(count, nullptr, provider);
}

QVNS::IIndexList* CMOXICore::CreateIndexListFromTexts(uint16_t count, const char** texts) noexcept
{
    return lists_.CreateIndexList(count, texts, nullptr);
}

bool CMOXICore::DeleteIndexList(QVNS::IIndexList* list) noexcept
{
    return lists_.DeleteIndexList(list);
}

QVNS::ISelectorItemList* CMOXICore::CreateSelectorItemList(uint16_t count,
                                                          QVNS::ISelectorItemListProvider* provider) noexcept
{
    // As with the index lists, either the table or the provider is null, depending on which form
    // was called.
    return lists_.CreateSelectorItemList(count, nullptr, provider);
}

QVNS::ISelectorItemList* CMOXICore::CreateSelectorItemListFromTexts(uint16_t count,
                                                                   const QVNS::SelectorItem* table) noexcept
{
    return lists_.CreateSelectorItemList(count, table, nullptr);
}

bool CMOXICore::DeleteSelectorItemList(QVNS::ISelectorItemList* list) noexcept
{
    return lists_.DeleteSelectorItemList(list);
}

// False means postponed, not failed: when the state is not connected, the wish is kept in
// deferredRedeclare_ and nothing is requested now. Repeated calls while not connected leave the
// same single flag set.
bool CMOXICore::RedeclareLocalDevices() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    if (state_.load() == kStateConnected)
    {
        devices_.RequestRedeclareAll();
        return true;
    }
    deferredRedeclare_ = true;
    return false;
}

// --- Local devices and searches ----------------------------------------------------------

namespace
{

/** A root device of one of the MIDI kinds, created by the device manager
    under the core lock; its kind interface, null on failure. The arguments'
    allow-renumber word is the renumber flag, their flags the creator's. */
template <class Interface>
Interface* CreateKindDevice(CMOXICore& core, CDeviceManager::Factory factory,
                            Interface* (CBaseLocalDevice::*kind)() noexcept,
                            const MIDIDeviceArguments& a) noexcept
{
    // The lock is taken here, so the methods that call this helper do not lock for themselves.
    CCoreLock lock(&core);
    // The factory decides which class is built, and the device manager runs it with the arguments
    // unpacked. The renumber word becomes a bool again here: 0 gives false and 1 gives true.
    CBaseLocalDevice* device =
        core.GetDeviceManager().CreateLocalDevice(factory, a.model, a.deviceNumber, a.allowRenumber != 0,
                                                  static_cast<uint32_t>(a.flags), a.typeWord, a.name);
    // The kind argument is a pointer to a member function that picks the interface out of the
    // common base. It has to match the factory: an accessor for another kind would not give the
    // interface of the device just created.
    return device != nullptr ? (device->*kind)() : nullptr;
}

} // namespace

// The bool flag becomes the creator's flags word, 1 or 0. The caller receives the device's
// ILocalDevice interface, not the object, and null when the device manager could not create it.
QVNS::ILocalDevice* CMOXICore::CreateLocalDevice(uint16_t model, uint32_t deviceNumber, bool renumber, bool flag,
                                                 uint32_t deviceClass, const char* name) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* device = devices_.CreateLocalDevice(&CLocalDevice::Create, model, deviceNumber, renumber,
                                                          flag ? 1 : 0, deviceClass, name);
    return device != nullptr ? device->GetLocalDevice() : nullptr;
}

QVNS::IMIDI2QVLocalDevice* CMOXICore::CreateMIDI2QVLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                               bool renumber, bool flag, uint32_t deviceClass,
                                                               const char* name) noexcept
{
    // The braces fill MIDIDeviceArguments by position, so a change to the order of its fields must
    // be repeated in each of these creators. The third entry is a zero that CreateKindDevice does
    // not read. With renumber true and flag false, the two words after it are 1 and 0.
    return CreateKindDevice(*this, &CreateMIDIDevice<CMIDI2QVLocalDevice>,
                            &CBaseLocalDevice::GetMIDI2QVLocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, flag ? 1 : 0, deviceClass, name});
}

QVNS::IQV2MIDILocalDevice* CMOXICore::CreateQV2MIDILocalDevice(uint16_t model, uint32_t deviceNumber,
                                                               bool renumber, bool flag, uint32_t deviceClass,
                                                               const char* name) noexcept
{
    return CreateKindDevice(*this, &CreateMIDIDevice<CQV2MIDILocalDevice>,
                            &CBaseLocalDevice::GetQV2MIDILocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, flag ? 1 : 0, deviceClass, name});
}

QVNS::IHybridMIDILocalDevice* CMOXICore::CreateHybridMIDILocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                     bool renumber, bool flag,
                                                                     uint32_t deviceClass,
                                                                     const char* name) noexcept
{
    // The template argument and the accessor name the same kind and must be changed together; the
    // return type is deduced from the accessor.
    return CreateKindDevice(*this, &CreateMIDIDevice<CHybridMIDILocalDevice>,
                            &CBaseLocalDevice::GetHybridMIDILocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, flag ? 1 : 0, deviceClass, name});
}

QVNS::IVMIDILinkOutLocalDevice* CMOXICore::CreateVMIDILinkOutLocalDevice(uint16_t model,
                                                                         uint32_t deviceNumber, bool renumber,
                                                                         const char* name) noexcept
{
    // The link devices offer no flag and no device class to the caller, so both words are fixed at
    // zero.
    return CreateKindDevice(*this, &CreateMIDIDevice<CVMIDILinkOutLocalDevice>,
                            &CBaseLocalDevice::GetVMIDILinkOutLocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, 0, 0, name});
}

QVNS::IVMIDILinkInLocalDevice* CMOXICore::CreateVMIDILinkInLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                       bool renumber,
                                                                       const char* name) noexcept
{
    return CreateKindDevice(*this, &CreateMIDIDevice<CVMIDILinkInLocalDevice>,
                            &CBaseLocalDevice::GetVMIDILinkInLocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, 0, 0, name});
}

QVNS::IVMIDILinkHybridLocalDevice* CMOXICore::CreateVMIDILinkHybridLocalDevice(uint16_t model,
                                                                               uint32_t deviceNumber,
                                                                               bool renumber,
                                                                               const char* name) noexcept
{
    return CreateKindDevice(*this, &CreateMIDIDevice<CVMIDILinkHybridLocalDevice>,
                            &CBaseLocalDevice::GetVMIDILinkHybridLocalDevice,
                            {model, deviceNumber, 0, renumber ? 1u : 0u, 0, 0, name});
}

// Here the whole flags byte reaches the creator, where the plain device passes just 1 or 0. The
// method locks for itself because it calls the device manager directly and not through
// CreateKindDevice.
QVNS::ISharedDisplayLocalDevice* CMOXICore::CreateSharedDisplayLocalDevice(uint16_t model, uint32_t deviceNumber,
                                                                           bool renumber, uint8_t flags,
                                                                           uint32_t deviceClass, const char* name) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* device = devices_.CreateLocalDevice(&CSharedDisplayLocalDevice::Create, model, deviceNumber,
                                                          renumber, flags, deviceClass, name);
    return device != nullptr ? device->GetSharedDisplayLocalDevice() : nullptr;
}

QVNS::ISharedDisplayClientLocalDevice* CMOXICore::CreateSharedDisplayClientLocalDevice(uint16_t model,
                                                                                       uint32_t deviceNumber,
                                                                                       bool renumber, uint8_t flags,
                                                                                       uint32_t deviceClass,
                                                                                       const char* name) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* device = devices_.CreateLocalDevice(&CSharedDisplayClientLocalDevice::Create, model,
                                                          deviceNumber, renumber, flags, deviceClass, name);
    return device != nullptr ? device->GetSharedDisplayClientLocalDevice() : nullptr;
}

// A null identity gives null, the same answer as an identity that is not found. The lock covers
// the search only and is released on return, so it does not protect the caller's later use of the
// device.
QVNS::IBaseLocalDevice* CMOXICore::FindLocalDevice(const QVNS::DeviceID* identity) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return identity != nullptr ? devices_.Find(*identity) : nullptr;
}

bool CMOXICore::DeleteLocalDevice(QVNS::IBaseLocalDevice* device) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // The caller hands in an interface, while the device manager works on the implementation
    // class. The cast goes through GetObject and yields null for an object that is not a
    // CBaseLocalDevice, which then returns false like a null device.
    auto* local = device != nullptr ? dynamic_cast<CBaseLocalDevice*>(device->GetObject()) : nullptr;
    return local != nullptr && devices_.RemoveLocalDevice(*local);
}

QVNS::IAsync* CMOXICore::RemoteDevice_FindFiltered(const QVG::DeviceSearchFilter* filter,
                                                   QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                   uint32_t userData) noexcept
{
    return StartFilteredDeviceFind(*this, filter, handler, userData);
}

QVNS::IAsync* CMOXICore::RemoteDevice_Find(uint32_t options, const QVNS::DeviceID* parent, uint32_t word1,
                                           uint32_t word2, uint32_t word3, uint32_t word4, uint32_t word5,
                                           uint32_t word6, uint16_t maker, uint16_t model, uint32_t device,
                                           uint16_t subDevice,
                                           QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                           uint32_t userData) noexcept
{
    // Both arrays live only until this method returns, so the search has to take over their
    // contents before then. The order of the six words is the order of the parameters.
    const uint32_t masks[6] = {word1, word2, word3, word4, word5, word6};
    // The device number is narrowed to 16 bits for the comparison: 0x00012345 becomes 0x2345.
    const uint16_t identity[4] = {maker, model, static_cast<uint16_t>(device), subDevice};
    return StartDeviceFind(*this, options, parent, masks, identity, handler, userData);
}

// This is the same search as RemoteDevice_Find, but the null in place of the four identity words
// means that none are supplied.
QVNS::IAsync* CMOXICore::RemoteDevice_FindAnyIdentity(uint32_t options, const QVNS::DeviceID* parent, uint32_t word1,
                                                      uint32_t word2, uint32_t word3, uint32_t word4, uint32_t word5,
                                                      uint32_t word6,
                                                      QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                      uint32_t userData) noexcept
{
    const uint32_t masks[6] = {word1, word2, word3, word4, word5, word6};
    return StartDeviceFind(*this, options, parent, masks, nullptr, handler, userData);
}

QVNS::IAsync* CMOXICore::RemoteDevice_FindSimple(uint32_t options, const QVNS::DeviceID* parent, uint32_t word1,
                                                 uint32_t word2,
                                                 QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                 uint32_t userData) noexcept
{
    // The simple form fixes the last four words. A call with 1 and 2 searches with 1, 2,
    // 0xFFFFFFFF, 0, 0xFFFFFFFF, 0 and, through RemoteDevice_FindAnyIdentity, without identity
    // words.
    return RemoteDevice_FindAnyIdentity(options, parent, word1, word2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, handler,
                                        userData);
}

QVNS::IAsync* CMOXICore::RemoteDevice_FindNext(QVNS::IDeviceEnumerationContext* context,
                                               QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                               uint32_t userData) noexcept
{
    // The bool is the direction: true goes on to the next result, false in
    // RemoteDevice_FindPrevious goes back. Both work from the context passed in, so a search must
    // have supplied one first.
    return ContinueDeviceFind(*this, context, true, handler, userData);
}

QVNS::IAsync* CMOXICore::RemoteDevice_FindPrevious(QVNS::IDeviceEnumerationContext* context,
                                                   QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                   uint32_t userData) noexcept
{
    return ContinueDeviceFind(*this, context, false, handler, userData);
}

// --- Timers ----------------------------------------------------------------------------

void CMOXICore::RegisterGlobalTimer(uint32_t phaseMask, QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // The interface returns nothing, so a refused registration can be seen in the log only; the
    // caller must not assume that its handler will be called.
    if (!timerThread_.GetGlobalTimer().Register(phaseMask, handler))
        QVG::Log("MOXICore: the global timer registration failed\n");
}

void CMOXICore::UnregisterGlobalTimer(QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // The result is dropped on purpose: the method has no way to return it, and it is not logged
    // either.
    static_cast<void>(timerThread_.GetGlobalTimer().Unregister(handler));
}

// The timer comes from the timer thread's own collection, so it should be given back through
// DeleteTimer, which works on the same collection, and not deleted by the caller.
QVNS::ITimer* CMOXICore::CreateTimer(QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return timerThread_.GetTimers().CreateTimer(handler);
}

bool CMOXICore::DeleteTimer(QVNS::ITimer* timer) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return timerThread_.GetTimers().DeleteTimer(timer);
}

// --- Recording ------------------------------------------------------------------------

namespace
{

// The common path of the recording methods: the callable adds one message to an empty container,
// and the container is sent if that worked. The function is noexcept, so the callable must report
// failure by returning false and must not throw.
template <class Build> uint16_t SendRecording(CMOXICore& core, Build build) noexcept
{
    // The lock is held from before the build until after the send. The callables therefore read
    // the group mask and the own device's identity under it and need no lock of their own.
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    QVG::CQVContainerMessage container;
    if (!build(container) || !core.GetPort().Send(container, false))
        return kNotSent;
    return kSent;
}

} // namespace

uint16_t CMOXICore::StartRecordingOnEndpoint(const QVNS::Endpoint* endpoint, uint16_t objectId) noexcept
{
    // The check has to come before SendRecording, because the callable reads the endpoint without
    // testing it.
    if (endpoint == nullptr)
        return kNotSent;
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        // The message is addressed with the identity inside the endpoint, and objectId goes along
        // beside it. A null result means that the message could not be added, which ends as
        // kNotSent.
        return QVG::AddSMDRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), endpoint->id,
                                           kRecordEndpointStart, objectId) != nullptr;
    });
}

uint16_t CMOXICore::StartRecordingOnDevice(const QVNS::DeviceID* device) noexcept
{
    if (device == nullptr)
        return kNotSent;
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        // A whole device is meant here, so the object number is 0 and the command is the device
        // start, 1, not the endpoint start, 5.
        return QVG::AddSMDRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), *device,
                                           kRecordDeviceStart, 0) != nullptr;
    });
}

uint16_t CMOXICore::StartRecording() noexcept
{
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        // This message type carries no target, so unlike the two methods above there is no pointer
        // to check. It reuses the device command.
        return QVG::AddSMBRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), kRecordDeviceStart) !=
               nullptr;
    });
}

// The counterpart of StartRecordingOnEndpoint, with the same addressing and command 6 in place of
// 5. To stop what was started, pass the same endpoint and object number.
uint16_t CMOXICore::StopRecordingOnEndpoint(const QVNS::Endpoint* endpoint, uint16_t objectId) noexcept
{
    if (endpoint == nullptr)
        return kNotSent;
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        return QVG::AddSMDRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), endpoint->id,
                                           kRecordEndpointStop, objectId) != nullptr;
    });
}

uint16_t CMOXICore::StopRecordingOnDevice(const QVNS::DeviceID* device) noexcept
{
    if (device == nullptr)
        return kNotSent;
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        // Only the command differs from the start message: 2 in place of 1, again with object
        // number 0.
        return QVG::AddSMDRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), *device,
                                           kRecordDeviceStop, 0) != nullptr;
    });
}

// Sends the message without a target, as StartRecording does. The result says whether the message
// was handed to the port, not whether a recording has ended.
uint16_t CMOXICore::StopRecording() noexcept
{
    return SendRecording(*this, [&](QVG::CQVContainerMessage& c) {
        return QVG::AddSMBRecordingControl(c, groupMask_.load(), devices_.GetOwnDeviceID(), kRecordDeviceStop) !=
               nullptr;
    });
}

// --- Warnings, signals and remote devices: they need the warning sender, the own
// --- device's signal operations and the device-information tasks ------------------------

uint16_t CMOXICore::SendWarning(const QVNS::Endpoint* sender, uint16_t code, uint16_t level, const char* title,
                                const char* text) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // A null sender is replaced by a default-constructed endpoint. The sender's bool is turned
    // round to fit this interface: true becomes 0 and false becomes kNotSent, which is 1.
    return warnings_.SendWarning(sender != nullptr ? *sender : QVNS::Endpoint(), code, level, title, text) ? 0
                                                                                                            : kNotSent;
}

void CMOXICore::AddSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    moxiDevice_.AddHandler(handler);
}

void CMOXICore::RemoveSystemSignalHandler(QVNS::IMOXI_SystemSignal_NotificationHandler* handler) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    moxiDevice_.RemoveHandler(handler);
}

// The core sends signals in the name of its own device. That device is looked up under the lock
// for each call, and if it is not found the answer is kNotSent. Otherwise the device's own result
// is passed on unchanged, so kNotSent is not the only failure value a caller should allow for.
uint16_t CMOXICore::SendSignalTo(const QVNS::Endpoint& target, uint32_t code, uint16_t value1, uint16_t value2,
                                 uint16_t value3, uint16_t value4, const char* text,
                                 const QVNS::Endpoint* record) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* own = devices_.Find(devices_.GetOwnDeviceID());
    return own != nullptr ? own->SendSignalTo(target, code, value1, value2, value3, value4, text, record) : kNotSent;
}

uint16_t CMOXICore::SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                               const char* text, const QVNS::Endpoint* record) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* own = devices_.Find(devices_.GetOwnDeviceID());
    // The same path as SendSignalTo through the own device, but without a target.
    return own != nullptr ? own->SendSignal(code, value1, value2, value3, value4, text, record) : kNotSent;
}

// The length is a 16-bit count, so one call can describe at most 65535 bytes. The buffer must hold
// at least that many readable bytes for the length given.
uint16_t CMOXICore::SendBinarySignalTo(const QVNS::Endpoint& target, uint32_t code, const void* bytes,
                                       uint16_t length) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* own = devices_.Find(devices_.GetOwnDeviceID());
    return own != nullptr ? own->SendBinarySignalTo(target, code, static_cast<const uint8_t*>(bytes), length)
                          : kNotSent;
}

uint16_t CMOXICore::SendBinarySignal(uint32_t code, const void* bytes, uint16_t length) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    CBaseLocalDevice* own = devices_.Find(devices_.GetOwnDeviceID());
    return own != nullptr ? own->SendBinarySignal(code, static_cast<const uint8_t*>(bytes), length) : kNotSent;
}

QVNS::IRemoteDevice* CMOXICore::CreateRemoteDevice(const QVNS::Endpoint* endpoint, uint32_t value1,
                                                   uint32_t value2) noexcept
{
    return CreateEndpointProxy(*this, endpoint, value1, value2);
}

QVNS::IRemoteDevice* CMOXICore::GetRemoteDevice(const QVNS::DeviceID* identity,
                                                QVNS::IRemoteDevice_NotificationHandler* handler) noexcept
{
    return FindOrAskRemoteDevice(*this, identity, handler);
}

// Gives a local device the shape of a remote one, so that code written for remote devices can
// handle it. A device already known under the same identity is returned as it stands: changes made
// to the local device since then are not copied into it here.
QVNS::IRemoteDevice* CMOXICore::GetLocalDeviceAsRemote(QVNS::IBaseLocalDevice* device) noexcept
{
    if (device == nullptr)
        return nullptr;
    // The lock spans the search and the creation, so two callers cannot both miss the entry and
    // create it twice. It also guards the manager's name and address that are read below.
    QVG::CNamedMutexLock lock(coreLock_);
    if (CRemoteDevice* known = remoteDevices_.Find(device->GetDeviceID()))
        return known;
    // Filled from the local device: its identity, words and shown name, this
    // host's manager as its machine; declared.
    RemoteDeviceDeclaration declaration;
    declaration.identity = device->GetDeviceID();
    declaration.parent = device->GetParentDeviceID();
    declaration.words.deviceType = device->GetDeviceType();
    declaration.words.deviceFlags = device->GetDeviceFlags();
    declaration.words.inputFlags = device->GetInputFlags();
    declaration.words.outputFlags = device->GetOutputFlags();
    declaration.words.aggregateFlags = device->GetAggregateFlags();
    declaration.words.aggregateInputFlags = device->GetAggregateInputFlags();
    declaration.words.aggregateOutputFlags = device->GetAggregateOutputFlags();
    declaration.name = device->GetNameByKind(1);
    declaration.machineName = ksrName_;
    declaration.machineAddress = ksrAddress_;
    return remoteDevices_.NewDeclaredRemoteDevice(declaration);
}

// --- Application messages ----------------------------------------------------------------

QVNS::IEventMessage* CMOXICore::CreateEventMessageFor(QVNS::IBaseMessage* received) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    // The namespace must be written out. Inside this class the bare name finds the member function
    // of the same name, which hides the free function that does the work. The same holds for the
    // other message creators below.
    return QVMOXI::CreateEventMessageFor(this, received);
}

QVNS::IEventMessage* CMOXICore::CreateEventMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateEventMessage(this);
}

// The value is passed by pointer as a full Value, whereas CreateModifierMessageWithShortValue
// takes a plain 16-bit number. Both forward valueMode untouched, so its interpretation is left to
// the free function.
QVNS::IModifierMessage* CMOXICore::CreateModifierMessageWithValue(uint16_t id, uint16_t index, const QVNS::Value* value,
                                                                  uint32_t valueMode) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateModifierMessageWithValue(this, id, index, value, valueMode);
}

QVNS::IModifierMessage* CMOXICore::CreateModifierMessageWithShortValue(uint16_t id, uint16_t index, uint16_t value,
                                                                       uint32_t valueMode) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateModifierMessageWithShortValue(this, id, index, value, valueMode);
}

// Starts from a received message in place of an id, index and value, in the same way as
// CreateEventMessageFor.
QVNS::IModifierMessage* CMOXICore::CreateModifierMessageFor(QVNS::IBaseMessage* received) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateModifierMessageFor(this, received);
}

QVNS::IModifierMessage* CMOXICore::CreateModifierMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateModifierMessage(this);
}

// Selector values are plain 16-bit numbers here, so there is no second form that takes a Value as
// there is for modifiers.
QVNS::ISelectorMessage* CMOXICore::CreateSelectorMessageWithValue(uint16_t id, uint16_t index, uint16_t value,
                                                                  uint32_t valueMode) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateSelectorMessageWithValue(this, id, index, value, valueMode);
}

QVNS::ISelectorMessage* CMOXICore::CreateSelectorMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateSelectorMessage(this);
}

// The text pointer is handed on unchecked, so whether null is acceptable is decided by the free
// function and not here.
QVNS::ITextMessage* CMOXICore::CreateTextMessageWithText(uint16_t id, uint16_t index, const char* text) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateTextMessageWithText(this, id, index, text);
}

QVNS::ITextMessage* CMOXICore::CreateTextMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateTextMessage(this);
}

QVNS::IMIDISysexMessage* CMOXICore::CreateMIDISysexMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateMIDISysexMessage(this);
}

// The argument is called an ID in the method's name and a type in its parameter. It is one and the
// same number, and CreateDataTransferMessage is the form that leaves it out.
QVNS::IDataTransferMessage* CMOXICore::CreateDataTransferMessageWithID(uint16_t type) noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateDataTransferMessageWithID(this, type);
}

QVNS::IDataTransferMessage* CMOXICore::CreateDataTransferMessage() noexcept
{
    QVG::CNamedMutexLock lock(coreLock_);
    return QVMOXI::CreateDataTransferMessage(this);
}

} // namespace QVMOXI
