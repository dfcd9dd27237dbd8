/*
 * Drives CFlowControl through a fake owner whose clock and send result are plain fields. On the
 * outgoing side, Send passes a message of chosen size through CheckOutgoing and Acknowledge plays
 * the peer's answer. On the incoming side, Receive counts bytes and SendAcknowledgements turns
 * them into containers that land in owner.sent. An acknowledgement is ignored until something was
 * sent to that peer, which is why several tests begin with a small Send.
 */
#include "host/core/FlowControl.h"

#include "host/messages/AppInternalControlMessage.h"
#include "net/wire/LMMessages.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

const QVNS::DeviceID kPeer(0x000E, 0x0001, 0x1234, 0);
// Differs from kPeer only in the last part, the sub-number, so both must lead to the same record.
const QVNS::DeviceID kPeerSub(0x000E, 0x0001, 0x1234, 3);
const QVNS::DeviceID kOther(0x000E, 0x0002, 0x0042, 0);
const QVNS::DeviceID kLocal(0x0001, 0x0001, 0x0777, 0);

/** The core as flow control sees it: a driven clock, recorded sends and rechecks. */
class FakeFlowOwner : public IFlowControlOwner
{
  public:
    IMOXIObjectCore* GetFlowObjectCore() noexcept override { return &core; }
    bool SendFlowContainer(QVG::CQVContainerMessage& container) noexcept override
    {
        // Recorded before the result is given, so a send that is told to fail still shows up in
        // sent.
        sent.push_back(Record(container));
        return sendResult;
    }
    void RequestFlowRecheck() noexcept override { ++rechecks; }
    void WakeFlowThread() noexcept override { ++wakes; }
    uint32_t GetFlowTime() noexcept override { return now; }

    FakeObjectCore core;
    std::vector<SentContainer> sent;
    bool sendResult = true;
    int rechecks = 0;
    int wakes = 0;
    uint32_t now = 1000;
};

/** An acknowledgement's fields as they travelled. */
struct Acknowledgement
{
    uint16_t count = 0;
    uint32_t window = 0;
};

Acknowledgement ReadAcknowledgement(const SentContainer& sent)
{
    EXPECT_EQ(sent.flags, CFlowControl::kAcknowledgementHeader);
    EXPECT_EQ(sent.groupMask, 0u);
    EXPECT_EQ(sent.bodies.size(), 1u);
    const Bytes& body = sent.bodies.front();
    EXPECT_EQ(body.size(), 8u);
    // EXPECT_EQ only reports and goes on, so this return keeps the reads below within the body.
    if (body.size() != 8)
        return {};
    EXPECT_EQ(body[0], ControlCode::kFlowAcknowledgement);
    Acknowledgement ack;
    // The low byte comes first: 0xF4 0x01 gives 0x01F4, which is 500.
    ack.count = static_cast<uint16_t>(body[2] | body[3] << 8);
    // The top byte is made unsigned before the shift, because a value of 0x80 or more shifted by
    // 24 does not fit an int. A window of 4000 travels as 0xA0 0x0F 0x00 0x00.
    ack.window = static_cast<uint32_t>(body[4] | body[5] << 8 | body[6] << 16 | static_cast<uint32_t>(body[7]) << 24);
    return ack;
}

class FlowControlTest : public ::testing::Test
{
  protected:
    /** A flow-controlled message whose payload is exactly size bytes. */
    CAppInternalControlMessage* MakeMessage(uint16_t size)
    {
        auto* message = new CAppInternalControlMessage(&owner.core, false, ControlCode::kTextValueReport);
        const auto bare = static_cast<uint16_t>(Append(*message).body.size());
        // The message is measured without text and then filled up with single-byte characters, so
        // size covers everything it adds to a container. It must not be below the bare size, or
        // the difference would be negative and become a huge string length. The caller releases
        // the message.
        message->SetText(std::string(size - bare, 'x').c_str());
        EXPECT_EQ(Append(*message).body.size(), size);
        return message;
    }

    /** Sends size bytes to peer through CheckOutgoing. */
    QVNS::Result Send(uint16_t size, const QVNS::DeviceID& peer = kPeer)
    {
        QVG::CQVContainerMessage container;
        PrepareContainer(container);
        EXPECT_EQ(container.SetDestinationEndpoint(QVNS::Endpoint(peer, 2)), QVNS::kResultDone);
        CAppInternalControlMessage* message = MakeMessage(size);
        // The container is filled but does not go out; what outlives this call is the count that
        // flow keeps for the peer.
        const QVNS::Result result = flow.CheckOutgoing(container, message);
        message->Release();
        return result;
    }

