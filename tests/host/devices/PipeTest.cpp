/*
 * Drives pipes of a local device through opening, greeting, sending, relaying and losing peers,
 * and checks both what goes out and what the handler hears. The fixture creates one plain pipe and
 * attaches a recording handler. Tests feed it control messages through Take or whole containers
 * through DeliverAppMessages, then read the outgoing traffic with Sent. Sent gives what went out
 * since its previous call, so a test calls it once to drop the set-up traffic before the step it
 * wants to check.
 */
#include "tests/host/devices/LocalEndpointTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::Hex;

struct PipeHandler final : QVNS::IPipe_NotificationHandler
{
    void OnPeerChange(QVNS::IPipe*, const QVNS::Endpoint* peer, bool present) override
    {
        // Copies the endpoint out of the pointer, so the record does not depend on how long the
        // pipe keeps it. The peer must not be null.
        changes.push_back({*peer, present});
    }
    void OnReadyToSend(QVNS::IPipe*) override { ++ready; }
    // Only the type number is kept, so no reference to the message is needed after the call.
    void OnMessage(QVNS::IPipe*, QVNS::IBaseMessage* message) override { messages.push_back(message->GetObjectType()); }

    struct Change
    {
        QVNS::Endpoint peer;
        bool present;
    };
    std::vector<Change> changes;
    std::vector<uint16_t> messages;
    int ready = 0;
};

class PipeTest : public test::LocalEndpointFixture
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first because the pipe is created from the inherited device.
        LocalEndpointFixture::SetUp();
        pipe = device->GetPipeTree().Create(*device, 0);
        ASSERT_NE(pipe, nullptr);
        pipe->AddNotificationHandler(&handler);
    }
    static QVNS::Endpoint Peer(uint32_t deviceNumber, uint16_t number = 0xFFFE)
    {
        return QVNS::Endpoint(14, 5, deviceNumber, 0, number);
    }
    void Take(CPipe& target, CAppInternalControlMessage* message)
    {
        // Uses up the caller's reference: the message must not be touched after this helper
        // returns.
        target.OnInternalControl(*message);
        message->Release();
    }
    /** Opens peers and makes their devices reachable. */
    void OpenReachable(CPipe& target, const std::vector<QVNS::Endpoint>& peers)
    {
        // Open alone leaves a peer unconfirmed, and a send would then return kResultUnconfirmed
        // instead of 0. Marking the device reachable in the destination table settles that. The
        // closing Sent call throws away the greetings and probes. A failed ASSERT leaves only this
        // helper, not the test that called it.
        for (const QVNS::Endpoint& peer : peers)
        {
            ASSERT_EQ(target.Open(peer), 0);
            static_cast<void>(device->GetDestinationTable().MarkReachable(peer.id));
        }
        Sent();
    }
    uint8_t Send(CPipe& target, CBaseAppMessage* message, bool flush)
    {
        // The reference is released whatever the result, so a refused message is not leaked and
        // callers can create one inside the call.
        const uint8_t result = target.SendMessageEx(message, flush);
        message->Release();
        return result;
    }

    CPipe* pipe = nullptr;
    PipeHandler handler;
};

TEST_F(PipeTest, IDsRunDownFromTheTopAndStopBeforeAnInputsID)
{
    CPipeTree& tree = device->GetPipeTree();
    EXPECT_EQ(pipe->GetID(), 0xFFFE);
    CPipe* second = tree.Create(*device, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetID(), 0xFFFD);
    // Fills the tree down to ID 0x8000. From 0xFFFE that makes 0x7FFF pipes, counting the two
    // created above.
    while (tree.GetCount() < CPipeTree::kMaximumCount)
        ASSERT_NE(tree.Create(*device, 0), nullptr);
    EXPECT_EQ(tree.Get(0x8000) != nullptr, true);
    EXPECT_EQ(tree.Create(*device, 0), nullptr); // 0x7FFF would read as an input
    tree.ReleaseAll();
    // The tree has released its pipes, so the fixture's pointer is cleared rather than left
    // dangling.
    pipe = nullptr;
}

