/*
 * Connects a local device to remote peers: outgoing messages are gathered in one pending
 * container, send_, and incoming ones go to the pipe's handlers and, for a nonzero kind, on to the
 * other peers. A send runs through Prepare, which addresses send_, then the flow check, which puts
 * the message in, then SendNow. Whatever changes the peers sets needsPreparing_, so that the next
 * send addresses a new container. Large messages also wait on awaited_ and held_ until the earlier
 * receivers have acknowledged. CPipeTree owns the pipes by id and passes device events to each of
 * them.
 */
#include "host/devices/Pipe.h"

#include "host/core/FlowControl.h"
#include "host/core/MOXICore.h"
#include "host/devices/DropLog.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/ReceivedMessages.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlBuilders.h"
#include "net/platform/Log.h"
#include "net/wire/ContainerBuilders.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint16_t kSendHead = 0x3784;
constexpr uint16_t kSignalFamily = 0x2300;
constexpr uint16_t kInfoCodeReachable = 0x101;
constexpr uint16_t kTypeSysex = 0x8204;
constexpr uint16_t kTypeDataTransfer = 0x8203;
constexpr uint8_t kHeldForAcknowledgements = 2;
constexpr uint32_t kEndpointBytes = 12;

/** A peer of a lost device: that device, or one of its sub-devices for a root identity. */
bool OfDevice(const QVNS::Endpoint& peer, const QVNS::DeviceID& device) noexcept
{
    return peer.id == device || (device.subDevice == 0 && peer.id.GetRootDeviceID() == device);
}

// Leaves the sub-device out of the comparison, so one device identity matches the peers on all
// sub-devices of that unit.
bool SameUnit(const QVNS::DeviceID& a, const QVNS::DeviceID& b) noexcept
{
    return a.maker == b.maker && a.model == b.model && a.device == b.device;
}

} // namespace

/** Hands the built messages of a received container to the pipe. */
class CPipe::ReceivedSink final : public IReceivedMessageSink
{
  public:
    explicit ReceivedSink(CPipe& pipe) noexcept : pipe_(pipe) {}
    void OnAppMessage(const QVG::CQVMessage_APP_Generic&) noexcept override
    {
        pipe_.device_.CountReceivedMessage();
    }
    void OnBuiltMessage(CBaseAppMessage& message) noexcept override
    {
        pipe_.TakeMessage(message);
        pipe_.device_.GetMOXICore().GetFlowControl().CountIncoming(message, pipe_.device_.GetIdentity());
    }

  private:
    CPipe& pipe_;
};

