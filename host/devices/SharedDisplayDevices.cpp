/*
 * Runs both ends of a shared display over one pipe per device: the server sends state and updates,
 * and the client sends refresh requests, events and parameters. Each device keeps one display
 * peer. OnPeerChange settles who that is and closes strangers, and OnMessage then drops whatever
 * comes from another sender. Accepted messages become calls on the added display handlers, while
 * outgoing ones are built under the core lock and share one send helper. The server's state goes
 * out once per ConnectClient, when the client joins the pipe.
 */
#include "host/devices/SharedDisplayDevices.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/core/ObjectRef.h"
#include "host/devices/HandlerWalk.h"
#include "host/devices/Pipe.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/IBaseMessage.h"
#include "net/platform/Log.h"

#include <new>

namespace QVMOXI
{

namespace
{

// Handlers see null instead of an empty text. The pointer is good only during the handler's call,
// so a handler that keeps the text must copy it.
const char* TextOrNull(const QVNS::UTF8String& text) noexcept
{
    return text.GetLength() == 0 ? nullptr : text.GetText();
}

/** Sends message (its one reference taken over) through pipe, flushed, and
    releases it; nothing for a message that could not be built. The pipe's
    other results follow its rules and are not reported. */
void SendThroughPipe(QVNS::IPipe* pipe, CAppInternalControlMessage* built) noexcept
{
    // Adopted before the checks, so the message's reference is also released when pipe is null.
    const auto message = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(built);
    if (!message || pipe == nullptr)
        return;
    // The pipe keeps what it sends to a peer not yet confirmed pending; the
    // display's messages leave now (the state during ConnectClient, before
    // the pipe's Hello).
    if (pipe->SendMessageEx(message.Get(), true) == CPipe::kResultUnconfirmed)
        static_cast<void>(pipe->Flush());
}

/** The internal-control message a pipe delivered, with its sender; null for any other. */
CAppInternalControlMessage* AsControl(QVNS::IBaseMessage* message, QVNS::Endpoint& sender) noexcept
{
    // The cast gives null for a null message as well as for another kind; sender is then left as
    // the caller made it.
    auto* control = dynamic_cast<CAppInternalControlMessage*>(message);
    if (control != nullptr)
        control->GetSource(sender);
    return control;
}

/** Initialises a new device of kind Device with flags and makes its pipe
    (into pipe) with the device as the pipe's handler. Null, the device
    released, on failure. */
template <class Device>
CBaseLocalDevice* CreateDisplayDevice(Device* device, uint16_t model, uint32_t deviceNumber, uint16_t subDeviceNumber,
                                      uint32_t allowRenumber, int32_t flags, uint32_t typeWord, const char* name,
                                      QVNS::IPipe** pipe) noexcept
{
    // The factories pass a null pipe together with a null device, so this return has to come
    // before pipe is written through.
    if (device == nullptr)
        return nullptr;
    if (!device->Initialize(model, deviceNumber, subDeviceNumber, allowRenumber, flags, typeWord, name))
    {
        device->Release();
        return nullptr;
    }
    *pipe = device->CreatePipe(0);
    // pipe points at the device's own pipe_, so the member is already set when the device is added
    // as handler and the first notification arrives.
    if (*pipe == nullptr)
    {
        QVG::Log("SharedDisplay: the display pipe of a device could not be made\n");
        device->Release();
        return nullptr;
    }
    (*pipe)->AddNotificationHandler(device);
    return device;
}

} // namespace

// --- The display's peer ----------------------------------------------------------------------

bool CDisplayPeer::IsRenumbered(QVNS::IPipe& pipe, const QVNS::Endpoint& peer) const noexcept
{
    // Everything compared here must match, so only the device number may differ. For example, the
    // display's peer was device 5 and the same model, sub-device and pipe number now joins as
    // device 9: it counts as the same peer only if 5 is gone from the pipe's list. With 5 still
    // listed, 9 is a second device and is refused.
    if (peer_.IsNull() || peer.id.maker != peer_.id.maker || peer.id.model != peer_.id.model ||
        peer.id.subDevice != peer_.id.subDevice || peer.number != peer_.number)
        return false;
    for (uint16_t i = 0; i < pipe.GetPeerCount(); ++i)
        if (pipe.GetPeer(i) == peer_)
            return false; // the display's peer is still there: this is another device
    return true;
}

// The known peer is tested first, so a repeated join changes nothing. With no peer set, the server
// (adoptFirst_ false) closes whoever joins, while the client (adoptFirst_ true) takes the first
// one.
bool CDisplayPeer::OnJoined(QVNS::IPipe& pipe, const QVNS::Endpoint& peer) noexcept
{
    if (Is(peer))
        return true;
    if ((peer_.IsNull() && adoptFirst_) || IsRenumbered(pipe, peer))
    {
        // The new endpoint replaces the old one, so later Is() checks follow the new number. The
        // kept copy has disabled at 0, whatever the joining endpoint carried.
        peer_ = peer;
        peer_.disabled = 0;
        return true;
    }
    // Somebody else's messages would otherwise feed the display, and our updates reach them.
    QVG::Log("SharedDisplay: %s is not the display's peer; closed\n", peer.ToString().GetText());
    static_cast<void>(pipe.Close(peer));
    return false;
}

// --- Server --------------------------------------------------------------------------------

CSharedDisplayLocalDevice::CSharedDisplayLocalDevice(CDeviceManager& manager) noexcept
    : CBaseLocalDevice(kKindSharedDisplay, manager)
{
}

CBaseLocalDevice* CSharedDisplayLocalDevice::Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                                    uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                                    uint32_t typeWord, const char* name) noexcept
{
    auto* device = new (std::nothrow) CSharedDisplayLocalDevice(manager);
    // The bit is added to the caller's flags: 0x3 becomes 0x01000003. The client's factory passes
    // its flags on unchanged.
    const auto serverFlags = static_cast<int32_t>(static_cast<uint32_t>(flags) | kFlagDisplayServer);
    if (CreateDisplayDevice(device, model, deviceNumber, subDeviceNumber, allowRenumber, serverFlags, typeWord, name,
                            device != nullptr ? &device->pipe_ : nullptr) == nullptr)
        return nullptr;
    // The device listens to its own signals; this is how OnSignal comes to hear a client's
    // discovery. Set only once the device and its pipe exist.
    device->internalSignalListener_ = device;
    return device;
}

