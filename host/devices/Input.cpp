/*
 * Runs the receiving end of a local device's connections and keeps a device's inputs in a tree
 * ordered by ID. A container or control message first makes its sender a source of the input or
 * renews it, and is dropped when no place is left. Ordinary messages go to a matching parameter or
 * else to the handlers, while recording messages go straight to their own handlers. In the other
 * direction, changed parameter values collect in pending_, which is addressed to the sources and
 * sent by the tick or by a direct call. The tree's ticks, ageing and broadcasts run over a
 * referenced copy, because handlers may change the tree meanwhile.
 */
#include "host/devices/Input.h"

#include "host/core/FlowControl.h"
#include "host/core/MOXICore.h"
#include "host/devices/DropLog.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/Lists.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/Parameter.h"
#include "host/devices/ReceivedMessages.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlBuilders.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/wire/ContainerBuilders.h"

#include <iterator>
#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kReportFamily = 0x3700;
constexpr uint16_t kSignalFamily = 0x2300;
constexpr uint16_t kOperationDropInput = 0x303;
constexpr uint16_t kOperationDisconnect = 0x307;
// Two type words are compatible when they share one of these twelve low bits; IsTypeCompatible
// tests bits 30 and 31 separately.
constexpr uint32_t kClassBits = 0x0FFF;
constexpr uint32_t kClassBit30 = 0x40000000;
constexpr uint32_t kClassBit31 = 0x80000000;
// These three words share bit 0x40000 and add one bit each (0x4, 0x8, 0x20). The added bits lie
// inside kClassBits, so creating a parameter also changes what IsTypeCompatible answers.
constexpr uint32_t kTypeModifierParameters = 0x40004;
constexpr uint32_t kTypeSelectorParameters = 0x40008;
constexpr uint32_t kTypeTextParameters = 0x40020;

// A message without an index is looked up under index 0, which stands for a parameter's single
// value.
template <class Message> uint16_t IndexWord(Message& message) noexcept
{
    return message.HasIndex() ? message.GetIndex() : 0;
}

} // namespace

/** Hands the built messages of a received container to the input. */
class CInput::ReceivedSink final : public IReceivedMessageSink
{
  public:
    ReceivedSink(CInput& input, bool recording) noexcept : input_(input), recording_(recording) {}
    void OnAppMessage(const QVG::CQVMessage_APP_Generic&) noexcept override
    {
        // Raw messages only add to the device's count here; handlers are called for the built
        // messages.
        input_.device_.CountReceivedMessage();
    }
    void OnBuiltMessage(CBaseAppMessage& message) noexcept override
    {
        // Recording messages bypass the parameters. Otherwise a parameter has first claim, and the
        // notification handlers hear just what no parameter took.
        if (recording_)
            input_.CallMessageHandlers(input_.recordingHandlers_, message, true);
        else if (!input_.DeliverToParameter(message))
            input_.CallMessageHandlers(input_.notificationHandlers_, message, false);
        // Flow control counts recording and ordinary messages alike, after the parameter or the
        // handlers have returned.
        input_.device_.GetMOXICore().GetFlowControl().CountIncoming(message, input_.device_.GetIdentity());
    }

  private:
    // A plain reference is enough because Deliver holds a reference to the input for as long as
    // the sink exists.
    CInput& input_;
    const bool recording_;
};

CInput::CInput(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
               const QVNS::SectionID& section) noexcept
    : CMOXIObject(kObjectType, device.GetCore()), device_(device), sources_(device.GetSourceTable()),
      section_(section), type_(typeWord), id_(id)
{
    // A name that cannot be stored, or whose path separators cannot be replaced, leaves the input
    // unnamed instead of failing its creation.
    if (!name_.AssignText(name) || !name_.ReplacePathSeparators())
        name_.Clear();
}

// Returns null when memory runs out or the registration fails. Otherwise the caller owns the
// creation reference, which CInputTree::Create adopts.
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

void CInput::Cleanup()
{
    // The handler sets are emptied first, so the releases that follow find no handler to call.
    ReleaseHandlers();
    // ReleaseHandlers leaves the type word alone, so the recording bit has to be cleared
    // separately.
    SetTypeBits(kTypeRecording, false);
    CParameter::ReleaseList(parameters_);
    sources_.Clear();
    // Reports still waiting are discarded here, not sent.
    pending_.Reset();
}

IAppMessageHost& CInput::GetMessageHost() const noexcept
{
    return device_.GetMOXICore();
}

// Each change is one atomic operation, so two threads changing different bits do not undo each
// other, and GetType can read without the core lock.
void CInput::SetTypeBits(uint32_t bits, bool set) noexcept
{
    if (set)
        type_.fetch_or(bits);
    else
        type_.fetch_and(~bits);
}

// --- Identity ----------------------------------------------------------------------

QVNS::IBaseLocalDevice* CInput::GetDevice() noexcept
{
    return &device_;
}

uint32_t CInput::GetType() noexcept
{
    return type_.load();
}

// Replaces the whole word, including bits set by handler registration and parameter creation;
// typeWord must carry those that should stay.
void CInput::SetType(uint32_t typeWord) noexcept
{
    type_.store(typeWord);
}

void CInput::SetName(const char* name) noexcept
{
    CCoreLock lock(GetCore());
    // In contrast to the constructor, a failure here is logged and does not clear the name.
    if (!name_.AssignText(name) || !name_.ReplacePathSeparators())
        QVG::Log("Input: name of input %u not taken\n", static_cast<unsigned>(id_));
}

QVNS::UTF8String CInput::GetName() noexcept
{
    CCoreLock lock(GetCore());
    // The copy is made before the lock is released, so the caller's string does not change with a
    // later SetName.
    return name_;
}