TEST_F(PipeTest, OpenGreetsThePeerAndRefusesLowNumbersAndAFullList)
{
    // 0x8000 is still too low for a peer, and the refusal comes before any greeting is sent.
    EXPECT_EQ(pipe->Open(Peer(0x100, 0x8000)), CPipe::kResultNumberTooLow);
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(pipe->Open(Peer(0x100)), 0);
    const auto sent = Sent();
    // A device new to the destination table is probed once, by the table; then the Hello.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags, 0x2384); // the device-information probe
    EXPECT_EQ(sent[0].source, QVNS::Endpoint(device->GetIdentity(), 0));
    EXPECT_EQ(sent[1].flags, 0x37C4);
    EXPECT_EQ(sent[1].source, QVNS::Endpoint(device->GetIdentity(), 0xFFFE));
    EXPECT_EQ(sent[1].destinations, std::vector<QVNS::Endpoint>{Peer(0x100)});
    EXPECT_EQ(sent[1].codes[0] & 0xFF, 0x08u);
    EXPECT_EQ(sent[1].bodies[0], Hex("00 00 00")); // Hello, values not wanted
    ASSERT_EQ(handler.changes.size(), 1u);
    EXPECT_TRUE(handler.changes[0].present);
    // Opening it again greets it again (Hello and the pipe's own probe) but tells nobody.
    ASSERT_EQ(pipe->Open(Peer(0x100)), 0);
    const auto again = Sent();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].flags, 0x37C4);
    EXPECT_EQ(again[1].flags, 0x2384);
    EXPECT_EQ(handler.changes.size(), 1u);
    // Starts at 1 because Peer(0x100) is already in the list; the loop therefore ends with the
    // list exactly full.
    for (uint32_t n = 1; n < CPipe::kMaximumPeers; ++n)
        ASSERT_EQ(pipe->Open(Peer(0x100 + n)), 0);
    Sent();
    EXPECT_EQ(pipe->Open(Peer(0x999)), CPipe::kResultFull);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(pipe->GetPeerCount(), CPipe::kMaximumPeers);
}

TEST_F(PipeTest, TwoHellosTravelWhenOnePipeOpensAnother)
{
    CPipe* other = device->GetPipeTree().Create(*device, 0);
    ASSERT_NE(other, nullptr);
    const QVNS::Endpoint opener = Peer(0x300, 0xFFF0);
    // A Hello from a stranger adds it as a peer and is answered with a Hello. One from a known
    // peer is not answered, which ends the exchange; otherwise two pipes would go on greeting each
    // other.
    Take(*pipe, test::LocalEndpointFixture::Hello(opener, Hex("00")));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u) << "the table's probe of the new device, then the Hello";
    EXPECT_EQ(sent[0].flags, 0x2384);
    EXPECT_EQ(sent[1].destinations, std::vector<QVNS::Endpoint>{opener});
    EXPECT_EQ(sent[1].bodies[0], Hex("00 00 00"));
    EXPECT_TRUE(pipe->NeedsPreparing());
    ASSERT_EQ(handler.changes.size(), 1u);
    // The opener's answer comes from a known peer: not answered again.
    Take(*pipe, test::LocalEndpointFixture::Hello(opener, Hex("00")));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(handler.changes.size(), 1u);
    EXPECT_EQ(pipe->GetSenderCount(), 1);
    EXPECT_EQ(pipe->SendPeerControl70(), 0);
    // The Hello was given to the first pipe only, so the other one still has no peer to send to.
    EXPECT_EQ(other->SendPeerControl70(), CPipe::kResultNoPeer);
}

