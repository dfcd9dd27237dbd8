// The local device's reaction to what reaches it (system messages, signals,
// internal control, application messages), its periodic step, learn mode,
// and its declaration, flag words and renumbering.

#include "host/core/MOXICore.h"
#include "host/core/ObjectRef.h"
#include "host/devices/Controller.h"
#include "host/devices/DropLog.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/SmartConnectManagers.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/tasks/AnsweringProcesses.h"
#include "host/tasks/DeviceManager.h"
#include "host/tasks/SignalQueryTasks.h"
#include "host/tasks/WatchNotifications.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/types/ResultCodes.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"

#include <utility>
#include <vector>

namespace QVMOXI
{

namespace
{

using RemoteDestination = QVG::CQVMessage_SM_Remote_Destination;

constexpr uint16_t kSignalWatchRequest = 0x1203;
constexpr uint16_t kSignalLearnCancel = 0x2032;
// The four mode codes must stay consecutive, from kSignalMode1End to kSignalMode2.
// DispatchSystemMessage tests them as one range, so a code moved outside it would no longer reach
// DeliverSignal on the own device, and an unrelated code placed between them would.
constexpr uint16_t kSignalMode1End = 0x2050;
constexpr uint16_t kSignalMode1 = 0x2051;
constexpr uint16_t kSignalMode2End = 0x2052;
constexpr uint16_t kSignalMode2 = 0x2053;
constexpr uint16_t kSignalDeviceRemoved = 0x3210;
constexpr uint16_t kSignalDestinationQuery = 0x5201;
constexpr uint16_t kSignalDestinationAnswer = 0x9202;
constexpr uint16_t kSignalConnectedDevices = 0x5208;
/** A learn announcement counts only after this time in learn mode (ms). */
constexpr uint32_t kLearnSettleMilliseconds = 500;

/** Step intervals (ms) and their slots in the step-time array. */
struct StepInterval
{
    uint32_t milliseconds;
};
/** Device events of the flow recheck. */
constexpr uint16_t kEventOutputsReady = 9;
constexpr uint16_t kEventOutputsBlocked = 10;

// The slot order is a contract with Tick: 0 repeats the learn beacon, 1 steps outputs and
// controllers, 2 ages the input sources, 3 steps the outputs alone, 4 probes reachable
// destinations, 5 ages the destinations and probes the unconfirmed ones. The intervals need not
// ascend, since each slot is timed by itself.
constexpr StepInterval kSteps[6] = {{550}, {1100}, {1050}, {1200}, {1500}, {2000}};

/** Codes that only the internal listener hears. */
bool IsListenerOnly(uint16_t code) noexcept
{
    // DeliverSignal negates this result to decide whether the registered handlers are called too.
    // A new code that should stay internal must be added here, otherwise it goes out to them by
    // default. The mode codes are in the list, so the core acts on them but registered handlers do
    // not hear them.
    switch (code)
    {
    case 0x1203:
    case 0x2020:
    case 0x2203:
    case 0x3030:
    case 0x9202:
    case 0x9204:
    case 0x9209:
    case kSignalMode1End:
    case kSignalMode1:
    case kSignalMode2End:
    case kSignalMode2:
        return true;
    default:
        return false;
    }
}

/** One destination-list operation of SM 81 on one output or controller. */
void ApplyRemoteDestination(CBaseOutput& object, const RemoteDestination& message) noexcept
{
    const QVNS::Endpoint& a = message.GetEndpointA();
    const uint16_t operation = message.GetOperation();
    // A disconnecting input is handled ahead of the lock test, so even a locked object drops an
    // input that has gone. The endpoint may stand in either list, hence both removals, and a miss
    // in one of them is ignored.
    if (operation == RemoteDestination::kInputDisconnects)
    {
        static_cast<void>(object.RemoveDestinationEntry(a));
        static_cast<void>(object.RemoveRecordingDestination(a));
        return;
    }
    if ((object.GetTypeWord() & CBaseOutput::kTypeLocked) != 0)
        return; // locked against the network
    switch (operation)
    {
    case RemoteDestination::kDropDestinations:
        object.RemoveAllDestinations();
        break;
    case RemoteDestination::kDropRecordingDestinations:
        object.ClearRecordingDestinations();
        break;
    case RemoteDestination::kAddDestination:
        static_cast<void>(object.AddDestinationEntry(a));
        break;
    case RemoteDestination::kRemoveDestination:
        static_cast<void>(object.RemoveDestinationEntry(a));
        break;
    case RemoteDestination::kAddRecordingDestination:
        static_cast<void>(object.AddRecordingDestination(a));
        break;
    case RemoteDestination::kRemoveRecordingDestination:
        static_cast<void>(object.RemoveRecordingDestination(a));
        break;
    // The two replace operations are the ones here that use endpoint B. The others need endpoint A
    // at most, and the two drop operations need neither.
    case RemoteDestination::kReplaceDestination:
        static_cast<void>(object.ReplaceDestinationEntry(a, message.GetEndpointB()));
        break;
    case RemoteDestination::kReplaceRecordingDestination:
        static_cast<void>(object.ReplaceRecordingDestinationEntry(a, message.GetEndpointB()));
        break;
    default:
        break;
    }
}

/** The internal-control message to object, or a drop line when there is none. */
template <class Object>
void PassControl(Object* object, CAppInternalControlMessage& message, const char* what,
                 uint16_t objectID) noexcept
{
    if (object != nullptr)
        object->OnInternalControl(message);
    else
        LogDroppedMessage(what, objectID);
}

} // namespace

// --- Events, watchers and learn ---------------------------------------------------------------

void CBaseLocalDevice::NotifyEvent(uint16_t eventCode) noexcept
{
    CallHandlers<QVNS::IBaseLocalDevice_NotificationHandler>(
        eventHandlers_, &GetMOXICore(),
        [&](QVNS::IBaseLocalDevice_NotificationHandler* handler)
        { handler->OnLocalDeviceEvent(this, eventCode); });
}

// Watchers get the new total over outputs and controllers, cut to 16 bits, through the
// notification queue. Local handlers then get event 11, which carries no count.
void CBaseLocalDevice::OnDestinationsChanged() noexcept
{
    const auto count = static_cast<uint16_t>(controllers_.CountDestinations(true, false) +
                                             outputs_.CountDestinations(true, false));
    static_cast<void>(GetMOXICore().GetWatchNotifications().QueueDestinationChange(*this, count));
    NotifyEvent(11);
}

// Counterpart of OnDestinationsChanged for the input side: the watchers' notice carries the number
// of sources counted by the inputs, and local handlers get event 12.
void CBaseLocalDevice::OnSourcesChanged() noexcept
{
    static_cast<void>(GetMOXICore().GetWatchNotifications().QueueSourceChange(*this, inputs_.CountSourceValues()));
    NotifyEvent(12);
}

// Sets the bit that RunInputStep consumes and then tells the manager. The bit goes first, so a
// step started because of the manager's mark already finds it set.
void CBaseLocalDevice::MarkInputsPending() noexcept
{
    stateBits_.fetch_or(kStateInputsPending);
    manager_.SetInputsPending();
}

bool CBaseLocalDevice::IsHostLearning() const noexcept
{
    return manager_.IsLearning();
}

// Does nothing unless a controller is learning, so it must be called while learningController_ is
// still set. The beacon signal carries 1 for learning and 0 for the end, with this device and the
// controller's number as the record. The manager's active endpoint is updated even when the signal
// could not be sent.
void CBaseLocalDevice::SendLearnBeacon(bool learning) noexcept
{
    if (learningController_ == nullptr)
        return;
    const QVNS::Endpoint record(id_, learningController_->GetEndpointNumber());
    if (SendSignal(kSignalLearnBeacon, learning ? 1 : 0, 0, 0, 0, nullptr, &record) != 0)
        QVG::Log("LocalDevice: the learn beacon of %s was not sent\n", record.ToString().GetText());
    manager_.SetActiveEndpoint(learning, learning ? this : nullptr, record);
}

// Makes the controller the device's single learner. Learning holds a reference of its own, taken
// here and given back in StopLearn. Starting again with the same controller takes no second
// reference; it restarts the settle time and repeats the beacon.
void CBaseLocalDevice::StartLearn(CController& controller) noexcept
{
    CCoreLock lock(GetCore());
    if (learningController_ != &controller)
    {
        // Ends the previous controller's learn first, which sends its closing beacon and releases
        // its reference. StopLearn takes the core lock again, so that lock has to allow nesting
        // within one thread.
        StopLearn();
        static_cast<void>(controller.AddRef());
        learningController_ = &controller;
    }
    learnStart_ = QVG::GetTimeMilliseconds();
    SendLearnBeacon(true);
}

// Ends the learn in a fixed order: closing beacon, clearing of the pointer, then EndLearn on the
// controller. Calling it with no learn running is harmless and sends nothing.
void CBaseLocalDevice::StopLearn() noexcept
{
    CCoreLock lock(GetCore());
    if (learningController_ == nullptr)
        return;
    // Keeps this device alive to the end of the method, whatever the calls below release.
    const QVNS::ObjectRef<CBaseLocalDevice> device = QVNS::ObjectRef<CBaseLocalDevice>::Share(this);
    // Has to precede the exchange below: SendLearnBeacon reads the controller's number from
    // learningController_ and returns at once when that is null.
    SendLearnBeacon(false);
    // The reference the learn held passes to this scope.
    const QVNS::ObjectRef<CController> controller =
        QVNS::ObjectRef<CController>::Adopt(std::exchange(learningController_, nullptr));
    // The pointer is already null here, so a StopLearn called from within EndLearn returns early
    // instead of releasing the controller twice.
    controller->EndLearn();
}

// Takes an announced remote control as the learning controller's assignment and ends the learn.
// The low four bits of values[1] select the kind: 0x2 shifts to 0x2000, so bit 13 of the
// controller's flags must be set. If all four are zero the mask is empty and the announcement is
// ignored. Ignored announcements leave the learn running.
void CBaseLocalDevice::OnLearnAnnouncement(const QVNS::Endpoint& sender, const uint16_t (&values)[4],
                                           const QVNS::Endpoint& record) noexcept
{
    if (learningController_ == nullptr ||
        QVG::GetTimeMilliseconds() - learnStart_ <= kLearnSettleMilliseconds)
        return;
    // The controller learns only the kinds its flags name (bits 12 to 15).
    if ((learningController_->GetFlags() & ((values[1] & 0xF) << 12)) == 0)
        return;
    // The target combines the sender's device with the announced number in values[0]. The other
    // three values are passed on as they came, and the record contributes just its maker.
    QVNS::ControllerInfo info;
    info.target = QVNS::Endpoint(sender.id, values[0]);
    info.f1 = values[1];
    info.f2 = values[2];
    info.f3 = values[3];
    info.f4 = record.id.maker;
    // A second reference, because StopLearn gives up the one the learn held and the controller
    // must outlast both calls.
    const QVNS::ObjectRef<CController> controller = QVNS::ObjectRef<CController>::Share(learningController_);
    controller->ApplyAssignment(info, CController::kChangeLearnt);
    StopLearn();
}

// Maps the message's operations to the device's own assignment methods. A message of another type
// and an unknown operation are both ignored.
void CBaseLocalDevice::HandleAssignController(const QVG::CQVMessage_Generic& generic) noexcept
{
    const auto* message = dynamic_cast<const QVG::CQVMessage_SM_D_AssignController*>(&generic);
    if (message == nullptr)
        return;
    switch (message->GetOperation())
    {
    case QVG::CQVMessage_SM_D_AssignController::kAssign:
        AssignController(CController::kChangeAssigned, message->GetControllerID(), message->GetControllerInfo());
        break;
    // Unassigning is an assignment of an empty ControllerInfo, marked with the reset reason
    // instead of the assigned one.
    case QVG::CQVMessage_SM_D_AssignController::kUnassign:
        AssignController(CController::kChangeReset, message->GetControllerID(), QVNS::ControllerInfo());
        break;
    case QVG::CQVMessage_SM_D_AssignController::kUnassignAll:
    case QVG::CQVMessage_SM_D_AssignController::kUnassignAllWithFlag:
        ResetControllerAssignments(message->GetOperation() ==
                                   QVG::CQVMessage_SM_D_AssignController::kUnassignAllWithFlag);
        break;
    default:
        break;
    }
}

// Mode 0 stops whatever learn is running, without looking at the controller ID in the message. Any
// other mode asks the named controller to learn.
void CBaseLocalDevice::HandleLearn(const QVG::CQVMessage_Generic& generic) noexcept
{
    const auto* message = dynamic_cast<const QVG::CQVMessage_SM_Learn*>(&generic);
    if (message == nullptr)
        return;
    if (message->GetMode() == 0)
    {
        StopLearn();
        return;
    }
    const uint16_t id = message->GetControllerID();
    // The ID is classified before the lookup, so an output's ID ends as a drop line. The cast to
    // CController below relies on controllers_ being the tree that was searched.
    CBaseOutput* object = ClassifySendingID(id) == kObjectController ? controllers_.Get(id) : nullptr;
    if (object != nullptr)
        static_cast<void>(static_cast<CController*>(object)->Learn());
    else
        LogDroppedMessage("learn request for an unknown controller", id);
}

bool CBaseLocalDevice::IsLearning() noexcept
{
    CCoreLock lock(GetCore());
    return learningController_ != nullptr;
}

// --- System messages ----------------------------------------------------------------------------

void CBaseLocalDevice::DispatchSystemMessage(const QVG::CQVContainerMessage& container,
                                             QVG::CQVMessage_Generic& message) noexcept
{
    // The sender is copied once up front, because the signal, binary signal and service branches
    // all pass it on. Unknown message numbers fall through to the default and are ignored.
    const QVNS::Endpoint sender = container.GetSource();
    switch (message.GetNumber())
    {
    case 81:
        HandleRemoteDestination(message);
        return;
    case 82:
        HandleGenericChange(message);
        return;
    case 96:
    case 97:
        HandleRecordingControl(message);
        return;
    case 128:
    case 129:
    {
        const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(&message);
        if (signal == nullptr)
            return;
        // A watch request addressed to a target is consumed here for any device, the own device
        // included, and registers the sender as watcher of this device. The same code without a
        // target goes on like an ordinary signal.
        if (signal->IsToTarget() && signal->GetSignalCode() == kSignalWatchRequest)
        {
            static_cast<void>(
                GetMOXICore().GetWatchNotifications().AddWatcher(id_, sender.id, signal->GetValue(0)));
            return;
        }
        const uint16_t code = signal->GetSignalCode();
        // The network-wide modes reach the own device as any device (its flags are negative).
        if (IsOwnDevice() && (code < kSignalMode1End || code > kSignalMode2))
        {
            // The own device has its signals handled by the MOXI device object, which takes plain
            // values and a null text when the message has none. Code 0x2032 takes this path, while
            // 0x2052 lies in the mode range and goes to DeliverSignal below.
            const uint16_t values[4] = {signal->GetValue(0), signal->GetValue(1), signal->GetValue(2),
                                        signal->GetValue(3)};
            const char* text = signal->GetText().IsEmpty() ? nullptr : signal->GetText().GetText();
            GetMOXICore().GetMOXIDevice().DispatchSignal(code, values, text, signal->GetEndpoint(), sender);
            return;
        }
        // DeliverSignal casts without a check, so it relies on the dynamic_cast above having
        // succeeded.
        DeliverSignal(message, sender);
        return;
    }
    case 130:
    case 131:
    {
        const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_BinarySignal*>(&message);
        if (signal == nullptr)
            return;
        // Binary signals have no exception for mode codes: the own device hands all of them to the
        // MOXI device object, and other devices call their registered handlers directly. The
        // internal listener is not involved.
        if (IsOwnDevice())
        {
            GetMOXICore().GetMOXIDevice().DispatchBinarySignal(signal->GetSignalCode(), signal->GetData(),
                                                               signal->GetDataLength(), sender);
            return;
        }
        CallHandlers<QVNS::IBaseLocalDevice_SignalNotificationHandler>(
            signalHandlers_, &GetMOXICore(),
            [&](QVNS::IBaseLocalDevice_SignalNotificationHandler* handler)
            {
                handler->OnBinarySignal(this, signal->GetSignalCode(), signal->GetData(),
                                        signal->GetDataLength(), &sender);
            });
        return;
    }
    case 144:
        HandleServiceDevice(message, sender);
        return;
    case 145:
        HandleAssignController(message);
        return;
    case 146:
        HandleLearn(message);
        return;
    default:
        return;
    }
}

void CBaseLocalDevice::HandleRemoteDestination(const QVG::CQVMessage_Generic& generic) noexcept
{
    const auto* message = dynamic_cast<const RemoteDestination*>(&generic);
    if (message == nullptr)
        return;
    const uint16_t operation = message->GetOperation();
    // Bit 0x100 separates the two families of operations. With it, the message names one object,
    // or all through 0xFFFF, and ApplyRemoteDestination does the work with its lock test. Without
    // it, the operation concerns the whole device and is handled by the switch further down.
    if ((operation & 0x100) != 0)
    {
        const uint16_t id = message->GetObjectID();
        if (id == 0xFFFF)
        {
            for (CBaseOutputTree* tree : {&outputs_, &controllers_})
            {
                for (CBaseOutput* object = tree->GetFirst(); object != nullptr;)
                {
                    // The number is read before the operation and the next object is looked up by
                    // it, so the walk does not depend on the current object once the operation has
                    // run.
                    const uint16_t current = object->GetEndpointNumber();
                    ApplyRemoteDestination(*object, *message);
                    object = tree->GetNext(current);
                }
            }
            return;
        }
        const uint16_t kind = ClassifySendingID(id);
        // An ID that is neither an output's nor a controller's gives null, and the message is then
        // ignored without a drop line.
        CBaseOutput* object = kind == kObjectOutput       ? outputs_.Get(id)
                              : kind == kObjectController ? controllers_.Get(id)
                                                          : nullptr;
        if (object != nullptr)
            ApplyRemoteDestination(*object, *message);
        return;
    }
    switch (operation)
    {
    case RemoteDestination::kDropAllDestinations:
        outputs_.ClearDestinations(true, false);
        return;
    case RemoteDestination::kDropAllDestinationsWithSubDevices:
        ClearDestinationsRecursive(true, false, true);
        return;
    case RemoteDestination::kDropAllRecordingDestinations:
        ClearDestinationsRecursive(false, true, false);
        return;
    case RemoteDestination::kDropAllRecordingDestinationsWithSubDevices:
        ClearDestinationsRecursive(false, true, true);
        return;
    default:
        return;
    }
}

// Clears the chosen lists on this device's outputs and controllers. With subDevices set it repeats
// this for the whole subtree, depth first; without it the children are left alone.
void CBaseLocalDevice::ClearDestinationsRecursive(bool destinations, bool recordingDestinations,
                                                  bool subDevices) noexcept
{
    outputs_.ClearDestinations(destinations, recordingDestinations);
    controllers_.ClearDestinations(destinations, recordingDestinations);
    if (!subDevices)
        return;
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
        child->ClearDestinationsRecursive(destinations, recordingDestinations, true);
}

// Applies changes requested over the network, each gated by a bit of the type word: 0x4 for the
// name, 0x8 for the number and the renumber permission, 0x10 for the host's group mask. The type
// word is read once, so one message is judged by one set of permissions.
void CBaseLocalDevice::HandleGenericChange(const QVG::CQVMessage_Generic& generic) noexcept
{
    const auto* message = dynamic_cast<const QVG::CQVMessage_SM_Remote_GenericChange*>(&generic);
    if (message == nullptr)
        return;
    const uint32_t allowed = typeWord_.load();
    bool changed = false;
    QVNS::UTF8String name(message->GetName());
    // Works on a copy, so a refused name leaves userName_ untouched. Separators are replaced
    // before the comparison; a name that differs just in those therefore does not count as a
    // change.
    if ((allowed & 0x4) != 0 && !name.IsEmpty() && name.ReplacePathSeparators() &&
        name.Compare(userName_.GetText()) != 0)
    {
        userName_ = name;
        NotifyEvent(6);
        changed = true;
    }
    if ((allowed & 0x8) != 0)
    {
        if (message->GetNewDeviceNumber() != id_.device)
        {
            // The withdrawal is built from id_, so it must go out while id_ still holds the old
            // number. The redeclare request likewise uses the root's identity from before the
            // renumbering; a device without a root pointer counts as its own root.
            SendRemoved();
            manager_.RedeclareDevicesOfRoot((root_ != nullptr ? root_ : this)->id_);
            manager_.RenumberLocalDevice(*this, message->GetNewDeviceNumber());
            SetState(kUndeclared, 0);
            changed = true;
        }
        // 0xFF means the sender leaves the permission as it is. A new value raises event 7 but
        // does not by itself cause a redeclaration.
        if (message->GetAllowRenumber() != 0xFF && message->GetAllowRenumber() != allowRenumber_.load())
        {
            allowRenumber_.store(message->GetAllowRenumber());
            NotifyEvent(7);
        }
    }
    if ((allowed & 0x10) != 0 && message->GetNewGroupMask() != GetMOXICore().GetGroupMask())
    {
        GetMOXICore().SetGroupMaskFromNetwork(message->GetNewGroupMask());
        return;
    }
    if (changed)
    {
        MarkTreeChanged();
        static_cast<void>(GetMOXICore().RedeclareLocalDevices());
    }
}

// Accepts two message types: one with a command alone, the other with an endpoint as well. Bit 2
// of the command decides whether the endpoint counts, so 5 and 6 act on one object while 1 and 2
// act on all outputs and controllers, even when they arrive in the endpoint form.
void CBaseLocalDevice::HandleRecordingControl(const QVG::CQVMessage_Generic& generic) noexcept
{
    uint16_t command = 0;
    uint16_t objectID = 0xFFFF;
    if (const auto* b = dynamic_cast<const QVG::CQVMessage_SM_B_RecordingControl*>(&generic))
        command = b->GetCommand();
    else if (const auto* d = dynamic_cast<const QVG::CQVMessage_SM_D_RecordingControl*>(&generic))
    {
        command = d->GetCommand();
        objectID = d->GetEndpointID();
        if ((command & 0x4) != 0)
        {
            const uint16_t kind = ClassifySendingID(objectID);
            CBaseOutput* object = kind == kObjectOutput       ? outputs_.Get(objectID)
                                  : kind == kObjectController ? controllers_.Get(objectID)
                                                              : nullptr;
            // Command 5 starts and 6 stops recording on the one object. Others with bit 2 set,
            // such as 4 or 7, do nothing, and the return keeps them away from the device-wide
            // commands below.
            if (object != nullptr && (command == 5 || command == 6))
                object->SetRecording(command == 5);
            return;
        }
    }
    else
        return;
    if (command == 1)
    {
        outputs_.StartRecording();
        controllers_.StartRecording();
    }
    else if (command == 2)
    {
        outputs_.StopRecording();
        controllers_.StopRecording();
    }
}

// Receiving side of the probes that Tick sends. Kinds 1 and 2 are questions that may need an
// answer; kinds 3 and 4 are the answers and return at once, so that two devices do not answer each
// other endlessly.
void CBaseLocalDevice::HandleServiceDevice(const QVG::CQVMessage_Generic& generic,
                                           const QVNS::Endpoint& sender) noexcept
{
    const auto* message = dynamic_cast<const QVG::CQVMessage_SM_ServiceDevice*>(&generic);
    if (message == nullptr)
        return;
    uint16_t answer = 0;
    switch (message->GetKind())
    {
    // The sender regards this device as a reachable destination. Both refreshes run before the
    // test, so inputs and pipes are each updated. Silence means the connection is known; answer 4
    // goes out if neither of them knows the sender.
    case 1:
    {
        const bool inputs = inputs_.RefreshSourceDevice(sender.id);
        const bool pipes = pipes_.RefreshSourceDevice(sender.id);
        if (!inputs && !pipes)
            answer = 4;
        break;
    }
    // The sender could not confirm this device and asks whether it is there. Answer 3 says so,
    // unless the sender has a null identity and could not be addressed.
    case 2:
        if (!sender.id.IsNull())
            answer = 3;
        break;
    // Kinds 3 and 4 both report the sender as heard, but 4 passes true for the second argument and
    // does not mark the device present in the remote device list.
    case 3:
        manager_.OnRemoteDeviceHeard(sender.id, false);
        GetMOXICore().GetRemoteDevices().MarkPresent(sender.id);
        return;
    case 4:
        manager_.OnRemoteDeviceHeard(sender.id, true);
        return;
    default:
        return;
    }
    if (answer == 0)
        return;
    QVG::CQVContainerMessage container;
    if (QVG::AddSMServiceDevice(container, GetMOXICore().GetGroupMask(), id_, answer) == nullptr ||
        container.ReserveDestinations(1) != QVNS::kResultDone ||
        container.AddDestination(QVNS::Endpoint(sender.id, 0)) != QVNS::kResultDone ||
        !GetMOXICore().SendContainer(container, false))
        QVG::Log("LocalDevice: the service answer %u to %s was not sent\n", answer,
                 sender.ToString().GetText());
}

void CBaseLocalDevice::DispatchRequest(const QVG::CQVContainerMessage& container,
                                       QVG::CQVMessage_Generic& message) noexcept
{
    StartAnsweringProcess(*this, container, message);
}

// --- Signals --------------------------------------------------------------------------------------

void CBaseLocalDevice::CallSignalHandlers(uint32_t code, const uint16_t (&values)[4], const char* text,
                                          const QVNS::Endpoint& record, const QVNS::Endpoint& sender,
                                          bool registered) noexcept
{
    // The internal listener comes first and hears every code passed in, whatever the registered
    // flag says. The flag withholds a signal from the registered handlers alone.
    if (internalSignalListener_ != nullptr)
        internalSignalListener_->OnSignal(this, code, values[0], values[1], values[2], values[3], text,
                                          &record, &sender);
    if (!registered)
        return;
    CallHandlers<QVNS::IBaseLocalDevice_SignalNotificationHandler>(
        signalHandlers_, &GetMOXICore(),
        [&](QVNS::IBaseLocalDevice_SignalNotificationHandler* handler) {
            handler->OnSignal(this, code, values[0], values[1], values[2], values[3], text, &record, &sender);
        });
}

// Handles the codes that concern the device itself and passes the rest to the listeners. Cases
// that return consume the signal; the mode cases break, so listeners still hear of them after the
// core has reacted. The message must already be known to be a CQVMessage_SM_Signal.
void CBaseLocalDevice::DeliverSignal(const QVG::CQVMessage_Generic& generic,
                                     const QVNS::Endpoint& sender) noexcept
{
    const auto& signal = static_cast<const QVG::CQVMessage_SM_Signal&>(generic);
    const uint16_t code = signal.GetSignalCode();
    const uint16_t values[4] = {signal.GetValue(0), signal.GetValue(1), signal.GetValue(2),
                                signal.GetValue(3)};
    const char* text = signal.GetText().IsEmpty() ? nullptr : signal.GetText().GetText();
    // The top bit of the device flags, read as a sign. It restricts the core's reaction to mode
    // changes to a device that carries it; other devices just pass the signal on.
    const bool negative = static_cast<int32_t>(deviceFlags_.load()) < 0;
    switch (code)
    {
    case kSignalLearnAnnouncement:
        OnLearnAnnouncement(sender, values, signal.GetEndpoint());
        return;
    // The manager's active endpoint is cleared even if this device is not the one learning.
    // StopLearn then follows for a device that is.
    case kSignalLearnCancel:
        manager_.SetActiveEndpoint(false, nullptr, QVNS::kNullEndpoint);
        if (learningController_ != nullptr)
            StopLearn();
        return;
    case kSignalMode1End:
    case kSignalMode2End:
        if (negative)
            GetMOXICore().OnGlobalModeExpired(code == kSignalMode1End ? 1 : 2);
        break;
    case kSignalMode1:
    case kSignalMode2:
        if (negative)
            GetMOXICore().OnGlobalModeClaimed(code == kSignalMode1 ? 1 : 2);
        break;
    case kSignalDeviceRemoved:
        GetMOXICore().GetFlowControl().ReacknowledgeDevice(id_);
        return;
    case kSignalDestinationQuery:
        AnswerDestinationQuery(sender, values[0], values[1]);
        return;
    case kSignalConnectedDevices:
        static_cast<void>(
            CTaskProcessSIGConnectedDevices::Create(*this, sender, values[0], GetMOXICore().GetTaskManager()));
        return;
    default:
        break;
    }
    CallSignalHandlers(code, values, text, signal.GetEndpoint(), sender, !IsListenerOnly(code));
}

// Answers how many destinations an object has. Bit 0 of the mask counts ordinary ones, bit 1
// recording ones, and 3 asks for the sum: an output with two ordinary entries and one recording
// entry gives 3. An unknown ID is still answered, with 0.
void CBaseLocalDevice::AnswerDestinationQuery(const QVNS::Endpoint& sender, uint16_t objectID,
                                              uint16_t mask) noexcept
{
    uint16_t count = 0;
    if (CBaseOutput* output = outputs_.Get(objectID))
    {
        if ((mask & 1) != 0)
            count = output->CountDestinationEntries();
        if ((mask & 2) != 0)
            count = static_cast<uint16_t>(count + output->CountRecordingDestinationEntries());
    }
    else if (CBaseOutput* controller = controllers_.Get(objectID))
    {
        // A controller adds at most 1 here, since it is asked whether it has an active destination
        // and not how many entries it holds.
        if ((mask & 1) != 0)
            count = controller->HasActiveDestination(false) ? 1 : 0;
        if ((mask & 2) != 0)
            count = static_cast<uint16_t>(count + controller->CountRecordingDestinationEntries());
    }
    static_cast<void>(
        SendSignalTo(sender, kSignalDestinationAnswer, objectID, mask, count, 0, nullptr, nullptr));
}

// --- Internal control and application messages -------------------------------------------------------

void CBaseLocalDevice::DispatchInternalControl(uint16_t objectID,
                                               CAppInternalControlMessage& message) noexcept
{
    // The route depends on sub-code, object ID and direction together, because the same object ID
    // can mean a sender's or a receiver's object depending on which way the message travels.
    const uint8_t subCode = message.GetSubCode();
    switch (RouteInternalControl(subCode, objectID, message.IsReturnDirection()))
    {
    case ControlRoute::kFlowControl:
        GetMOXICore().GetFlowControl().OnAcknowledge(message);
        break;
    // The Smart Connect managers are temporaries built around this device for a single message, so
    // nothing can be kept in them from one message to the next.
    case ControlRoute::kSmartConnectSource:
        SmartConnectSourceManager(*this).OnSourcePayload(message);
        break;
    case ControlRoute::kSmartConnectTarget:
        SmartConnectTargetManager(*this).OnTargetPayload(message);
        break;
    case ControlRoute::kPipe:
        PassControl(pipes_.Get(objectID), message, "internal control for an unknown pipe", objectID);
        break;
    case ControlRoute::kOutput:
        PassControl(outputs_.Get(objectID), message, "internal control for an unknown output", objectID);
        break;
    case ControlRoute::kController:
        PassControl(controllers_.Get(objectID), message, "internal control for an unknown controller",
                    objectID);
        break;
    case ControlRoute::kInput:
        PassControl(inputs_.Get(objectID), message, "internal control for an unknown input", objectID);
        break;
    }
    // Runs after the switch for every route, including messages dropped for an unknown object, so
    // the flow control's count covers all internal control that arrived here.
    GetMOXICore().GetFlowControl().CountIncoming(message, id_);
}

// Routes a container by the class of its receiving ID: no particular object means all inputs, a
// pipe ID goes to the pipes, and any other ID must name an existing input or is logged as dropped.
void CBaseLocalDevice::DeliverAppMessage(uint16_t objectID,
                                         const QVG::CQVContainerMessage& container) noexcept
{
    switch (ClassifyReceivingID(objectID))
    {
    case kObjectNone:
        for (CInput* input = inputs_.GetFirst(); input != nullptr;)
        {
            // The ID is saved before delivery so that the walk can go on by lookup, without
            // touching the input again after it has processed its messages.
            const uint16_t id = input->GetID();
            input->DeliverAppMessages(container);
            input = inputs_.GetNext(id);
        }
        return;
    case kObjectPipe:
        pipes_.DeliverAppMessages(objectID, container);
        return;
    default:
        if (CInput* input = inputs_.Get(objectID))
            input->DeliverAppMessages(container);
        else
            LogDroppedMessage("messages for an unknown input", objectID);
        return;
    }
}

// 0xFFFF addresses all inputs and is tested first, as it also has bit 15 set. Any other ID with
// that bit, such as 0x8001, cannot name an input here and is logged as dropped without a lookup.
void CBaseLocalDevice::DeliverRecordingMessage(uint16_t objectID,
                                               const QVG::CQVContainerMessage& container) noexcept
{
    if (objectID == 0xFFFF)
    {
        for (CInput* input = inputs_.GetFirst(); input != nullptr;)
        {
            const uint16_t id = input->GetID();
            input->DeliverRecordingMessages(container);
            input = inputs_.GetNext(id);
        }
        return;
    }
    CInput* input = (objectID & 0x8000) == 0 ? inputs_.Get(objectID) : nullptr;
    if (input != nullptr)
        input->DeliverRecordingMessages(container);
    else
        LogDroppedMessage("recording messages for an unknown input", objectID);
}

// Delivers one message to a pipe or to the inputs, then counts it for flow control if it is an
// application message. Other message types are delivered but not counted.
void CBaseLocalDevice::DeliverPipeData(uint16_t objectID, QVNS::IBaseMessage& message) noexcept
{
    if (ClassifyReceivingID(objectID) == kObjectPipe)
        pipes_.DeliverMessage(objectID, message);
    else
        inputs_.DeliverToAll(objectID, message);
    if (const auto* counted = dynamic_cast<const CBaseAppMessage*>(&message))
        GetMOXICore().GetFlowControl().CountIncoming(*counted, id_);
}

// The broadcast ID 0xFFFF is let through although its bit 15 is set; other IDs with that bit are
// ignored without a drop line.
void CBaseLocalDevice::DeliverToInputs(uint16_t objectID, QVNS::IBaseMessage& message) noexcept
{
    if (objectID != 0xFFFF && (objectID & 0x8000) != 0)
        return;
    inputs_.DeliverToAll(objectID, message);
}

void CBaseLocalDevice::AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept
{
    inputs_.AnnounceSelectorListChange(list, itemIndex);
}

void CBaseLocalDevice::AnnounceIndexListChange(QVNS::IIndexList* list) noexcept
{
    inputs_.AnnounceIndexListChange(list);
}

// --- Periodic step ----------------------------------------------------------------------------------

void CBaseLocalDevice::SendServiceProbes(uint32_t state, uint16_t kind) noexcept
{
    // Collects the destinations that are still referenced and in the given state, then sends one
    // container to all of them. Slots without references are skipped, so devices nobody is
    // connected to any more are not probed.
    std::vector<QVNS::DeviceID> targets;
    for (uint16_t i = 0; i < destinations_.GetCount(); ++i)
    {
        if (destinations_.GetReferences(i) != 0 && destinations_.GetState(i) == state)
        {
            try
            {
                // The vector may fail to allocate. The exception has to be caught here, because
                // leaving a noexcept method would end the program. This round of probes is then
                // dropped.
                targets.push_back(destinations_.GetAddress(i));
            }
            catch (const std::exception& error)
            {
                QVG::Log("LocalDevice: the service probes were not built: %s\n", error.what());
                return;
            }
        }
    }
    if (targets.empty())
        return;
    QVG::CQVContainerMessage container;
    if (QVG::AddSMServiceDevice(container, GetMOXICore().GetGroupMask(), id_, kind) == nullptr ||
        container.ReserveDestinations(static_cast<uint16_t>(targets.size())) != QVNS::kResultDone)
        return; // too many for one container: the next step tries again
    // The probe goes out to the complete list or not at all: one address that cannot be added ends
    // the method before anything is sent.
    for (const QVNS::DeviceID& target : targets)
    {
        if (container.AddDestination(QVNS::Endpoint(target, 0)) != QVNS::kResultDone)
            return;
    }
    static_cast<void>(GetMOXICore().SendContainer(container, false));
}

bool CBaseLocalDevice::SendProbe(QVG::CQVContainerMessage& container) noexcept
{
    return GetMOXICore().SendContainer(container, false);
}

void CBaseLocalDevice::CountSentMessage(uint32_t bytes) noexcept
{
    CCerbere& watchdog = GetMOXICore().GetCerbere();
    watchdog.Count(CCerbere::kMessagesSent, 1);
    watchdog.Count(CCerbere::kBytesSent, bytes);
}

void CBaseLocalDevice::CountReceivedMessage() noexcept
{
    GetMOXICore().GetCerbere().Count(CCerbere::kMessagesReceived, 1);
}

void CBaseLocalDevice::CountTakenControl() noexcept
{
    GetMOXICore().GetCerbere().Count(CCerbere::kMessagesTaken, 1);
}

// Runs whichever of the six timed steps are due. All slots are judged and stamped before any work
// starts, so a slow step does not shift the others within the same call. The result is false in
// every case.
bool CBaseLocalDevice::Tick(uint32_t now) noexcept
{
    bool due[6];
    for (size_t i = 0; i < 6; ++i)
    {
        // The interval must be exceeded, not just reached: with a stamp of 1000, slot 0 is not due
        // at 1550 but is at 1551. A stamp of 0 makes the slot due at once, whatever the interval.
        due[i] = now - stepTimes_[i] > kSteps[i].milliseconds || stepTimes_[i] == 0;
        if (due[i])
            stepTimes_[i] = now;
    }
    const bool autoRemove = (stateBits_.load() & kStateAutoRemove) != 0;
    // Repeats the beacon for as long as the learn lasts. The settle time in learnStart_ is not
    // touched by these repeats.
    if (due[0] && learningController_ != nullptr)
        SendLearnBeacon(true);
    if (due[1])
    {
        outputs_.Step(autoRemove);
        controllers_.Step(autoRemove);
    }
    if (due[2])
        inputs_.AgeSources();
    if (due[3])
        outputs_.Step(autoRemove);
    if (due[4])
        SendServiceProbes(CDeviceIDDestinationCollection::kStateReachable, 1);
    if (due[5])
    {
        // Ageing comes before the probes, so they are chosen by the states it leaves behind. The
        // kind 2 question is the one that HandleServiceDevice answers with kind 3.
        static_cast<void>(destinations_.Age());
        SendServiceProbes(CDeviceIDDestinationCollection::kStateUnconfirmed, 2);
    }
    return false;
}

// Runs the input step if MarkInputsPending asked for it, and tells the caller whether it did.
bool CBaseLocalDevice::RunInputStep() noexcept
{
    // Tests and clears the bit in one atomic operation, ahead of the step. A request made while
    // the inputs are being processed sets it again and leads to another step instead of being
    // lost.
    if ((stateBits_.fetch_and(static_cast<uint8_t>(~kStateInputsPending)) & kStateInputsPending) == 0)
        return false;
    inputs_.Tick();
    return true;
}

// --- Declaration, flags and renumbering ----------------------------------------------------------------

void CBaseLocalDevice::SetState(uint32_t state, uint16_t eventCode) noexcept
{
    // The new state is stored before the event, so a handler that looks at the device sees it. The
    // network-stable timer is restarted on each call, even if the state is the same as before.
    declarationState_ = state;
    NotifyEvent(eventCode);
    manager_.GetCore().RestartNetworkStableTimer();
}

// Recomputes the device's own flag words, then folds in those of its children. Each child is
// updated before it is read, so a call on a root refreshes the whole tree from the leaves up. The
// words feed the declarations sent to the network, so they should be current before one is built.
void CBaseLocalDevice::UpdateFlags() noexcept
{
    uint32_t flags = deviceFlags_.load();
    flags = firstChild_ != nullptr ? (flags | 0x2000000) : (flags & ~0x2000000u);
    // Bits 20 and 21 form a two-bit change counter, raised once per update in which the changed
    // mark was set, however often it was set in between. It wraps: 0x100000 becomes 0x200000, and
    // 0x300000 becomes 0.
    if ((stateBits_.fetch_and(static_cast<uint8_t>(~kStateChanged)) & kStateChanged) != 0)
        flags = (flags & ~0x300000u) | (((((flags >> 20) & 3) + 1) & 3) << 20);
    // The aggregate words start from the device's own words; the loop over the children at the end
    // adds to them.
    inputFlags_ = aggregateInputFlags_ = inputs_.GetInputFlags();
    uint32_t outputWords = 0;
    uint32_t controllerWords = 0;
    uint8_t outputsInSetup = 0;
    uint8_t controllersInSetup = 0;
    outputs_.CollectFlags(outputWords, outputsInSetup);
    controllers_.CollectFlags(controllerWords, controllersInSetup);
    // Controllers contribute twice, through their collected words and through
    // ControllerOutputFlags, and both count as output flags of the device.
    outputFlags_ = aggregateOutputFlags_ = outputWords | controllerWords | ControllerOutputFlags(controllers_);
    // The setup flag needs an output or controller that takes part in the setup, and the device
    // itself must not be excluded from it.
    const bool setupData =
        (stateBits_.load() & kStateSetupExcluded) == 0 && (outputsInSetup != 0 || controllersInSetup != 0);
    flags = setupData ? (flags | 0x4000000) : (flags & ~0x4000000u);
    flags = controllers_.GetCount() != 0 ? (flags | 0x800000) : (flags & ~0x800000u);
    // Derived from bit 0 of the combined input and output flags, and suppressed while 0x40000000
    // is set. It must therefore come after both words have been computed.
    const bool bit0 = (flags & 0x40000000) == 0 && ((inputFlags_ | outputFlags_) & 1) != 0;
    flags = bit0 ? (flags | 0x80000) : (flags & ~0x80000u);
    deviceFlags_.store(flags);
    uint32_t aggregate = flags;
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
    {
        child->UpdateFlags();
        // A child whose own bit 0 is set passes up its aggregate device flags without that bit,
        // and its input and output flags stay out of the parent's aggregates. Other children are
        // merged completely.
        if ((child->deviceFlags_.load() & 1) != 0)
        {
            aggregate |= child->aggregateFlags_ & ~1u;
            continue;
        }
        aggregate |= child->aggregateFlags_;
        aggregateInputFlags_ |= child->aggregateInputFlags_;
        aggregateOutputFlags_ |= child->aggregateOutputFlags_;
    }
    // The change counter is masked out, since OR-ing the counters of several devices would give a
    // meaningless number.
    aggregateFlags_ = aggregate & ~0x300000u;
}

namespace
{
// Takes eight values of the same type, so the compiler cannot notice two that are swapped. Both
// callers pass them in this order, which is also the order of the fields below.
QVG::DeviceDescriptionWords DescribeDevice(uint32_t type, uint32_t flags, uint32_t input, uint32_t output,
                                           uint32_t aggregate, uint32_t aggregateInput,
                                           uint32_t aggregateOutput, uint32_t groupMask) noexcept
{
    QVG::DeviceDescriptionWords words;
    words.deviceType = type;
    words.deviceFlags = flags;
    words.inputFlags = input;
    words.outputFlags = output;
    words.aggregateFlags = aggregate;
    words.aggregateInputFlags = aggregateInput;
    words.aggregateOutputFlags = aggregateOutput;
    words.groupMask = groupMask;
    return words;
}
} // namespace

// Asks the network manager to resolve duplicates of this identity. It applies to root devices with
// the link up; sub-devices follow their root's number through SyncSubDeviceNumbers. The last
// argument of the request is true when allowRenumber_ is 0.
bool CBaseLocalDevice::RequestDuplicateResolution() noexcept
{
    if (parent_ != nullptr || !GetMOXICore().GetPort().IsLinkUp())
        return false;
    // The state changes before the request leaves, so an answer finds the device already
    // resolving.
    SetState(kResolving, 3);
    QVG::CQVContainerMessage container;
    if (QVG::AddLMRootDeviceDuplicateResolutionRequest(container, id_, allowRenumber_.load() == 0) == nullptr)
        return false;
    return manager_.GetCore().SendToNetworkManager(container);
}

// Needs the state kDeclarable and a live link. A root is declared with its own message, a
// sub-device through SendDeclarationUpdate, which picks the form that names root and parent. The
// result tells whether the message was handed over for sending.
bool CBaseLocalDevice::SendDeclaration() noexcept
{
    if (declarationState_ != kDeclarable || !GetMOXICore().GetPort().IsLinkUp())
        return false;
    if (parent_ != nullptr)
        return SendDeclarationUpdate(false);
    const auto words =
        DescribeDevice(typeWord_.load(), deviceFlags_.load(), inputFlags_, outputFlags_, aggregateFlags_,
                       aggregateInputFlags_, aggregateOutputFlags_, manager_.GetCore().GetHostGroupMask());
    QVG::CQVContainerMessage container;
    if (QVG::AddLMDeviceDeclared(container, id_, QVNS::DeviceID(), words, GetShownName()) == nullptr)
        return false;
    return manager_.GetCore().SendToNetworkManager(container);
}

// Sends the current words and name of a device again. Unlike SendDeclaration it does not test the
// declaration state, so the caller has to know that the device may be announced. For a sub-device
// this is also the first declaration.
bool CBaseLocalDevice::SendDeclarationUpdate(bool renumbered) noexcept
{
    if (!GetMOXICore().GetPort().IsLinkUp())
        return false;
    manager_.GetCore().RestartNetworkStableTimer();
    const auto words =
        DescribeDevice(typeWord_.load(), deviceFlags_.load(), inputFlags_, outputFlags_, aggregateFlags_,
                       aggregateInputFlags_, aggregateOutputFlags_, manager_.GetCore().GetHostGroupMask());
    const uint8_t change = renumbered ? 1 : 0;
    QVG::CQVContainerMessage container;
    // A root is reported as modified, with an empty DeviceID in the second place. A sub-device is
    // declared under its root's identity with its parent as endpoint. The change byte, 1 after a
    // renumbering, goes into both forms.
    const bool built =
        parent_ == nullptr
            ? QVG::AddLMDeviceModified(container, id_, QVNS::DeviceID(), words, GetShownName(), change) !=
                  nullptr
            : QVG::AddLMSubDeviceDeclared(container, id_, root_ != nullptr ? root_->id_ : QVNS::DeviceID(),
                                          QVNS::Endpoint(parent_->id_, 0), words, GetShownName(),
                                          change) != nullptr;
    return built && manager_.GetCore().SendToNetworkManager(container);
}

// Withdraws the device under its present id_, so it must be called before a renumbering. With the
// link down nothing is sent or logged; a failure with the link up is logged.
void CBaseLocalDevice::SendRemoved() noexcept
{
    if (!GetMOXICore().GetPort().IsLinkUp())
        return;
    QVG::CQVContainerMessage container;
    if (QVG::AddLMDeviceRemoved(container, id_) == nullptr ||
        !manager_.GetCore().SendToNetworkManager(container))
        QVG::Log("LocalDevice: the withdrawal of %s was not sent\n",
                 QVNS::Endpoint(id_, 0).ToString().GetText());
}

// Changes the number in place and sends nothing. Maker, model and sub-device part of id_ stay as
// they are.
void CBaseLocalDevice::SetDeviceNumber(uint32_t deviceNumber) noexcept
{
    const QVNS::DeviceID renamed(id_.maker, id_.model, deviceNumber, 0);
    // The remote device list is told first, because the old root identity is still taken from id_
    // here. After the assignment below it could no longer be derived.
    GetMOXICore().GetRemoteDevices().ChangeIdentity(id_.GetRootDeviceID(), renamed);
    id_.device = deviceNumber;
}

// Brings a subtree in line with its root after the root's number changed. Devices that already
// have the right number are not renumbered, but their children are still visited.
void CBaseLocalDevice::SyncSubDeviceNumbers() noexcept
{
    if (root_ != nullptr && id_.device != root_->id_.device)
    {
        manager_.ForgetActiveDevice();
        manager_.RenumberLocalDevice(*this, root_->id_.device);
    }
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
    {
        // Holds the child while it renumbers itself and its own subtree, as the manager is called
        // on the way.
        const QVNS::ObjectRef<CBaseLocalDevice> held = QVNS::ObjectRef<CBaseLocalDevice>::Share(child);
        child->SyncSubDeviceNumbers();
    }
}

// Replaces the device number of a peer wherever this device or its sub-devices refer to it: in the
// destinations of outputs and controllers, and in the pipes.
void CBaseLocalDevice::RenumberDestinations(const QVNS::DeviceID& oldIdentity,
                                            uint32_t newDeviceNumber) noexcept
{
    outputs_.RenumberDestinations(oldIdentity, newDeviceNumber);
    controllers_.RenumberDestinations(oldIdentity, newDeviceNumber);
    pipes_.RenumberPeers(oldIdentity, newDeviceNumber);
    for (CBaseLocalDevice* child = firstChild_; child != nullptr; child = child->nextSibling_)
        child->RenumberDestinations(oldIdentity, newDeviceNumber);
}

// If MarkReachable reports nothing for this device, the method stops, unless all is set, which
// carries the news to outputs, controllers and pipes regardless. The result tells whether they
// were informed.
bool CBaseLocalDevice::OnRemoteDeviceHeard(const QVNS::DeviceID& device, bool all) noexcept
{
    if (!destinations_.MarkReachable(device) && !all)
        return false;
    OnDestinationsChanged();
    static_cast<void>(outputs_.OnDeviceFound(device));
    static_cast<void>(controllers_.OnDeviceFound(device));
    pipes_.OnDeviceFound(device);
    return true;
}

// Destinations and sources are checked separately, since a device can be either or both. Each side
// raises its own change notice, and the result is true if at least one of them was affected.
bool CBaseLocalDevice::OnRemoteDeviceLost(const QVNS::DeviceID& device) noexcept
{
    bool changed = false;
    if (destinations_.MarkUnreachable(device))
    {
        changed = true;
        OnDestinationsChanged();
        static_cast<void>(outputs_.OnDeviceLost(device));
        static_cast<void>(controllers_.OnDeviceLost(device));
    }
    if (inputs_.OnDeviceLost(device))
    {
        changed = true;
        OnSourcesChanged();
    }
    // Pipes are told in every case, even if neither table knew the device, and their reaction does
    // not enter the result.
    pipes_.OnDeviceLost(device);
    return changed;
}

// Shortens both address tables to the last slot still in use. Free slots in between stay, so the
// index of each entry in use remains valid: with references in slots 0 and 4 of ten, the table
// shrinks to five. At least two slots are kept, even when none is used.
void CBaseLocalDevice::TrimAddressTables() noexcept
{
    uint16_t used = 0;
    for (uint16_t i = 0; i < destinations_.GetCount(); ++i)
        used = destinations_.GetReferences(i) != 0 ? static_cast<uint16_t>(i + 1) : used;
    static_cast<void>(destinations_.Resize(std::max<uint16_t>(used, 2)));
    used = 0;
    for (uint16_t i = 0; i < sources_.GetCount(); ++i)
        used = sources_.GetReferences(i) != 0 ? static_cast<uint16_t>(i + 1) : used;
    static_cast<void>(sources_.Resize(std::max<uint16_t>(used, 2)));
}

void CBaseLocalDevice::UpdateFlowStates() noexcept
{
    // A blocked output outweighs one that became ready (the tree gives the highest code).
    const uint8_t change = outputs_.UpdateFlowState();
    // One event at most is raised per call, and none if the outputs report no change. Controllers
    // are updated as well, but their result raises no event.
    if (change == CBaseOutput::kReadyBecameReady)
        NotifyEvent(kEventOutputsReady);
    else if (change == CBaseOutput::kReadyBecameNotReady)
        NotifyEvent(kEventOutputsBlocked);
    static_cast<void>(controllers_.UpdateFlowState());
}

} // namespace QVMOXI