// Builds the device's path, "/" and the name. When a part does not fit, the path as far as it got
// is returned and the failure logged.
QVNS::UTF8String CInput::GetPath() noexcept
{
    CCoreLock lock(GetCore());
    QVNS::UTF8String path = device_.GetPath();
    if (!path.Append("/") || !path.Append(name_))
        QVG::Log("Input: path of input %u too long\n", static_cast<unsigned>(id_));
    return path;
}

void CInput::SetSectionID(const QVNS::SectionID& section) noexcept
{
    CCoreLock lock(GetCore());
    section_ = section;
}

QVNS::SectionID CInput::GetSectionID() noexcept
{
    CCoreLock lock(GetCore());
    return section_;
}

// One shared class bit is enough. The clock test is crosswise: the handler bit in t is matched
// with the listener bit of the input. Words 0x40004 and 0x40008 share just 0x40000, which lies
// outside the class masks and so does not count as a shared class.
bool CInput::IsTypeCompatible(uint32_t t) noexcept
{
    const uint32_t w = type_.load();
    return (t & w & kClassBits) != 0 || ((t & kTypeClockHandlers) != 0 && (w & kTypeClockListener) != 0) ||
           (t & w & kClassBit30) != 0 || (t & w & kClassBit31) != 0;
}

// The endpoint is put together from the device's identity at each call, so it must not be cached
// across a change of that identity.
QVNS::Endpoint CInput::GetEndpoint() noexcept
{
    return QVNS::Endpoint(device_.GetIdentity(), id_);
}

// --- Handlers ----------------------------------------------------------------------

void CInput::AddNotificationHandler(QVNS::IInput_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    // The result is dropped, so the caller does not learn whether the handler was added.
    static_cast<void>(notificationHandlers_.Add(handler));
}

void CInput::RemoveNotificationHandler(QVNS::IInput_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    notificationHandlers_.Remove(handler);
}

void CInput::AddMessageHandler(QVNS::IInput_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    const bool added = recordingHandlers_.Add(handler);
    // The bit follows the set, not this one call: a failed Add keeps it while other handlers
    // remain, and a null handler clears it whatever Add returned.
    SetTypeBits(kTypeRecording, handler != nullptr && (added || !recordingHandlers_.IsEmpty()));
}

void CInput::RemoveMessageHandler(QVNS::IInput_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    recordingHandlers_.Remove(handler);
    // The bit stays until the last recording handler has gone.
    if (recordingHandlers_.IsEmpty())
        SetTypeBits(kTypeRecording, false);
}

void CInput::AddClockListenerHandler(QVNS::IInput_ClockListenerControlNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    const bool added = clockHandlers_.Add(handler);
    // The same rule as in AddMessageHandler, applied to the clock handlers' bit.
    SetTypeBits(kTypeClockHandlers, handler != nullptr && (added || !clockHandlers_.IsEmpty()));
}

void CInput::RemoveClockListenerHandler(QVNS::IInput_ClockListenerControlNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    clockHandlers_.Remove(handler);
    if (clockHandlers_.IsEmpty())
        SetTypeBits(kTypeClockHandlers, false);
}

void CInput::AddParameterHandler(QVNS::IInput_ParameterNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    static_cast<void>(parameterHandlers_.Add(handler));
}

void CInput::RemoveParameterHandler(QVNS::IInput_ParameterNotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    parameterHandlers_.Remove(handler);
}

// Takes no lock itself and leaves the type bits as they are; a caller that needs them cleared does
// that itself, as Cleanup does.
void CInput::ReleaseHandlers() noexcept
{
    notificationHandlers_.Clear();
    recordingHandlers_.Clear();
    clockHandlers_.Clear();
    parameterHandlers_.Clear();
}

// The recording flag lets a handler registered in both sets tell which way a message came.
void CInput::CallMessageHandlers(const CPointerSet& handlers, QVNS::IBaseMessage& message, bool recording) noexcept
{
    CallHandlers<QVNS::IInput_NotificationHandler>(
        handlers, GetCore(), [&](QVNS::IInput_NotificationHandler* h) { h->OnMessage(this, &message, recording); });
}

// Code 0 reports a new source (NoteSource), code 1 one that has gone (SourceGone).
void CInput::CallSourceChange(const QVNS::Endpoint& source, uint32_t code) noexcept
{
    CallHandlers<QVNS::IInput_NotificationHandler>(
        notificationHandlers_, GetCore(),
        [&](QVNS::IInput_NotificationHandler* h) { h->OnSourceChange(this, &source, code); });
}

// Handlers may answer by setting the value on the parameter. OnParameterRequest sends whatever
// reports are waiting once they have returned.
void CInput::NotifyParameterWanted(CParameter& parameter, uint16_t index) noexcept
{
    CallHandlers<QVNS::IInput_ParameterNotificationHandler>(
        parameterHandlers_, GetCore(),
        [&](QVNS::IInput_ParameterNotificationHandler* h) { h->OnParameterValueWanted(&parameter, index); });
}

void CInput::NotifyModifierReceived(CParameter& parameter, uint16_t value, QVNS::IModifierMessage& message) noexcept
{
    CallHandlers<QVNS::IInput_ParameterNotificationHandler>(
        parameterHandlers_, GetCore(), [&](QVNS::IInput_ParameterNotificationHandler* h) {
            h->OnModifierValueReceived(&parameter, value, &message);
        });
}