CPipe::CPipe(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept
    : CMOXIObject(kObjectType, device.GetCore()), device_(device),
      peers_(device.GetDestinationTable(), &device.GetMOXICore().GetFlowControl(), kMaximumPeers),
      senders_(device.GetSourceTable()), id_(id), kind_(kind)
{
}

// Returns null both when memory runs out and when registration fails. In the second case the
// Release gives up the reference held from construction, so the unregistered pipe does not linger.
CPipe* CPipe::Create(CBaseLocalDevice& device, uint16_t id, uint8_t kind) noexcept
{
    auto* pipe = new (std::nothrow) CPipe(device, id, kind);
    if (pipe != nullptr && !pipe->Register(kReleaseLevel))
    {
        pipe->Release();
        return nullptr;
    }
    return pipe;
}

// Messages still waiting in send_ are dropped here, and the peers get no disconnect notice.
// Whoever needs either must call Flush or CloseAll beforehand.
void CPipe::Cleanup()
{
    handlers_.Clear();
    send_.Reset();
    peers_.Clear();
    senders_.Clear();
    awaited_.clear();
}

IAppMessageHost& CPipe::Host() const noexcept
{
    return device_.GetMOXICore();
}

QVNS::Endpoint CPipe::Self() const noexcept
{
    return QVNS::Endpoint(device_.GetIdentity(), id_);
}

QVNS::IBaseLocalDevice* CPipe::GetDevice() noexcept
{
    return &device_;
}

// The handler set is walked on the protocol thread under the core lock, so
// changing it takes that lock too.
void CPipe::AddNotificationHandler(QVNS::IPipe_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    static_cast<void>(handlers_.Add(handler));
}

void CPipe::RemoveNotificationHandler(QVNS::IPipe_NotificationHandler* handler) noexcept
{
    CCoreLock lock(GetCore());
    handlers_.Remove(handler);
}

void CPipe::ReleaseHandlers() noexcept
{
    handlers_.Clear();
}

void CPipe::CallPeerChange(const QVNS::Endpoint& peer, bool present) noexcept
{
    CallHandlers<QVNS::IPipe_NotificationHandler>(
        handlers_, GetCore(), [&](QVNS::IPipe_NotificationHandler* h) { h->OnPeerChange(this, &peer, present); });
}

void CPipe::CallReadyToSend() noexcept
{
    CallHandlers<QVNS::IPipe_NotificationHandler>(handlers_, GetCore(),
                                                  [&](QVNS::IPipe_NotificationHandler* h) { h->OnReadyToSend(this); });
}

// Looks at the first peer alone: 0 without peers, 2 when its flag 0x01 is set and 3 when it is
// clear. Flags of 0x00, for example, give 2 + 1 = 3, the state in which SendMessageEx waits for
// acknowledgements.
uint8_t CPipe::GetConnectionState() const noexcept
{
    const CDestinationCollection::Item* first = peers_.GetItem(0);
    if (first == nullptr)
        return 0;
    return static_cast<uint8_t>(2 + ((first->flags & 0x01) == 0 ? 1 : 0));
}

// --- Peers -------------------------------------------------------------------------

template <class Match> std::vector<QVNS::Endpoint> CPipe::PeersWhere(Match match) const noexcept
{
    // The result is a copy, so callers can clear or change peers_ and call handlers while they go
    // through it. The disabled field is zeroed to give the same form that AddPeer stores.
    std::vector<QVNS::Endpoint> chosen;
    try
    {
        for (uint16_t i = 0; i < peers_.GetCount(); ++i)
        {
            QVNS::Endpoint peer = peers_.GetEndpoint(i);
            peer.disabled = 0;
            if (match(peer))
                chosen.push_back(peer);
        }
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("Pipe: no memory to walk the peers of pipe 0x%04x\n", static_cast<unsigned>(id_));
        // A partial list is thrown away, so on lack of memory the caller acts on no peer instead
        // of on some of them.
        chosen.clear();
    }
    return chosen;
}

// The namespace in front of the inner SendHello is needed, because the bare name would find this
// method. The device information request follows in a container of its own, and only if the Hello
// went out and probe is set.
void CPipe::SendHello(const QVNS::Endpoint& peer, bool probe) noexcept
{
    IAppMessageHost& host = Host();
    if (!QVMOXI::SendHello(host, Self(), peer, false) || !probe)
        return;
    QVG::CQVContainerMessage container;
    if (QVG::AddSMGetDeviceInfoRequest(container, 0, Self(), peer.id, kInfoCodeReachable, 0, 0, 0, 0,
                                       QVNS::SectionID(), QVNS::ParameterID()) != nullptr)
        static_cast<void>(host.SendContainer(container));
}

void CPipe::SendDisconnectNotice(const QVNS::Endpoint& peer) noexcept
{
    QVG::CQVContainerMessage container;
    // The notice may end up without a destination, and then no container is sent.
    if (AppendDisconnectNotice(container, Self(), Host(), peer) && container.GetDestinations().GetCount() != 0)
        static_cast<void>(Host().SendContainer(container));
}

bool CPipe::AddPeer(const QVNS::Endpoint& peer, uint16_t* result, bool* probed) noexcept
{
    QVNS::Endpoint plain = peer;
    plain.disabled = 0;
    // The table is asked before the add, which could itself list the device and hide that it was
    // new. On success probed becomes true for a device that was not listed, and callers then send
    // the Hello without the information request. On failure it is left as the caller set it.
    const bool known = device_.GetDestinationTable().IsListed(peer.id);
    if (!peers_.Add(plain, result))
        return false;
    if (probed != nullptr)
        *probed = !known;
    needsPreparing_ = 1;
    return true;
}

void CPipe::RemovePeer(const QVNS::Endpoint& peer) noexcept
{
    if (peers_.Remove(peer))
        needsPreparing_ = 1;
    // Runs even when the peer was not in the list, because awaited_ is kept apart from peers_ and
    // an entry left there would hold back large messages.
    ForgetAcknowledgements(peer);
}

void CPipe::ForgetAcknowledgements(const QVNS::Endpoint& peer) noexcept
{
    const auto before = awaited_.size();
    awaited_.erase(std::remove(awaited_.begin(), awaited_.end(), peer), awaited_.end());
    // Handlers hear that the pipe is ready only when this very removal emptied the list, so
    // forgetting a peer that owed nothing causes no call.
    if (before != awaited_.size() && awaited_.empty() && held_ != 0)
    {
        held_ = 0;
        CallReadyToSend();
    }
}

// Strikes one owed acknowledgement. After a large message to two peers awaited_ has two entries:
// the first answer leaves one and changes nothing else, the second empties the list, clears held_
// and calls the ready handlers.
void CPipe::TakeAcknowledgement(const QVNS::Endpoint& sender) noexcept
{
    const auto owed = std::find(awaited_.begin(), awaited_.end(), sender);
    if (owed == awaited_.end())
        return; // not one we wait for
    awaited_.erase(owed);
    if (awaited_.empty() && held_ != 0)
    {
        // Cleared before the handlers run, so that a handler can send its next large message from
        // within the call.
        held_ = 0;
        CallReadyToSend();
    }
}

bool CPipe::HasPeer() noexcept
{
    CCoreLock lock(GetCore());
    return peers_.HasActive();
}

void CPipe::CloseAll() noexcept
{
    CCoreLock lock(GetCore());
    // Copied before the clear, since the peers are still needed for the notices. By the time a
    // handler is called the pipe has no peers left.
    const std::vector<QVNS::Endpoint> closed =
        PeersWhere([](const QVNS::Endpoint& peer) { return !peer.IsNull(); });
    peers_.Clear();
    needsPreparing_ = 1;
    for (const QVNS::Endpoint& peer : closed)
    {
        SendDisconnectNotice(peer);
        CallPeerChange(peer, false);
        ForgetAcknowledgements(peer);
    }
}

uint8_t CPipe::Open(const QVNS::Endpoint& peer) noexcept
{
    CCoreLock lock(GetCore());
    // Messages gathered so far are offered to the destinations they were addressed to before the
    // new peer joins.
    static_cast<void>(FlushPending());
    if (peer.number < kLowestPeerNumber)
        return kResultNumberTooLow;
    uint16_t result = 0;
    bool probed = false;
    // If the add fails for a reason other than a full list, the peer still gets a Hello and the
    // result is 0, but handlers are not told of a change.
    if (AddPeer(peer, &result, &probed))
        CallPeerChange(peer, true);
    else if (result == kResultFull)
        return kResultFull;
    SendHello(peer, !probed);
    return 0;
}

uint8_t CPipe::Close(const QVNS::Endpoint& peer) noexcept
{
    CCoreLock lock(GetCore());
    static_cast<void>(FlushPending());
    if (!peers_.Contains(peer))
        return kResultNotPeer;
    RemovePeer(peer);
    // The notice travels in its own container, so it reaches the peer although the peer has
    // already left the list.
    SendDisconnectNotice(peer);
    CallPeerChange(peer, false);
    return 0;
}

// Empties the list and puts the one peer back, so that peer gets neither a new Hello nor a change
// call. The others are told and forgotten as in CloseAll.
uint8_t CPipe::KeepOnlyPeer(const QVNS::Endpoint& peer) noexcept
{
    CCoreLock lock(GetCore());
    if (!peers_.Contains(peer))
        return kResultNotPeer;
    const std::vector<QVNS::Endpoint> others =
        PeersWhere([&](const QVNS::Endpoint& other) { return !(other == peer); });
    peers_.Clear();
    static_cast<void>(AddPeer(peer, nullptr));
    // Set here as well because AddPeer sets it only when the add succeeds, while the clear has
    // already made the old destinations invalid.
    needsPreparing_ = 1;
    for (const QVNS::Endpoint& other : others)
    {
        SendDisconnectNotice(other);
        CallPeerChange(other, false);
        ForgetAcknowledgements(other);
    }
    return 0;
}

uint16_t CPipe::GetPeerCount() noexcept
{
    CCoreLock lock(GetCore());
    return peers_.GetCount();
}

QVNS::Endpoint CPipe::GetPeer(uint16_t index) noexcept
{
    CCoreLock lock(GetCore());
    return peers_.GetEndpoint(index);
}

bool CPipe::CanSend() noexcept
{
    CCoreLock lock(GetCore());
    return peers_.IsFlowReady();
}

// --- Sending -----------------------------------------------------------------------

bool CPipe::SendNow() noexcept
{
    const bool sent = Host().SendContainer(send_);
    // Emptied whether or not the host took the container, so a refused send is not repeated. The
    // reset also drops the destinations, which is why the next send has to prepare again.
    send_.Reset();
    needsPreparing_ = 1;
    return sent;
}

// A result of 0 does not prove that anything went out: it also stands for an empty container and
// for messages kept back because the flow is not ready.
uint8_t CPipe::FlushPending() noexcept
{
    if (send_.GetMessageCount() == 0)
        return 0;
    if (send_.GetDestinations().GetCount() == 0)
    {
        needsPreparing_ = 1;
        return kResultNoPeer;
    }
    if (!peers_.IsFlowReady())
        return 0; // left for a later flush
    return SendNow() ? 0 : kResultRefused;
}

// Starts a new container addressed to the active peers except leaveOut, where a null endpoint
// leaves out nobody. Earlier messages are flushed first, and an error of that flush is returned
// even if the addressing goes well. An unconfirmed peer gives kResultUnconfirmed, which callers
// treat as usable.
uint8_t CPipe::Prepare(const QVNS::Endpoint& leaveOut) noexcept
{
    uint8_t result = 0;
    if (send_.GetMessageCount() != 0)
        result = FlushPending();
    send_.Reset();
    // Must come after the flush, because SendNow sets the flag to 1.
    needsPreparing_ = 0;
    IAppMessageHost& host = Host();
    send_.SetFlags(kSendHead);
    send_.SetGroupMask(host.GetGroupMask());
    send_.SetSource(Self());
    std::vector<QVNS::Endpoint> targets;
    bool unconfirmed = false;
    for (uint16_t i = 0; i < peers_.GetCount(); ++i)
    {
        bool second = false;
        QVNS::Endpoint peer = peers_.GetEndpoint(i);
        peer.disabled = 0;
        if (!peers_.IsActiveAt(i, &second) || (!leaveOut.IsNull() && peer == leaveOut))
            continue;
        targets.push_back(peer);
        unconfirmed = unconfirmed || second;
    }
    // The room is checked for all targets before the first is added. Ten targets, for instance,
    // need 10 * 12 = 120 bytes beyond the present size, and the sum must stay below the maximum.
    bool fits = send_.ComputeSize() + kEndpointBytes * targets.size() < QVG::CQVContainerMessage::kMaxSize &&
                send_.ReserveDestinations(static_cast<uint16_t>(targets.size())) == QVNS::kResultDone;
    for (size_t i = 0; fits && i < targets.size(); ++i)
        fits = send_.AddDestination(targets[i]) == QVNS::kResultDone;
    if (!fits)
    {
        host.WarnTooManyDestinations(Self());
        result = kResultFull;
    }
    else if (unconfirmed && result == 0)
    {
        result = kResultUnconfirmed;
    }
    if (send_.GetDestinations().GetCount() == 0)
    {
        // Marked again so that the next send looks at the peers afresh, as one may have become
        // active by then.
        needsPreparing_ = 1;
        return result == kResultFull ? kResultFull : kResultNoPeer;
    }
    return result;
}

uint8_t CPipe::SendMessage(QVNS::IBaseMessage* message) noexcept
{
    return SendMessageEx(message, true);
}

uint8_t CPipe::SendMessageEx(QVNS::IBaseMessage* message, bool flush) noexcept
{
    CCoreLock lock(GetCore());
    // A null message and an object that is not an application message both end in
    // kResultNoMessage.
    auto* app = message != nullptr ? dynamic_cast<CBaseAppMessage*>(message->GetObject()) : nullptr;
    if (app == nullptr)
        return kResultNoMessage;
    // Has to come before Prepare, which resets send_ after its flush: with the flow not ready that
    // flush would send nothing and the gathered messages would be lost.
    if (!peers_.IsFlowReady())
        return kResultBusy;
    uint8_t result = 0;
    if (needsPreparing_ != 0)
    {
        result = Prepare(QVNS::Endpoint());
        if (result != 0 && result != kResultUnconfirmed)
            return result;
    }
    const uint16_t type = app->GetObjectType();
    const bool large = type == kTypeSysex || type == kTypeDataTransfer;
    // One large message at a time: the next is turned away until every receiver of the last one
    // has acknowledged or been removed. Small messages are not held back.
    if (large && held_ != 0)
        return kResultBusy;
    IAppMessageHost& host = Host();
    uint32_t before = send_.ComputeSize();
    QVNS::Result flow = host.CheckOutgoing(send_, *app);
    // A first refusal is answered by sending what was gathered and trying again in a new
    // container. If that one refuses too, the message does not fit even alone and the result is
    // kResultFull.
    if (flow == QVNS::kFlowRefused)
    {
        if (!SendNow())
            return kResultRefused;
        result = Prepare(QVNS::Endpoint());
        if (result != 0 && result != kResultUnconfirmed)
            return result;
        before = send_.ComputeSize();
        flow = host.CheckOutgoing(send_, *app);
    }
    if (flow == QVNS::kFlowStopped)
        return kResultBusy;
    if (flow == QVNS::kFlowRefused)
        return kResultFull;
    // The growth of the container is what this message added. A size of 60 before and 84 after
    // counts as 24 bytes, and for the same reason before is measured anew after a second Prepare.
    device_.CountSentMessage(send_.ComputeSize() - before);
    // With unconfirmed peers the message is not sent at once, even if flush is set. It stays in
    // send_ for a later send or Flush, and the caller gets kResultUnconfirmed.
    if (result == 0 && (flush || large))
    {
        // The destinations are copied first because SendNow empties the container they are read
        // from.
        std::vector<QVNS::Endpoint> addressed;
        for (uint16_t i = 0; large && i < send_.GetDestinations().GetCount(); ++i)
            addressed.push_back(send_.GetDestinations().GetAt(i));
        const bool threeState = GetConnectionState() == 3;
        if (!SendNow())
            return kResultRefused;
        if (large && threeState && !addressed.empty())
        {
            awaited_.insert(awaited_.end(), addressed.begin(), addressed.end());
            held_ = kHeldForAcknowledgements;
        }
    }
    return result;
}

uint8_t CPipe::Flush() noexcept
{
    CCoreLock lock(GetCore());
    return FlushPending();
}

// The code must have bit 0x1000 set: 0x1005 is accepted, 0x0005 is not. The signal goes out in its
// own container, so it can overtake messages still waiting in send_.
uint8_t CPipe::SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                          const char* text, const QVG::EndpointRecord* record) noexcept
{
    if ((code & 0x1000) == 0)
        return kResultSignalNotAllowed;
    CCoreLock lock(GetCore());
    IAppMessageHost& host = Host();
    QVG::CQVContainerMessage container;
    const QVNS::Result listed = peers_.AddToContainer(container, kSignalFamily, Self(), host.GetGroupMask(), false);
    if (listed == QVNS::kResultNoDestination)
        return kResultNoPeer;
    if (listed == QVNS::kResultListFull ||
        QVG::AppendSMSignal(container, code, value1, value2, value3, value4, text,
                            record != nullptr ? record->endpoint : QVNS::Endpoint()) == nullptr)
    {
        host.WarnTooManyDestinations(Self());
        return kResultFull;
    }
    if (!host.SendContainer(container))
        return kResultRefused;
    return listed == QVNS::kResultDoneUnconfirmed ? kResultUnconfirmed : 0;
}