    /** The peer acknowledges count bytes with window. */
    void Acknowledge(uint16_t count, uint32_t window, const QVNS::DeviceID& peer = kPeer)
    {
        CAppInternalControlMessage* ack = CreateFlowAcknowledgement(&owner.core, count, window);
        ASSERT_NE(ack, nullptr);
        // The source tells OnAcknowledge whose record to update.
        ack->SetSource(QVNS::Endpoint(peer, 0));
        flow.OnAcknowledge(*ack);
        ack->Release();
    }

    /** A received flow-controlled message of size bytes from sender. */
    void Receive(uint16_t size, const QVNS::DeviceID& sender = kPeer, const QVNS::DeviceID& receiver = kLocal)
    {
        auto* message = new CAppInternalControlMessage(&owner.core, false, ControlCode::kTextValueReport);
        message->SetSource(QVNS::Endpoint(sender, 4));
        // Set by hand, because this message never travelled. The amount counted is this size and
        // not the length of the message itself.
        message->SetReceivedSize(size);
        flow.CountIncoming(*message, receiver);
        message->Release();
    }

    FakeFlowOwner owner;
    // Declared after owner, to which it refers, so that it is built later and destroyed earlier.
    CFlowControl flow{owner};
};

TEST_F(FlowControlTest, AWindowOfOneThousandClosesAfterTwelveHundredBytesAndAnAcknowledgementReopensIt)
{
    Send(40); // the record exists
    Acknowledge(0, 1000);
    // 600 bytes fit into the window of 1000. The second message brings the count to 1200 and is
    // the one reported as over.
    EXPECT_EQ(Send(600), QVNS::kFlowWithinWindow);
    EXPECT_FALSE(flow.IsWindowExceeded(kPeer));
    EXPECT_EQ(Send(600), QVNS::kFlowOverWindow);
    EXPECT_TRUE(flow.IsWindowExceeded(kPeerSub)) << "the sub-number is not part of the key";
    // Compared with an earlier reading, because the first acknowledgement may have asked for a
    // recheck of its own.
    const int before = owner.rechecks;
    Acknowledge(200, 1000);
    EXPECT_EQ(owner.rechecks, before + 1);
    EXPECT_FALSE(flow.IsWindowExceeded(kPeer));
    EXPECT_EQ(flow.GetPeerSentCount(kPeer), 200u);
}

TEST_F(FlowControlTest, PeersWithoutAnAnnouncedWindowAreNeverOverAndNoAcknowledgementLeaves)
{
    // 100000 bytes in all, yet with no window announced there is nothing to exceed.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Send(1000), QVNS::kFlowWithinWindow);
    EXPECT_FALSE(flow.IsWindowExceeded(kPeer));
    // The same holds for the other direction: with no incoming window set, the received bytes do
    // not even create a record.
    Receive(500);
    flow.SendAcknowledgements();
    EXPECT_TRUE(owner.sent.empty());
    EXPECT_EQ(flow.GetIncomingCount(), 0u);
}

TEST_F(FlowControlTest, SeventyKibibytesBetweenAcknowledgementsAreStillOver)
{
    Send(40);
    Acknowledge(0, 0xFFFF);
    QVNS::Result last = QVNS::kFlowWithinWindow;
    // 70 times 1024 is 71680, which cut to 16 bits would be 6144 and look well within 65535.
    for (int i = 0; i < 70; ++i)
        last = Send(1024);
    EXPECT_EQ(last, QVNS::kFlowOverWindow) << "a 16-bit count would have wrapped below the window";
    // The limit is passed at the 64th message, 65536 against 65535, and the six after it are
    // counted as well. The 40 bytes sent before the window was announced are not part of the sum.
    EXPECT_EQ(flow.GetPeerSentCount(kPeer), 70u * 1024u);
    EXPECT_TRUE(flow.IsWindowExceeded(kPeer));
}

TEST_F(FlowControlTest, AnExceededWindowIsForgottenFiveHundredMillisecondsLater)
{
    Send(40);
    Acknowledge(0, 100);
    EXPECT_EQ(Send(600), QVNS::kFlowOverWindow);
    EXPECT_TRUE(flow.IsWindowExceeded(kPeer)); // noted at 1000
    owner.now = 1300;
    flow.Age(owner.now);
    EXPECT_TRUE(flow.IsWindowExceeded(kPeer)) << "300 ms is not yet long enough";
    const int before = owner.rechecks;
    // 501 ms after the window was exceeded, but only 201 ms after the pass at 1300, so this pass
    // is skipped. The one at 1540 comes 240 ms after that pass and runs.
    owner.now = 1501;
    flow.Age(owner.now);
    EXPECT_TRUE(flow.IsWindowExceeded(kPeer)) << "ageing runs at most every 230 ms";
    owner.now = 1540;
    flow.Age(owner.now);
    EXPECT_FALSE(flow.IsWindowExceeded(kPeer));
    // The window itself is dropped and not just the mark, so the peer stays unlimited until it
    // announces one again.
    EXPECT_EQ(flow.GetPeerWindow(kPeer), 0u);
    EXPECT_EQ(owner.rechecks, before + 1);
    EXPECT_EQ(Send(1000), QVNS::kFlowWithinWindow) << "the peer is unlimited again";
}

