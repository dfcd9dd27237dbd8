/*
 * Limits how many bytes go to each peer before it answers, and answers other devices for the bytes
 * received from them. CheckOutgoing appends a message and adds its size to the record of each
 * destination, IsWindowExceeded tests that record, and OnAcknowledge overwrites it with the count
 * and window the peer sent back. In the other direction CountIncoming collects bytes per sender
 * and receiver until SendAcknowledgements reports and clears them. Both maps compare devices
 * without the sub-number.
 */
#include "host/core/FlowControl.h"

#include "host/messages/AppInternalControlMessage.h"
#include "net/platform/Log.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/LMMessages.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace QVMOXI
{

namespace
{

auto RootTuple(const QVNS::DeviceID& id) noexcept
{
    return std::make_tuple(id.maker, id.model, id.device);
}

} // namespace

bool CFlowControl::RootLess::operator()(const QVNS::DeviceID& a, const QVNS::DeviceID& b) const noexcept
{
    return RootTuple(a) < RootTuple(b);
}

bool CFlowControl::PairLess::operator()(const PairKey& a, const PairKey& b) const noexcept
{
    return std::make_tuple(RootTuple(a.sender), RootTuple(a.receiver)) <
           std::make_tuple(RootTuple(b.sender), RootTuple(b.receiver));
}

// A new record has window 0, meaning no limit, so a peer that has announced nothing is not held
// back by its count. When memory fails, the null result makes callers treat the peer as unlimited
// too.
CFlowControl::Outgoing* CFlowControl::FindOrCreateOutgoing(const QVNS::DeviceID& peer) noexcept
{
    try
    {
        return &outgoing_[peer.GetRootDeviceID()];
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("FlowControl: no memory for a peer record\n");
        return nullptr;
    }
}

// The result is only raised, so one destination over its window decides the answer for the whole
// message. With window 1000 and 900 sent, 100 more bytes reach 1000 and still fit; one further
// byte makes 1001 and reports over.
void CFlowControl::CountSent(Outgoing& record, uint16_t size, QVNS::Result& result) noexcept
{
    if (record.window == 0)
        record.sent = 0; // no window known: no limit
    else
        record.sent += size;
    if (record.window < record.sent)
        result = QVNS::kFlowOverWindow;
}

QVNS::Result CFlowControl::CheckOutgoing(QVG::CQVContainerMessage& container, const CBaseAppMessage* message) noexcept
{
    if (transportStopped_)
        return QVNS::kFlowStopped;
    if (message == nullptr)
        return QVNS::kFlowWithinWindow;
    uint16_t size = 0;
    // Appending comes before counting because it yields the size, and a refused message must leave
    // the counts alone. Messages outside flow control are appended too, but not counted.
    if (!message->AppendToContainer(container, size))
        return QVNS::kFlowRefused;
    if (!message->IsFlowControlled())
        return QVNS::kFlowWithinWindow;
    QVNS::Result result = QVNS::kFlowWithinWindow;
    for (const QVG::EndpointArray* list : {&container.GetDestinations(), &container.GetRecordingDestinations()})
    {
        for (uint16_t index = 0; index < list->GetCount(); ++index)
        {
            if (Outgoing* record = FindOrCreateOutgoing(list->GetAt(index).id))
                CountSent(*record, size, result);
        }
    }
    return result;
}

bool CFlowControl::IsWindowExceeded(const QVNS::DeviceID& peer) noexcept
{
    if (transportStopped_)
        return true;
    Outgoing* record = FindOrCreateOutgoing(peer);
    if (record == nullptr)
        return false;
    const bool exceeded = record->window < record->sent;
    // Only the first finding sets the time; later calls must not move it, or a peer polled often
    // would not reach the age at which Age forgets it.
    if (exceeded && !record->timed)
    {
        record->since = owner_.GetFlowTime();
        record->timed = true;
    }
    return exceeded;
}

void CFlowControl::CountIncoming(const CBaseAppMessage& message, const QVNS::DeviceID& receiver) noexcept
{
    if (!message.IsFlowControlled() || (window_ == 0 && pauseCount_ == 0))
        return;
    QVNS::Endpoint source;
    message.GetSource(source);
    try
    {
        Incoming& record = incoming_[PairKey{source.id.GetRootDeviceID(), receiver.GetRootDeviceID()}];
        record.received += message.GetReceivedSize();
        record.pending = true;
    }
    catch (const std::bad_alloc&)
    {
        QVG::Log("FlowControl: no memory for a sender record\n");
    }
}

void CFlowControl::OnAcknowledge(const CAppInternalControlMessage& acknowledgement) noexcept
{
    QVNS::Endpoint source;
    acknowledgement.GetSource(source);
    const auto found = outgoing_.find(source.id);
    if (found == outgoing_.end())
        return;
    Outgoing& record = found->second;
    // Equality counts as closed here, although IsWindowExceeded still accepts it. A fresh record,
    // 0 and 0, is therefore closed too, and a first acknowledgement whose count fits its window
    // triggers a recheck.
    const bool wasClosed = record.window <= record.sent;
    record.sent = static_cast<uint16_t>(acknowledgement.GetValueC());
    record.window = acknowledgement.GetValueA();
    if (wasClosed && record.sent <= record.window)
    {
        owner_.RequestFlowRecheck();
        record.timed = false;
        record.since = 0;
    }
    else
    {
        record.since = owner_.GetFlowTime();
        record.timed = true;
    }
}

bool CFlowControl::SendAcknowledgement(const PairKey& key, uint32_t count, uint32_t window) noexcept
{
    // The count is clamped before narrowing: 70000 goes out as 65535, where a plain cast would
    // send 4464.
    CAppInternalControlMessage* message =
        CreateFlowAcknowledgement(owner_.GetFlowObjectCore(), static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)),
                                  window);
    if (message == nullptr)
        return false;
    QVG::CQVContainerMessage container;
    container.SetFlags(kAcknowledgementHeader);
    container.SetGroupMask(0);
    container.SetSource(QVNS::Endpoint(key.receiver, 0));
    uint16_t size = 0;
    const bool sent = container.SetDestination(key.sender) == QVNS::kResultDone &&
                      message->AppendToContainer(container, size) && owner_.SendFlowContainer(container);
    message->Release();
    return sent;
}