void CSharedDisplayLocalDevice::Cleanup()
{
    // pipe_ is still null in a device whose initialisation or pipe creation failed. Otherwise the
    // handler goes first, since the pipe belongs to the pipe tree and must not call a device that
    // is being torn down.
    if (pipe_ != nullptr)
        pipe_->RemoveNotificationHandler(this);
    Teardown();
}

// Replaces the current client, if there is one. The three values are only stored here;
// OnPeerChange sends them when the new client has joined.
void CSharedDisplayLocalDevice::ConnectClient(const QVNS::DeviceID& client, uint16_t a, uint16_t b, uint16_t c) noexcept
{
    CCoreLock lock(GetCore());
    a_ = a;
    b_ = b;
    c_ = c;
    // Set before Open, so a join reported during that call already finds the state waiting.
    statePending_ = 1;
    pipe_->CloseAll(); // the old client's handlers hear it go
    // The order matters on both sides: after CloseAll, so that OnPeerChange still matches the
    // leaving client and tells the handlers; before Open, so that the new client is recognised
    // instead of being closed as a stranger.
    client_.Set(QVNS::Endpoint(client, kClientPipe));
    static_cast<void>(pipe_->Open(client_.Get()));
}

// The client is cleared after CloseAll for the same reason as in ConnectClient: its departure must
// still match. From then on every joining peer is closed until ConnectClient names one.
void CSharedDisplayLocalDevice::DisconnectClient() noexcept
{
    CCoreLock lock(GetCore());
    pipe_->CloseAll();
    client_.Set(QVNS::Endpoint()); // its Hello alone does not bring it back
}

