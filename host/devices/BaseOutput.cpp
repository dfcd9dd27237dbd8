#include "host/devices/BaseOutput.h"

#include "host/core/ObjectRef.h"
#include "host/core/WarningSender.h"
#include "host/devices/DropLog.h"
#include "host/messages/AppMessage.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlBuilders.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/platform/Log.h"

#include <new>
#include <vector>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kFamilyApp = 0x3700;
constexpr uint16_t kFamilyAppExtended = 0x3720; // with the extension block: head 0x37A4
constexpr uint16_t kFamilyDiagnostic = 0x5B;
constexpr uint16_t kFlagsGreeting = 0x37C4;
constexpr uint32_t kEndpointBytes = 12;

bool IsHeavy(const CBaseAppMessage& message) noexcept
{
    const uint16_t type = message.GetObjectType();
    return type == kTypeDataTransferMessage || type == kTypeMIDISysexMessage;
}

bool SameDevice(const QVNS::DeviceID& a, const QVNS::DeviceID& b) noexcept
{
    return a.GetRootDeviceID() == b.GetRootDeviceID();
}

/** A destination of the lost or found device: the same identity, or any
    sub-device of a root identity. */
bool BelongsTo(const QVNS::DeviceID& entry, const QVNS::DeviceID& device) noexcept
{
    return entry == device || (device.subDevice == 0 && entry.GetRootDeviceID() == device);
}

/** The endpoints of a list, read before handlers that may change it run. */
std::vector<QVNS::Endpoint> Snapshot(const CDestinationCollection& list) noexcept
{
    std::vector<QVNS::Endpoint> endpoints;
    try
    {
        endpoints.reserve(list.GetCount());
        for (uint16_t i = 0; i < list.GetCount(); ++i)
            endpoints.push_back(list.GetEndpoint(i));
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Output: no memory to walk a destination list\n");
        endpoints.clear();
    }
    return endpoints;
}

QVNS::Endpoint Plain(QVNS::Endpoint endpoint) noexcept
{
    endpoint.disabled = 0;
    return endpoint;
}

} // namespace

QVNS::UTF8String CleanEndpointName(const char* name) noexcept
{
    QVNS::UTF8String clean(name);
    if (clean.IsEmpty())
        return clean;
    QVNS::UTF8String result;
    for (const char* c = clean.GetText(); *c != '\0'; ++c)
    {
        const char each = (*c == '/' || *c == '\\') ? '-' : *c;
        if (!result.AppendBytes(&each, 1))
            break;
    }
    return result;
}

CBaseOutput::CBaseOutput(IOutputOwner& owner, uint16_t id, uint32_t type, const char* name,
                         const QVNS::SectionID& section, uint16_t objectType) noexcept
    : CMOXIObject(objectType, owner.GetOutputCore()),
      destinations_(owner.GetDestinationTable(), owner.GetOutputFlowControl(), kMaxDestinations),
      recording_(owner.GetDestinationTable(), owner.GetOutputFlowControl(), kMaxRecordingDestinations),
      type_(type),
      owner_(owner),
      name_(CleanEndpointName(name)),
      section_(section),
      id_(id)
{
}

CBaseOutput::~CBaseOutput() = default;

void CBaseOutput::Cleanup()
{
    ReleaseHandlers();
    container_.Reset();
    destinations_.Clear();
    recording_.Clear();
}

void CBaseOutput::DetachFromDevice() noexcept
{
    CoreLock lock(*this);
    container_.Reset();
    destinations_.Clear();
    recording_.Clear();
}

void CBaseOutput::SetStateFlag(uint8_t flag, bool set) noexcept
{
    state_ = static_cast<uint8_t>(set ? (state_ | flag) : (state_ & ~flag));
}

void CBaseOutput::SetName(const char* name) noexcept
{
    CoreLock lock(*this);
    name_ = QVNS::UTF8String(name);
}

QVNS::Endpoint CBaseOutput::GetEndpoint() noexcept
{
    return QVNS::Endpoint(owner_.GetOutputDeviceID(), id_);
}

bool CBaseOutput::IsTypeCompatible(uint32_t type) noexcept
{
    const uint32_t shared = type & type_;
    return (shared & (kTypeMessageKinds | kTypeCompatible40 | kTypeCompatible80)) != 0 ||
           ((type_ & (kTypeClockOutput | kTypeClockGenerator)) != 0 && (type & kTypeClockGenerator) != 0);
}