void CFlowControl::SendAcknowledgements() noexcept
{
    const bool any = std::any_of(incoming_.begin(), incoming_.end(),
                                 [](const auto& entry) { return entry.second.received != 0 || entry.second.pending; });
    if (!any)
        return;
    const uint32_t window = pauseCount_ != 0 ? kPausedWindow : window_;
    for (auto& [key, record] : incoming_)
    {
        if (record.received == 0 && !record.pending)
            continue;
        if (!SendAcknowledgement(key, record.received, window))
            return; // the rest keep their counts for the next event step
        record.received = 0;
        record.pending = false;
    }
}

void CFlowControl::SetIncomingWindow(uint32_t window) noexcept
{
    window_ = window;
    // The full 16-bit count makes every pair qualify for sending, including those with nothing
    // received. During a pause the message still carries kPausedWindow, and the new window goes
    // out on resume.
    for (auto& entry : incoming_)
        entry.second.received = 0xFFFF;
    SendAcknowledgements();
}

// Pauses nest: after two pauses the first resume changes only the count, and a resume without a
// pause is ignored. Starting a pause sends nothing itself; the small window goes out with the next
// acknowledgements.
void CFlowControl::PauseIncoming(bool pause) noexcept
{
    if (pause)
    {
        ++pauseCount_;
        return;
    }
    if (pauseCount_ == 0)
        return;
    if (--pauseCount_ != 0)
        return;
    for (auto& entry : incoming_)
        entry.second.pending = true;
    SendAcknowledgements();
    owner_.WakeFlowThread();
}

void CFlowControl::ReacknowledgeDevice(const QVNS::DeviceID& device) noexcept
{
    for (auto& [key, record] : incoming_)
    {
        if (RootTuple(key.receiver) == RootTuple(device))
            record.pending = true;
    }
    SendAcknowledgements();
}

void CFlowControl::Age(uint32_t now) noexcept
{
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 100 is 356 ms.
    if (now - lastAgeing_ <= kAgeingMilliseconds)
        return;
    lastAgeing_ = now;
    for (auto& entry : outgoing_)
    {
        Outgoing& record = entry.second;
        if (record.timed && now - record.since > kForgetMilliseconds)
        {
            // The record stays in the map with window 0, so the peer is unlimited until it
            // announces a window again.
            record = Outgoing{};
            owner_.RequestFlowRecheck();
        }
    }
}

bool CFlowControl::ResetPeers(const QVNS::DeviceID& peer) noexcept
{
    bool reset = false;
    for (auto& [key, record] : outgoing_)
    {
        if (!peer.IsNull() && RootTuple(key) != RootTuple(peer))
            continue;
        if (record.sent != 0)
        {
            record.sent = 0;
            record.window = 0;
            reset = true;
        }
    }
    // The stop is lifted even when only one peer is named or none matched, and the return value
    // does not show it.
    transportStopped_ = false;
    return reset;
}

void CFlowControl::OnTransportFlowControl(const QVG::CQVMessage_LM_TransportFlowControl& message) noexcept
{
    const bool stopped = message.GetFlowFlag() != 0;
    if (stopped == transportStopped_)
        return;
    transportStopped_ = stopped;
    owner_.RequestFlowRecheck();
}

void CFlowControl::Clear() noexcept
{
    outgoing_.clear();
    incoming_.clear();
}

uint32_t CFlowControl::GetPeerWindow(const QVNS::DeviceID& peer) const noexcept
{
    const auto found = outgoing_.find(peer);
    return found == outgoing_.end() ? 0 : found->second.window;
}

uint32_t CFlowControl::GetPeerSentCount(const QVNS::DeviceID& peer) const noexcept
{
    const auto found = outgoing_.find(peer);
    return found == outgoing_.end() ? 0 : found->second.sent;
}

} // namespace QVMOXI
