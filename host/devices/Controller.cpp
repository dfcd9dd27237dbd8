/*
 * Ties a control of a local device to one parameter of a target input: values and texts go out as
 * messages for that parameter, and the target's reports come back to the registered handlers. The
 * assignment record is the shared state: it decides which kinds of send are allowed, what a
 * request asks for and which value reports are passed on. The public sends meet in SendBuilt, and
 * assignment changes are queued for the watchers before the handlers hear of them. The Notify
 * hooks, OnConnected and the report methods take no lock of their own, so their caller must
 * already hold the core lock.
 */
#include "host/devices/Controller.h"

#include "host/core/MOXICore.h"
#include "host/core/ObjectRef.h"
#include "host/devices/BaseOutputTree.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/LocalDeviceOutputOwner.h"
#include "host/devices/SetupDataBlock.h"
#include "host/messages/AppMessage.h"
#include "host/messages/InternalControlBuilders.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/DeviceManager.h"
#include "host/tasks/WatchNotifications.h"
#include "net/platform/Log.h"
#include "net/types/ResultCodes.h"

#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kKindModifier = 1;
constexpr uint16_t kKindSelector = 2;
constexpr uint16_t kKindText = 4;
// These two bits say whether SendOffValue and SendOnValue take their value from the assignment
// record or use a built-in one.
constexpr uint16_t kFlagOffExplicit = 0x0001;
constexpr uint16_t kFlagOnExplicit = 0x0002;
constexpr uint16_t kModeNormalized = 3;
constexpr uint32_t kHelloAnnounced = 0x200000;
constexpr uint32_t kTypeNotInSetup = CBaseOutput::kTypeLocked | CBaseOutput::kTypeUncounted;

/** The message's value mode for the caller's mode: 1 and 2 relative, else absolute. */
uint32_t ValueMode(uint16_t mode) noexcept
{
    // Mode 3 becomes 0 here as well; for a selector, MakeValueMessage marks the message as
    // normalized afterwards.
    return mode == 1 || mode == 2 ? mode : 0;
}

/** Sets word 4 of a value or text message: bit 3, bit 2 and the two mode bits. */
template <class Message> Message* WithWordFour(Message* message, bool bit3, bool bit2, uint16_t wordMode) noexcept
{
    // A null message passes through untouched, so SendBuilt still sees that building failed and
    // returns kResultNoMessage.
    if (message != nullptr)
    {
        message->SetWord4Bit3(bit3);
        message->SetWord4Bit2(bit2);
        message->SetWord4Mode(wordMode);
    }
    return message;
}

CBaseAppMessage* WithWordFour(CBaseAppMessage* message, bool bit3, bool bit2, uint16_t wordMode) noexcept
{
    // With the derived pointer the template is the better match, so this call does not come back
    // to this overload. A null message fails both casts and is returned as null.
    if (auto* modifier = dynamic_cast<CAppModifierMessage*>(message))
        return WithWordFour(modifier, bit3, bit2, wordMode);
    if (auto* selector = dynamic_cast<CAppSelectorMessage*>(message))
        return WithWordFour(selector, bit3, bit2, wordMode);
    return message;
}

} // namespace

// The owner holder is the first base, so the owner exists before CBaseOutput receives the
// reference to it and is destroyed after CBaseOutput. The assignment is built from the parameters
// and not from the fields, because assignment_ is declared before defaultKind_ and
// defaultParameter_ and is therefore initialized earlier.
CController::CController(std::unique_ptr<IOutputOwner> held, IOutputOwner& owner, CBaseLocalDevice& device,
                         uint16_t id, const char* name, uint16_t flags, uint32_t defaultKind,
                         uint16_t defaultParameter, uint16_t subKind, const QVNS::SectionID& section) noexcept
    : COutputOwnerHolder(std::move(held)),
      CBaseOutput(owner, id, kTypeWord, name, section, kObjectType),
      device_(device),
      assignment_(DefaultAssignment(defaultKind, defaultParameter)),
      defaultKind_(defaultKind),
      flags_(flags),
      defaultParameter_(defaultParameter),
      subKind_(subKind)
{
}

