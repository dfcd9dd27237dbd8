/*
 * Tests the link protocol alone, on one thread, with a fake transport below it and a recording
 * handler above it. Frames go in as bytes through OnBytes, time moves only when a test advances
 * the manual clock, and Tick then lets the protocol act on the time passed. The results are read
 * from the frames the transport collected, the events the handler recorded and the connection
 * state. Setup must come before Connect, and an acceptance frame must follow before data is
 * delivered.
 */
#include "net/link/CQVXMOXIMsgLinkTransportProtocol.h"

#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/net/link/FakeTransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QVGTest
{
namespace
{

using Protocol = CQVXMOXIMsgLinkTransportProtocol;

/** Records what the protocol reports, in order. */
class RecordingHandler final : public IMessageLinkTransportProtocolHandler
{
  public:
    void OnData(const uint8_t* payload, uint16_t length) noexcept override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copies the payload, so the record does not depend on the fed buffer, which is often a
        // temporary.
        data.emplace_back(payload, payload + length);
        events.push_back("data");
    }
    void OnInfo(const uint8_t*, uint16_t, uint32_t) noexcept override { Add("info"); }
    void OnConnectionState(bool connected) noexcept override
    {
        Add(connected ? "connected" : "disconnected");
    }
    void OnFlowControl(uint8_t) noexcept override { Add("flow"); }

    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events;
    }

    std::vector<std::vector<uint8_t>> data;
    std::vector<std::string> events;

  private:
    void Add(const char* event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back(event);
    }
    std::mutex mutex_;
};

/** A protocol set up on a fake transport, fed directly (the protocol itself
    does not register with the transport; the message link does). */
class ProtocolTest : public ::testing::Test
{
  protected:
    // The clock is put in place through scope_ before the protocol is built, so the protocol's
    // time is the test's time from the start.
    ProtocolTest() : clock_(10000000, 1000000ull * 1000000), scope_(clock_)
    {
        // Sleeping only records the length and moves the manual clock, so waits cost no real time
        // and can be compared exactly.
        protocol_.SetSleepFunction(
            [this](uint32_t ms)
            {
                sleeps_.push_back(ms);
                clock_.AdvanceMilliseconds(ms);
            });
        // The last argument is the option: 1 turns keepalive pings on, and Connect sends it as the
        // request's payload.
        EXPECT_TRUE(protocol_.Setup(transport_.GetCallbacks(), &handler_, 1));
    }

    void Feed(const std::vector<uint8_t>& bytes)
    {
        protocol_.OnBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void Advance(uint32_t ms) { clock_.AdvanceMilliseconds(ms); }

    /** Connect and let the manager accept; the frames sent so far are dropped. */
    void ConnectAccepted()
    {
        // An ASSERT in a helper leaves only the helper; the calling test runs on and fails at its
        // own checks.
        ASSERT_TRUE(protocol_.Connect());
        Feed(MakeFrame(LinkFrameType::kConnectAccepted));
        ASSERT_TRUE(protocol_.IsConnected());
        transport_.TakeFrames();
    }

    // The order of these members matters: scope_ needs clock_, and protocol_, declared after the
    // transport and the handler, is destroyed while both still exist.
    CManualClockSource clock_;
    CScopedClockSource scope_;
    CFakeTransport transport_;
    RecordingHandler handler_;
    Protocol protocol_;
    std::vector<uint32_t> sleeps_;
};

TEST(ProtocolSetupTest, RefusesMissingPartsAndStartsClosed)
{
    CFakeTransport transport;
    RecordingHandler handler;
    Protocol protocol;
    EXPECT_EQ(protocol.GetConnectionState(), Protocol::kStateClosed);
    // The interval is 500 before Setup and 10000 after it, so the value also shows that the
    // refused setups below did not count.
    EXPECT_EQ(protocol.GetReconnectInterval(), 500u);
    EXPECT_FALSE(protocol.SendFrame(LinkFrameType::kPing, nullptr, 0)) << "not set up";

    EXPECT_FALSE(protocol.Setup(nullptr, &handler, 1));
    EXPECT_FALSE(protocol.Setup(transport.GetCallbacks(), nullptr, 1));
    // A copy of the callback table, so that removing send does not spoil the transport used
    // further down.
    TransportCallbacks noSend = *transport.GetCallbacks();
    noSend.send = nullptr;
    EXPECT_FALSE(protocol.Setup(&noSend, &handler, 1));
    EXPECT_FALSE(protocol.IsSetUp());

    ASSERT_TRUE(protocol.Setup(transport.GetCallbacks(), &handler, 1));
    EXPECT_EQ(protocol.GetReconnectInterval(), 10000u);
    EXPECT_TRUE(protocol.SendFrame(LinkFrameType::kPing, nullptr, 0));
    // The size limit is checked before sending: the single ping in the transport's list below
    // proves that this frame never got there.
    EXPECT_FALSE(protocol.SendFrame(LinkFrameType::kHostData, std::vector<uint8_t>(1421).data(), 1421));

    protocol.Shutdown();
    EXPECT_FALSE(protocol.SendFrame(LinkFrameType::kPing, nullptr, 0)) << "after shutdown";
    EXPECT_EQ(transport.GetTypes(), std::vector<uint16_t>{LinkFrameType::kPing});
    EXPECT_EQ(transport.GetMalformedCount(), 0u);
}

TEST_F(ProtocolTest, ConnectSendsTheOptionAndAcceptanceConnects)
{
    ASSERT_TRUE(protocol_.Connect());
    // Disconnected means that a connection is wanted but not accepted yet; closed means that none
    // is wanted. Only the former lets an acceptance through.
    EXPECT_EQ(protocol_.GetConnectionState(), Protocol::kStateDisconnected);
    const std::vector<SentFrame> sent = transport_.TakeFrames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, LinkFrameType::kConnectRequest);
    EXPECT_EQ(sent[0].payload, std::vector<uint8_t>{1});