bool CBaseOutput::HasRecordingDestination() noexcept
{
    CoreLock lock(*this);
    return recording_.HasActive();
}

uint16_t CBaseOutput::AddRecordingDestination(const QVNS::Endpoint& endpoint) noexcept
{
    return AddDestinationTo(true, endpoint);
}

uint16_t CBaseOutput::RemoveRecordingDestination(const QVNS::Endpoint& endpoint) noexcept
{
    return RemoveDestinationFrom(true, endpoint);
}

uint16_t CBaseOutput::GetRecordingDestinationCount() noexcept
{
    return CountDestinations(true);
}

QVNS::Endpoint CBaseOutput::GetRecordingDestination(uint16_t index) noexcept
{
    CoreLock lock(*this);
    return recording_.GetEndpoint(index);
}

void CBaseOutput::ClearHeaderOptions() noexcept
{
    headerOptions_ = 0;
    headerValue_ = 0;
    headerTime_ = 0;
}

void CBaseOutput::SetHeaderValue(uint32_t value) noexcept
{
    headerOptions_ |= kOptionValue;
    headerValue_ = value;
}

void CBaseOutput::SetHeaderTimestamp(uint64_t timeUs) noexcept
{
    headerOptions_ |= kOptionTime;
    headerTime_ = timeUs;
}

void CBaseOutput::SetHeaderTimestampNow() noexcept
{
    SetHeaderTimestamp(owner_.GetOutputNetworkTimeUs());
}

uint16_t CBaseOutput::CountDestinations(bool recording) noexcept
{
    CoreLock lock(*this);
    return GetList(recording).GetCount();
}

bool CBaseOutput::HasActiveDestination(bool recording) noexcept
{
    CoreLock lock(*this);
    return GetList(recording).HasActive();
}

bool CBaseOutput::FirstDestinationAnnounced() const noexcept
{
    const CDestinationCollection::Item* first = destinations_.GetItem(0);
    return first != nullptr && (first->flags & 1) != 0;
}

bool CBaseOutput::SendNow(QVG::CQVContainerMessage& container) noexcept
{
    return owner_.GetOutputMessageHost().SendContainer(container);
}

uint16_t CBaseOutput::AddressAllActive(QVG::CQVContainerMessage& container, uint16_t flags) noexcept
{
    const QVNS::Result result = destinations_.AddToContainer(container, static_cast<uint16_t>(flags & 0xFF00),
                                                             GetEndpoint(),
                                                             owner_.GetOutputMessageHost().GetGroupMask(), false);
    container.SetFlags(flags);
    if (result == QVNS::kResultListFull)
        static_cast<void>(owner_.GetOutputWarnings().WarnTooManyDestinations(false, owner_.GetOutputDeviceID(), id_));
    return result;
}

// --- Adding, removing, greeting ------------------------------------------------------

void CBaseOutput::SendGoodbye(const QVNS::Endpoint& endpoint) noexcept
{
    QVG::CQVContainerMessage container;
    if (AppendDisconnectNotice(container, GetEndpoint(), owner_.GetOutputMessageHost(), endpoint))
        static_cast<void>(SendNow(container));
}

void CBaseOutput::Greet(const QVNS::Endpoint& endpoint) noexcept
{
    static_cast<void>(owner_.GetDestinationTable().MarkReachable(endpoint.id));
    static_cast<void>(SendHello(owner_.GetOutputMessageHost(), GetEndpoint(), Plain(endpoint),
                                (type_ & kTypeNoValues) == 0));
}