// Addresses the senders this pipe has received from, not its peers, since the acknowledgement is
// owed to those who sent.
uint8_t CPipe::SendPeerControl70() noexcept
{
    CCoreLock lock(GetCore());
    if (senders_.GetCount() == 0)
        return kResultNoPeer;
    QVG::CQVContainerMessage container;
    if (!AppendReadyAcknowledgement(container, Self(), Host(), senders_))
        return kResultRefused;
    return Host().SendContainer(container) ? 0 : kResultRefused;
}

// --- Receiving ---------------------------------------------------------------------

bool CPipe::NoteSender(const QVNS::Endpoint& sender) noexcept
{
    // The limit applies to new senders, so a known one still gets through when the list is full.
    if (!senders_.Contains(sender) && senders_.GetCount() >= kMaximumSenders)
        return false;
    // Add may return false for a sender already listed, and the second Contains tells that case
    // from a real failure.
    if (!senders_.Add(sender) && !senders_.Contains(sender))
        return false;
    uint16_t result = 0;
    // A sender becomes a peer too, so that answers can reach it. If that fails, its messages are
    // still accepted.
    if (AddPeer(sender, &result))
        CallPeerChange(sender, true);
    return true;
}

// Passes a received message on to the active peers other than its source, so it is not echoed to
// the sender. A refusal gets one more try with a newly prepared container, and any other outcome
// ends the loop.
void CPipe::Relay(CBaseAppMessage& message) noexcept
{
    if (!peers_.HasActive())
        return;
    QVNS::Endpoint source;
    message.GetSource(source);
    IAppMessageHost& host = Host();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const uint8_t prepared = Prepare(source);
        if (prepared != 0 && prepared != kResultUnconfirmed)
            break;
        GiveHeaderOptions(message, send_);
        const QVNS::Result flow = host.CheckOutgoing(send_, message);
        if (flow == QVNS::kFlowWithinWindow || flow == QVNS::kFlowOverWindow)
        {
            // With unconfirmed peers the message stays in send_, where the flush at the start of
            // the next Prepare picks it up.
            if (prepared == 0)
                static_cast<void>(FlushPending());
            break;
        }
        if (flow != QVNS::kFlowRefused)
            break;
        static_cast<void>(FlushPending());
    }
    needsPreparing_ = 1; // prepared without the source: the next send prepares again
}