TEST_F(FlowControlTest, AnAcknowledgementFromAnUnknownPeerIsIgnored)
{
    // Nothing was sent to kOther, and an acknowledgement alone must not create a record.
    Acknowledge(0, 1000, kOther);
    EXPECT_EQ(flow.GetOutgoingCount(), 0u);
    EXPECT_EQ(owner.rechecks, 0);
}

TEST_F(FlowControlTest, ReceivedBytesAreAcknowledgedPerPairWithTheWindow)
{
    // The window comes before the bytes: with neither a window nor a pause, Receive would leave
    // nothing to acknowledge.
    flow.SetIncomingWindow(4000);
    EXPECT_TRUE(owner.sent.empty()) << "nobody to acknowledge yet";
    Receive(300);
    // Adds to the 300 of the same pair, so that one acknowledgement carries 500, while kOther gets
    // its own with 50.
    Receive(200);
    Receive(50, kOther);
    flow.SendAcknowledgements();
    ASSERT_EQ(owner.sent.size(), 2u);
    // key order: kPeer (model 1) before kOther (model 2)
    const Acknowledgement first = ReadAcknowledgement(owner.sent[0]);
    EXPECT_EQ(first.count, 500);
    EXPECT_EQ(first.window, 4000u);
    EXPECT_EQ(owner.sent[0].source, QVNS::Endpoint(kLocal, 0));
    ASSERT_EQ(owner.sent[0].destinations.size(), 1u);
    EXPECT_EQ(owner.sent[0].destinations[0], QVNS::Endpoint(kPeer, 0));
    EXPECT_EQ(ReadAcknowledgement(owner.sent[1]).count, 50);
    owner.sent.clear();
    flow.SendAcknowledgements();
    EXPECT_TRUE(owner.sent.empty()) << "nothing new to acknowledge";
}

TEST_F(FlowControlTest, AnAcknowledgementCarriesAtMostTheLargestSixteenBitCount)
{
    flow.SetIncomingWindow(100000);
    // 80000 bytes do not fit the 16-bit count field. The count must stop at 65535 and not wrap to
    // 14464; the window has 32 bits and passes unchanged.
    for (int i = 0; i < 80; ++i)
        Receive(1000);
    flow.SendAcknowledgements();
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).count, 0xFFFF);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).window, 100000u);
}

TEST_F(FlowControlTest, ANewWindowAcknowledgesEveryPeerAgain)
{
    flow.SetIncomingWindow(1000);
    Receive(10);
    Receive(10, kOther);
    flow.SendAcknowledgements();
    // Drops the acknowledgements for the 10 bytes, so that those counted below come from
    // SetIncomingWindow alone, which sends without waiting for SendAcknowledgements.
    owner.sent.clear();
    flow.SetIncomingWindow(8000);
    ASSERT_EQ(owner.sent.size(), 2u);
    for (const SentContainer& sent : owner.sent)
    {
        EXPECT_EQ(ReadAcknowledgement(sent).count, 0xFFFF);
        EXPECT_EQ(ReadAcknowledgement(sent).window, 8000u);
    }
}

TEST_F(FlowControlTest, AFailedSendKeepsTheCountsForTheNextStep)
{
    flow.SetIncomingWindow(1000);
    Receive(10);
    Receive(20, kOther);
    owner.sendResult = false;
    flow.SendAcknowledgements();
    EXPECT_EQ(owner.sent.size(), 1u) << "the first failure stops the round";
    owner.sendResult = true;
    owner.sent.clear();
    // Both counts are still there: the 10 of the attempt that failed and the 20 that was not
    // tried.
    flow.SendAcknowledgements();
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).count, 10);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[1]).count, 20);
}

TEST_F(FlowControlTest, WhilePausedEveryAcknowledgementAnnouncesOneAndTheLastResumeAcknowledgesAll)
{
    flow.PauseIncoming(true);
    // Pauses nest, so two of them need two resumes.
    flow.PauseIncoming(true);
    // No incoming window is set in this test; the bytes are recorded because the flow is paused.
    Receive(100);
    Receive(100, kOther);
    flow.SendAcknowledgements();
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).window, CFlowControl::kPausedWindow);
    owner.sent.clear();
    flow.PauseIncoming(false);
    EXPECT_TRUE(owner.sent.empty()) << "still paused once";
    EXPECT_EQ(owner.wakes, 0);
    flow.PauseIncoming(false);
    ASSERT_EQ(owner.sent.size(), 2u);
    // The window is 0 because none was ever set, and the count is 0 because the 100 bytes already
    // went out with the round sent during the pause.
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).window, 0u);
    EXPECT_EQ(ReadAcknowledgement(owner.sent[0]).count, 0);
    EXPECT_EQ(owner.wakes, 1);
    flow.PauseIncoming(false);
    EXPECT_EQ(flow.GetPauseCount(), 0) << "the count never goes below 0";
}