CController* CController::Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint16_t flags,
                                 uint32_t defaultKind, uint16_t defaultParameter, uint16_t subKind,
                                 const QVNS::SectionID& section) noexcept
{
    std::unique_ptr<IOutputOwner> owner(new (std::nothrow) CLocalDeviceOutputOwner(device));
    if (!owner)
        return nullptr;
    // The reference is taken before the move: inside the constructor call the pointer could
    // already be empty when it is dereferenced, as the order of the arguments is not fixed.
    IOutputOwner& adapter = *owner;
    auto* controller = new (std::nothrow) CController(std::move(owner), adapter, device, id, name, flags, defaultKind,
                                                      defaultParameter, subKind, section);
    if (controller == nullptr)
        return nullptr;
    // A controller the core does not register must not reach the caller. It is a counted object,
    // so its one reference is released instead of deleting it directly.
    if (!controller->Register(kReleaseLevel))
    {
        controller->Release();
        return nullptr;
    }
    return controller;
}

QVNS::ControllerInfo CController::DefaultAssignment(uint32_t defaultKind, uint16_t defaultParameter) noexcept
{
    QVNS::ControllerInfo info;
    // The kind is cut to 16 bits here, and IsDefaultAssignment makes the same cut before it
    // compares.
    info.f1 = static_cast<uint16_t>(defaultKind);
    info.f2 = defaultParameter;
    // With both bits set, SendOnValue and SendOffValue use the values held in the record.
    info.f5 = kFlagOffExplicit | kFlagOnExplicit;
    // The on value of a default assignment: kind 2 (selector) gets 1, while kind 1 (modifier) gets
    // 0xFFFF.
    info.f6 = defaultKind == kKindSelector ? 1 : 0xFFFF;
    return info;
}

// --- Handlers and assignment ------------------------------------------------------------

template <class Call> void CController::ForEachHandler(Call call) noexcept
{
    // The handler calls of this class all pass through here. No lock is taken, so the caller must
    // hold the core lock for the whole walk.
    CallHandlers<QVNS::IController_NotificationHandler>(
        handlers_, GetCore(), [&](QVNS::IController_NotificationHandler* handler) { call(*handler); });
}

void CController::AddNotificationHandler(QVNS::IController_NotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    // A null handler is ignored. A failed add is only logged, since the interface returns nothing
    // to the caller.
    if (handler != nullptr && !handlers_.Add(handler))
        QVG::Log("Controller: a notification handler could not be added\n");
}

void CController::RemoveNotificationHandler(QVNS::IController_NotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    // Null means all handlers, not none.
    if (handler == nullptr)
        handlers_.Clear();
    else
        handlers_.Remove(handler);
}

void CController::ReleaseHandlers() noexcept
{
    handlers_.Clear();
}

QVNS::ControllerInfo CController::GetAssignment() noexcept
{
    CoreLock lock(*this);
    return assignment_;
}

bool CController::IsDefaultAssignment() noexcept
{
    CoreLock lock(*this);
    // Only kind and parameter count: a controller that has been given a target still reports the
    // default assignment while these two are unchanged.
    return assignment_.f1 == static_cast<uint16_t>(defaultKind_) && assignment_.f2 == defaultParameter_;
}

void CController::QueueAssignmentChange() noexcept
{
    const uint16_t id = GetEndpointNumber();
    // A failure here costs the watchers this one notice; the assignment itself stays changed.
    if (!device_.GetMOXICore().GetWatchNotifications().QueueControllerAssignmentChange(device_, id))
        QVG::Log("Controller %u: the assignment change was not queued for the watchers\n", static_cast<unsigned>(id));
}

void CController::ApplyAssignment(const QVNS::ControllerInfo& assignment, uint16_t code) noexcept
{
    CoreLock lock(*this);
    // Stored before the destination is added, so a hook that runs while the list changes already
    // reads the new target.
    assignment_ = assignment;
    if (!assignment.target.IsNull())
    {
        // A failed add does not undo the assignment: the record stays, and watchers and handlers
        // are still told.
        const uint16_t added = AddDestinationTo(false, assignment.target);
        if (added != QVNS::kResultDone)
            QVG::Log("Controller %u: the target was not added (%u)\n", static_cast<unsigned>(GetEndpointNumber()),
                     static_cast<unsigned>(added));
    }
    QueueAssignmentChange();
    // Handlers get a copy, because the lock is re-entrant and a handler may set another assignment
    // from inside its callback. The handlers of this round then still see the same record.
    const QVNS::ControllerInfo told = assignment_;
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnAssignmentChanged(this, code, &told); });
}

