#include "net/link/CQVXMOXIMsgLinkTransportProtocol.h"

#include "net/platform/Clock.h"

#include <chrono>
#include <thread>
#include <utility>

// Lock order (outer first): "QVXLnkFIFOMtx" (the message link's queue), then
// "QVXSendBufferMtx" (sendMutex_: set-up flag, callbacks, sends in flight),
// then stateMutex_ (the connection state and its times; a leaf). The handler
// and the transport are called with none of them held: a transport whose
// failed send disconnects and waits for its reading thread would otherwise
// deadlock against a reader that is answering a frame.
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

namespace QVG
{

namespace
{

void SleepForReal(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

// Indexed by the frame type's top four bits; types without a row (0x5, 0x6,
// and the host's own 0x8 to 0xF coming back) are ignored.
const CQVXMOXIMsgLinkTransportProtocol::FrameHandler CQVXMOXIMsgLinkTransportProtocol::kFrameHandlers[16] = {
    &CQVXMOXIMsgLinkTransportProtocol::OnConnectAccepted,    // 0x0
    &CQVXMOXIMsgLinkTransportProtocol::OnPingAnswer,         // 0x1
    &CQVXMOXIMsgLinkTransportProtocol::OnManagerData,        // 0x2
    &CQVXMOXIMsgLinkTransportProtocol::OnEnterBootloader,    // 0x3
    &CQVXMOXIMsgLinkTransportProtocol::OnInformationRequest, // 0x4
    nullptr,
    nullptr,
    &CQVXMOXIMsgLinkTransportProtocol::OnAcknowledgement, // 0x7
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

CQVXMOXIMsgLinkTransportProtocol::CQVXMOXIMsgLinkTransportProtocol() noexcept : sleep_(SleepForReal) {}

CQVXMOXIMsgLinkTransportProtocol::~CQVXMOXIMsgLinkTransportProtocol()
{
    Shutdown();
}

bool CQVXMOXIMsgLinkTransportProtocol::Setup(const TransportCallbacks* callbacks,
                                             IMessageLinkTransportProtocolHandler* handler,
                                             uint8_t keepaliveOption) noexcept
{
    if (callbacks == nullptr || callbacks->send == nullptr || handler == nullptr)
        return false;
    handler_.store(handler);
    keepaliveOption_.store(keepaliveOption);
    reconnectInterval_.store(kReconnectIntervalSetUp);
    parser_.Reset();
    CNamedMutexLock lock(sendMutex_);
    callbacks_ = *callbacks;
    setUp_ = true;
    return true;
}

void CQVXMOXIMsgLinkTransportProtocol::SetSleepFunction(LinkSleepFunction sleep)
{
    sleep_ = sleep ? std::move(sleep) : LinkSleepFunction(SleepForReal);
}

bool CQVXMOXIMsgLinkTransportProtocol::IsSetUp() const noexcept
{
    CNamedMutexLock lock(sendMutex_);
    return setUp_;
}

bool CQVXMOXIMsgLinkTransportProtocol::SendFrame(uint16_t type, const uint8_t* payload,
                                                 uint32_t length) noexcept
{
    // Each send builds its frame in a buffer of its own, so the lock need not
    // span the transport call (see the lock order above).
    alignas(4) uint8_t frame[kLinkMaxFrameSize];
    const uint32_t size = EncodeLinkFrame(type, payload, length, frame, sizeof(frame));
    if (size == 0)
        return false;
    TransportCallbacks callbacks;
    {
        CNamedMutexLock lock(sendMutex_);
        if (!setUp_)
            return false;
        callbacks = callbacks_;
        ++sendsInFlight_;
    }
    uint16_t sent = 0;
    const bool ok =
        callbacks.send(frame, static_cast<uint16_t>(size), &sent, callbacks.context) && sent == size;
    {
        CNamedMutexLock lock(sendMutex_);
        if (--sendsInFlight_ == 0)
            sendsDone_.notify_all();
    }
    return ok;
}

bool CQVXMOXIMsgLinkTransportProtocol::SendData(const uint8_t* bytes, uint32_t length) noexcept
{
    return SendFrame(LinkFrameType::kHostData, bytes, length);
}

bool CQVXMOXIMsgLinkTransportProtocol::SendFlowControl(uint8_t control) noexcept
{
    return SendFrame(LinkFrameType::kFlowControl, &control, 1);
}

bool CQVXMOXIMsgLinkTransportProtocol::SendCloseAck() noexcept
{
    return SendFrame(LinkFrameType::kEnterBootloaderAnswer, nullptr, 0);
}

bool CQVXMOXIMsgLinkTransportProtocol::SendBootloaderCommand() noexcept
{
    return SendFrame(LinkFrameType::kEnterBootloader, nullptr, 0);
}

bool CQVXMOXIMsgLinkTransportProtocol::EnterBootloader() noexcept
{
    return SendBootloaderCommand();
}

bool CQVXMOXIMsgLinkTransportProtocol::SendConnectRequest() noexcept
{
    const uint8_t option = keepaliveOption_.load();
    return SendFrame(LinkFrameType::kConnectRequest, &option, 1);
}

void CQVXMOXIMsgLinkTransportProtocol::TellHandler(bool connected) noexcept
{
    if (IMessageLinkTransportProtocolHandler* handler = handler_.load())
        handler->OnConnectionState(connected);
}

bool CQVXMOXIMsgLinkTransportProtocol::Connect() noexcept
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (connection_.state == kStateConnected)
            return false;
        connection_.state = kStateDisconnected;
        connection_.lastFrameTime = GetTimeMilliseconds();
    }
    return SendConnectRequest();
}

bool CQVXMOXIMsgLinkTransportProtocol::Disconnect() noexcept
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (connection_.state == kStateClosed)
            return false;
        connection_.state = kStateClosed;
    }
    TellHandler(false);
    return SendFrame(LinkFrameType::kDisconnect, nullptr, 0);
}

