/*
 * Connects a local device's output with its application: changes of the destination lists and
 * incoming control messages become handler calls, and clock and signal requests become container
 * messages. What the destinations send back enters at HandleInternalControl, which branches on the
 * sub-code; notification handlers are then reached through ForEachHandler, which walks a copy of
 * their set. In the other direction a sending method checks the type bits or the code first, takes
 * the core lock, fills a container on the stack and passes it to SendNow. The type word ties both
 * halves together, since adding or removing clock handlers switches the generator role that the
 * clock methods test.
 */
#include "host/devices/Output.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/devices/ILists.h"
#include "host/devices/LocalDeviceOutputOwner.h"
#include "host/messages/AppMessage.h"
#include "host/messages/InternalControlBuilders.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/ContainerBuilders.h"

#include <new>
#include <vector>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kCodeAdded = 0;
constexpr uint16_t kCodeRemoved = 1;
constexpr uint16_t kCodeLost = 2;
constexpr uint16_t kCodeConnected = 3;
constexpr uint16_t kCodeExpired = 4;
constexpr uint16_t kCodeCleared = 5;
// Combined with one of the codes above when the change is in the recording list: a lost recording
// destination is reported as 0x1002, a lost plain one as 2.
constexpr uint16_t kCodeRecording = 0x1000;
constexpr uint16_t kEventReadyWithoutHandler = 8;
constexpr uint16_t kEventReady = 9;
constexpr uint16_t kEventNotReady = 10;
constexpr uint16_t kListKindIndex = 1;
constexpr uint16_t kListKindSelector = 2;
constexpr uint16_t kFlagsListed = 0x3784;
constexpr uint16_t kFlagsSignal = 0x2384;
constexpr uint32_t kHelloAnnounced = 0x200000;

// Stands in where an endpoint is required but none applies: a change that concerns a whole list,
// or a signal sent without a record.
const QVNS::Endpoint kNullEndpoint;

} // namespace

COutput* COutput::Create(IOutputOwner& owner, uint16_t id, uint32_t type, const char* name,
                         const QVNS::SectionID& section) noexcept
{
    return Registered(new (std::nothrow) COutput(nullptr, owner, id, type, name, section));
}

COutput* COutput::Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t type,
                         const QVNS::SectionID& section) noexcept
{
    std::unique_ptr<IOutputOwner> owner(new (std::nothrow) CLocalDeviceOutputOwner(device));
    if (!owner)
        return nullptr;
    // The reference is taken before the pointer is moved into the new output, because owner is
    // null afterwards. If the output cannot be allocated, the adapter is still freed when this
    // function returns.
    IOutputOwner& adapter = *owner;
    return Registered(new (std::nothrow) COutput(std::move(owner), adapter, id, type, name, section));
}

COutput* COutput::Registered(COutput* output) noexcept
{
    if (output == nullptr)
        return nullptr;
    // A failed registration gives back the reference the new output was born with, so the caller
    // gets either a registered output or null and has nothing to clean up.
    if (!output->Register(kReleaseLevel))
    {
        output->Release();
        return nullptr;
    }
    return output;
}

namespace
{

/** Calls call(handler) on every handler of set, in order, over a copy: a
    handler that removes itself or another mid-walk neither skips one nor
    frees what is walked; a removed one is not called. Each call timed. */
template <class Handler, class Call> void WalkHandlers(const CPointerSet& set, IMOXIObjectCore* core, Call call) noexcept
{
    std::vector<Handler*> walked;
    try
    {
        // Growing the copy can throw, and an exception leaving this noexcept function would end
        // the process. With the space reserved first, lack of memory shows before any handler has
        // run, so either the whole walk happens or none of it.
        walked.reserve(set.GetCount());
        for (uint16_t i = 0; i < set.GetCount(); ++i)
            walked.push_back(set.GetAs<Handler>(i));
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Output: no memory to call the handlers\n");
        return;
    }
    for (Handler* handler : walked)
    {
        // Membership is checked just before each call, since an earlier handler may have removed
        // this one and the application may have destroyed it. A handler added during the walk is
        // not in the copy and is first called at the next notification.
        if (!set.Contains(handler))
            continue; // removed by an earlier handler
        // The probe runs around one handler at a time, so the time measured is that of the
        // application's code and not of the walk. Without a core the handlers are still called,
        // only untimed.
        if (core != nullptr)
            core->GetApplicationCallProbe().Start();
        call(*handler);
        if (core != nullptr)
            static_cast<void>(core->GetApplicationCallProbe().Stop());
    }
}

} // namespace