TEST_F(PipeTest, ARelayingPipeForwardsToTheOtherPeersOnly)
{
    // The second argument makes the difference: 1 creates a relaying pipe, 0 a plain one.
    CPipe* relay = device->GetPipeTree().Create(*device, 1);
    ASSERT_NE(relay, nullptr);
    PipeHandler seen;
    relay->AddNotificationHandler(&seen);
    OpenReachable(*relay, {Peer(0x100), Peer(0x200), Peer(0x300)});
    QVG::CQVContainerMessage container;
    Fill(container, Peer(0x200), relay->GetID(), {CreateTextMessageWithText(core, 3, 0, "hi")});
    relay->DeliverAppMessages(container);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x3784);
    // The message came from Peer(0x200), so that peer is left out and a single container serves
    // the remaining two.
    EXPECT_EQ(sent[0].destinations, (std::vector<QVNS::Endpoint>{Peer(0x100), Peer(0x300)}));
    EXPECT_EQ(sent[0].codes.size(), 1u);
    EXPECT_EQ(seen.messages, std::vector<uint16_t>{0x8206});
    // The plain pipe only hands it on.
    OpenReachable(*pipe, {Peer(0x100), Peer(0x200)});
    // The container still carries the relay's ID. Delivering straight to a pipe skips the tree's
    // lookup, so the plain pipe takes it all the same.
    pipe->DeliverAppMessages(container);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(handler.messages.size(), 1u);
}

TEST_F(PipeTest, LargeTransfersWaitForEachPeersAcknowledgement)
{
    OpenReachable(*pipe, {Peer(0x100), Peer(0x200)});
    // A data transfer goes out although flush is false, and it holds the pipe until both peers
    // have acknowledged. A second one is refused as busy, even with flush set.
    ASSERT_EQ(Send(*pipe, CreateDataTransferMessageWithID(core, 1), false), 0);
    EXPECT_EQ(Sent().size(), 1u); // sent at once
    EXPECT_TRUE(pipe->IsHeld());
    EXPECT_EQ(Send(*pipe, CreateDataTransferMessageWithID(core, 1), true), CPipe::kResultBusy);
    // The same peer acknowledging twice, or a stranger, releases nothing.
    Take(*pipe, Control(ControlCode::kReadyAcknowledgement, Peer(0x100), true));
    Take(*pipe, Control(ControlCode::kReadyAcknowledgement, Peer(0x100), true));
    Take(*pipe, Control(ControlCode::kReadyAcknowledgement, Peer(0x900), true));
    EXPECT_TRUE(pipe->IsHeld());
    EXPECT_EQ(handler.ready, 0);
    // The missing acknowledgement: 0x100 counted once despite answering twice, and 0x900 is no
    // peer. With 0x200 the set is complete, and the handler hears exactly one ready call.
    Take(*pipe, Control(ControlCode::kReadyAcknowledgement, Peer(0x200), true));
    EXPECT_FALSE(pipe->IsHeld());
    EXPECT_EQ(handler.ready, 1);
    // A peer that goes while its acknowledgement is awaited does not hold the pipe.
    ASSERT_EQ(Send(*pipe, CreateDataTransferMessageWithID(core, 1), true), 0);
    Take(*pipe, Control(ControlCode::kReadyAcknowledgement, Peer(0x100), true));
    EXPECT_TRUE(pipe->IsHeld());
    // Closing the peer removes the last outstanding acknowledgement, so it frees the pipe and
    // reports ready just as an answer would.
    ASSERT_EQ(pipe->Close(Peer(0x200)), 0);
    EXPECT_FALSE(pipe->IsHeld());
    EXPECT_EQ(handler.ready, 2);
    EXPECT_EQ(Send(*pipe, CreateDataTransferMessageWithID(core, 1), true), 0);
}