void CInput::NotifySelectorReceived(CParameter& parameter, const char* text, QVNS::ISelectorMessage& message) noexcept
{
    CallHandlers<QVNS::IInput_ParameterNotificationHandler>(
        parameterHandlers_, GetCore(), [&](QVNS::IInput_ParameterNotificationHandler* h) {
            h->OnSelectorValueReceived(&parameter, text, &message);
        });
}

void CInput::NotifyTextReceived(CParameter& parameter, QVNS::ITextMessage& message) noexcept
{
    CallHandlers<QVNS::IInput_ParameterNotificationHandler>(
        parameterHandlers_, GetCore(),
        [&](QVNS::IInput_ParameterNotificationHandler* h) { h->OnTextValueReceived(&parameter, &message); });
}

// --- Parameters --------------------------------------------------------------------

QVNS::IParameter* CInput::CreateModifierParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                                  uint16_t attribute1, uint16_t attribute2, uint16_t attribute3,
                                                  const char* text1, const char* text2, const char* text3,
                                                  uint16_t attribute4, uint16_t attribute5) noexcept
{
    CCoreLock lock(GetCore());
    CParameter* parameter = CParameter::CreateModifier(parameters_, *this, name, number, indexList, attribute1,
                                                       attribute2, attribute3, text1, text2, text3, attribute4,
                                                       attribute5);
    // The kind enters the type word only after the parameter exists. OnHello returns that word to
    // a greeting source, so it must not promise a parameter whose creation failed.
    if (parameter != nullptr)
        SetTypeBits(kTypeModifierParameters, true);
    return parameter;
}

QVNS::IParameter* CInput::CreateSelectorParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                                  QVNS::ISelectorItemList* items, uint16_t attribute1,
                                                  uint16_t attribute2, uint16_t attribute3) noexcept
{
    CCoreLock lock(GetCore());
    CParameter* parameter = CParameter::CreateSelector(parameters_, *this, name, number, indexList, items,
                                                       attribute1, attribute2, attribute3);
    if (parameter != nullptr)
        SetTypeBits(kTypeSelectorParameters, true);
    return parameter;
}

QVNS::IParameter* CInput::CreateTextParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                              uint16_t attribute1, uint16_t attribute2,
                                              uint16_t attribute3) noexcept
{
    CCoreLock lock(GetCore());
    CParameter* parameter =
        CParameter::CreateText(parameters_, *this, name, number, indexList, attribute1, attribute2, attribute3);
    if (parameter != nullptr)
        SetTypeBits(kTypeTextParameters, true);
    return parameter;
}

void CInput::CreateNumberedTextParameter(const char* name, uint16_t attribute1) noexcept
{
    CCoreLock lock(GetCore());
    // The number advances only on success, so a failed creation leaves no gap in the automatic
    // numbers.
    if (CParameter::CreateText(parameters_, *this, name, nextNumber_, nullptr, attribute1,
                               CParameter::kAttributeNumbered, 0) != nullptr)
        ++nextNumber_;
}

void CInput::RemoveAllParameters() noexcept
{
    CCoreLock lock(GetCore());
    CParameter::ReleaseList(parameters_);
    // The old parameters have been released, so numbering can start again at 0x8000 without
    // meeting a number still in use.
    nextNumber_ = 0x8000;
}

// The low 16 bits of kind decide: 0x10002 searches as 2, a selector.
QVNS::IParameter* CInput::FindParameter(uint32_t kind, uint16_t number, uint16_t index) noexcept
{
    CCoreLock lock(GetCore());
    return CParameter::Find(parameters_, static_cast<uint16_t>(kind), number, index);
}

// Does the asking and sending of FlushChanges at once. pendingFlag_ is neither tested nor cleared,
// so a flush already marked still runs at its tick.
void CInput::SendChangedParameterValues() noexcept
{
    CCoreLock lock(GetCore());
    CParameter::AskChanged(parameters_);
    SendPending();
}

bool CInput::DeliverToParameter(CBaseAppMessage& message) noexcept
{
    // An input without parameters leaves everything to its handlers.
    if (parameters_ == nullptr)
        return false;
    // A message is looked up only among parameters of its own kind, and a miss ends the search. A
    // modifier message with ID 7 and no index looks for modifier 7 at index 0; if there is none,
    // false sends it on to the notification handlers.
    if (QVNS::IModifierMessage* modifier = message.AsModifierMessage())
    {
        CParameter* p = CParameter::Find(parameters_, CParameter::kKindModifier, modifier->GetID(), IndexWord(*modifier));
        if (p != nullptr)
            p->TakeModifierMessage(*modifier);
        return p != nullptr;
    }
    if (QVNS::ISelectorMessage* selector = message.AsSelectorMessage())
    {
        CParameter* p = CParameter::Find(parameters_, CParameter::kKindSelector, selector->GetID(), IndexWord(*selector));
        if (p != nullptr)
            p->TakeSelectorMessage(*selector);
        return p != nullptr;
    }
    if (QVNS::ITextMessage* text = message.AsTextMessage())
    {
        CParameter* p = CParameter::Find(parameters_, CParameter::kKindText, text->GetID(), IndexWord(*text));
        if (p != nullptr)
            p->TakeTextMessage(*text);
        return p != nullptr;
    }
    // Other kinds of message never belong to a parameter.
    return false;
}

// --- Value reports -----------------------------------------------------------------

void CInput::MarkPending() noexcept
{
    // The input's own flag makes FlushChanges act when CInputTree::Tick reaches it; the device is
    // told separately that some input has work.
    pendingFlag_ = 1;
    device_.MarkInputsPending();
}