void CSharedDisplayLocalDevice::SendDisplayUpdate(uint16_t value, const char* text) noexcept
{
    CCoreLock lock(GetCore());
    SendThroughPipe(pipe_, CreateDisplayUpdateMessage(GetCore(), value, text));
}

void CSharedDisplayLocalDevice::OnPeerChange(QVNS::IPipe* pipe, const QVNS::Endpoint* peer, bool present)
{
    if (!present)
    {
        // client_ keeps its value after a departure, so the same client can rejoin without another
        // ConnectClient. The state is not repeated then, unless it was still pending.
        if (client_.Is(*peer))
            CallDisplayHandlers([&](QVNS::ISharedDisplayLocalDevice_DisplayHandler* h) { h->OnClientDisconnected(this); });
        return;
    }
    // OnJoined has to run first, even with no state pending, because it is what closes strangers.
    if (!client_.OnJoined(*pipe, *peer) || statePending_ == 0)
        return;
    // Cleared before sending, so a notification raised by the send cannot send the state twice.
    statePending_ = 0;
    SendThroughPipe(pipe_, CreateDisplayStateMessage(GetCore(), a_, b_, c_));
}

void CSharedDisplayLocalDevice::OnReadyToSend(QVNS::IPipe*) {}

void CSharedDisplayLocalDevice::OnMessage(QVNS::IPipe*, QVNS::IBaseMessage* message)
{
    QVNS::Endpoint sender;
    CAppInternalControlMessage* control = AsControl(message, sender);
    if (control == nullptr || !client_.Is(sender))
        return;
    // Only the low 16 bits of value A reach the handlers.
    const auto a = static_cast<uint16_t>(control->GetValueA());
    const uint16_t b = control->GetValueB();
    switch (control->GetSubCode())
    {
    case ControlCode::kDisplayRefresh:
        CallDisplayHandlers([&](QVNS::ISharedDisplayLocalDevice_DisplayHandler* h) { h->OnRefreshRequest(this); });
        return;
    case ControlCode::kDisplayEvent:
        CallDisplayHandlers([&](QVNS::ISharedDisplayLocalDevice_DisplayHandler* h)
                            { h->OnDisplayEvent(this, a, b, TextOrNull(control->GetText())); });
        return;
    // The third parameter is a single byte: a value of 0x0102 would reach the handlers as 2.
    case ControlCode::kDisplayParameters:
        CallDisplayHandlers([&](QVNS::ISharedDisplayLocalDevice_DisplayHandler* h)
                            { h->OnDisplayParameters(this, a, b, static_cast<uint8_t>(control->GetValueC())); });
        return;
    default:
        return;
    }
}

// Passes a discovery on with its sender and answers nothing itself. The sender is not checked
// against client_, as it need not be connected yet; a handler can call ConnectClient to take it.
void CSharedDisplayLocalDevice::OnSignal(QVNS::IBaseLocalDevice*, uint32_t code, uint16_t, uint16_t, uint16_t,
                                         uint16_t, const char*, const QVNS::Endpoint*, const QVNS::Endpoint* sender)
{
    if (code != kDiscoverySignal)
        return;
    CallDisplayHandlers([&](QVNS::ISharedDisplayLocalDevice_DisplayHandler* h) { h->OnDisplayDiscovery(this, sender); });
}

// --- Client --------------------------------------------------------------------------------

CSharedDisplayClientLocalDevice::CSharedDisplayClientLocalDevice(CDeviceManager& manager) noexcept
    : CBaseLocalDevice(kKindSharedDisplayClient, manager)
{
}

CBaseLocalDevice* CSharedDisplayClientLocalDevice::Create(CDeviceManager& manager, uint16_t model,
                                                          uint32_t deviceNumber, uint16_t subDeviceNumber,
                                                          uint32_t allowRenumber, int32_t flags, uint32_t typeWord,
                                                          const char* name) noexcept
{
    auto* device = new (std::nothrow) CSharedDisplayClientLocalDevice(manager);
    return CreateDisplayDevice(device, model, deviceNumber, subDeviceNumber, allowRenumber, flags, typeWord, name,
                               device != nullptr ? &device->pipe_ : nullptr);
}

