/*
 * Keeps local proxies for devices elsewhere and the collection that lists them without owning
 * them. A proxy gets an identity, asks for its description, and takes over the answer in
 * OnDeviceInfoReturn through Declare. Its commands each build a one-message container that the
 * host sends, while its queries are handed to tasks that answer a handler later. The collection
 * turns news about a device into status bits and watcher notifications on the matching proxies,
 * and Tick polls the devices in slices to find silent ones. The state is shared under the core
 * lock; the status can also be read without it.
 */
#include "host/devices/RemoteDevice.h"

#include "host/core/IMOXI.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DestinationQueries.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "host/tasks/SignalQueryTasks.h"
#include "host/tasks/SmartConnectTasks.h"
#include "host/tasks/SnapshotTasks.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/DeviceSearchMatch.h"
#include "net/wire/DeviceSearchRecords.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace QVMOXI
{

namespace
{

/** Remote_Destination operation codes. */
constexpr uint16_t kOpClearAll = 5;
constexpr uint16_t kOpClearAllWithSubDevices = 6;
constexpr uint16_t kOpClear = 0x104;
constexpr uint16_t kOpAdd = 0x301;
constexpr uint16_t kOpReplace = 0x702;
constexpr uint16_t kOpRemove = 0x303;
// The recording codes are the plain ones with 0x80 added: 5 becomes 133, 0x104 becomes 0x184,
// 0x702 becomes 0x782. A new operation needs both forms to keep that pair.
constexpr uint16_t kOpClearAllRecording = 133;
constexpr uint16_t kOpClearAllRecordingWithSubDevices = 134;
constexpr uint16_t kOpClearRecording = 0x184;
constexpr uint16_t kOpAddRecording = 0x381;
constexpr uint16_t kOpReplaceRecording = 0x782;
constexpr uint16_t kOpRemoveRecording = 0x383;

// A null pointer counts as a zero device, so callers can test an optional endpoint here before
// they dereference it.
bool DevicePartIsZero(const QVNS::Endpoint* endpoint) noexcept
{
    return endpoint == nullptr || endpoint->id.IsNull();
}

bool SameDevice(const QVNS::DeviceID& a, const QVNS::DeviceID& b) noexcept
{
    return a.maker == b.maker && a.model == b.model && a.device == b.device;
}

// Handlers get null in place of an empty text.
const char* TextOrNull(const QVNS::UTF8String& text) noexcept
{
    return text.GetLength() == 0 ? nullptr : text.GetText();
}

} // namespace

// --- The proxy ----------------------------------------------------------------------

CRemoteDevice::CRemoteDevice(IRemoteDeviceHost& host, CRemoteDeviceCollection& collection) noexcept
    : CMOXIObject(kObjectType, &host.GetRemoteObjectCore()), host_(host), collection_(collection),
      watchers_(host.GetRemoteNotificationQueue())
{
}

CRemoteDevice::~CRemoteDevice() = default;

// The collection stores plain pointers, so the proxy has to leave it here, under the lock, before
// its memory goes; a later walk would otherwise meet a dead object. CancelInfoRequest then takes
// the same lock again, which relies on the core lock being recursive.
void CRemoteDevice::Cleanup()
{
    CCoreLock lock(GetCore());
    collection_.Remove(this);
    CancelInfoRequest();
}

void CRemoteDevice::CancelInfoRequest() noexcept
{
    CCoreLock lock(GetCore());
    QVNS::IAsync* request = infoRequest_;
    QVNS::IMOXI* moxi = GetMOXI();
    // The cancel comes before the fields are cleared, since OnDeviceInfoReturn takes the handlers
    // from them and returns early when both are null.
    if (request != nullptr && moxi != nullptr)
        static_cast<void>(moxi->CancelAsync(request)); // the waiting handler hears the failure
    infoRequest_ = nullptr;
    readyHandler_ = nullptr;
    infoHandler_ = nullptr;
}

// Names the device as a whole, with endpoint number 0, and asks for its description. The answer
// goes to OnRemoteDevice_Ready. False means that no request was started, and the handler is then
// dropped without a call.
bool CRemoteDevice::InitForDeviceID(const QVNS::DeviceID& identity,
                                    QVNS::IRemoteDevice_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    identity_ = QVNS::Endpoint(identity, 0);
    return AskAbout(kEndpointKindDevice, handler, nullptr);
}

// Like InitForDeviceID but for one input or output, whose number stays in identity_. The answer
// goes to OnRemoteDevice_InfoReceived, which also carries the two names.
bool CRemoteDevice::InitForEndpoint(const QVNS::Endpoint& endpoint, bool output,
                                    QVNS::IRemoteDevice_NotificationHandler2* handler) noexcept
{
    CCoreLock lock(GetCore());
    identity_ = endpoint;
    return AskAbout(output ? kEndpointKindOutput : kEndpointKindInput, nullptr, handler);
}

// Shared start of both Init methods, called with the core lock held. Each passes one handler and
// null for the other, and OnDeviceInfoReturn relies on that when it chooses which one to call.
bool CRemoteDevice::AskAbout(uint16_t endpointKind, QVNS::IRemoteDevice_NotificationHandler* ready,
                             QVNS::IRemoteDevice_NotificationHandler2* info) noexcept
{
    readyHandler_ = ready;
    infoHandler_ = info;
    // The description words fall back to their defaults until an answer is declared, but the group
    // mask is carried across the reset.
    const uint32_t groupMask = words_.groupMask;
    words_ = QVG::DeviceDescriptionWords();
    words_.groupMask = groupMask;
    infoRequest_ = AskDeviceInformation(*this, endpointKind);
    if (infoRequest_ == nullptr)
    {
        // No request means no answer, so the handlers must not stay behind as if one were still
        // awaited.
        readyHandler_ = nullptr;
        infoHandler_ = nullptr;
    }
    return infoRequest_ != nullptr;
}

void CRemoteDevice::AddTaskTime(int64_t elapsedMicroseconds) noexcept
{
    ++taskCount_;
    taskTimeTotal_ += elapsedMicroseconds;
}

// Ends the request begun by AskAbout: takes over the description or marks the proxy lost, then
// tells the one waiting handler. The call to the application is made with the core lock held and
// is timed by the core's probe.
void CRemoteDevice::OnDeviceInfoReturn(uint32_t status, const RemoteDeviceDeclaration* answer) noexcept
{
    CCoreLock lock(GetCore());
    const bool ok = status == QVNS::kAsyncStatusFound && answer != nullptr;
    // Without a usable answer, or with one whose group mask does not pass the host's filter,
    // nothing is declared and the proxy is marked lost.
    if (ok && QVG::PassesGroupFilter(answer->words.groupMask, host_.GetRemoteGroupMask()))
    {
        const QVNS::Endpoint identity = identity_; // the proxy's own identity stays
        Declare(*answer);
        identity_ = identity;
    }
    else
    {
        // The lost bit is added to the others, so a proxy that had been declared before keeps that
        // mark.
        status_.store(static_cast<uint8_t>(status_.load() | kStatusLost));
    }
    // The handler may release the last outside reference to this proxy; self keeps the object
    // alive until the method has returned.
    auto self = QVNS::ObjectRef<CRemoteDevice>::Share(this);
    // The handlers and the request are taken out of the fields before the call. A handler that
    // starts a new request from inside the callback therefore has its fresh values left in place.
    QVNS::IRemoteDevice_NotificationHandler* ready = std::exchange(readyHandler_, nullptr);
    QVNS::IRemoteDevice_NotificationHandler2* info = std::exchange(infoHandler_, nullptr);
    infoRequest_ = nullptr;
    if (ready == nullptr && info == nullptr)
        return;
    QVG::CTimingStatistics& probe = GetCore()->GetApplicationCallProbe();
    probe.Start();
    if (ready != nullptr)
        ready->OnRemoteDevice_Ready(this, ok);
    else
        info->OnRemoteDevice_InfoReceived(this, ok, ok ? TextOrNull(answer->name) : nullptr,
                                          ok ? TextOrNull(answer->machineName) : nullptr);
    probe.Stop();
}

// One locked reader for all the description words: the caller names the word by a pointer to
// member, so each getter needs no lock code of its own.
uint32_t CRemoteDevice::ReadWord(uint32_t QVG::DeviceDescriptionWords::*word) noexcept
{
    CCoreLock lock(GetCore());
    return words_.*word;
}

QVNS::DeviceID CRemoteDevice::GetDeviceID() noexcept
{
    CCoreLock lock(GetCore());
    return identity_.id;
}

QVNS::DeviceID CRemoteDevice::GetParentDeviceID() noexcept
{
    CCoreLock lock(GetCore());
    return parent_;
}

// The name is returned by value while the lock is held, so the caller does not depend on name_,
// which the next Declare replaces.
QVNS::UTF8String CRemoteDevice::GetName() noexcept
{
    CCoreLock lock(GetCore());
    return name_;
}

QVNS::UTF8String CRemoteDevice::GetMachineName() noexcept
{
    CCoreLock lock(GetCore());
    return machineName_;
}

QVNS::UTF8String CRemoteDevice::GetMachineAddressText() noexcept
{
    CCoreLock lock(GetCore());
    QVNS::UTF8String text;
    // Any other kind of address, such as that of a proxy without a declared machine, gives an
    // empty text.
    if (machineAddress_.GetKind() == QVG::CTransportAddress::kKindIPv4)
    {
        uint8_t bytes[6];
        std::memcpy(bytes, machineAddress_.GetAddressBytes(), sizeof bytes);
        static_cast<void>(text.AppendMAC(bytes));
    }
    return text;
}

QVG::CTransportAddress CRemoteDevice::GetMachineAddress() noexcept
{
    CCoreLock lock(GetCore());
    return machineAddress_;
}

// True when the device's machine address equals the host's own in kind, extra value and the six
// address bytes. The kind must be kKindIPv4 on both sides, so two unset addresses do not count as
// the same machine.
bool CRemoteDevice::IsOnLocalMachine() noexcept
{
    CCoreLock lock(GetCore());
    const QVG::CTransportAddress ksr = host_.GetKSRTransportAddress();
    return machineAddress_.GetKind() == QVG::CTransportAddress::kKindIPv4 && ksr.GetKind() == machineAddress_.GetKind() &&
           ksr.GetExtra() == machineAddress_.GetExtra() &&
           std::memcmp(ksr.GetAddressBytes(), machineAddress_.GetAddressBytes(), 6) == 0;
}

// A null filter matches nothing, and neither does a proxy that is not present. The rest is
// compared under the lock, because identity, parent and words have to belong to the same
// declaration.
bool CRemoteDevice::MatchesFilter(const QVG::DeviceSearchFilter* filter) noexcept
{
    if (filter == nullptr || !IsPresent())
        return false;
    CCoreLock lock(GetCore());
    return QVG::MatchesSearchFilter(*filter, identity_.id, parent_, words_);
}

// Common way out for the commands: build puts its message into a fresh container that already
// names this host's device as the source. When build fails, nothing is sent. The caller sees
// kNotSent both for that and for a send the host refused.
template <class Build> uint8_t CRemoteDevice::SendBuilt(Build build) noexcept
{
    QVG::CQVContainerMessage container;
    container.SetSourceDevice(host_.GetOwnDeviceID());
    if (!build(container))
        return kNotSent;
    return host_.SendRemoteContainer(container) ? kSent : kNotSent;
}

// Asks the device to take a new name, device number and group mask. The checks run in a fixed
// order: a lost device gives kLost even when the name is null, and only a present one gives
// kNoName.
uint8_t CRemoteDevice::GenericChange(const char* name, uint8_t allowRenumber, uint32_t deviceNumber,
                                     uint32_t groupMask) noexcept
{
    if (!IsPresent())
        return kLost;
    if (name == nullptr)
        return kNoName;
    CCoreLock lock(GetCore());
    QVNS::UTF8String copy(name);
    // An empty name passes this test, as it needs no memory; it is sent further down as a null
    // pointer.
    if (copy.GetText() == nullptr && name[0] != '\0')
        return kNotSent; // no memory for the copy
    std::string cleaned(name);
    // Both kinds of slash are replaced, so "Mix/A\B" is sent as "Mix-A-B". The caller's text is
    // not changed.
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    std::replace(cleaned.begin(), cleaned.end(), '\\', '-');
    // The proxy takes over the new mask at once, before the send and whatever its result.
    words_.groupMask = groupMask;
    const QVNS::DeviceID destination = identity_.id;
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        return QVG::AddSMRemoteGenericChange(container, destination, cleaned.empty() ? nullptr : cleaned.c_str(),
                                             allowRenumber, deviceNumber, groupMask) != nullptr;
    });
}