TEST_F(PipeTest, APeerChangeMakesTheNextBatchLeaveThatPeerOut)
{
    OpenReachable(*pipe, {Peer(0x100), Peer(0x200)});
    ASSERT_EQ(Send(*pipe, CreateTextMessageWithText(core, 1, 0, "a"), false), 0);
    EXPECT_TRUE(Sent().empty()); // batched
    Take(*pipe, Control(ControlCode::kDisconnectNotice, Peer(0x200)));
    EXPECT_TRUE(pipe->NeedsPreparing());
    ASSERT_EQ(Send(*pipe, CreateTextMessageWithText(core, 1, 0, "b"), true), 0);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    // Only the last container is checked, since "a" was batched while both peers were present and
    // may travel separately from "b".
    EXPECT_EQ(sent.back().destinations, std::vector<QVNS::Endpoint>{Peer(0x100)});
}

TEST_F(PipeTest, SendResultsWithoutPeersAndUnconfirmedPeers)
{
    EXPECT_EQ(Send(*pipe, CreateTextMessageWithText(core, 1, 0, "a"), true), CPipe::kResultNoPeer);
    // The signal code is checked before the peers: the pipe has none here, yet 0x0001 gives
    // kResultSignalNotAllowed, while 0x1001 gets as far as kResultNoPeer.
    EXPECT_EQ(pipe->SendSignal(0x0001, 0, 0, 0, 0, nullptr, nullptr), CPipe::kResultSignalNotAllowed);
    EXPECT_EQ(pipe->SendSignal(0x1001, 0, 0, 0, 0, nullptr, nullptr), CPipe::kResultNoPeer);
    ASSERT_EQ(pipe->Open(Peer(0x100)), 0); // unconfirmed until heard
    Sent();
    // kResultUnconfirmed is not a refusal, as one container goes out all the same. The signal
    // below behaves alike and needs no Flush.
    EXPECT_EQ(Send(*pipe, CreateTextMessageWithText(core, 1, 0, "a"), true), CPipe::kResultUnconfirmed);
    EXPECT_EQ(pipe->Flush(), 0);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(pipe->SendSignal(0x1001, 0, 0, 0, 0, "x", nullptr), CPipe::kResultUnconfirmed);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(pipe->GetConnectionState(), 3);
}

TEST_F(PipeTest, LostAndFoundDevicesAreReportedAndPeersKept)
{
    OpenReachable(*pipe, {Peer(0x100), QVNS::Endpoint(14, 5, 0x100, 2, 0xFFFE), Peer(0x200)});
    // Opening already reported each peer as present, so the list is cleared to count just the
    // losses.
    handler.changes.clear();
    device->GetPipeTree().OnDeviceLost(QVNS::DeviceID(14, 5, 0x100, 0));
    ASSERT_EQ(handler.changes.size(), 2u); // the root and its sub-device
    EXPECT_FALSE(handler.changes[0].present);
    EXPECT_EQ(pipe->GetPeerCount(), 3);
    device->GetPipeTree().RenumberPeers(QVNS::DeviceID(14, 5, 0x200, 0), 0x201);
    // Renumbering changes the peer in place: it keeps index 2, its position in the order of
    // opening, and is reported as present.
    EXPECT_EQ(pipe->GetPeer(2), Peer(0x201));
    EXPECT_TRUE(handler.changes.back().present);
}

TEST_F(PipeTest, MessagesForAnUnknownPipeAreDroppedWithALine)
{
    TestSupport::LogCapture log;
    QVG::CQVContainerMessage container;
    Fill(container, Peer(0x100), 0x9000, {CreateTextMessageWithText(core, 1, 0, "a")});
    // Goes through the tree, which looks the pipe up by ID. Only 0xFFFE exists in this test, so
    // 0x9000 finds nothing.
    device->GetPipeTree().DeliverAppMessages(0x9000, container);
    EXPECT_TRUE(log.Contains("unknown pipe"));
    EXPECT_TRUE(handler.messages.empty());
    EXPECT_TRUE(Sent().empty());
}

} // namespace
} // namespace QVMOXI