void CInput::AddressPending() noexcept
{
    IAppMessageHost& host = GetMessageHost();
    // A full destination list causes a warning but does not discard the container.
    if (sources_.AddToContainer(pending_, kReportFamily, GetEndpoint(), host.GetGroupMask(), true) ==
        QVNS::kResultListFull)
        host.WarnTooManyDestinations(GetEndpoint());
}

void CInput::PreparePending() noexcept
{
    // Reports appended since the last send leave first: emptying the
    // container here would lose them (a setter and its send are two calls).
    SendPending();
    // SendPending has just reset the container, so the addressing starts from an empty one.
    AddressPending();
}

// Used after a greeting or the loss of a source, so that reports already waiting are addressed
// from the current table. An empty container can wait for PreparePending.
void CInput::ReaddressPending() noexcept
{
    if (pending_.GetMessageCount() != 0)
        AddressPending();
}

void CInput::SendPending() noexcept
{
    // Both a message and a destination are needed for sending.
    if (pending_.GetMessageCount() != 0 && pending_.GetDestinations().GetCount() != 0)
        static_cast<void>(GetMessageHost().SendContainer(pending_));
    // The reset happens in every case: reports without a destination, or whose sending failed, are
    // dropped and not tried again.
    pending_.Reset();
}

void CInput::FlushChanges() noexcept
{
    if (pendingFlag_ == 0)
        return;
    // Cleared before the values are asked for, so a MarkPending made by a handler during
    // AskChanged survives and brings another flush at a later tick.
    pendingFlag_ = 0;
    PreparePending();
    // Without destinations the values are not asked for and the parameters keep their marks. As
    // pendingFlag_ is already down, they wait for a new MarkPending, such as the one in OnHello.
    if (pending_.GetDestinations().GetCount() == 0)
        return;
    // Addressing comes before the asking, so the reports land in a container that already has its
    // destinations.
    CParameter::AskChanged(parameters_);
    SendPending();
}

// --- Sources -----------------------------------------------------------------------

bool CInput::NoteSource(const QVNS::Endpoint& source) noexcept
{
    // Known sources are checked before the limit, so a full table still renews them, and their
    // handlers are not called again.
    if (sources_.Contains(source))
    {
        static_cast<void>(sources_.Add(source)); // a fresh time to live
        return true;
    }
    // False means the sender has no place; the delivery methods then drop what it sent.
    if (sources_.GetCount() >= kMaximumSources || !sources_.Add(source))
        return false;
    // The source is already in the table when the handlers hear of it, so they find it with
    // GetSource.
    CallSourceChange(source, 0);
    device_.OnSourcesChanged();
    return true;
}

void CInput::SourceGone(const QVNS::Endpoint& source) noexcept
{
    // The caller must have removed the source from the table already, as OnDisconnectNotice and
    // AgeSources do; otherwise it would be addressed again here.
    ReaddressPending();
    // A lost source also stops being the clock source, so clock rates and replies are no longer
    // sent to it.
    if (source == clockSource_)
        clockSource_ = QVNS::Endpoint();
    CallSourceChange(source, 1);
    device_.OnSourcesChanged();
}

void CInput::AgeSources() noexcept
{
    // The count is taken once, which bounds the loop even when a handler called by SourceGone
    // alters the sources.
    for (uint16_t n = sources_.GetCount(); n != 0; --n)
    {
        const QVNS::Endpoint expired = sources_.PopExpired();
        // A null endpoint means that no expired source is left.
        if (expired.IsNull())
            break;
        SourceGone(expired);
    }
    // Ageing follows the removal, so a source whose time runs out in this step is reported by the
    // next call at the earliest.
    sources_.Age();
}

bool CInput::RefreshSourceDevice(const QVNS::DeviceID& device) noexcept
{
    return sources_.RefreshDevice(device);
}

// Calls no handler itself. The sources expired here are left for AgeSources, which takes them out
// and runs SourceGone for each.
bool CInput::OnSourceDeviceLost(const QVNS::DeviceID& device) noexcept
{
    return sources_.ExpireDevice(device);
}

bool CInput::HasSource() noexcept
{
    CCoreLock lock(GetCore());
    return sources_.GetCount() != 0;
}

uint16_t CInput::GetSourceCount() noexcept
{
    CCoreLock lock(GetCore());
    return sources_.GetCount();
}

QVNS::Endpoint CInput::GetSource(uint16_t index) noexcept
{
    CCoreLock lock(GetCore());
    return sources_.GetEndpoint(index);
}

// --- Sending -----------------------------------------------------------------------

template <class Build> bool CInput::SendOwn(Build build) noexcept
{
    QVG::CQVContainerMessage container;
    // False covers three cases: build failed, it added no destination, or the sending failed. The
    // container is separate from pending_, so waiting value reports are neither sent nor
    // disturbed.
    if (!build(container) || container.GetDestinations().GetCount() == 0)
        return false;
    return GetMessageHost().SendContainer(container);
}

// Only the lack of a source is reported; the result is 0 even when the notice could not be sent.
// SendSourceControl70 does report a failed sending.
uint8_t CInput::NotifySources() noexcept
{
    CCoreLock lock(GetCore());
    if (sources_.GetCount() == 0)
        return kResultNoSource;
    static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
        return AppendInputNotice(c, GetEndpoint(), GetMessageHost(), sources_);
    }));
    return 0;
}

uint8_t CInput::SendSourceControl70() noexcept
{
    CCoreLock lock(GetCore());
    if (sources_.GetCount() == 0)
        return kResultNoSource;
    const bool sent = SendOwn([&](QVG::CQVContainerMessage& c) {
        return AppendReadyAcknowledgement(c, GetEndpoint(), GetMessageHost(), sources_);
    });
    return sent ? 0 : kResultRefused;
}