TEST_F(FlowControlTest, ReacknowledgingADeviceMarksOnlyItsPairs)
{
    const QVNS::DeviceID otherLocal(0x0001, 0x0001, 0x0888, 0);
    flow.SetIncomingWindow(500);
    Receive(10, kPeer, kLocal);
    Receive(10, kPeer, otherLocal);
    flow.SendAcknowledgements();
    owner.sent.clear();
    // Both pairs have the same peer and differ in the local device, so only one may be sent again.
    // The sub-number 5 must not keep kLocal from being found.
    flow.ReacknowledgeDevice(QVNS::DeviceID(kLocal.maker, kLocal.model, kLocal.device, 5));
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0].source, QVNS::Endpoint(kLocal, 0));
}

TEST_F(FlowControlTest, TheManagersStopHoldsEveryPeerUntilItsGoOrAReset)
{
    flow.OnTransportFlowControl(QVG::CQVMessage_LM_TransportFlowControl(1));
    EXPECT_EQ(owner.rechecks, 1);
    EXPECT_EQ(Send(40), QVNS::kFlowStopped);
    // kOther has no record of its own, so the stop cannot depend on one.
    EXPECT_TRUE(flow.IsWindowExceeded(kOther));
    // 2 leaves an existing stop in place; 0 is what lifts it.
    flow.OnTransportFlowControl(QVG::CQVMessage_LM_TransportFlowControl(2));
    EXPECT_EQ(owner.rechecks, 1) << "no change, no recheck";
    flow.OnTransportFlowControl(QVG::CQVMessage_LM_TransportFlowControl(0));
    EXPECT_EQ(owner.rechecks, 2);
    EXPECT_EQ(Send(40), QVNS::kFlowWithinWindow);
    flow.OnTransportFlowControl(QVG::CQVMessage_LM_TransportFlowControl(1));
    // False because no peer had a window to zero. The stop is lifted all the same, so the result
    // says nothing about it.
    EXPECT_FALSE(flow.ResetPeers(QVNS::DeviceID()));
    EXPECT_FALSE(flow.IsTransportStopped()) << "a reconnection ends the stop";
}

TEST_F(FlowControlTest, ResetPeersZeroesTheNamedPeerOrAll)
{
    Send(40);
    Send(40, kOther);
    Acknowledge(50, 1000);
    Acknowledge(60, 1000, kOther);
    // The result tells whether anything was zeroed. The sub-number is ignored here too, so
    // kPeerSub resets the record of kPeer.
    EXPECT_TRUE(flow.ResetPeers(kPeerSub));
    EXPECT_EQ(flow.GetPeerWindow(kPeer), 0u);
    EXPECT_EQ(flow.GetPeerWindow(kOther), 1000u);
    EXPECT_FALSE(flow.ResetPeers(kPeer)) << "nothing left to zero";
    // An empty device names all peers.
    EXPECT_TRUE(flow.ResetPeers(QVNS::DeviceID()));
    EXPECT_EQ(flow.GetPeerWindow(kOther), 0u);
}

TEST_F(FlowControlTest, AMessageThatIsNotFlowControlledIsAppendedButNotCounted)
{
    Send(40);
    Acknowledge(0, 100);
    QVG::CQVContainerMessage container;
    PrepareContainer(container);
    ASSERT_EQ(container.SetDestinationEndpoint(QVNS::Endpoint(kPeer, 2)), QVNS::kResultDone);
    // An acknowledgement is exempt from flow control, so it goes into the container without
    // touching the peer's count.
    CAppInternalControlMessage* plain = CreateFlowAcknowledgement(&owner.core, 1, 2);
    EXPECT_EQ(flow.CheckOutgoing(container, plain), QVNS::kFlowWithinWindow);
    EXPECT_EQ(container.GetMessageCount(), 1);
    EXPECT_EQ(flow.GetPeerSentCount(kPeer), 0u);
    // Null is a legal argument and is answered as within the window.
    EXPECT_EQ(flow.CheckOutgoing(container, nullptr), QVNS::kFlowWithinWindow);
    plain->Release();
}

} // namespace
} // namespace test
} // namespace QVMOXI