template <class Call> void COutput::ForEachHandler(Call call) noexcept
{
    WalkHandlers<QVNS::IOutput_NotificationHandler>(handlers_, GetCore(), call);
}

// --- Handlers ---------------------------------------------------------------------------

void COutput::AddNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    if (handler == nullptr)
        return;
    if (!handlers_.Add(handler))
        QVG::Log("Output: a notification handler could not be added\n");
}

void COutput::RemoveNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    // Null removes all notification handlers at once. This is allowed from inside a handler: the
    // walk under way then finds no further member and calls nobody else.
    if (handler == nullptr)
        handlers_.Clear();
    else
        handlers_.Remove(handler);
}

void COutput::AddClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    // Null withdraws the generator role without touching the set, so handlers added earlier stay
    // registered and still receive clock values.
    if (handler == nullptr)
    {
        SetTypeWord(GetType() & ~kTypeClockGenerator);
        return;
    }
    // The role is switched on only once the handler is in the set; a failed add leaves the type
    // word as it was.
    if (clockHandlers_.Add(handler))
        SetTypeWord(GetType() | kTypeClockGenerator);
    else
        QVG::Log("Output: a clock-generator handler could not be added\n");
}

void COutput::RemoveClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept
{
    CoreLock lock(*this);
    if (handler == nullptr)
        clockHandlers_.Clear();
    else
        clockHandlers_.Remove(handler);
    // The role ends with the last clock handler. This looks at the set and not at the argument, so
    // a generator bit set through SetType is cleared too when the set is empty here.
    if (clockHandlers_.IsEmpty())
        SetTypeWord(GetType() & ~kTypeClockGenerator);
}

void COutput::ReleaseHandlers() noexcept
{
    handlers_.Clear();
    clockHandlers_.Clear();
}

void COutput::NotifyChange(bool recording, const QVNS::Endpoint& endpoint, uint16_t code) noexcept
{
    const auto full = static_cast<uint16_t>(code | (recording ? kCodeRecording : 0));
    // Handlers get a pointer to the caller's endpoint, not a copy of their own, so one that wants
    // to keep it must copy it during the call.
    ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnDestinationChange(this, &endpoint, full); });
}

void COutput::NotifyDestinationExpired(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    NotifyChange(recording, endpoint, kCodeExpired);
}

void COutput::NotifyDestinationLost(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    NotifyChange(recording, endpoint, kCodeLost);
}

void COutput::NotifyDestinationRemoved(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    NotifyChange(recording, endpoint, kCodeRemoved);
}

void COutput::NotifyDestinationAdded(bool recording, const QVNS::Endpoint& endpoint) noexcept
{
    NotifyChange(recording, endpoint, kCodeAdded);
}

void COutput::NotifyDestinationsCleared(bool recording) noexcept
{
    NotifyChange(recording, kNullEndpoint, kCodeCleared);
}

bool COutput::NotifyReachability(bool ready) noexcept
{
    // The result tells the caller whether there was anyone to inform; false means that no handler
    // was registered and nothing was called.
    if (handlers_.IsEmpty())
        return false;
    ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnReachabilityChanged(this, ready); });
    return true;
}

void COutput::NotifyReadyToSend() noexcept
{
    ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnReadyToSend(this); });
    // The set is tested after the walk, so the device event is also raised when the last handler
    // removed itself while being called. Outputs without the compatibility bit raise no event.
    if (handlers_.IsEmpty() && (GetType() & kTypeCompatible40) != 0)
        GetOwner().NotifyOutputEvent(kEventReadyWithoutHandler);
}

// --- Destinations ----------------------------------------------------------------------

void COutput::ClearDestinations() noexcept
{
    CoreLock lock(*this);
    ClearList(false);
    // Handlers are told after the clearing, once for the whole list and not once for each
    // destination.
    NotifyChange(false, kNullEndpoint, kCodeCleared);
}

QVNS::Endpoint COutput::GetDestination(uint16_t index) noexcept
{
    CoreLock lock(*this);
    return GetList(false).GetEndpoint(index);
}

uint16_t COutput::GetConnectionState() noexcept
{
    CoreLock lock(*this);
    if (GetList(false).GetCount() == 0)
        return 0;
    // 0 means no destination at all. Otherwise only the first destination decides between 2, when
    // it has been announced, and 3, whatever the state of the others.
    return FirstDestinationAnnounced() ? 2 : 3;
}