// Tells the device which changes this host wants to hear about, with the collected mask as the
// first signal value. It reads the identity and the mask without a lock of its own, so the core
// lock must be held. Without an own device ID there is no one to report to, and nothing is sent.
bool CRemoteDevice::SendWatchRequest() noexcept
{
    const QVNS::DeviceID own = host_.GetOwnDeviceID();
    if (own.IsNull())
        return false;
    const QVNS::DeviceID destination = identity_.id;
    const uint16_t mask = watchMask_;
    const uint32_t groupMask = host_.GetRemoteGroupMask();
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
               return QVG::AddSMSignalTo(container, groupMask, own, destination, kWatchSignal, mask, 0, 0, 0, nullptr,
                                         QVNS::Endpoint()) != nullptr;
           }) == kSent;
}

void CRemoteDevice::AddWatcher(uint16_t mask, QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    if (handler != nullptr && !watchers_.AddHandler(handler))
        QVG::Log("RemoteDevice: a watcher could not be registered\n");
    // The mask is the union of what the watchers asked for: 0x1 followed by 0x4 gives 0x5. A null
    // handler adds its bits as well, without being registered.
    watchMask_ = static_cast<uint16_t>(watchMask_ | mask);
    // The result can be ignored because Tick repeats the request in later rounds for present
    // devices with watchers.
    static_cast<void>(SendWatchRequest());
}