    Feed(MakeFrame(LinkFrameType::kConnectAccepted));
    EXPECT_TRUE(protocol_.IsConnected());
    Feed(MakeFrame(LinkFrameType::kConnectAccepted)); // a second one changes nothing
    EXPECT_FALSE(protocol_.Connect()) << "already connected";
    EXPECT_EQ(handler_.Events(), std::vector<std::string>{"connected"});
}

// An acceptance may still be on its way when the host disconnects. It must not reopen a link that
// was closed on purpose, nor report a second "connected".
TEST_F(ProtocolTest, ConnectAcceptedAfterDisconnectIsIgnored)
{
    ConnectAccepted();
    ASSERT_TRUE(protocol_.Disconnect());
    EXPECT_EQ(protocol_.GetConnectionState(), Protocol::kStateClosed);
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kDisconnect});
    EXPECT_FALSE(protocol_.Disconnect()) << "already closed";

    Feed(MakeFrame(LinkFrameType::kConnectAccepted));
    EXPECT_EQ(protocol_.GetConnectionState(), Protocol::kStateClosed);
    EXPECT_EQ(handler_.Events(), (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(ProtocolTest, DataIsDeliveredOnlyWhileConnected)
{
    // The same frame is fed in all three states, so only the state can decide whether the payload
    // arrives.
    const std::vector<uint8_t> data = MakeFrame(LinkFrameType::kManagerData, {1, 2, 3});
    Feed(data); // closed
    ASSERT_TRUE(protocol_.Connect());
    Feed(data); // connecting
    EXPECT_TRUE(handler_.data.empty());

    Feed(MakeFrame(LinkFrameType::kConnectAccepted));
    Feed(data);
    ASSERT_EQ(handler_.data.size(), 1u);
    EXPECT_EQ(handler_.data[0], (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ProtocolTest, EnterBootloaderIsAnsweredWithCThenEAfter50ms)
{
    std::vector<std::string> order;
    // Sends and sleeps go into one list, since the pause must lie between the two answers and
    // separate records could not show that.
    transport_.SetSendHook(
        [&](const SentFrame&)
        {
            order.push_back("send");
            return true;
        });
    protocol_.SetSleepFunction(
        [&](uint32_t ms)
        {
            order.push_back("sleep " + std::to_string(ms));
            Advance(ms);
        });
    Feed(MakeFrame(LinkFrameType::kEnterBootloader));
    EXPECT_EQ(order, (std::vector<std::string>{"send", "sleep 50", "send"}));
    const std::vector<SentFrame> sent = transport_.GetFrames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, LinkFrameType::kEnterBootloaderAnswer);
    EXPECT_TRUE(sent[0].payload.empty());
    EXPECT_EQ(sent[1].type, LinkFrameType::kInformationReply);
    EXPECT_EQ(sent[1].payload, std::vector<uint8_t>{0});
}

TEST_F(ProtocolTest, HousekeepingFramesAndIgnoredTypes)
{
    // The reply carries a single 0 and not the request's 5 and 6, and it is sent although the link
    // is still closed.
    Feed(MakeFrame(LinkFrameType::kInformationRequest, {5, 6}));
    const std::vector<SentFrame> sent = transport_.TakeFrames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, LinkFrameType::kInformationReply);
    EXPECT_EQ(sent[0].payload, std::vector<uint8_t>{0});

    EXPECT_FALSE(protocol_.GetAckEvent().IsSignalled());
    // The acknowledgement event is signalled in the closed state too; it does not need a
    // connection.
    Feed(MakeFrame(LinkFrameType::kAcknowledgement, {1}));
    EXPECT_TRUE(protocol_.GetAckEvent().IsSignalled());

    ConnectAccepted();
    // These types must pass without an answer, without data for the handler and without a change
    // of state, even while connected.
    for (uint16_t type : {0x5000, 0x6000, 0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xE000, 0xF000})
    {
        SCOPED_TRACE(type);
        Feed(MakeFrame(type, {1}));
    }
    EXPECT_EQ(transport_.GetFrameCount(), 0u);
    EXPECT_TRUE(handler_.data.empty());
    EXPECT_TRUE(protocol_.IsConnected());
}

TEST_F(ProtocolTest, KeepalivePingsAndDeclaresTheLinkLost)
{
    ConnectAccepted();
    // The first tick pings (no ping yet); answered at once.
    protocol_.Tick();
    EXPECT_EQ(transport_.TakeFrames().size(), 1u);
    Feed(MakeFrame(LinkFrameType::kPingAnswer));

    // Both limits are strict. At exactly 1000 ms no ping goes out, at 1001 ms one does; an
    // unanswered ping is still tolerated at 2000 ms and ends the connection at 2001 ms.
    Advance(1000);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetFrameCount(), 0u) << "1000 ms after the ping";
    Advance(1);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kPing}) << "1001 ms after the ping";
    transport_.TakeFrames();

    // Unanswered: nothing more until more than 2000 ms have passed.
    Advance(2000);
    protocol_.Tick();
    EXPECT_TRUE(protocol_.IsConnected()) << "2000 ms after the ping";
    EXPECT_EQ(transport_.GetFrameCount(), 0u);
    Advance(1);
    protocol_.Tick();
    EXPECT_EQ(protocol_.GetConnectionState(), Protocol::kStateDisconnected) << "2001 ms after the ping";
    EXPECT_EQ(handler_.Events(), (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(ProtocolTest, ConnectRequestRepeatsAfterTenSecondsWithoutFrames)
{
    ASSERT_TRUE(protocol_.Connect());
    transport_.TakeFrames();
    // The interval must be exceeded, not just reached: 10,000 ms sends nothing and one more
    // millisecond repeats the request.
    Advance(10000);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetFrameCount(), 0u) << "10,000 ms";
    Advance(1);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kConnectRequest}) << "10,001 ms";
    transport_.TakeFrames();

    // A counted frame (an information request) restarts the interval.
    Advance(5000);
    Feed(MakeFrame(LinkFrameType::kInformationRequest));
    transport_.TakeFrames();
    // By now 15,000 ms have passed since the last request but only 10,000 since the information
    // request, so silence here proves that the received frame restarted the count.
    Advance(10000);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetFrameCount(), 0u);
    Advance(1);
    protocol_.Tick();
    EXPECT_EQ(transport_.GetTypes(), std::vector<uint16_t>{LinkFrameType::kConnectRequest});
}