void CPipe::TakeMessage(CBaseAppMessage& message) noexcept
{
    // Relayed before the handlers are called, so other peers get the message as it came in.
    if (kind_ != 0)
        Relay(message);
    CallHandlers<QVNS::IPipe_NotificationHandler>(
        handlers_, GetCore(), [&](QVNS::IPipe_NotificationHandler* h) { h->OnMessage(this, &message); });
}

void CPipe::DeliverAppMessages(const QVG::CQVContainerMessage& container) noexcept
{
    if (!NoteSender(container.GetSource()))
    {
        LogDroppedMessage("messages of a sender past the pipe's limit", id_);
        return;
    }
    // The extra reference keeps the pipe alive if a handler releases it during the walk.
    static_cast<void>(AddRef());
    ReceivedSink sink(*this);
    WalkReceivedMessages(GetCore(), container, container.GetRecordingDestinations().GetCount() != 0, sink);
    Release();
}

void CPipe::DeliverMessage(QVNS::IBaseMessage& message) noexcept
{
    QVNS::Endpoint source;
    message.GetSource(source);
    auto* app = dynamic_cast<CBaseAppMessage*>(message.GetObject());
    // The type is tested first, so an object that is not an application message adds no sender.
    if (app == nullptr || !NoteSender(source))
    {
        LogDroppedMessage("data of a sender past the pipe's limit", id_);
        return;
    }
    device_.CountReceivedMessage();
    static_cast<void>(AddRef());
    TakeMessage(*app);
    Release();
}