void CController::ResetAssignment() noexcept
{
    CoreLock lock(*this);
    // Cleared while the record still names the old target: TellDisconnected stays silent for a
    // null target, so a disconnect caused by the clearing needs the old record.
    ClearList(false);
    assignment_ = DefaultAssignment(defaultKind_, defaultParameter_);
    QueueAssignmentChange();
    const QVNS::ControllerInfo told = assignment_;
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnAssignmentChanged(this, kChangeReset, &told); });
}

// --- Learn ----------------------------------------------------------------------------------

uint16_t CController::Learn() noexcept
{
    // Keeps this controller alive should a callback below release it. Declared before the lock, so
    // it is destroyed after it and the lock is given up while the object still exists.
    const QVNS::ObjectRef<CController> held = QVNS::ObjectRef<CController>::Share(this);
    CoreLock lock(*this);
    // One controller of the host learns at a time: another one's learn ends first.
    if (CBaseLocalDevice* learning = device_.GetDeviceManager().GetLearningDevice())
    {
        // Holds the other device through StopLearn, which may lead to its release. It may also be
        // this controller's own device; the code makes no distinction.
        const QVNS::ObjectRef<CBaseLocalDevice> device = QVNS::ObjectRef<CBaseLocalDevice>::Share(learning);
        learning->StopLearn();
    }
    device_.StartLearn(*this);
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnLearn(this, true); });
    return QVNS::kResultDone;
}

void CController::EndLearn() noexcept
{
    CoreLock lock(*this);
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnLearn(this, false); });
}

// --- Sending ------------------------------------------------------------------------------

template <class Fill> uint16_t CController::SendBuilt(bool text, Fill fill) noexcept
{
    // Held from reading the kind until the message is released, so the parameter that fill reads
    // belongs to the kind checked here.
    CoreLock lock(*this);
    const uint16_t kind = assignment_.f1;
    // Text sends need kind 4, value sends kind 1 or 2. A value send with kind 4 fails the first
    // test (false against true); with kind 3 it passes that one and fails the second.
    if (text != (kind == kKindText) || (!text && kind != kKindModifier && kind != kKindSelector))
        return QVNS::kResultWrongKind;
    CBaseAppMessage* message = fill(kind);
    if (message == nullptr)
        return QVNS::kResultNoMessage;
    const uint16_t result = Send(*message, true);
    // Gives up the builder's reference whether or not the send succeeded.
    message->Release();
    return result;
}

CBaseAppMessage* CController::MakeValueMessage(uint16_t kind, uint16_t value, uint16_t mode) noexcept
{
    if (kind == kKindModifier)
        return CreateModifierMessageWithShortValue(GetCore(), assignment_.f2, assignment_.f3, value, ValueMode(mode));
    // Everything but a modifier is built as a selector, which holds because SendBuilt lets only
    // kinds 1 and 2 through for values.
    CAppSelectorMessage* selector =
        CreateSelectorMessageWithValue(GetCore(), assignment_.f2, assignment_.f3, value, ValueMode(mode));
    // For example, mode 3 on a selector is built with value mode 0 and then marked; on a modifier
    // it is simply absolute.
    if (selector != nullptr && mode == kModeNormalized)
        selector->SetNormalized();
    return selector;
}

uint16_t CController::SendValue(uint16_t value, uint16_t mode) noexcept
{
    return SendBuilt(false, [&](uint16_t kind) { return MakeValueMessage(kind, value, mode); });
}

uint16_t CController::SendValueEx(uint16_t value, uint16_t mode, bool bit3, bool bit2, uint16_t wordMode) noexcept
{
    return SendBuilt(false, [&](uint16_t kind) {
        return WithWordFour(MakeValueMessage(kind, value, mode), bit3, bit2, wordMode);
    });
}

uint16_t CController::SendOnValue() noexcept
{
    // Taken here although SendValue locks again, so that the record cannot change between choosing
    // the value and sending it.
    CoreLock lock(*this);
    if ((assignment_.f5 & kFlagOnExplicit) != 0)
        return SendValue(assignment_.f6, 0);
    return SendValue(assignment_.f1 == kKindModifier ? 1 : 0xFFFF, 0);
}

uint16_t CController::SendOffValue() noexcept
{
    CoreLock lock(*this);
    // Without the explicit bit the off value is 0 for both kinds.
    return SendValue((assignment_.f5 & kFlagOffExplicit) != 0 ? assignment_.f7 : 0, 0);
}

uint16_t CController::SendText(const char* text) noexcept
{
    // The kind argument is ignored: SendBuilt has already made sure that it is text.
    return SendBuilt(true, [&](uint16_t) -> CBaseAppMessage* {
        return CreateTextMessageWithText(GetCore(), assignment_.f2, assignment_.f3, text);
    });
}