bool CQVXMOXIMsgLinkTransportProtocol::LoseConnection() noexcept
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (connection_.state != kStateConnected)
            return false;
        connection_.state = kStateDisconnected;
    }
    TellHandler(false);
    return true;
}

uint32_t CQVXMOXIMsgLinkTransportProtocol::GetConnectionState() const noexcept
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return connection_.state;
}

void CQVXMOXIMsgLinkTransportProtocol::SetConnectionState(uint32_t state) noexcept
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    connection_.state = state;
}

void CQVXMOXIMsgLinkTransportProtocol::Tick() noexcept
{
    enum class Action
    {
        kNone,
        kLost,
        kPing,
        kConnect
    };
    Action action = Action::kNone;
    const uint32_t now = GetTimeMilliseconds();
    {
        // Decide and record the transition in one step, act after the guard.
        std::lock_guard<std::mutex> lock(stateMutex_);
        Connection& c = connection_;
        if (c.state == kStateConnected && keepaliveOption_.load() != 0)
        {
            if (c.pingOutstanding)
            {
                if (now - c.lastPingTime > kPingAnswerTimeout)
                {
                    c.state = kStateDisconnected;
                    action = Action::kLost;
                }
            }
            else if (now - c.lastPingTime >= kPingInterval)
            {
                c.pingOutstanding = true;
                c.lastPingTime = now;
                action = Action::kPing;
            }
        }
        else if (c.state == kStateDisconnected && now - c.lastFrameTime > reconnectInterval_.load())
        {
            c.lastFrameTime = now;
            action = Action::kConnect;
        }
    }
    switch (action)
    {
    case Action::kNone:
        break;
    case Action::kLost:
        TellHandler(false);
        break;
    case Action::kPing:
        SendFrame(LinkFrameType::kPing, nullptr, 0);
        break;
    case Action::kConnect:
        SendConnectRequest();
        break;
    }
}

void CQVXMOXIMsgLinkTransportProtocol::Shutdown() noexcept
{
    SendLock lockable{sendMutex_};
    std::unique_lock<SendLock> lock(lockable);
    setUp_ = false;
    sendsDone_.wait(lock, [this] { return sendsInFlight_ == 0; });
}

void CQVXMOXIMsgLinkTransportProtocol::OnBytes(const uint8_t* bytes, uint32_t length) noexcept
{
    parser_.Feed(bytes, length, [this](const LinkFrameView& frame) { HandleFrame(frame); });
}

void CQVXMOXIMsgLinkTransportProtocol::HandleFrame(const LinkFrameView& frame) noexcept
{
    if (const FrameHandler handler = kFrameHandlers[frame.type >> 12])
        (this->*handler)(frame);
}

void CQVXMOXIMsgLinkTransportProtocol::CountFrame() noexcept
{
    const uint32_t now = GetTimeMilliseconds();
    std::lock_guard<std::mutex> lock(stateMutex_);
    connection_.lastFrameTime = now;
}

void CQVXMOXIMsgLinkTransportProtocol::OnConnectAccepted(const LinkFrameView&) noexcept
{
    const uint32_t now = GetTimeMilliseconds();
    {
        // Only an answer to our connect request counts: after Disconnect
        // (closed) a late acceptance must not reopen the link.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (connection_.state != kStateDisconnected)
            return;
        connection_.lastFrameTime = now;
        connection_.state = kStateConnected;
        connection_.pingOutstanding = false;
    }
    TellHandler(true);
}

void CQVXMOXIMsgLinkTransportProtocol::OnPingAnswer(const LinkFrameView&) noexcept
{
    const uint32_t now = GetTimeMilliseconds();
    std::lock_guard<std::mutex> lock(stateMutex_);
    connection_.lastFrameTime = now;
    connection_.pingOutstanding = false;
}

void CQVXMOXIMsgLinkTransportProtocol::OnManagerData(const LinkFrameView& frame) noexcept
{
    const uint32_t now = GetTimeMilliseconds();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (connection_.state != kStateConnected)
            return;
        connection_.lastFrameTime = now;
    }
    if (IMessageLinkTransportProtocolHandler* handler = handler_.load())
        handler->OnData(frame.payload, frame.length);
}

void CQVXMOXIMsgLinkTransportProtocol::OnEnterBootloader(const LinkFrameView& frame) noexcept
{
    // The host has no boot loader: it answers as the manager expects, pauses
    // as the manager's side of the exchange needs, and replies "no
    // information" as for an information request.
    CountFrame();
    SendCloseAck();
    sleep_(kBootloaderAnswerPause);
    OnInformationRequest(frame);
}

void CQVXMOXIMsgLinkTransportProtocol::OnInformationRequest(const LinkFrameView&) noexcept
{
    CountFrame();
    const uint8_t noInformation = 0;
    SendFrame(LinkFrameType::kInformationReply, &noInformation, 1);
}

void CQVXMOXIMsgLinkTransportProtocol::OnAcknowledgement(const LinkFrameView&) noexcept
{
    CountFrame();
    ackEvent_.Signal();
}

} // namespace QVG