// Asks the source's device to end the connection and leaves sources_ unchanged. The entry goes
// when the disconnect notice arrives or when its time runs out.
uint8_t CInput::DisconnectSource(const QVNS::Endpoint& source) noexcept
{
    CCoreLock lock(GetCore());
    if (source.IsNull() || !sources_.Contains(source))
        return kResultNoSource;
    IAppMessageHost& host = GetMessageHost();
    QVG::CQVContainerMessage container;
    if (QVG::AddSMRemoteDestination(container, host.GetGroupMask(), host.GetOwnDeviceEndpoint().id, source.id,
                                    kOperationDisconnect, source.number, GetEndpoint(), QVNS::Endpoint()) == nullptr)
        return kResultRefused;
    return host.SendContainer(container) ? 0 : kResultRefused;
}

uint8_t CInput::SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                           const char* text, const QVG::EndpointRecord* record) noexcept
{
    // Bit 0x1000 must be set: 0x1020 passes, 0x2020 is refused. The test needs no shared state, so
    // it comes before the lock.
    if ((code & 0x1000) == 0)
        return kResultSignalNotAllowed;
    CCoreLock lock(GetCore());
    if (sources_.GetCount() == 0)
        return kResultNoSource;
    // One source of each source device.
    std::vector<QVNS::Endpoint> targets;
    // The first source found for a device stands for that device. Sources A:1, A:2 and B:1 give
    // the targets A:1 and B:1.
    for (uint16_t i = 0; i < sources_.GetCount(); ++i)
    {
        const QVNS::Endpoint source = sources_.GetEndpoint(i);
        bool seen = false;
        for (const QVNS::Endpoint& t : targets)
            seen = seen || t.id == source.id;
        if (!seen && !source.IsNull())
            targets.push_back(source);
    }
    IAppMessageHost& host = GetMessageHost();
    QVG::CQVContainerMessage container;
    // The flags come to 0x2344.
    container.SetFlags(static_cast<uint16_t>(kSignalFamily | 0x44));
    container.SetGroupMask(host.GetGroupMask());
    container.SetSource(GetEndpoint());
    // Twelve bytes are counted for each target, and the total must stay strictly below the limit:
    // a container of 40 bytes with 3 targets counts as 76. A list that is too long is refused
    // before room is reserved for it.
    bool fits = container.ComputeSize() + 12u * targets.size() < QVG::CQVContainerMessage::kMaxSize &&
                container.ReserveDestinations(static_cast<uint16_t>(targets.size())) == QVNS::kResultDone;
    for (size_t i = 0; fits && i < targets.size(); ++i)
        fits = container.AddDestination(targets[i]) == QVNS::kResultDone;
    // A signal that cannot be appended ends like a list that does not fit, with the warning and
    // kResultFull. Without a record the null endpoint is passed.
    if (!fits || QVG::AppendSMSignal(container, code, value1, value2, value3, value4, text,
                                     record != nullptr ? record->endpoint : QVNS::Endpoint()) == nullptr)
    {
        host.WarnTooManyDestinations(GetEndpoint());
        return kResultFull;
    }
    return host.SendContainer(container) ? 0 : kResultRefused;
}

uint8_t CInput::SetClockRate(uint8_t rate) noexcept
{
    CCoreLock lock(GetCore());
    if ((type_.load() & kTypeClockListener) == 0)
        return kResultNotClockListener;
    // The rate is kept even while there is no clock source; OnClockFormat sends it as soon as one
    // appears.
    clockRate_ = rate;
    SendClockRate();
    return 0;
}

void CInput::SendClockRate() noexcept
{
    if ((type_.load() & kTypeClockListener) == 0 || clockSource_.IsNull())
        return;
    static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
        return AppendClockRate(c, GetEndpoint(), GetMessageHost(), clockSource_, clockRate_);
    }));
}

void CInput::AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept
{
    for (CParameter* p = parameters_; p != nullptr; p = p->GetNext())
    {
        // The search stops at the first selector using the list, so a list shared by several
        // selectors is announced once per input.
        if (p->GetKind() != CParameter::kKindSelector || p->GetSelectorItemList() != list)
            continue;
        auto* local = dynamic_cast<CSelectorItemList*>(list->GetObject());
        // A list that is not a CSelectorItemList is announced under number 0.
        const uint16_t number = local != nullptr ? local->GetNumber() : 0;
        static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
            return AppendSelectorListChanged(c, GetEndpoint(), GetMessageHost(), sources_, number, itemIndex);
        }));
        return;
    }
}

void CInput::AnnounceIndexListChange(QVNS::IIndexList* list) noexcept
{
    for (CParameter* p = parameters_; p != nullptr; p = p->GetNext())
    {
        // Without the null test, a null list would match a parameter that has no index list and
        // then be dereferenced below.
        if (list == nullptr || p->GetIndexList() != list)
            continue;
        auto* local = dynamic_cast<CIndexList*>(list->GetObject());
        const uint16_t number = local != nullptr ? local->GetNumber() : 0;
        static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
            return AppendIndexListChanged(c, GetEndpoint(), GetMessageHost(), sources_, number);
        }));
        return;
    }
}

// --- Receiving ---------------------------------------------------------------------

void CInput::Deliver(const QVG::CQVContainerMessage& container, bool recording) noexcept
{
    // Sending to the input is enough to become its source. A sender past the limit loses the whole
    // container, not single messages.
    if (!NoteSource(container.GetSource()))
    {
        LogDroppedMessage("messages of a source past the input's limit", id_);
        return;
    }
    static_cast<void>(AddRef()); // a handler may remove the inputs
    ReceivedSink sink(*this, recording);
    // The third argument describes the container itself, whereas the sink's recording flag says in
    // which role this input receives it.
    WalkReceivedMessages(GetCore(), container, container.GetRecordingDestinations().GetCount() != 0, sink);
    // This may be the last reference, so nothing of the input may be used after it.
    Release();
}