uint16_t CController::SendTextEx(const char* text, bool bit3, bool bit2, uint16_t wordMode) noexcept
{
    return SendBuilt(true, [&](uint16_t) {
        return WithWordFour(CreateTextMessageWithText(GetCore(), assignment_.f2, assignment_.f3, text), bit3, bit2,
                            wordMode);
    });
}

void CController::RequestFromTarget(uint8_t subCode) noexcept
{
    CoreLock lock(*this);
    CDestinationCollection& list = GetList(false);
    // Without an active destination there is nobody to ask, so the request is dropped silently.
    if (!list.HasActive())
        return;
    // Carries the same four parts that MatchesAssignment compares, so a value report that repeats
    // this reference passes the filter.
    QVNS::ParameterID reference;
    reference.kind = assignment_.f1;
    reference.endpoint = assignment_.target.number;
    reference.SetParameter(assignment_.f2, assignment_.f3);
    QVNS::Endpoint target = list.GetEndpoint(0);
    // Changes only the local copy of the destination, not the entry in the list.
    target.disabled = 0;
    IAppMessageHost& host = GetOwner().GetOutputMessageHost();
    QVG::CQVContainerMessage container;
    // Any sub code other than the path request is sent as a value request.
    const bool built = subCode == ControlCode::kPathRequest
                           ? AppendParameterPathRequest(container, GetEndpoint(), host, target, reference)
                           : AppendParameterValueRequest(container, GetEndpoint(), host, target, reference);
    if (!built || !SendNow(container))
        QVG::Log("Controller %u: the request %u to its target was not sent\n",
                 static_cast<unsigned>(GetEndpointNumber()), static_cast<unsigned>(subCode));
}

void CController::RequestTargetPath() noexcept
{
    RequestFromTarget(ControlCode::kPathRequest);
}

void CController::RequestTargetValue() noexcept
{
    RequestFromTarget(ControlCode::kValueRequest);
}

// --- What the destination lists and the target tell ---------------------------------------------

void CController::TellDisconnected(bool recording) noexcept
{
    // The recording list has no part in the connection state, and without a target there was no
    // connection to lose.
    if (recording || assignment_.target.IsNull())
        return;
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnConnectionChanged(this, false); });
}

void CController::NotifyDestinationExpired(bool, const QVNS::Endpoint&) noexcept
{
    // The record is not reset: handlers receive it still naming the old target, and the code tells
    // them that the destination is gone.
    QueueAssignmentChange();
    const QVNS::ControllerInfo told = assignment_;
    ForEachHandler([&](QVNS::IController_NotificationHandler& h)
                   { h.OnAssignmentChanged(this, kChangeDestinationGone, &told); });
}

void CController::NotifyDestinationLost(bool recording, const QVNS::Endpoint&) noexcept
{
    TellDisconnected(recording);
}

void CController::NotifyDestinationsCleared(bool recording) noexcept
{
    TellDisconnected(recording);
}

void CController::NotifyDestinationRemoved(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    // A removal is both events, in this order: the connection ends, then the assignment notice
    // follows. A lost destination raises only the first, as its entry stays in the list.
    TellDisconnected(recording);
    NotifyDestinationExpired(recording, endpoint);
}

void CController::OnConnected() noexcept
{
    if (assignment_.target.IsNull())
        return;
    // Handlers hear of the connection before the value is requested, so they know the target is
    // there when its report arrives.
    ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnConnectionChanged(this, true); });
    RequestTargetValue();
}

bool CController::MatchesAssignment(const QVNS::ParameterID& reference) const noexcept
{
    // Drops reports about other parameters and those still arriving for an earlier assignment.
    // With parameter 7 assigned, a report for parameter 8 of the same input is ignored. The device
    // is not compared here; HandleInternalControl does that for its value reports.
    return reference.endpoint == assignment_.target.number && reference.kind == assignment_.f1 &&
           reference.GetParameterNumber() == assignment_.f2 && reference.GetItemIndex() == assignment_.f3;
}

void CController::OnTargetModifierValue(const QVNS::ParameterID& reference, const QVNS::Value& value,
                                        const char* text, uint16_t flags) noexcept
{
    if (MatchesAssignment(reference))
        ForEachHandler([&](QVNS::IController_NotificationHandler& h)
                       { h.OnTargetModifierValue(this, &value, text, flags); });
}