void CRemoteDevice::RemoveWatcher(QVNS::IRemoteDevice_WatcherNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    // Only a registration with this proxy's manager is removed: a handler
    // that also watches another proxy keeps that registration.
    if (handler != nullptr && watchers_.GetRegistrations(handler) != 0)
        static_cast<void>(watchers_.RemoveHandler(handler));
    // The mask is cleared only with the last handler. Until then it keeps the bits of those that
    // left: after 0x1 and 0x4 it stays 0x5 when one of the two goes. The device is sent nothing
    // here.
    if (watchers_.GetHandlerCount() == 0)
        watchMask_ = 0;
}

// Every destination command, plain or recording, ends up here. Operations that need fewer than two
// endpoints pass default ones for a and b, and those for the whole device pass object ID 0. The
// message names this host's device as well as the target.
uint8_t CRemoteDevice::SendDestinationOperation(uint16_t operation, uint16_t objectId, const QVNS::Endpoint& a,
                                                const QVNS::Endpoint& b) noexcept
{
    if (!IsPresent())
        return kLost;
    CCoreLock lock(GetCore());
    const QVNS::DeviceID own = host_.GetOwnDeviceID();
    const QVNS::DeviceID destination = identity_.id;
    const uint32_t groupMask = host_.GetRemoteGroupMask();
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        return QVG::AddSMRemoteDestination(container, groupMask, own, destination, operation, objectId, a, b) !=
               nullptr;
    });
}