void CBaseOutput::GreetAgain(const QVNS::DeviceID* device) noexcept
{
    OnReannounce();
    std::vector<QVNS::Endpoint> endpoints;
    try
    {
        for (const bool recording : {false, true})
        {
            const CDestinationCollection& list = GetList(recording);
            for (uint16_t i = 0; i < list.GetCount(); ++i)
            {
                const QVNS::Endpoint endpoint = Plain(list.GetEndpoint(i));
                const bool wanted = device != nullptr ? SameDevice(endpoint.id, *device) : list.IsActiveAt(i, nullptr);
                if (wanted && !endpoint.id.IsNull())
                    endpoints.push_back(endpoint);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Output: no memory to greet the destinations again\n");
        return;
    }
    if (endpoints.empty())
        return;
    IAppMessageHost& host = owner_.GetOutputMessageHost();
    QVG::CQVContainerMessage container;
    container.SetFlags(kFlagsGreeting);
    container.SetGroupMask(host.GetGroupMask());
    container.SetSource(GetEndpoint());
    const auto n = static_cast<uint16_t>(endpoints.size());
    if (container.ComputeSize() + kEndpointBytes * n >= QVG::CQVContainerMessage::kMaxSize ||
        container.ReserveDestinations(n) != QVNS::kResultDone)
    {
        static_cast<void>(owner_.GetOutputWarnings().WarnTooManyDestinations(false, owner_.GetOutputDeviceID(), id_));
        return;
    }
    for (const QVNS::Endpoint& endpoint : endpoints)
        static_cast<void>(container.AddDestination(endpoint));
    auto hello = QVNS::ObjectRef<AppIntCtrlMsgPayload_Hello>::Adopt(
        new (std::nothrow) AppIntCtrlMsgPayload_Hello(host.GetObjectCore(), (type_ & kTypeNoValues) == 0));
    if (hello)
        static_cast<void>(SendInContainer(host, *hello, kAppNumberInternalControl, kSendBitsService, GetEndpoint(),
                                          container));
    owner_.PauseAfterGreeting();
    owner_.OnOutputDestinationsChanged();
}

void CBaseOutput::RemoveOthers(const QVNS::Endpoint& endpoint) noexcept
{
    uint16_t position = 0;
    while (position < destinations_.GetCount())
    {
        const QVNS::Endpoint listed = destinations_.GetEndpoint(position);
        if (listed == endpoint)
            return;
        static_cast<void>(destinations_.RemoveAt(position));
        SendGoodbye(Plain(listed));
        NotifyDestinationRemoved(false, listed);
    }
}

uint16_t CBaseOutput::AddDestinationTo(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    if (endpoint.id.IsNull())
        return QVNS::kResultNullEndpoint;
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    if (!recording && (type_ & kTypeSingleDestination) != 0)
        RemoveOthers(endpoint);
    uint16_t result = QVNS::kResultDone;
    if (!GetList(recording).Add(Plain(endpoint), &result))
        return result; // 0 already listed, 23 full
    SetStateFlag(kStateHeaderDirty, true);
    NotifyDestinationAdded(recording, endpoint);
    Greet(endpoint);
    if (!recording)
        OnConnected();
    owner_.OnOutputDestinationsChanged();
    return QVNS::kResultDone;
}

uint16_t CBaseOutput::RemoveDestinationFrom(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    CDestinationCollection& list = GetList(recording);
    if (!list.Remove(endpoint))
        return QVNS::kResultNotFound;
    SetStateFlag(kStateHeaderDirty, true);
    SendGoodbye(Plain(endpoint));
    if (!endpoint.id.IsNull())
        NotifyDestinationRemoved(recording, endpoint);
    owner_.OnOutputDestinationsChanged();
    if (list.GetCount() == 0)
        NotifyDestinationsCleared(recording);
    return QVNS::kResultDone;
}

uint16_t CBaseOutput::ReplaceDestination(bool recording, const QVNS::Endpoint& oldEndpoint,
                                         const QVNS::Endpoint& newEndpoint) noexcept
{
    if (newEndpoint.id.IsNull())
        return QVNS::kResultNoDestination;
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    CDestinationCollection& list = GetList(recording);
    if (!list.Contains(oldEndpoint))
        return QVNS::kResultNotFound;
    if (!list.Replace(oldEndpoint, Plain(newEndpoint)))
        return QVNS::kResultListFull;
    SetStateFlag(kStateHeaderDirty, true);
    SendGoodbye(Plain(oldEndpoint));
    NotifyDestinationRemoved(recording, oldEndpoint);
    NotifyDestinationAdded(recording, newEndpoint);
    Greet(newEndpoint);
    if (!recording)
        OnConnected();
    owner_.OnOutputDestinationsChanged();
    return QVNS::kResultDone;
}

void CBaseOutput::ClearList(bool recording) noexcept
{
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    CDestinationCollection& list = GetList(recording);
    const std::vector<QVNS::Endpoint> endpoints = Snapshot(list);
    list.Clear();
    SetStateFlag(kStateHeaderDirty, true);
    for (const QVNS::Endpoint& endpoint : endpoints)
    {
        if (endpoint.id.IsNull())
            continue;
        SendGoodbye(Plain(endpoint));
        NotifyDestinationRemoved(recording, endpoint);
    }
    owner_.OnOutputDestinationsChanged();
}

// --- Sending ---------------------------------------------------------------------------

uint16_t CBaseOutput::AddRecordingToHeader() noexcept
{
    const uint16_t n = recording_.CountActive();
    if (n == 0)
        return QVNS::kResultDone;
    if (container_.ComputeSize() + kEndpointBytes * n >= QVG::CQVContainerMessage::kMaxSize ||
        container_.ReserveRecordingDestinations(n) != QVNS::kResultDone)
    {
        static_cast<void>(owner_.GetOutputWarnings().WarnTooManyDestinations(true, owner_.GetOutputDeviceID(), id_));
        return QVNS::kResultTooManyRecording;
    }
    uint16_t result = QVNS::kResultDone;
    for (uint16_t i = 0; i < recording_.GetCount(); ++i)
    {
        bool unconfirmed = false;
        if (!recording_.IsActiveAt(i, &unconfirmed))
            continue;
        static_cast<void>(container_.AddRecordingDestination(Plain(recording_.GetEndpoint(i))));
        if (unconfirmed)
            result = QVNS::kResultDoneUnconfirmed;
    }
    return result;
}

uint16_t CBaseOutput::RebuildHeader() noexcept
{
    if (container_.GetMessageCount() != 0)
        static_cast<void>(FlushPending());
    SetStateFlag(kStateHeaderDirty, false);
    container_.Reset();
    const uint16_t family = headerOptions_ != 0 ? kFamilyAppExtended : kFamilyApp;
    uint16_t result = destinations_.AddToContainer(container_, family, GetEndpoint(),
                                                   owner_.GetOutputMessageHost().GetGroupMask(), false);
    if (result == QVNS::kResultListFull)
    {
        static_cast<void>(owner_.GetOutputWarnings().WarnTooManyDestinations(false, owner_.GetOutputDeviceID(), id_));
        return result;
    }
    if ((headerOptions_ & kOptionFlag80) != 0)
        static_cast<void>(container_.SetExtFlag80());
    if ((headerOptions_ & kOptionValue) != 0)
        static_cast<void>(container_.SetExtValue(headerValue_));
    if ((headerOptions_ & kOptionTime) != 0)
        static_cast<void>(container_.SetExtPair(static_cast<uint32_t>(headerTime_),
                                                static_cast<uint32_t>(headerTime_ >> 32)));
    if ((state_ & kStateRecording) != 0)
    {
        const uint16_t recordingResult = AddRecordingToHeader();
        if (recordingResult == QVNS::kResultTooManyRecording)
            return recordingResult;
        if (result == QVNS::kResultNoDestination && container_.GetRecordingDestinations().GetCount() != 0)
            result = QVNS::kResultDone;
        if (recordingResult == QVNS::kResultDoneUnconfirmed && result == QVNS::kResultDone)
            result = recordingResult;
    }
    headerResult_ = result;
    return result;
}

uint16_t CBaseOutput::OfferMessage(const CBaseAppMessage& message) noexcept
{
    IAppMessageHost& host = owner_.GetOutputMessageHost();
    uint32_t before = container_.ComputeSize();
    QVNS::Result offered = host.CheckOutgoing(container_, message);
    if (offered == QVNS::kFlowRefused)
    {
        // The container is full: what it holds goes first, the message then opens the next one.
        if (!SendPending())
            return QVNS::kResultPortFailed;
        const uint16_t rebuilt = RebuildHeader();
        if (rebuilt != QVNS::kResultDone && rebuilt != QVNS::kResultDoneUnconfirmed)
            return rebuilt;
        before = container_.ComputeSize();
        offered = host.CheckOutgoing(container_, message);
    }
    if (offered == QVNS::kFlowOverWindow)
        SetStateFlag(kStateReady, false);
    const bool appended = offered == QVNS::kFlowWithinWindow || offered == QVNS::kFlowOverWindow;
    if (appended)
        owner_.CountSentMessage(container_.ComputeSize() - before);
    return appended ? QVNS::kResultDone : QVNS::kResultNotReady;
}

bool CBaseOutput::SendPending() noexcept
{
    const bool sent = SendNow(container_);
    container_.Reset();
    SetStateFlag(kStateHeaderDirty, true);
    return sent;
}

uint16_t CBaseOutput::Send(const CBaseAppMessage& message, bool flushNow) noexcept
{
    CoreLock lock(*this);
    if ((state_ & kStateSendDuringLearn) == 0 && owner_.IsOutputLearning())
        return QVNS::kResultLearning;
    const bool recordingActive = (state_ & kStateRecording) != 0;
    if (!destinations_.HasActive() && !(recordingActive && recording_.HasActive()))
        return QVNS::kResultNoDestination;
    if (destinations_.GetCount() > 1 && message.GetObjectType() == kTypeDataTransferMessage)
        return QVNS::kResultTransferToMany;
    if (!destinations_.IsFlowReady() || !recording_.IsFlowReady())
    {
        SetStateFlag(kStateReady, false);
        return QVNS::kResultNotReady;
    }
    uint16_t result = headerResult_;
    if ((state_ & kStateHeaderDirty) != 0)
    {
        result = RebuildHeader();
        if (result != QVNS::kResultDone && result != QVNS::kResultDoneUnconfirmed)
            return result;
    }
    if (recordingActive && headerOptions_ == 0 && (state_ & kStateAutoTimestamp) != 0)
    {
        const uint64_t now = owner_.GetOutputNetworkTimeUs();
        container_.SetFlags(static_cast<uint16_t>(container_.GetFlags() | 0x0020));
        static_cast<void>(container_.SetExtPair(static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32)));
    }
    const bool heavy = IsHeavy(message);
    if (heavy && holdCount_ != 0)
        return QVNS::kResultNotReady;
    const uint16_t offered = OfferMessage(message);
    if (offered != QVNS::kResultDone)
        return offered;
    if ((result == QVNS::kResultDone && flushNow) || container_.GetFamily() == kFamilyDiagnostic || heavy)
    {
        const uint16_t listed = container_.GetDestinations().GetCount();
        if (!SendPending())
            return QVNS::kResultPortFailed;
        if (heavy && !FirstDestinationAnnounced())
        {
            pendingAcks_ = static_cast<uint8_t>(pendingAcks_ + listed > 0xFF ? 0xFF : pendingAcks_ + listed);
            holdCount_ = kHoldTicks;
        }
    }
    return result;
}

uint16_t CBaseOutput::FlushPending() noexcept
{
    CoreLock lock(*this);
    if (container_.GetMessageCount() == 0)
        return QVNS::kResultDone;
    if (container_.GetDestinations().GetCount() == 0 && container_.GetRecordingDestinations().GetCount() == 0)
    {
        SetStateFlag(kStateHeaderDirty, true);
        return QVNS::kResultNoDestination;
    }
    if (destinations_.IsFlowReady() && recording_.IsFlowReady())
        return SendPending() ? QVNS::kResultDone : QVNS::kResultPortFailed;
    SetStateFlag(kStateReady, false);
    return QVNS::kResultNotReady;
}

uint16_t CBaseOutput::RequestRefresh() noexcept
{
    CoreLock lock(*this);
    if (!destinations_.HasActive())
        return QVNS::kResultNoDestination;
    QVG::CQVContainerMessage container;
    // The builder raises "Too many destination" when they do not fit; that is a failure, not a request sent.
    if (!AppendRefreshRequest(container, GetEndpoint(), owner_.GetOutputMessageHost(), destinations_))
        return QVNS::kResultListFull;
    static_cast<void>(SendNow(container));
    return QVNS::kResultDone;
}

uint16_t CBaseOutput::RequestParameterValue(const QVNS::ParameterID& reference) noexcept
{
    CoreLock lock(*this);
    if (!destinations_.HasActive())
        return QVNS::kResultNoDestination;
    if (destinations_.GetCount() > 1)
        return QVNS::kResultListFull;
    QVG::CQVContainerMessage container;
    if (AppendParameterValueRequest(container, GetEndpoint(), owner_.GetOutputMessageHost(),
                                    Plain(destinations_.GetEndpoint(0)), reference))
        static_cast<void>(SendNow(container));
    return QVNS::kResultDone;
}

// --- Periodic step, reachability, device events -----------------------------------------

void CBaseOutput::ExpireDestinations(bool recording) noexcept
{
    CDestinationCollection& list = GetList(recording);
    uint16_t position = 0;
    while (position < list.GetCount())
    {
        if (!list.IsExpiredAt(position))
        {
            ++position;
            continue;
        }
        const QVNS::Endpoint endpoint = list.GetEndpoint(position);
        static_cast<void>(list.RemoveAt(position));
        SetStateFlag(kStateHeaderDirty, true);
        if (endpoint.id.IsNull())
            continue;
        static_cast<void>(owner_.GetOutputWarnings().WarnUnreachableDestination(GetEndpoint(), recording));
        NotifyDestinationExpired(recording, endpoint);
        owner_.OnOutputDestinationsChanged();
    }
}

void CBaseOutput::Step(bool autoRemove) noexcept
{
    CoreLock lock(*this);
    if (holdCount_ != 0 && --holdCount_ == 0)
    {
        pendingAcks_ = 0;
        NotifyReadyToSend();
    }
    if (autoRemove)
    {
        ExpireDestinations(false);
        ExpireDestinations(true);
    }
}

uint8_t CBaseOutput::UpdateFlowState() noexcept
{
    CoreLock lock(*this);
    const bool ready = destinations_.IsFlowReady() && recording_.IsFlowReady();
    if (ready == IsReady())
        return kReadyUnchanged;
    SetStateFlag(kStateReady, ready);
    if (NotifyReachability(ready))
        return kReadyUnchanged;
    return ready ? kReadyBecameReady : kReadyBecameNotReady;
}

bool CBaseOutput::OnDeviceLost(const QVNS::DeviceID& device) noexcept
{
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    bool matched = false;
    for (const bool recording : {false, true})
    {
        for (const QVNS::Endpoint& endpoint : Snapshot(GetList(recording)))
        {
            if (endpoint.id.IsNull() || !BelongsTo(endpoint.id, device))
                continue;
            matched = true;
            NotifyDestinationLost(recording, endpoint);
        }
    }
    return matched;
}

bool CBaseOutput::OnDeviceFound(const QVNS::DeviceID& device) noexcept
{
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    SetStateFlag(kStateHeaderDirty, true);
    bool matched = false;
    for (const bool recording : {false, true})
    {
        const CDestinationCollection& list = GetList(recording);
        for (uint16_t i = 0; i < list.GetCount() && !matched; ++i)
            matched = SameDevice(list.GetEndpoint(i).id, device);
    }
    if (matched)
        GreetAgain(&device);
    return matched;
}

void CBaseOutput::RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newNumber) noexcept
{
    CoreLock lock(*this);
    for (const bool recording : {false, true})
    {
        CDestinationCollection& list = GetList(recording);
        for (const QVNS::Endpoint& endpoint : Snapshot(list))
        {
            if (endpoint.id.IsNull() || !SameDevice(endpoint.id, oldIdentity))
                continue;
            QVNS::Endpoint renumbered = Plain(endpoint);
            renumbered.id.device = newNumber;
            static_cast<void>(list.Replace(Plain(endpoint), renumbered));
        }
    }
    SetStateFlag(kStateHeaderDirty, true);
    GreetAgain(nullptr);
}

void CBaseOutput::SetRecording(bool active) noexcept
{
    CoreLock lock(*this);
    static_cast<void>(FlushPending());
    SetStateFlag(kStateRecording, active);
    SetStateFlag(kStateHeaderDirty, true);
}

void CBaseOutput::OnInternalControl(CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint source;
    message.GetSource(source);
    source.disabled = 0;
    // Only the output's own destinations may drive it; anyone else is dropped.
    if (!destinations_.Contains(source) && !recording_.Contains(source))
    {
        LogDroppedMessage("internal control from an endpoint that is not a destination", id_);
        return;
    }
    if (message.GetSubCode() != ControlCode::kReadyAcknowledgement)
    {
        HandleInternalControl(message);
        return;
    }
    if (pendingAcks_ == 0)
        return;
    if (--pendingAcks_ == 0)
    {
        holdCount_ = 0;
        NotifyReadyToSend();
    }
}

} // namespace QVMOXI