void CController::OnTargetSelectorValue(const QVNS::ParameterID& reference, uint16_t value, const char* text,
                                        uint16_t flags, uint16_t index) noexcept
{
    if (MatchesAssignment(reference))
        ForEachHandler([&](QVNS::IController_NotificationHandler& h)
                       { h.OnTargetSelectorValue(this, value, text, flags, index); });
}

void CController::OnTargetTextValue(const QVNS::ParameterID& reference, const char* text, uint16_t flags) noexcept
{
    if (MatchesAssignment(reference))
        ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnTargetTextValue(this, text, flags); });
}

void CController::HandleInternalControl(CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint source;
    message.GetSource(source);
    source.disabled = 0;
    const uint8_t subCode = message.GetSubCode();
    if (subCode == ControlCode::kHelloReturn)
    {
        // A message that is not of the expected class counts as return value 0, so the flag is
        // passed on as 0.
        const auto* hello = dynamic_cast<const AppIntCtrlMsgPayload_HelloReturn*>(&message);
        static_cast<void>(GetList(false).SetHelloFlag(source, (hello != nullptr ? hello->GetReturnValue() : 0) &
                                                                  kHelloAnnounced));
        return;
    }
    if (subCode == ControlCode::kParameterPath)
    {
        // An empty text reaches the handlers as a null pointer, never as an empty string.
        const char* path = message.GetText().IsEmpty() ? nullptr : message.GetText().GetText();
        ForEachHandler([&](QVNS::IController_NotificationHandler& h) { h.OnTargetPath(this, path); });
        return;
    }
    // Value reports count only from the assigned target device.
    if (source.id != assignment_.target.id)
        return;
    // The source device has been matched by now; input number, kind, parameter and index are
    // checked in the OnTarget methods.
    const QVNS::ParameterID& reference = message.GetParameter();
    const char* text = message.GetText().IsEmpty() ? nullptr : message.GetText().GetText();
    switch (subCode)
    {
    case ControlCode::kModifierValueReport:
        OnTargetModifierValue(reference, message.GetValue(), text, static_cast<uint16_t>(message.GetValueA()));
        break;
    // The fields change roles with the sub code: here the first value is the selector value and
    // the second holds the flags, while modifier and text reports carry their flags in the first.
    case ControlCode::kSelectorValueReport:
        OnTargetSelectorValue(reference, static_cast<uint16_t>(message.GetValueA()), text, message.GetValueB(),
                              message.GetItemIndex());
        break;
    case ControlCode::kTextValueReport:
        OnTargetTextValue(reference, text, static_cast<uint16_t>(message.GetValueA()));
        break;
    default:
        break;
    }
}

// --- Setup data -----------------------------------------------------------------------------

uint32_t CController::GetSetupRecordSize() noexcept
{
    // Size 0 means that this controller has no record, and WriteSetupRecord relies on the same
    // answer, so the summed sizes and the bytes written agree.
    return IsSetupExcluded() || (GetTypeWord() & kTypeNotInSetup) != 0 ? 0 : kSetupControllerRecordSize;
}

bool CController::WriteSetupRecord(uint8_t*& cursor, uint32_t& remaining) noexcept
{
    // Having nothing to write is a success; false would read as a record that did not fit.
    if (GetSetupRecordSize() == 0)
        return true;
    return WriteSetupControllerRecord(cursor, remaining, GetEndpointNumber(), assignment_);
}

void CController::ApplySetupRecord(const SetupRecord& record) noexcept
{
    // Restoring takes the normal path, so the target becomes the destination again and watchers
    // and handlers are told.
    ApplyAssignment(record.assignment, kChangeRestored);
}

uint32_t ControllerOutputFlags(const CBaseOutputTree& controllers) noexcept
{
    uint32_t bits = 0;
    for (uint16_t position = 0; position < controllers.GetCount(); ++position)
    {
        // The cast is unchecked, so the tree passed in must be one that holds controllers, not
        // outputs.
        const uint16_t flags = static_cast<CController*>(controllers.GetAt(position))->GetFlags();
        // Flags 0x5000 give 0x4 and 0x20 plus the common bit, 0x4000024 in total. An empty tree
        // never gets here and yields 0.
        bits |= ((flags & 0x1000) != 0 ? 0x4u : 0u) | ((flags & 0x2000) != 0 ? 0x8u : 0u) |
                ((flags & 0x4000) != 0 ? 0x20u : 0u) | 0x4000000u;
    }
    return bits;
}

} // namespace QVMOXI