bool COutput::UpdateReachability() noexcept
{
    CoreLock lock(*this);
    const uint8_t change = UpdateFlowState();
    // The device hears of transitions only: repeated calls with an unchanged state raise no event.
    // The return value is the current state, changed or not.
    if (change == kReadyBecameReady)
        GetOwner().NotifyOutputEvent(kEventReady);
    else if (change == kReadyBecameNotReady)
        GetOwner().NotifyOutputEvent(kEventNotReady);
    return IsReady();
}

uint16_t COutput::SendMessageEx(QVNS::IBaseMessage* message, bool flushNow) noexcept
{
    // The interface is resolved to the library's own message class, as Send needs that type. A
    // null message and an object of another class both end as a wrong type.
    const auto* appMessage = message != nullptr ? dynamic_cast<const CBaseAppMessage*>(message->GetObject()) : nullptr;
    if (appMessage == nullptr)
        return QVNS::kResultWrongType;
    return Send(*appMessage, flushNow);
}

// --- Signals and clock -----------------------------------------------------------------

uint16_t COutput::SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                             const char* text, const QVG::EndpointRecord* record) noexcept
{
    if ((code & 0x1000) == 0)
        return QVNS::kResultNotSignalCode;
    CoreLock lock(*this);
    QVG::CQVContainerMessage container;
    const uint16_t addressed = AddressAllActive(container, kFlagsSignal);
    // Both of these results mean that the container has been addressed. The one received is
    // returned after sending, so the caller can still tell an unconfirmed delivery from a plain
    // one.
    if (addressed != QVNS::kResultDone && addressed != QVNS::kResultDoneUnconfirmed)
        return addressed;
    if (QVG::AppendSMSignal(container, static_cast<uint16_t>(code), value1, value2, value3, value4, text,
                            record != nullptr ? record->endpoint : kNullEndpoint) == nullptr)
        return QVNS::kResultListFull;
    return SendNow(container) ? addressed : QVNS::kResultPortFailed;
}

void COutput::BroadcastClockFormat() noexcept
{
    // Quietly does nothing without the generator role or an active destination. It also runs on
    // connecting and on reannouncing, which is how a destination that arrives after SetClockFormat
    // learns the format.
    if ((GetType() & kTypeClockGenerator) == 0 || !GetList(false).HasActive())
        return;
    QVG::CQVContainerMessage container;
    if (AppendClockFormat(container, GetEndpoint(), GetOwner().GetOutputMessageHost(), GetList(false), clockFormat_,
                          clockRate_))
        static_cast<void>(SendNow(container));
}