void CPipe::OnInternalControl(CAppInternalControlMessage& message) noexcept
{
    QVNS::Endpoint sender;
    message.GetSource(sender);
    device_.CountTakenControl();
    static_cast<void>(AddRef());
    switch (message.GetSubCode())
    {
    case ControlCode::kHello:
    {
        if (!senders_.Contains(sender) && senders_.GetCount() >= kMaximumSenders)
        {
            LogDroppedMessage("a Hello of a sender past the pipe's limit", id_);
            break;
        }
        static_cast<void>(senders_.Add(sender));
        bool probed = false;
        // A Hello is answered only if the sender is new as a peer. Answering every one could make
        // two pipes reply to each other without end.
        if (AddPeer(sender, nullptr, &probed))
        {
            SendHello(sender, !probed);
            CallPeerChange(sender, true);
        }
        break;
    }
    case ControlCode::kDisconnectNotice:
    {
        const bool wasSender = senders_.Remove(sender);
        RemovePeer(sender);
        // The sender leaves both lists in any case, but handlers are told only if it was noted as
        // a sender.
        if (wasSender)
            CallPeerChange(sender, false);
        break;
    }
    case ControlCode::kReadyAcknowledgement:
        TakeAcknowledgement(sender);
        break;
    default:
        break;
    }
    Release();
}