void CInput::DeliverAppMessages(const QVG::CQVContainerMessage& container) noexcept
{
    Deliver(container, false);
}

void CInput::DeliverRecordingMessages(const QVG::CQVContainerMessage& container) noexcept
{
    Deliver(container, true);
}

// Takes a message that is already built. It goes straight to the notification handlers, without a
// parameter lookup or flow-control count.
void CInput::DeliverMessage(QVNS::IBaseMessage& message) noexcept
{
    QVNS::Endpoint source;
    message.GetSource(source);
    if (!NoteSource(source))
    {
        LogDroppedMessage("data of a source past the input's limit", id_);
        return;
    }
    device_.CountReceivedMessage();
    static_cast<void>(AddRef());
    CallMessageHandlers(notificationHandlers_, message, false);
    Release();
}

void CInput::OnHello(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept
{
    const auto* hello = dynamic_cast<const AppIntCtrlMsgPayload_Hello*>(&message);
    // A greeting without the hello payload counts as one that wants the values.
    const bool wantsValues = hello == nullptr || hello->WantsValues();
    sources_.SetReportFlag(sender, wantsValues);
    // The report flag has to be stored first, because the addressing reads the source table.
    ReaddressPending();
    static_cast<void>(SendHelloReturn(GetMessageHost(), GetEndpoint(), sender, type_.load()));
    if (!wantsValues)
        return;
    // The values are not sent here: the marks and the pending flag leave them to the next
    // FlushChanges.
    CParameter::MarkAllChanged(parameters_);
    MarkPending();
}

void CInput::OnClockFormat(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept
{
    if ((type_.load() & kTypeClockListener) == 0)
        return;
    IAppMessageHost& host = GetMessageHost();
    // An input follows one clock source at a time. When another sender takes over, the old one's
    // device is asked to drop this input before the new one is recorded.
    if (!clockSource_.IsNull() && !(clockSource_ == sender))
    {
        QVG::CQVContainerMessage container;
        if (QVG::AddSMRemoteDestination(container, host.GetGroupMask(), host.GetOwnDeviceEndpoint().id,
                                        clockSource_.id, kOperationDropInput, clockSource_.number, GetEndpoint(),
                                        QVNS::Endpoint()) != nullptr)
            static_cast<void>(host.SendContainer(container));
    }
    // The values are cut to 16 and 8 bits before the comparison, so 0x10003 and 3 are the same
    // format.
    const auto format = static_cast<uint16_t>(message.GetValueA());
    const auto value = static_cast<uint8_t>(message.GetValueB());
    // Must be computed before the three fields are overwritten, or nothing would ever count as
    // changed.
    const bool changed = !(clockSource_ == sender) || format != clockFormat_ || value != clockValue_;
    clockSource_ = sender;
    clockFormat_ = format;
    clockValue_ = value;
    if (changed)
        CallHandlers<QVNS::IInput_ClockListenerControlNotificationHandler>(
            clockHandlers_, GetCore(), [&](QVNS::IInput_ClockListenerControlNotificationHandler* h) {
                h->OnClockSourceChanged(this, &sender, format, value);
            });
    // The rate goes out even when nothing changed, so a repeated format message is still answered.
    SendClockRate();
}

void CInput::OnDisconnectNotice(const QVNS::Endpoint& sender) noexcept
{
    // SourceGone clears the clock source itself; the other branch serves a clock source that is
    // not in the table.
    if (sources_.Remove(sender))
        SourceGone(sender);
    else if (sender == clockSource_)
        clockSource_ = QVNS::Endpoint();
}

void CInput::OnParameterRequest(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept
{
    const QVNS::ParameterID& reference = message.GetParameter();
    CParameter* parameter =
        CParameter::Find(parameters_, reference.kind, reference.GetParameterNumber(), reference.GetItemIndex());
    if (parameter == nullptr)
    {
        LogDroppedMessage("a request for a parameter it lacks", id_);
        return;
    }
    // A path is answered directly from the parameter, with no handler involved. A value request
    // needs the handlers.
    if (message.GetSubCode() == ControlCode::kPathRequest)
    {
        const QVNS::UTF8String path = parameter->GetPath(reference.GetItemIndex());
        static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
            return AppendParameterPathReply(c, GetEndpoint(), GetMessageHost(), sender, reference, path);
        }));
        return;
    }
    NotifyParameterWanted(*parameter, reference.GetItemIndex());
    // Sends at once whatever reports the handlers left in pending_, without waiting for the tick.
    SendPending();
}

// Commands 4 and 5 carry a position and differ in the flag, which is true for 4. Commands 1 to 3
// and 6 to 9 are passed on without the value; 0 and anything above 9 are ignored.
void CInput::DispatchClockCommand(uint32_t command, const QVNS::Endpoint& source, uint32_t value) noexcept
{
    using Handler = QVNS::IInput_ClockListenerControlNotificationHandler;
    if (command == 4 || command == 5)
        CallHandlers<Handler>(clockHandlers_, GetCore(),
                              [&](Handler* h) { h->OnSongPosition(this, &source, value, command == 4); });
    else if ((command >= 1 && command <= 3) || (command >= 6 && command <= 9))
        CallHandlers<Handler>(clockHandlers_, GetCore(), [&](Handler* h) { h->OnClockCommand(this, &source, command); });
}