uint16_t COutput::SetClockFormat(uint16_t format, uint8_t rate) noexcept
{
    if ((GetType() & kTypeClockGenerator) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    // The fields are stored before the broadcast because it reads them. With no active destination
    // the call still succeeds, and the stored format goes out at a later connection.
    clockFormat_ = format;
    clockRate_ = rate;
    BroadcastClockFormat();
    return QVNS::kResultDone;
}

uint16_t COutput::SetLocalClockListener(QVNS::IInput* input) noexcept
{
    if ((GetType() & kTypeClockOutput) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    // The bare pointer is kept without a reference, so the input has to stay alive until another
    // one, or null, is set here.
    clockListener_ = input;
    return QVNS::kResultDone;
}

uint16_t COutput::SendClockValue(uint32_t value) noexcept
{
    if ((GetType() & (kTypeClockGenerator | kTypeClockOutput)) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    if (!GetList(false).HasActive())
        return QVNS::kResultNoDestination;
    QVG::CQVContainerMessage container;
    if (AppendClockValue(container, GetEndpoint(), GetOwner().GetOutputMessageHost(), GetList(false), value))
        static_cast<void>(SendNow(container));
    // Done means that an active destination existed; whether the port accepted the message is not
    // reported.
    return QVNS::kResultDone;
}

uint16_t COutput::SendClockCommand(uint32_t command, uint8_t value, uint32_t position) noexcept
{
    if ((GetType() & (kTypeClockGenerator | kTypeClockOutput)) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    // The local listener is served first and does not depend on the network: it hears the command
    // even when the call then returns that there is no destination. It is given this output's own
    // endpoint as the source.
    if (clockListener_ != nullptr)
        GetOwner().DeliverLocalClock(clockListener_, command, GetEndpoint(), position);
    // The core lock is held here and taken again inside, so this relies on the lock being
    // reentrant.
    return SendClockCommandToDestinations(command, value, position);
}

uint16_t COutput::SendClockCommandToDestinations(uint32_t command, uint8_t value, uint32_t position) noexcept
{
    if ((GetType() & (kTypeClockGenerator | kTypeClockOutput)) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    if (!GetList(false).HasActive())
        return QVNS::kResultNoDestination;
    // A generator sends 0 in place of the caller's value; only an output with just the
    // clock-output role passes it on. SendClockStart(5) therefore carries 0 from the former and 5
    // from the latter.
    const uint8_t carried = (GetType() & kTypeClockGenerator) != 0 ? 0 : value;
    QVG::CQVContainerMessage container;
    if (AppendClockCommand(container, GetEndpoint(), GetOwner().GetOutputMessageHost(), GetList(false), command,
                           carried, position))
        static_cast<void>(SendNow(container));
    return QVNS::kResultDone;
}

bool COutput::TakesSync(uint8_t destinationRate, uint16_t position) const noexcept
{
    const uint16_t d = destinationRate;
    // destinationRate must not be 0, as it is a divisor below; SendClockSync filters such
    // destinations out before asking.
    const uint16_t r = clockRate_ != 0 ? clockRate_ : 1; // a rate of 0 counts as 1
    // The product is nonzero only when neither rate divides the other, and then the destination is
    // served once every r positions. With r = 4 and d = 3 it is 3 * 1 = 3, so positions 0, 4 and 8
    // are sent.
    if (static_cast<uint16_t>((d % r) * (r % d)) != 0)
        return position % r == 0;
    // Here one rate divides the other. A destination at least as fast gets every position; a
    // slower one gets every (r / d)th: with r = 4 and d = 2 that is 0, 2, 4 and so on.
    return d >= r || position % (r / d) == 0;
}

uint16_t COutput::SendClockSync(uint16_t position) noexcept
{
    if ((GetType() & kTypeClockGenerator) == 0)
        return QVNS::kResultWrongType;
    CoreLock lock(*this);
    CDestinationCollection& list = GetList(false);
    const uint16_t active = list.CountActive();
    if (active == 0)
        return QVNS::kResultNoDestination;
    const uint16_t rate = clockRate_ != 0 ? clockRate_ : 1;
    const auto rate24 = static_cast<uint16_t>(24 * rate);
    // The upper bound itself is allowed: at rate 4 positions up to 96 pass and 97 is refused.
    // 0xFFFF is exempt from the range.
    if (position != 0xFFFF && rate24 < position)
        return QVNS::kResultOutOfRange;
    IAppMessageHost& host = GetOwner().GetOutputMessageHost();
    QVG::CQVContainerMessage container;
    container.SetFlags(kFlagsListed);
    container.SetGroupMask(host.GetGroupMask());
    container.SetSource(GetEndpoint());
    // The active count is an upper bound, since the loop below adds only some of those
    // destinations.
    if (container.ReserveDestinations(active) != QVNS::kResultDone)
        return QVNS::kResultListFull;
    for (uint16_t i = 0; i < list.GetCount(); ++i)
    {
        const CDestinationCollection::Item* item = list.GetItem(i);
        bool unconfirmed = false;
        // Left out are destinations that are inactive or unconfirmed, that have a clock rate of 0,
        // or whose rate does not fall on this position. TakesSync comes last because it divides by
        // the rate.
        if (item == nullptr || !list.IsActiveAt(i, &unconfirmed) || unconfirmed || item->clockRate == 0 ||
            !TakesSync(item->clockRate, position))
            continue;
        QVNS::Endpoint endpoint = list.GetEndpoint(i);
        endpoint.disabled = 0;
        static_cast<void>(container.AddDestination(endpoint));
    }
    // At many positions no slower destination is due; nothing is sent then, and the call still
    // counts as done.
    if (container.GetDestinations().GetCount() != 0 &&
        AppendClockSync(container, GetEndpoint(), host, clockFormat_, rate24, position))
        static_cast<void>(SendNow(container));
    return QVNS::kResultDone;
}

// --- What the destinations send back ----------------------------------------------------

void COutput::OnHelloReturn(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept
{
    const auto* hello = dynamic_cast<const AppIntCtrlMsgPayload_HelloReturn*>(&message);
    // A message of another payload class counts as a return value of 0, that is, without the
    // announced bit.
    const uint32_t value = hello != nullptr ? hello->GetReturnValue() : 0;
    // Both lists are updated before any handler runs, so a handler called for one finds the other
    // up to date. A source found in both is reported twice, with 3 and with 0x1003.
    const bool destination = GetList(false).SetHelloFlag(source, value & kHelloAnnounced);
    const bool recording = GetList(true).SetHelloFlag(source, value & kHelloAnnounced);
    if (destination)
        NotifyChange(false, source, kCodeConnected);
    if (recording)
        NotifyChange(true, source, kCodeConnected);
}

void COutput::OnClockCommand(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept
{
    const uint32_t position = message.GetValueA();
    const uint32_t command = message.GetValueC();
    // The relay bypasses SendClockCommand, which would also call the listener; the listener is
    // instead called below, with the remote sender as the source.
    if (message.GetRelayFlag())
        static_cast<void>(SendClockCommandToDestinations(command, 0, position));
    if (clockListener_ != nullptr)
        GetOwner().DeliverLocalClock(clockListener_, command, source, position);
}

void COutput::OnListChanged(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept
{
    const bool selector = message.GetSubCode() == ControlCode::kSelectorListChanged;
    QVNS::IListID* list = GetOwner().FindOrCreateListID(selector ? kListKindSelector : kListKindIndex, source.id,
                                                        static_cast<uint16_t>(message.GetValueA()));
    if (list == nullptr)
        return;
    if (selector)
    {
        const uint16_t itemIndex = message.GetValueB();
        ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnSelectorListChanged(this, list, itemIndex); });
    }
    else
        ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnIndexListChanged(this, list); });
    // Gives back the reference obtained from the owner. The handlers have only borrowed the list,
    // so one that keeps it needs a reference of its own.
    list->Release();
}

void COutput::OnValueReport(CAppInternalControlMessage& message, const QVNS::Endpoint& source) noexcept
{
    // Handlers receive pointers to the source, the parameter and the text, which belong to the
    // message being handled; what they want to keep they must copy before returning.
    const QVNS::ParameterID& reference = message.GetParameter();
    const char* text = message.GetText().GetText(); // null when empty
    switch (message.GetSubCode())
    {
    case ControlCode::kModifierValueReport:
    {
        const auto flags = static_cast<uint16_t>(message.GetValueA());
        ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) {
            h.OnModifierValue(this, &source, &reference, &message.GetValue(), text, flags);
        });
        break;
    }
    case ControlCode::kSelectorValueReport:
    {
        const auto value = static_cast<uint16_t>(message.GetValueA());
        const uint16_t flags = message.GetValueB();
        const uint16_t index = message.GetItemIndex();
        ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) {
            h.OnSelectorValue(this, &source, &reference, value, text, flags, index);
        });
        break;
    }
    // HandleInternalControl sends three sub-codes here, so what remains for this branch is the
    // text value report.
    default:
    {
        const auto flags = static_cast<uint16_t>(message.GetValueA());
        ForEachHandler(
            [&](QVNS::IOutput_NotificationHandler& h) { h.OnTextValue(this, &source, &reference, text, flags); });
        break;
    }
    }
}