void CSharedDisplayClientLocalDevice::Cleanup()
{
    if (pipe_ != nullptr)
        pipe_->RemoveNotificationHandler(this);
    Teardown();
}

// Uses a device signal, not the pipe, so no server has to be known yet.
void CSharedDisplayClientLocalDevice::DiscoverDisplays() noexcept
{
    static_cast<void>(SendSignal(CSharedDisplayLocalDevice::kDiscoverySignal, 0, 0, 0, 0, nullptr, nullptr));
}

// server_ is not cleared here; OnPeerChange does that and tells the handlers when the server's
// departure is reported.
void CSharedDisplayClientLocalDevice::Disconnect() noexcept
{
    pipe_->CloseAll();
}

void CSharedDisplayClientLocalDevice::RequestRefresh() noexcept
{
    CCoreLock lock(GetCore());
    SendThroughPipe(pipe_, CreateDisplayRefreshMessage(GetCore()));
}

void CSharedDisplayClientLocalDevice::SendDisplayEvent(uint16_t value1, uint16_t value2, const char* text) noexcept
{
    CCoreLock lock(GetCore());
    SendThroughPipe(pipe_, CreateDisplayEventMessage(GetCore(), value1, value2, text));
}

void CSharedDisplayClientLocalDevice::SendDisplayParameters(uint16_t value1, uint16_t value2, uint8_t value3) noexcept
{
    CCoreLock lock(GetCore());
    // Values 2 and 3 hold what this client last sent, 0 and 1 what the server last reported. They
    // are stored even if the message cannot be built; value3 is not kept.
    values_[2].store(value1);
    values_[3].store(value2);
    SendThroughPipe(pipe_, CreateDisplayParametersMessage(GetCore(), value1, value2, value3));
}

void CSharedDisplayClientLocalDevice::OnPeerChange(QVNS::IPipe* pipe, const QVNS::Endpoint* peer, bool present)
{
    if (present)
    {
        // The result is not needed: the peer has been adopted or closed by now, and the handlers
        // hear of a new server through its first state message.
        static_cast<void>(server_.OnJoined(*pipe, *peer));
        return;
    }
    if (!server_.Is(*peer))
        return;
    server_.Set(QVNS::Endpoint()); // the next server to open the pipe is heard
    // Called after server_ is cleared, so a server that joins during a handler's call is adopted
    // rather than refused.
    CallDisplayHandlers([&](QVNS::ISharedDisplayClientLocalDevice_DisplayHandler* h) { h->OnServerDisconnected(this); });
}

void CSharedDisplayClientLocalDevice::OnReadyToSend(QVNS::IPipe*) {}

void CSharedDisplayClientLocalDevice::OnMessage(QVNS::IPipe*, QVNS::IBaseMessage* message)
{
    QVNS::Endpoint sender;
    CAppInternalControlMessage* control = AsControl(message, sender);
    if (control == nullptr || !server_.Is(sender))
        return;
    const auto a = static_cast<uint16_t>(control->GetValueA());
    switch (control->GetSubCode())
    {
    case ControlCode::kDisplayState:
    {
        const uint16_t b = control->GetValueB();
        const auto c = static_cast<uint16_t>(control->GetValueC());
        // Stored before the handlers run, so one that calls GetDisplayValue0 or GetDisplayValue1
        // reads the new state. The first value, a, is only passed on.
        values_[0].store(b);
        values_[1].store(c);
        CallDisplayHandlers([&](QVNS::ISharedDisplayClientLocalDevice_DisplayHandler* h)
                            { h->OnDisplayState(this, a, b, c); });
        return;
    }
    // An update goes to the handlers alone and leaves the four stored values as they were.
    case ControlCode::kDisplayUpdate:
        CallDisplayHandlers([&](QVNS::ISharedDisplayClientLocalDevice_DisplayHandler* h)
                            { h->OnDisplayUpdate(this, a, TextOrNull(control->GetText())); });
        return;
    default:
        return;
    }
}

} // namespace QVMOXI