uint8_t CRemoteDevice::ClearAllDestinations(bool withSubDevices) noexcept
{
    return SendDestinationOperation(withSubDevices ? kOpClearAllWithSubDevices : kOpClearAll, 0, {}, {});
}

uint8_t CRemoteDevice::ClearDestinations(uint16_t objectId) noexcept
{
    return SendDestinationOperation(kOpClear, objectId, {}, {});
}

uint8_t CRemoteDevice::AddDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept
{
    // Tested here as well as in SendDestinationOperation so that a lost device is reported as
    // kLost before the endpoint is looked at. With a null endpoint the caller would otherwise hear
    // kNoDestination.
    if (!IsPresent())
        return kLost;
    if (DevicePartIsZero(endpoint))
        return kNoDestination;
    return SendDestinationOperation(kOpAdd, outputId, *endpoint, {});
}

// Both endpoints must name a device: the old one selects the entry, the new one takes its place.
// Either one missing gives kNoDestination and nothing is sent.
uint8_t CRemoteDevice::ReplaceDestination(uint16_t outputId, const QVNS::Endpoint* oldEndpoint,
                                          const QVNS::Endpoint* newEndpoint) noexcept
{
    if (!IsPresent())
        return kLost;
    if (DevicePartIsZero(oldEndpoint) || DevicePartIsZero(newEndpoint))
        return kNoDestination;
    return SendDestinationOperation(kOpReplace, outputId, *oldEndpoint, *newEndpoint);
}

uint8_t CRemoteDevice::RemoveDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept
{
    if (!IsPresent())
        return kLost;
    if (DevicePartIsZero(endpoint))
        return kNoDestination;
    return SendDestinationOperation(kOpRemove, outputId, *endpoint, {});
}

uint8_t CRemoteDevice::ClearAllRecordingDestinations(bool withSubDevices) noexcept
{
    return SendDestinationOperation(withSubDevices ? kOpClearAllRecordingWithSubDevices : kOpClearAllRecording, 0, {},
                                    {});
}

uint8_t CRemoteDevice::ClearRecordingDestinations(uint16_t objectId) noexcept
{
    return SendDestinationOperation(kOpClearRecording, objectId, {}, {});
}

// Unlike AddDestination, the recording commands do not refuse a missing endpoint: null is sent as
// a default Endpoint, and the result is then that of the send.
uint8_t CRemoteDevice::AddRecordingDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept
{
    return SendDestinationOperation(kOpAddRecording, outputId, endpoint != nullptr ? *endpoint : QVNS::Endpoint(), {});
}

uint8_t CRemoteDevice::ReplaceRecordingDestination(uint16_t outputId, const QVNS::Endpoint* oldEndpoint,
                                                   const QVNS::Endpoint* newEndpoint) noexcept
{
    return SendDestinationOperation(kOpReplaceRecording, outputId,
                                    oldEndpoint != nullptr ? *oldEndpoint : QVNS::Endpoint(),
                                    newEndpoint != nullptr ? *newEndpoint : QVNS::Endpoint());
}

uint8_t CRemoteDevice::RemoveRecordingDestination(uint16_t outputId, const QVNS::Endpoint* endpoint) noexcept
{
    return SendDestinationOperation(kOpRemoveRecording, outputId, endpoint != nullptr ? *endpoint : QVNS::Endpoint(),
                                    {});
}

uint8_t CRemoteDevice::AssignController(uint16_t controllerId, const QVNS::ControllerInfo* info) noexcept
{
    if (!IsPresent())
        return kLost;
    CCoreLock lock(GetCore());
    // Null is allowed and stands for a default record, so the message is built the same way in
    // both cases.
    const QVNS::ControllerInfo record = info != nullptr ? *info : QVNS::ControllerInfo();
    const QVNS::DeviceID destination = identity_.id;
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        // The third argument selects the action in this one message type: 0 assigns, 1 takes one
        // controller away, and 2 or 3 take all away.
        return QVG::AddSMDAssignController(container, destination, 0, controllerId, record) != nullptr;
    });
}

uint8_t CRemoteDevice::UnassignController(uint16_t controllerId) noexcept
{
    if (!IsPresent())
        return kLost;
    CCoreLock lock(GetCore());
    const QVNS::DeviceID destination = identity_.id;
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        return QVG::AddSMDAssignController(container, destination, 1, controllerId, QVNS::ControllerInfo()) != nullptr;
    });
}

uint8_t CRemoteDevice::UnassignAllControllers(bool flag) noexcept
{
    if (!IsPresent())
        return kLost;
    CCoreLock lock(GetCore());
    const QVNS::DeviceID destination = identity_.id;
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        // The controller ID is 0 and the record empty, because codes 2 and 3 are not about a
        // single controller. The flag makes the difference between the two.
        return QVG::AddSMDAssignController(container, destination, flag ? 3 : 2, 0, QVNS::ControllerInfo()) != nullptr;
    });
}