void COutput::HandleInternalControl(CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint source;
    message.GetSource(source);
    // The disabled mark is cleared once for all branches, so list lookups and handlers alike get
    // the sender without it.
    source.disabled = 0;
    switch (message.GetSubCode())
    {
    case ControlCode::kClockRate:
        // The sender may be in either list, so both are given the rate, cut to its low eight bits.
        // SendClockSync passes over destinations whose rate is 0.
        GetList(false).SetClockRate(source, static_cast<uint8_t>(message.GetValueA()));
        GetList(true).SetClockRate(source, static_cast<uint8_t>(message.GetValueA()));
        break;
    case ControlCode::kHelloReturn:
        OnHelloReturn(message, source);
        break;
    case ControlCode::kClockValue:
    {
        const uint32_t value = message.GetValueA();
        // Clock values go to the separate set of clock handlers, with the same copying, checking
        // and timing as the notification handlers.
        WalkHandlers<QVNS::IOutput_ClockGeneratorNotificationHandler>(
            clockHandlers_, GetCore(),
            [&](QVNS::IOutput_ClockGeneratorNotificationHandler& h) { h.OnClockValue(this, value); });
        break;
    }
    case ControlCode::kClockCommand:
        OnClockCommand(message, source);
        break;
    case ControlCode::kInputNotice:
        ForEachHandler([&](QVNS::IOutput_NotificationHandler& h) { h.OnDestinationNotice(this, &source); });
        break;
    case ControlCode::kModifierValueReport:
    case ControlCode::kSelectorValueReport:
    case ControlCode::kTextValueReport:
        OnValueReport(message, source);
        break;
    case ControlCode::kIndexListChanged:
    case ControlCode::kSelectorListChanged:
        OnListChanged(message, source);
        break;
    default:
        break; // other sub-codes are ignored; nothing is answered
    }
}

} // namespace QVMOXI