TEST_F(ProtocolTest, WithoutKeepaliveNoPingsAreSent)
{
    CFakeTransport transport;
    RecordingHandler handler;
    Protocol protocol;
    // Option 0 turns keepalive off. This protocol is separate from the fixture's, whose manual
    // clock it shares.
    ASSERT_TRUE(protocol.Setup(transport.GetCallbacks(), &handler, 0));
    ASSERT_TRUE(protocol.Connect());
    // The acceptance is spelled out as raw bytes, so this test does not lean on MakeFrame to build
    // it.
    const uint8_t accepted[] = {0xEF, 0x51, 0x00, 0x00, 0x8D, 0x4D, 0x46, 0x86};
    protocol.OnBytes(accepted, sizeof(accepted));
    ASSERT_TRUE(protocol.IsConnected());
    // Five steps of 3000 ms make 15,000 ms, longer than the ping interval, the answer timeout and
    // the reconnect interval. The link must still stay up with nothing sent but the first request.
    for (int i = 0; i < 5; ++i)
    {
        Advance(3000);
        protocol.Tick();
    }
    EXPECT_EQ(transport.GetTypes(), std::vector<uint16_t>{LinkFrameType::kConnectRequest});
    EXPECT_TRUE(protocol.IsConnected());
}

TEST_F(ProtocolTest, FailedAnswerSendsDoNotStopTheReceivePath)
{
    // The reading thread's own sends fail (the transport has lost the
    // socket): the frames behind them in the chunk are still handled.
    ConnectAccepted();
    transport_.SetSendResult(false);
    // Both frames arrive in one chunk. The reply to the first fails, and the data behind it must
    // reach the handler all the same.
    Feed(
        Concat({MakeFrame(LinkFrameType::kInformationRequest), MakeFrame(LinkFrameType::kManagerData, {4})}));
    EXPECT_EQ(handler_.data.size(), 1u);
    EXPECT_FALSE(protocol_.SendFlowControl(kLinkFlowStop));
}

TEST_F(ProtocolTest, LoseConnectionOnlyWhileConnected)
{
    // Refused while closed, and again below while disconnected, so one loss is reported once.
    EXPECT_FALSE(protocol_.LoseConnection());
    ConnectAccepted();
    EXPECT_TRUE(protocol_.LoseConnection());
    EXPECT_EQ(protocol_.GetConnectionState(), Protocol::kStateDisconnected);
    EXPECT_FALSE(protocol_.LoseConnection());
    EXPECT_EQ(handler_.Events(), (std::vector<std::string>{"connected", "disconnected"}));
}

} // namespace
} // namespace QVGTest