// Reports the peers of the device as absent but does not take them off peers_, so OnDeviceFound
// can report the same peers as present again.
void CPipe::OnDeviceLost(const QVNS::DeviceID& device) noexcept
{
    static_cast<void>(FlushPending());
    const std::vector<QVNS::Endpoint> lost =
        PeersWhere([&](const QVNS::Endpoint& peer) { return OfDevice(peer, device); });
    for (const QVNS::Endpoint& peer : lost)
    {
        CallPeerChange(peer, false);
        ForgetAcknowledgements(peer); // a lost peer acknowledges nothing
    }
}

void CPipe::OnDeviceFound(const QVNS::DeviceID& device) noexcept
{
    static_cast<void>(FlushPending());
    // The set of active peers may have changed, so the destinations in send_ can no longer be
    // relied on.
    needsPreparing_ = 1;
    const std::vector<QVNS::Endpoint> found =
        PeersWhere([&](const QVNS::Endpoint& peer) { return SameUnit(peer.id, device); });
    for (const QVNS::Endpoint& peer : found)
        CallPeerChange(peer, true);
}

void CPipe::RenumberPeers(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept
{
    needsPreparing_ = 1;
    const std::vector<QVNS::Endpoint> renamed =
        PeersWhere([&](const QVNS::Endpoint& peer) { return SameUnit(peer.id, oldIdentity); });
    for (const QVNS::Endpoint& peer : renamed)
    {
        // Only the device number changes. A peer renumbered from 5 to 9 keeps its maker, model,
        // sub-device and pipe number, and handlers hear of the new endpoint without a call for the
        // old one.
        QVNS::Endpoint fresh = peer;
        fresh.id.device = newDeviceNumber;
        if (peers_.Replace(peer, fresh))
            CallPeerChange(fresh, true);
    }
}

bool CPipe::RefreshSourceDevice(const QVNS::DeviceID& device) noexcept
{
    return senders_.RefreshDevice(device);
}

// --- The tree ----------------------------------------------------------------------

CPipe* CPipeTree::Create(CBaseLocalDevice& device, uint8_t kind) noexcept
{
    if (pipes_.size() >= kMaximumCount)
        return nullptr;
    // Ids count down: the first pipe gets kFirstID and the third kFirstID - 2. Deriving the id
    // from the size keeps ids unique as long as pipes leave the tree all together, as in
    // ReleaseAll.
    const auto id = static_cast<uint16_t>(kFirstID - pipes_.size());
    auto pipe = QVNS::ObjectRef<CPipe>::Adopt(CPipe::Create(device, id, kind));
    if (!pipe)
        return nullptr;
    CPipe* result = pipe.Get();
    try
    {
        pipes_.emplace(id, std::move(pipe));
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("PipeTree: no memory for pipe 0x%04x\n", static_cast<unsigned>(id));
        return nullptr;
    }
    return result;
}

CPipe* CPipeTree::Get(uint16_t id) const noexcept
{
    const auto found = pipes_.find(id);
    return found == pipes_.end() ? nullptr : found->second.Get();
}

CPipe* CPipeTree::GetLast() const noexcept
{
    return pipes_.empty() ? nullptr : pipes_.rbegin()->second.Get();
}

// Together with GetLast this walks the whole tree: start there and go on until null, which also
// comes back for an unknown id.
CPipe* CPipeTree::GetPreviousByID(uint16_t id) const noexcept
{
    const auto found = pipes_.find(id);
    if (found == pipes_.end() || found == pipes_.begin())
        return nullptr;
    return std::prev(found)->second.Get();
}

void CPipeTree::ReleaseAll() noexcept
{
    // Moved out first, so that code run by the release of a pipe finds an empty tree instead of
    // one being taken apart.
    auto pipes = std::move(pipes_);
    pipes_.clear();
    pipes.clear();
}

void CPipeTree::DeliverAppMessages(uint16_t id, const QVG::CQVContainerMessage& container) noexcept
{
    CPipe* pipe = Get(id);
    if (pipe == nullptr)
        LogDroppedMessage("messages for an unknown pipe", id);
    else
        pipe->DeliverAppMessages(container);
}

void CPipeTree::DeliverMessage(uint16_t id, QVNS::IBaseMessage& message) noexcept
{
    CPipe* pipe = Get(id);
    if (pipe == nullptr)
        LogDroppedMessage("data for an unknown pipe", id);
    else
        pipe->DeliverMessage(message);
}

void CPipeTree::OnDeviceLost(const QVNS::DeviceID& device) noexcept
{
    // The walk goes over a copy that holds references, because handlers called on the way may
    // change the tree or release a pipe.
    for (const auto& pipe : ReferencedCopy(pipes_))
        pipe->OnDeviceLost(device);
}

void CPipeTree::OnDeviceFound(const QVNS::DeviceID& device) noexcept
{
    for (const auto& pipe : ReferencedCopy(pipes_))
        pipe->OnDeviceFound(device);
}

void CPipeTree::RenumberPeers(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept
{
    for (const auto& pipe : ReferencedCopy(pipes_))
        pipe->RenumberPeers(oldIdentity, newDeviceNumber);
}

bool CPipeTree::RefreshSourceDevice(const QVNS::DeviceID& device) noexcept
{
    bool any = false;
    for (const auto& entry : pipes_)
        any = entry.second->RefreshSourceDevice(device) || any;
    return any;
}

void CPipeTree::ReleaseHandlers() noexcept
{
    for (const auto& entry : pipes_)
        entry.second->ReleaseHandlers();
}

} // namespace QVMOXI
