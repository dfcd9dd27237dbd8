#include "net/link/CQVXMessageLinkMOXI.h"
#include "net/platform/Log.h"

#include <chrono>
#include <cstdio>
#include <thread>

// Lock order (outer first): "QVXLnkFIFOMtx" (queueMutex_), then the framing
// protocol's "QVXSendBufferMtx", then its connection-state guard. This file
// never holds two of them at once, and calls the owner, the protocol's
// handler path and the transport only with none held: the owner's loss
// handling and a transport's failed send may each need another thread that
// is waiting for one of these locks.

namespace QVG
{

namespace
{

void SleepForReal(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const char* StateText(bool connected)
{
    return connected ? "Connected" : "Disconnected";
}

} // namespace

CQVXMessageLinkMOXI::CQVXMessageLinkMOXI() noexcept : sleep_(SleepForReal) {}

CQVXMessageLinkMOXI::~CQVXMessageLinkMOXI()
{
    if (IsOpen())
    {
        // Unregister first: the transport's own final disconnect must not
        // reach a link that is going away.
        callbacks_.registerReceiver(nullptr, nullptr, nullptr, callbacks_.context);
        (void)Disconnect();
    }
    ReleaseQueue();
    protocol_.Shutdown();
}

QVNS::Result CQVXMessageLinkMOXI::Setup(CNamedEvent* wakeEvent, const TransportCallbacks* callbacks,
                                        uint8_t keepaliveOption) noexcept
{
    if (IsOpen() || callbacks == nullptr || callbacks->registerReceiver == nullptr)
        return QVNS::kResultLinkSetupFailed;
    wakeEvent_.store(wakeEvent);
    if (!protocol_.Setup(callbacks, this, keepaliveOption))
        return QVNS::kResultLinkSetupFailed;
    // The framing protocol is ready before the transport can deliver bytes.
    if (!callbacks->registerReceiver(&OnTransportBytes, &OnTransportState, this, callbacks->context))
    {
        protocol_.Shutdown();
        return QVNS::kResultLinkSetupFailed;
    }
    callbacks_ = *callbacks;
    SetOpen(true);
    return QVNS::kResultLinkDone;
}

void CQVXMessageLinkMOXI::SetSleepFunction(const LinkSleepFunction& sleep)
{
    sleep_ = sleep ? sleep : LinkSleepFunction(SleepForReal);
    protocol_.SetSleepFunction(sleep);
}

QVNS::Result CQVXMessageLinkMOXI::Send(const CQVContainerMessageBlob& blob) noexcept
{
    if (!IsOpen() || !protocol_.IsConnected())
        return QVNS::kResultLinkNotConnected;
    // The size stays 32-bit up to the framing check: a blob of 65,537 bytes
    // must be refused, not sent as the 1 byte its low 16 bits would say.
    if (!protocol_.SendData(blob.GetBytes(), blob.GetSize()))
        return QVNS::kResultLinkSendFailed;
    CountSent();
    return QVNS::kResultLinkDone;
}

QVNS::Result CQVXMessageLinkMOXI::Receive(BlobRef& blob) noexcept
{
    blob.Reset();
    if (!IsOpen())
        return QVNS::kResultLinkNotOpen;
    CQVContainerMessageBlob* first = nullptr;
    {
        CNamedMutexLock lock(queueMutex_);
        first = queue_.RemoveFirst();
        queuedCount_.store(queue_.GetCount());
    }
    if (first == nullptr)
        return QVNS::kResultLinkQueueEmpty;
    blob = BlobRef::Adopt(first);
    return QVNS::kResultLinkDone;
}

QVNS::Result CQVXMessageLinkMOXI::LoopBack(CQVContainerMessageBlob& blob) noexcept
{
    blob.AddRef();
    {
        CNamedMutexLock lock(queueMutex_);
        queue_.Append(&blob);
        queuedCount_.store(queue_.GetCount());
    }
    Wake();
    return QVNS::kResultLinkDone;
}

QVNS::Result CQVXMessageLinkMOXI::Connect() noexcept
{
    if (!IsOpen())
        return QVNS::kResultLinkConnectFailed;
    if (protocol_.IsConnected())
        return QVNS::kResultLinkDone;
    if (!protocol_.Connect())
        return protocol_.IsConnected() ? QVNS::kResultLinkDone : QVNS::kResultLinkConnectFailed;
    // No lock is held while waiting: the acceptance arrives on the reading
    // thread, and the tick may tell the owner of a loss.
    for (uint32_t round = 0; round < kConnectRounds && !protocol_.IsConnected(); ++round)
    {
        protocol_.Tick();
        sleep_(kConnectRoundWait);
    }
    return protocol_.IsConnected() ? QVNS::kResultLinkDone : QVNS::kResultLinkConnectFailed;
}

QVNS::Result CQVXMessageLinkMOXI::Disconnect() noexcept
{
    if (!IsOpen())
        return QVNS::kResultLinkNotOpen;
    protocol_.Disconnect();
    ReleaseQueue();
    return QVNS::kResultLinkDone;
}

void CQVXMessageLinkMOXI::ResumeFlowIfDrained() noexcept
{
    // The flag is taken only when the queue is short enough, so a stop sent
    // meanwhile by the reading thread is not lost.
    if (queuedCount_.load() <= kFlowGoOnAtMost && flowStopped_.exchange(false))
        protocol_.SendFlowControl(kLinkFlowGoOn);
}

void CQVXMessageLinkMOXI::Tick() noexcept
{
    ResumeFlowIfDrained();
    protocol_.Tick();
}

bool CQVXMessageLinkMOXI::Enqueue(CQVContainerMessageBlob* blob, BlobList& droppedOnFault) noexcept
{
    CNamedMutexLock lock(queueMutex_);
    if (queue_.GetCount() >= kQueueLimit)
    {
        while (CQVContainerMessageBlob* item = queue_.RemoveFirst())
            droppedOnFault.Append(item);
        queuedCount_.store(0);
        return false;
    }
    queue_.Append(blob);
    const uint32_t count = queue_.GetCount();
    queuedCount_.store(count);
    if (count > highestQueueLength_.load())
        highestQueueLength_.store(count);
    return true;
}

void CQVXMessageLinkMOXI::OnData(const uint8_t* payload, uint16_t length) noexcept
{
    BlobRef blob = CQVContainerMessageBlob::Create();
    if (!blob || !blob->SetBytes(payload, length))
        return;
    if (queuedCount_.load() > kFlowStopAbove)
    {
        flowStops_.fetch_add(1);
        protocol_.SendFlowControl(kLinkFlowStop);
        flowStopped_.store(true);
    }
    CQVContainerMessageBlob* received = blob.Detach();
    BlobList dropped;
    if (!Enqueue(received, dropped))
    {
        received->Release();
        // The manager kept sending through every stop frame. Dropping the
        // link (the owner hears of it, reconnection follows) bounds the
        // memory and loses nothing silently.
        ReleaseAll(dropped);
        protocol_.LoseConnection();
        return;
    }
    CountReceived();
    Wake();
}

void CQVXMessageLinkMOXI::OnInfo(const uint8_t*, uint16_t, uint32_t) noexcept {}

void CQVXMessageLinkMOXI::OnFlowControl(uint8_t) noexcept {}

void CQVXMessageLinkMOXI::OnConnectionState(bool connected) noexcept
{
    QVG::Log("QVXLink : Transport Protocol %s\n", StateText(connected));
    std::fflush(stdout);
    if (!connected)
        NotifyOwnerLinkLost();
}

void CQVXMessageLinkMOXI::OnTransportBytes(const uint8_t* bytes, uint32_t length, void* link)
{
    if (link != nullptr)
        static_cast<CQVXMessageLinkMOXI*>(link)->protocol_.OnBytes(bytes, length);
}

void CQVXMessageLinkMOXI::OnTransportState(bool connected, void* link)
{
    if (link == nullptr)
        return;
    auto* self = static_cast<CQVXMessageLinkMOXI*>(link);
    QVG::Log("QVXLink : Transport Connection state changed : %s\n", StateText(connected));
    std::fflush(stdout);
    if (connected)
        return;
    self->protocol_.SetConnectionState(CQVXMOXIMsgLinkTransportProtocol::kStateClosed);
    self->OnConnectionState(false);
    self->ReleaseQueue();
}

void CQVXMessageLinkMOXI::ReleaseAll(BlobList& blobs) noexcept
{
    while (CQVContainerMessageBlob* blob = blobs.RemoveFirst())
        blob->Release();
}

void CQVXMessageLinkMOXI::ReleaseQueue() noexcept
{
    BlobList released;
    {
        CNamedMutexLock lock(queueMutex_);
        while (CQVContainerMessageBlob* blob = queue_.RemoveFirst())
            released.Append(blob);
        queuedCount_.store(0);
    }
    ReleaseAll(released);
}

void CQVXMessageLinkMOXI::Wake() noexcept
{
    if (CNamedEvent* event = wakeEvent_.load())
        event->Signal();
}

} // namespace QVG
