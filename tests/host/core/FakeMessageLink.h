/*
 * Lets tests drive both directions of the host core's link by hand. Outgoing blobs are copied into
 * sent, where ParseSent and SentCodes turn them back into containers. Incoming ones wait in
 * received, filled by Deliver, DeliverBytes or LoopBack and drained from the front by Receive. The
 * connected flag gates only Send, so containers can be queued and received in either state.
 */
#pragma once

#include "net/link/IMessageLinkMOXI.h"
#include "net/wire/CQVContainerMessage.h"

#include <deque>
#include <functional>
#include <vector>

namespace QVMOXI
{
namespace test
{

/** A message link without a network: records what is sent and looped back,
    hands out queued containers, and connects or fails as told. Like the
    real link, Disconnect tells the owner of the loss. One thread. */
class FakeMessageLink final : public QVG::IMessageLinkMOXI
{
  public:
    QVNS::Result Send(const QVG::CQVContainerMessageBlob& blob) noexcept override
    {
        // A send without a connection leaves no trace, while one refused through refuseSends is
        // still recorded, so a test can see the attempt.
        if (!connected)
            return QVNS::kResultLinkNotConnected;
        sent.emplace_back(blob.GetBytes(), blob.GetBytes() + blob.GetSize());
        return refuseSends ? QVNS::kResultLinkSendFailed : QVNS::kResultLinkDone;
    }
    QVNS::Result Receive(QVG::BlobRef& blob) noexcept override
    {
        // Cleared first, so that a caller who reuses its reference does not keep the previous blob
        // when the queue is empty.
        blob.Reset();
        if (received.empty())
            return QVNS::kResultLinkQueueEmpty;
        blob = received.front();
        received.pop_front();
        return QVNS::kResultLinkDone;
    }
    QVNS::Result LoopBack(QVG::CQVContainerMessageBlob& blob) noexcept override
    {
        ++loopBacks;
        // Looped-back blobs join the same queue as delivered ones and come out in order of
        // arrival; only loopBacks tells how many there were.
        received.push_back(QVG::BlobRef::Share(&blob));
        return QVNS::kResultLinkDone;
    }
    bool HasReceived() const noexcept override { return !received.empty(); }
    uint32_t GetReceivedCount() const noexcept override { return static_cast<uint32_t>(received.size()); }
    QVNS::Result Connect() noexcept override
    {
        ++connectCalls;
        // The hook runs before connected changes: it still sees the old state and may set
        // acceptConnect to decide this very attempt.
        if (onConnect)
            onConnect();
        connected = acceptConnect;
        return connected ? QVNS::kResultLinkDone : QVNS::kResultLinkConnectFailed;
    }
    QVNS::Result Disconnect() noexcept override
    {
        ++disconnectCalls;
        // Falls before the owner is told, so that IsConnected already answers false inside
        // OnLinkLost. The owner is told at each call, even when the link was down before.
        connected = false;
        if (owner != nullptr)
            owner->OnLinkLost(this);
        return QVNS::kResultLinkDone;
    }
    bool IsConnected() const noexcept override { return connected; }
    void SetOwner(QVG::IMessageLinkMOXINotificationHandler* handler) noexcept override { owner = handler; }
    void Tick() noexcept override { ++ticks; }
    void ResumeFlowIfDrained() noexcept override { ++resumeChecks; }
    uint32_t GetReceivedCounter(bool) noexcept override { return 0; }
    uint32_t GetSentCounter(bool) noexcept override { return 0; }
    uint32_t GetCounter3(bool) noexcept override { return 0; }
    uint32_t GetCounter4(bool) noexcept override { return 0; }

    /** Queues a container as if the manager had sent it. */
    void Deliver(QVG::CQVContainerMessage& container)
    {
        // An empty result queues nothing and reports nothing; the test then finds Receive without
        // a container.
        QVG::BlobRef blob = container.Serialize();
        if (blob)
            received.push_back(blob);
    }
    /** Queues raw bytes. */
    void DeliverBytes(const std::vector<uint8_t>& bytes)
    {
        QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
        if (blob && blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())))
            received.push_back(blob);
    }
    /** The sent container at index, parsed (header and messages). */
    bool ParseSent(size_t index, QVG::CQVContainerMessage& container) const
    {
        if (index >= sent.size())
            return false;
        QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
        const auto& bytes = sent[index];
        // The steps run from left to right and stop at the first failure, which can leave
        // container partly filled. Use it only after a true result.
        return blob && blob->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) &&
               container.ParseHeader(blob) && container.ParseMessages();
    }
    /** The code of the first message of every sent container. */
    std::vector<uint32_t> SentCodes() const
    {
        std::vector<uint32_t> codes;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            // A container that does not parse or holds no message gives 0 instead of being
            // skipped, so that entry i belongs to sent[i].
            const QVG::CQVMessage_Generic* first = ParseSent(i, container) ? container.GetMessages().GetFirst() : nullptr;
            codes.push_back(first != nullptr ? first->GetCode() : 0);
        }
        return codes;
    }

    bool connected = false;
    bool acceptConnect = true;
    bool refuseSends = false;
    std::function<void()> onConnect;
    // Borrowed and not deleted here; it has to outlive the link or be set back to null.
    QVG::IMessageLinkMOXINotificationHandler* owner = nullptr;
    std::vector<std::vector<uint8_t>> sent;
    std::deque<QVG::BlobRef> received;
    int connectCalls = 0;
    int disconnectCalls = 0;
    int loopBacks = 0;
    int ticks = 0;
    int resumeChecks = 0;
};

} // namespace test
} // namespace QVMOXI