void CInput::OnClockControl(const CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint sender;
    message.GetSource(sender);
    IAppMessageHost& host = GetMessageHost();
    switch (message.GetSubCode())
    {
    case ControlCode::kClockValue:
        // The reply goes to the clock source, which need not be the sender of this message.
        if (!clockSource_.IsNull())
            static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
                return AppendClockValueReply(c, GetEndpoint(), host, clockSource_, message.GetValueA());
            }));
        break;
    case ControlCode::kClockCommand:
        // Without the relay flag the command is for this input's own handlers. With it, the
        // command is passed to the clock source, or dropped when there is none.
        if (!message.GetRelayFlag())
            DispatchClockCommand(message.GetValueC(), sender, message.GetValueA());
        else if (!clockSource_.IsNull())
            static_cast<void>(SendOwn([&](QVG::CQVContainerMessage& c) {
                return AppendClockCommandRelay(c, GetEndpoint(), host, clockSource_, message.GetValueC(),
                                               message.GetValueA());
            }));
        break;
    case ControlCode::kClockSync:
    {
        const uint32_t b = message.GetValueB();
        // b is the divisor below, so a zero ends the case without a tick.
        if (b == 0)
            break;
        // The largest rate, 255, gives 6120, so the later cast to 16 bits loses nothing.
        const uint32_t rate24 = static_cast<uint32_t>(clockRate_) * 24u;
        // Multiplying first keeps the fraction. With rate 4, value C 60 and b 120, rate24 is 96
        // and ticks is 60 * 96 / 120 = 48; dividing first would give 0.
        const auto ticks = static_cast<uint16_t>((message.GetValueC() * rate24) / b);
        using Handler = QVNS::IInput_ClockListenerControlNotificationHandler;
        CallHandlers<Handler>(clockHandlers_, GetCore(), [&](Handler* h) {
            h->OnClockTick(this, &sender, static_cast<uint16_t>(message.GetValueA()), static_cast<uint16_t>(rate24),
                           ticks);
        });
        break;
    }
    default:
        break;
    }
}

void CInput::OnInternalControl(CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint sender;
    message.GetSource(sender);
    // The sender is noted before the sub-code is looked at, so a control message of any kind makes
    // or renews a source.
    if (!NoteSource(sender))
    {
        LogDroppedMessage("control of a source past the input's limit", id_);
        return;
    }
    device_.CountTakenControl();
    // Handlers called below may release the input; this reference keeps it alive until the switch
    // is done.
    static_cast<void>(AddRef());
    switch (message.GetSubCode())
    {
    case ControlCode::kHello:
        OnHello(message, sender);
        break;
    case ControlCode::kClockFormat:
        OnClockFormat(message, sender);
        break;
    case ControlCode::kDisconnectNotice:
        OnDisconnectNotice(sender);
        break;
    case ControlCode::kRefreshRequest:
        // The reports leave right away, independent of pendingFlag_.
        CParameter::AskAll(parameters_);
        SendPending();
        break;
    case ControlCode::kPathRequest:
    case ControlCode::kValueRequest:
        OnParameterRequest(message, sender);
        break;
    // Everything else goes to OnClockControl, which ignores sub-codes it does not know.
    default:
        OnClockControl(message);
        break;
    }
    Release();
}

// --- The tree ----------------------------------------------------------------------

namespace
{


// ID 0 matches only a filter ID of 0, whatever the indexes. All ones on either side matches any
// other non-zero section ID. Otherwise the top four bits must be equal and one lower bit shared:
// 0x48 and 0x4C as leading bytes match through bit 0x08, 0x48 and 0x44 do not. The indexes must
// then agree, or one be kAnyIndex.
bool SectionMatches(const QVNS::SectionID& section, const QVNS::SectionID& filter) noexcept
{
    const uint64_t id = section.GetID();
    const uint64_t fid = filter.GetID();
    if (id == 0)
        return fid == 0;
    constexpr uint64_t kAll = ~0ull;
    constexpr uint64_t kTop = 0xF000000000000000ull;
    const bool ids = id == kAll || fid == kAll || ((id & kTop) == (fid & kTop) && (id & fid & ~kTop) != 0);
    return ids && (section.index == filter.index || section.index == QVNS::SectionID::kAnyIndex ||
                   filter.index == QVNS::SectionID::kAnyIndex);
}

constexpr uint64_t kAutomaticSection = 0x4800000000000000ull;

} // namespace