uint8_t CRemoteDevice::Learn(uint8_t mode, uint16_t controllerId) noexcept
{
    if (!IsPresent())
        return kLost;
    CCoreLock lock(GetCore());
    // While the host itself is learning, the request is refused with kLearning and not sent. The
    // test is made under the lock, together with the send.
    if (host_.IsLearning())
        return kLearning;
    const QVNS::DeviceID destination = identity_.id;
    return SendBuilt([&](QVG::CQVContainerMessage& container) {
        return QVG::AddSMLearn(container, destination, mode, controllerId) != nullptr;
    });
}

// The requests answered by tasks: device information, destinations, signal
// queries, setup data and smart connect.

QVNS::IAsync* CRemoteDevice::GetNameAsync(uint32_t nameKind, QVNS::IRemoteDevice_GetName_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept
{
    return AskName(*this, nameKind, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetProperty(uint32_t navigation, uint16_t propertyCode,
                                         QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler* handler,
                                         uint32_t userData) noexcept
{
    return AskProperty(*this, navigation, propertyCode, handler, userData);
}

QVNS::IAsync*
CRemoteDevice::GetDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                  QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                  uint32_t userData) noexcept
{
    // The task has two handler slots, one for the name and one for the full information. The four
    // destination getters fill one of them and leave the other null; the bool before them picks
    // the recording destinations.
    return CTaskDeviceInfoGetDestination::Create(*this, outputId, destinationIndex, false, handler, nullptr,
                                                 userData);
}

QVNS::IAsync*
CRemoteDevice::GetDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                  QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                  uint32_t userData) noexcept
{
    return CTaskDeviceInfoGetDestination::Create(*this, outputId, destinationIndex, false, nullptr, handler,
                                                 userData);
}

QVNS::IAsync*
CRemoteDevice::QueryDestinationCount(uint16_t objectId,
                                     QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept
{
    return CTaskMOXIDevice_SignalQuery::CreateQuery5201(*this, objectId, handler, userData);
}

QVNS::IAsync*
CRemoteDevice::QueryConnectedDevices(bool flag,
                                     QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                     uint32_t userData) noexcept
{
    // The scope argument is 0 or 1 from the flag here, and 2 in QueryConnectedDevicesAll; the
    // answer comes back through the same handler type.
    return CTaskMOXIDevice_SignalQuery::CreateQuery5208(*this, flag ? 1 : 0, handler, userData);
}

QVNS::IAsync*
CRemoteDevice::QueryConnectedDevicesAll(QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                                        uint32_t userData) noexcept
{
    return CTaskMOXIDevice_SignalQuery::CreateQuery5208(*this, 2, handler, userData);
}

QVNS::IAsync*
CRemoteDevice::GetRecordingDestinationName(uint16_t outputId, uint16_t destinationIndex,
                                           QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler,
                                           uint32_t userData) noexcept
{
    return CTaskDeviceInfoGetDestination::Create(*this, outputId, destinationIndex, true, handler, nullptr,
                                                 userData);
}

QVNS::IAsync*
CRemoteDevice::GetRecordingDestinationInfo(uint16_t outputId, uint16_t destinationIndex,
                                           QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler,
                                           uint32_t userData) noexcept
{
    return CTaskDeviceInfoGetDestination::Create(*this, outputId, destinationIndex, true, nullptr, handler,
                                                 userData);
}

QVNS::IAsync* CRemoteDevice::GetInputInfo(uint32_t navigation, uint16_t inputId,
                                          QVNS::IRemoteDevice_GetInputInfo_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept
{
    return AskInputInfo(*this, navigation, inputId, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetOutputInfo(uint32_t navigation, uint16_t outputId,
                                           QVNS::IRemoteDevice_GetOutputInfo_AsyncReturnHandler* handler,
                                           uint32_t userData) noexcept
{
    return AskOutputInfo(*this, navigation, outputId, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetControllerInfo(uint32_t navigation, uint16_t controllerId,
                                               QVNS::IRemoteDevice_GetControllerInfo_AsyncReturnHandler* handler,
                                               uint32_t userData) noexcept
{
    return AskControllerInfo(*this, navigation, controllerId, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetParameterInfo(uint32_t navigation, const QVNS::SectionID* section, uint16_t inputId,
                                              const QVNS::ParameterID* parameter,
                                              QVNS::IRemoteDevice_GetParameterInfo_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept
{
    return AskParameterInfo(*this, navigation, section, inputId, parameter, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetModifierDataTypeInfo(const QVNS::ParameterID* parameter, uint16_t argument2,
                                                     uint16_t argument1,
                                                     QVNS::IRemoteDevice_GetModifierDataTypeInfo_AsyncReturnHandler* handler,
                                                     uint32_t userData) noexcept
{
    return AskModifierDataType(*this, parameter, argument2, argument1, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetSelectorParameterValueText(
    QVNS::IListID* list, uint16_t firstIndex, bool several,
    QVNS::IRemoteDevice_GetSelectorParameterValueText_AsyncReturnHandler* handler, uint32_t userData) noexcept
{
    return AskSelectorTexts(*this, list, firstIndex, several, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetIndexListItem(QVNS::IListID* list, uint16_t index, bool several,
                                              QVNS::IRemoteDevice_GetIndexListItem_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept
{
    return AskIndexItems(*this, list, index, several, handler, userData);
}

QVNS::IAsync* CRemoteDevice::GetParameterPath(const QVNS::ParameterID* parameter,
                                              QVNS::IRemoteDevice_GetParameterPath_AsyncReturnHandler* handler,
                                              uint32_t userData) noexcept
{
    return AskParameterPath(*this, parameter, handler, userData);
}

QVNS::IAsync* CRemoteDevice::CollectSnapshotData(uint32_t a, uint32_t b, uint32_t c, uint16_t d,
                                                 QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                                 uint32_t userData) noexcept
{
    // Only the low 8 bits of the first argument are passed on, the width that RestoreSnapshotData
    // takes too: 0x102 arrives as 2.
    return CTaskCollectSnapshotData::Create(*this, static_cast<uint8_t>(a), b, c, d, handler, userData);
}

QVNS::IAsync* CRemoteDevice::RestoreSnapshotData(uint8_t a, uint32_t b, uint32_t c, uint16_t d, uint8_t e,
                                                 const void* data,
                                                 QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                                 uint32_t userData) noexcept
{
    return CTaskRestoreSnapshotData::Create(*this, a, b, c, d, e, data, handler, userData);
}

QVNS::IAsync* CRemoteDevice::SmartConnect(uint16_t itemCount, const QVNS::SmartConnectItem* items,
                                          QVNS::IRemoteDevice_SmartConnect_AsyncReturnHandler* handler,
                                          uint32_t userData) noexcept
{
    // For a lost device no task is created: the caller gets null, and the handler is not called
    // from here.
    if (!IsPresent())
        return nullptr;
    return CTaskSmartConnectInitiator::Create(*this, itemCount, items, handler, userData);
}

// Takes over a whole declaration. Only the device part of identity_ is written, so an endpoint
// number set earlier survives. No lock is taken here, so the core lock must be held once others
// can reach the proxy.
void CRemoteDevice::Declare(const RemoteDeviceDeclaration& declaration) noexcept
{
    identity_.id = declaration.identity;
    parent_ = declaration.parent;
    words_ = declaration.words;
    name_ = declaration.name;
    machineName_ = declaration.machineName;
    machineAddress_ = declaration.machineAddress;
    // The status is stored whole, not merged, which also clears the lost bit.
    status_.store(kStatusDeclared);
}

void CRemoteDevice::SetIdentity(const QVNS::Endpoint& identity) noexcept
{
    identity_ = identity;
}

// --- The collection ------------------------------------------------------------------

CRemoteDevice* CRemoteDeviceCollection::Admit(CRemoteDevice* device) noexcept
{
    if (device == nullptr)
        return nullptr;
    // Add is not reached when Register fails. In either failure the caller gets null and has no
    // reference to release; on success the one from creation passes to the caller.
    if (!device->Register(CRemoteDevice::kReleaseLevel) || !Add(device))
    {
        QVG::Log("RemoteDeviceCollection: a proxy could not be registered\n");
        device->Release(); // the final release unregisters it and takes it out again
        return nullptr;
    }
    return device;
}

// The new proxy has no identity yet; InitForDeviceID or InitForEndpoint has to follow before it
// stands for a device.
CRemoteDevice* CRemoteDeviceCollection::NewRemoteDevice() noexcept
{
    return Admit(new (std::nothrow) CRemoteDevice(host_, *this));
}

CRemoteDevice* CRemoteDeviceCollection::NewDeclaredRemoteDevice(const RemoteDeviceDeclaration& declaration) noexcept
{
    auto* device = new (std::nothrow) CRemoteDevice(host_, *this);
    // Declared before Admit, so that a proxy found in the collection already carries its identity
    // and description.
    if (device != nullptr)
        device->Declare(declaration);
    return Admit(device);
}

// Appends the plain pointer without taking a reference; Cleanup takes it out again. False at the
// capacity limit or without memory leaves the list as it was.
bool CRemoteDeviceCollection::Add(CRemoteDevice* device) noexcept
{
    if (device == nullptr || devices_.size() >= kCapacityLimit)
        return false;
    try
    {
        devices_.push_back(device);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("RemoteDeviceCollection: no memory for another proxy\n");
        return false;
    }
}

// Does nothing when the proxy is not listed, which happens when its registration failed before
// Add. cursor_ is not adjusted here; Tick brings it back to 0 when it lies past the end.
void CRemoteDeviceCollection::Remove(CRemoteDevice* device) noexcept
{
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

// Returns the first proxy with exactly that identity, sub-device included, with a reference the
// caller must release. A proxy whose AddRef gives no positive count is passed over as if it were
// not there.
CRemoteDevice* CRemoteDeviceCollection::Find(const QVNS::DeviceID& identity) noexcept
{
    for (CRemoteDevice* device : devices_)
    {
        if (device->GetIdentity().id == identity && device->AddRef() > 0)
            return device;
    }
    return nullptr;
}

// Collects references to the matching proxies, so the caller can walk them while calls to the host
// or the watchers change devices_. Walking the array itself would break when an entry is removed.
// Without memory the result holds just the proxies gathered up to then.
template <class Match> CRemoteDeviceCollection::Held CRemoteDeviceCollection::Hold(Match match) noexcept
{
    Held held;
    try
    {
        for (CRemoteDevice* device : devices_)
        {
            if (match(*device))
            {
                auto ref = QVNS::ObjectRef<CRemoteDevice>::Share(device);
                if (ref)
                    held.push_back(std::move(ref));
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("RemoteDeviceCollection: no memory to hold the proxies\n");
    }
    return held;
}

// News that this exact device is there. Proxies that were lost become declared again and are
// announced through the host; on the others only the missed count goes back to 0, which keeps Tick
// from reporting them.
void CRemoteDeviceCollection::MarkPresent(const QVNS::DeviceID& identity) noexcept
{
    for (auto& device : Hold([&](const CRemoteDevice& d) { return d.GetIdentity().id == identity; }))
    {
        if ((device->GetStatus() & CRemoteDevice::kStatusLost) != 0)
        {
            device->SetStatus(static_cast<uint8_t>((device->GetStatus() & ~CRemoteDevice::kStatusLost) |
                                                   CRemoteDevice::kStatusDeclared));
            host_.PostRemoteDeviceDeclaration(device.Get());
        }
        device->SetMissedServiceCount(0);
    }
}

void CRemoteDeviceCollection::MarkRedeclared(const QVNS::DeviceID& identity) noexcept
{
    const Held all = Hold([](const CRemoteDevice&) { return true; });
    for (const auto& device : all)
    {
        if (!SameDevice(device->GetIdentity().id, identity))
            continue;
        if ((device->GetStatus() & CRemoteDevice::kStatusLost) != 0)
        {
            device->SetStatus(static_cast<uint8_t>(device->GetStatus() & ~CRemoteDevice::kStatusLost));
            // Several proxies may stand for one identity, each with its own watchers, so the
            // notice is posted through all of them.
            for (const auto& twin : all)
            {
                if (twin->GetIdentity().id == device->GetIdentity().id)
                    twin->GetWatchers().PostRedeclared(twin.Get());
            }
        }
        device->SetMissedServiceCount(0);
    }
}

bool CRemoteDeviceCollection::MarkLostWhere(const QVNS::DeviceID& identity, bool exact) noexcept
{
    const Held all = Hold([](const CRemoteDevice&) { return true; });
    bool marked = false;
    for (const auto& device : all)
    {
        const QVNS::DeviceID& id = device->GetIdentity().id;
        const bool matches = exact ? id == identity : SameDevice(id, identity);
        // Proxies already lost are skipped, so repeated news of the same loss does not post again.
        if (!matches || (device->GetStatus() & CRemoteDevice::kStatusLost) != 0)
            continue;
        device->SetStatus(static_cast<uint8_t>(device->GetStatus() | CRemoteDevice::kStatusLost));
        marked = true;
        for (const auto& twin : all)
        {
            if (twin->GetIdentity().id == id)
                twin->GetWatchers().PostLost(twin.Get());
        }
    }
    return marked;
}

bool CRemoteDeviceCollection::MarkLostByRoot(const QVNS::DeviceID& identity) noexcept
{
    return MarkLostWhere(identity, false);
}

bool CRemoteDeviceCollection::MarkLost(const QVNS::DeviceID& identity) noexcept
{
    return MarkLostWhere(identity, true);
}

// Changes the status bits only: no watcher is notified. Nothing here calls out, so the array can
// be walked directly without references.
void CRemoteDeviceCollection::MarkAllLost() noexcept
{
    for (CRemoteDevice* device : devices_)
        device->SetStatus(static_cast<uint8_t>(device->GetStatus() | CRemoteDevice::kStatusLost));
}

void CRemoteDeviceCollection::ChangeIdentity(const QVNS::DeviceID& oldIdentity,
                                             const QVNS::DeviceID& newIdentity) noexcept
{
    for (CRemoteDevice* device : devices_)
    {
        QVNS::Endpoint identity = device->GetIdentity();
        if (!SameDevice(identity.id, oldIdentity))
            continue;
        identity.id = QVNS::DeviceID(newIdentity.maker, newIdentity.model, newIdentity.device, identity.id.subDevice);
        device->SetIdentity(identity);
    }
}

// Refreshes each proxy of exactly that identity. Declare also ends a lost state, but without the
// notices that MarkPresent and MarkRedeclared give.
void CRemoteDeviceCollection::UpdateFromDeclaration(const RemoteDeviceDeclaration& declaration) noexcept
{
    for (CRemoteDevice* device : devices_)
    {
        if (device->GetIdentity().id == declaration.identity)
            device->Declare(declaration);
    }
}

template <class Post>
void CRemoteDeviceCollection::PostChange(const QVNS::DeviceID& identity, uint16_t bit, Post post) noexcept
{
    for (const auto& device : Hold([&](const CRemoteDevice& d) {
             return d.GetIdentity().id == identity && (d.GetWatchMask() & bit) != 0;
         }))
        post(device->GetWatchers(), device.Get());
}

using Watchers = RemoteDeviceWatcherNotificationManager;

void CRemoteDeviceCollection::PostDestinationChange(const QVNS::DeviceID& identity, uint16_t outputId) noexcept
{
    PostChange(identity, Watchers::kWatchDestinations,
               [&](Watchers& w, CRemoteDevice* d) { w.PostDestinationChange(d, outputId); });
}

void CRemoteDeviceCollection::PostSourceChange(const QVNS::DeviceID& identity, uint16_t value) noexcept
{
    PostChange(identity, Watchers::kWatchSources, [&](Watchers& w, CRemoteDevice* d) { w.PostSourceChange(d, value); });
}

void CRemoteDeviceCollection::PostControllerAssignmentChange(const QVNS::DeviceID& identity,
                                                             const QVNS::Endpoint& controller) noexcept
{
    PostChange(identity, Watchers::kWatchControllers,
               [&](Watchers& w, CRemoteDevice* d) { w.PostControllerAssignmentChange(d, controller); });
}

void CRemoteDeviceCollection::PostSmartConnectOpenSession(const QVNS::DeviceID& identity, uint16_t value) noexcept
{
    // Uses the same watch bit as PostSmartConnectOperationCompleted, so a watcher hears of both or
    // of neither.
    PostChange(identity, Watchers::kWatchSmartConnect,
               [&](Watchers& w, CRemoteDevice* d) { w.PostSmartConnectOpenSession(d, value); });
}

void CRemoteDeviceCollection::PostSmartConnectOperationCompleted(const QVNS::DeviceID& identity,
                                                                 uint16_t value) noexcept
{
    PostChange(identity, Watchers::kWatchSmartConnect,
               [&](Watchers& w, CRemoteDevice* d) { w.PostSmartConnectOperationCompleted(d, value); });
}

void CRemoteDeviceCollection::PostPropertyChanged(const QVNS::DeviceID& identity, uint16_t propertyCode) noexcept
{
    PostChange(identity, Watchers::kWatchProperties,
               [&](Watchers& w, CRemoteDevice* d) { w.PostPropertyChanged(d, propertyCode); });
}

// One keepalive round: addresses the next slice of proxies in a single container, counts each as
// missed until news of it arrives, reports those that reached the limit, and renews the watch
// requests. Does nothing until more than kRoundMilliseconds have passed since the last round.
void CRemoteDeviceCollection::Tick(uint32_t now) noexcept
{
    // The unsigned difference stays right when the clock wraps: now 5 and lastRound_ 0xFFFFFFF0
    // give 21.
    if (devices_.empty() || now - lastRound_ <= kRoundMilliseconds)
        return;
    // Noted before the work, so a round that fails waits a full period instead of being tried
    // again on the next call.
    lastRound_ = now;
    const QVNS::DeviceID own = host_.GetOwnDeviceID();
    QVG::CQVContainerMessage container;
    // An eighth of the proxies per round, at least one: 40 proxies give 5, and 7 give 1. As n is
    // never above the number of proxies, no proxy is visited twice in a round.
    const uint16_t n = std::max<uint16_t>(1, static_cast<uint16_t>(devices_.size() / 8));
    if (QVG::AddSMServiceDevice(container, host_.GetRemoteGroupMask(), own, kServiceKind) == nullptr ||
        container.ReserveDestinations(n) != QVNS::kResultDone)
        return; // the round ends: nothing sent, no count changed
    std::vector<QVNS::DeviceID> silent;
    for (uint16_t i = 0; i < n; ++i)
    {
        // Wraps after the last proxy, and also recovers when proxies were removed since the last
        // round and the cursor lies past the end.
        if (cursor_ >= devices_.size())
            cursor_ = 0;
        CRemoteDevice* device = devices_[cursor_];
        // Number 0 addresses the device and not one of its endpoints. On failure the walk stops
        // before the count and the cursor move, so the next round starts with this same proxy.
        if (container.AddDestination(QVNS::Endpoint(device->GetIdentity().id, 0)) != QVNS::kResultDone)
            break;
        // Counted when asked, not when an answer fails to come: MarkPresent and MarkRedeclared set
        // it back to 0, so it grows only while no news arrives between rounds.
        const auto missed = static_cast<uint8_t>(device->GetMissedServiceCount() + 1);
        device->SetMissedServiceCount(missed);
        // Equality reports the device in the round in which the count reaches the limit, and not
        // again in the rounds right after it.
        if (missed == kMissedLimit)
        {
            try
            {
                // The identity is copied, because the proxy itself may be gone by the time the
                // report is made.
                silent.push_back(device->GetIdentity().id);
            }
            catch (const std::bad_alloc&)
            {
                QVG::Log("RemoteDeviceCollection: no memory to report a silent device\n");
            }
        }
        ++cursor_;
    }
    // Reported after the walk: a discard reaches the application, which may
    // release proxies and so change the array.
    for (const QVNS::DeviceID& identity : silent)
        host_.OnRemoteDeviceSilent(identity);
    if (!host_.SendRemoteContainer(container))
        QVG::Log("RemoteDeviceCollection: the keepalive could not be sent\n");
    // SendWatchRequest would refuse for each proxy without an own device ID, so the loop is
    // skipped.
    if (own.IsNull())
        return;
    // Covers all present proxies with watchers, not just this round's slice, so a device that
    // missed or lost the request gets it again.
    for (const auto& device : Hold([](const CRemoteDevice& d) { return d.IsPresentNow() && d.HasWatchers(); }))
        static_cast<void>(device->SendWatchRequest());
}

} // namespace QVMOXI