// Returns null when the tree is full, the given section is taken or memory runs out. The tree
// holds the reference, and the caller gets a borrowed pointer.
CInput* CInputTree::Create(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                           const QVNS::SectionID& section) noexcept
{
    if (inputs_.size() >= kMaximumCount)
        return nullptr;
    QVNS::SectionID chosen = section;
    const bool automatic = section.GetID() == 0;
    if (automatic)
        chosen.SetID(kAutomaticSection);
    // Starting at -1 gives the first automatic input index 0. With indexes 0 and 3 in use the next
    // is 4; gaps are not filled.
    int32_t highest = -1;
    for (const auto& entry : inputs_)
    {
        const QVNS::SectionID other = entry.second->GetSectionID();
        if (other.GetID() != chosen.GetID())
            continue;
        // A caller's own section must be unique in ID and index together; an automatic one avoids
        // the clash by taking a new index.
        if (!automatic && other.index == chosen.index)
            return nullptr;
        highest = other.index > highest ? other.index : highest;
    }
    if (automatic)
        chosen.index = static_cast<uint16_t>(highest + 1);
    // The size serves as the next ID because ReleaseAll empties the map as a whole. Taking out
    // input 1 of 0, 1 and 2 would make the next ID 2, which is still in use.
    const auto id = static_cast<uint16_t>(inputs_.size());
    auto input = QVNS::ObjectRef<CInput>::Adopt(CInput::Create(device, id, name, typeWord, chosen));
    if (!input)
        return nullptr;
    // Taken before the move below, which empties the local reference.
    CInput* result = input.Get();
    try
    {
        inputs_.emplace(id, std::move(input));
    }
    catch (const std::bad_alloc&)
    {
        // No entry was made, so the creation reference is dropped as the function returns.
        QVG::Log("InputTree: no memory for input %u\n", static_cast<unsigned>(id));
        return nullptr;
    }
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

// Null when id is last and also when it is unknown, in contrast to FindNextMatching, which goes on
// from where the ID would stand.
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

// Joins the type words with OR, leaving out internal inputs: 0x40004 and 0x40008 give 0x4000C.
uint32_t CInputTree::GetInputFlags() const noexcept
{
    uint32_t flags = 0;
    for (const auto& entry : inputs_)
    {
        if ((entry.second->GetType() & CInput::kTypeInternal) == 0)
            flags |= entry.second->GetType();
    }
    return flags;
}

// A source connected to two inputs counts twice. The sum runs in 32 bits and is capped, so 70000
// is returned as 65535.
uint16_t CInputTree::CountSourceValues() const noexcept
{
    uint32_t count = 0;
    for (const auto& entry : inputs_)
    {
        if ((entry.second->GetType() & CInput::kTypeInternal) == 0)
            count += entry.second->GetSources().GetCount();
    }
    return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
}

void CInputTree::ReleaseAll() noexcept
{
    // The entries move to a local map first, so code that runs while the inputs are released finds
    // the tree already empty.
    auto inputs = std::move(inputs_);
    // A moved-from map is valid but its content is unspecified, hence the explicit clear.
    inputs_.clear();
    inputs.clear();
}

void CInputTree::Tick() noexcept
{
    // Flushing calls handlers that may change the tree. The copy keeps the loop valid and each
    // input alive until its turn is over.
    for (const auto& input : ReferencedCopy(inputs_))
        input->FlushChanges();
}

void CInputTree::AgeSources() noexcept
{
    for (const auto& input : ReferencedCopy(inputs_))
        input->AgeSources();
}

void CInputTree::DeliverToAll(uint16_t id, QVNS::IBaseMessage& message) noexcept
{
    // 0xFFFF addresses every input; any other value must be an existing ID, or the message is
    // logged and dropped.
    if (id != 0xFFFF)
    {
        CInput* input = Get(id);
        if (input == nullptr)
            LogDroppedMessage("data for an unknown input", id);
        else
            input->DeliverMessage(message);
        return;
    }
    for (const auto& input : ReferencedCopy(inputs_))
        input->DeliverMessage(message);
}

bool CInputTree::RefreshSourceDevice(const QVNS::DeviceID& device) noexcept
{
    bool any = false;
    for (const auto& entry : inputs_)
        any = entry.second->RefreshSourceDevice(device) || any;
    return any;
}

bool CInputTree::OnDeviceLost(const QVNS::DeviceID& device) noexcept
{
    bool any = false;
    for (const auto& entry : inputs_)
        any = entry.second->OnSourceDeviceLost(device) || any;
    return any;
}

void CInputTree::AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept
{
    // Each input decides for itself whether it uses the list and sends its own notice to its own
    // sources.
    for (const auto& input : ReferencedCopy(inputs_))
        input->AnnounceSelectorListChange(list, itemIndex);
}

void CInputTree::AnnounceIndexListChange(QVNS::IIndexList* list) noexcept
{
    for (const auto& input : ReferencedCopy(inputs_))
        input->AnnounceIndexListChange(list);
}

void CInputTree::ReleaseHandlers() noexcept
{
    for (const auto& entry : inputs_)
        entry.second->ReleaseHandlers();
}

CInput* CInputTree::FindFirstMatching(const QVNS::SectionID& filter) const noexcept
{
    // The map is ordered by ID, so the first match is the one with the lowest ID.
    for (const auto& entry : inputs_)
    {
        if (SectionMatches(entry.second->GetSectionID(), filter))
            return entry.second.Get();
    }
    return nullptr;
}

CInput* CInputTree::FindLastMatching(const QVNS::SectionID& filter) const noexcept
{
    for (auto it = inputs_.rbegin(); it != inputs_.rend(); ++it)
    {
        if (SectionMatches(it->second->GetSectionID(), filter))
            return it->second.Get();
    }
    return nullptr;
}

CInput* CInputTree::FindNextMatching(const CInput& after, const QVNS::SectionID& filter) const noexcept
{
    // upper_bound starts strictly behind the given input, so repeated calls move on and end. The
    // const_cast is there because GetID is called on a const input.
    for (auto it = inputs_.upper_bound(const_cast<CInput&>(after).GetID()); it != inputs_.end(); ++it)
    {
        if (SectionMatches(it->second->GetSectionID(), filter))
            return it->second.Get();
    }
    return nullptr;
}

CInput* CInputTree::FindPreviousMatching(const CInput& before, const QVNS::SectionID& filter) const noexcept
{
    // lower_bound points at the given input itself, and stepping back before each test leaves it
    // out.
    auto it = inputs_.lower_bound(const_cast<CInput&>(before).GetID());
    while (it != inputs_.begin())
    {
        --it;
        if (SectionMatches(it->second->GetSectionID(), filter))
            return it->second.Get();
    }
    return nullptr;
}

} // namespace QVMOXI
