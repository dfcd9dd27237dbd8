#include "tools/ksr/NetworkManagerStandIn.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/link/LinkFrame.h"
#include "net/platform/Clock.h"
#include "net/platform/ManualClockSource.h"
#include "tests/support/WaitUntil.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using namespace QVG::LinkFrameType;
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kWaitMilliseconds = 5000;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port);
    return address;
}

/** Runs a stand-in on its own thread with every port chosen by the system. */
class StandInFixture : public ::testing::Test
{
protected:
    /** Lets a test change the options before the stand-in starts. */
    virtual void Configure(KsrStandIn::Options&) {}

    void SetUp() override
    {
        KsrStandIn::Options options;
        options.discoveryPorts = {0, 0};
        options.tcpPort = 0;
        options.score = 77;
        options.typeWord = 0x9123;
        options.hostLimit = 5;
        options.timeLimitMilliseconds = 60000;
        Configure(options);
        manager_ = std::make_unique<KsrStandIn::NetworkManager>(options, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_ += line + "\n";
        });
        ASSERT_TRUE(manager_->Open());
        runner_ = std::thread([this] { manager_->Run(stop_); });
    }

    void TearDown() override
    {
        stop_.store(true);
        if (runner_.joinable())
            runner_.join();
    }

    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }

    std::unique_ptr<KsrStandIn::NetworkManager> manager_;
    std::atomic<bool> stop_{false};
    std::thread runner_;
    std::mutex logMutex_;
    std::string log_;
};

/** A host's end of the link over a plain TCP socket. */
class FakeHost
{
public:
    explicit FakeHost(uint16_t port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(port);
        connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    }
    ~FakeHost() { close(socket_); }

    bool IsConnected() const { return connected_; }

    /** Connect request with the keepalive option, then the acceptance. */
    bool Join(uint8_t keepalive = 1)
    {
        Send(kConnectRequest, &keepalive, 1);
        return ReceiveType(kConnectAccepted);
    }

    /** Whether the manager closed this connection within the bounded wait;
        frames still arriving are read and kept. */
    bool WaitUntilClosed(int timeoutMilliseconds = kWaitMilliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd descriptor{socket_, POLLIN, 0};
            if (poll(&descriptor, 1, 20) <= 0)
                continue;
            uint8_t chunk[1500];
            const ssize_t received = recv(socket_, chunk, sizeof chunk, 0);
            if (received <= 0)
                return true;
        }
        return false;
    }

    int GetSocket() const { return socket_; }

    void Send(uint16_t type, const uint8_t* payload = nullptr, uint16_t length = 0)
    {
        uint8_t frame[QVG::kLinkMaxFrameSize];
        const uint32_t size = QVG::EncodeLinkFrame(type, payload, length, frame, sizeof frame);
        ASSERT_GT(size, 0u);
        ASSERT_EQ(send(socket_, frame, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
    }

    /** The next frame from the manager, or false after the bounded wait. */
    bool Receive(uint16_t& type, std::vector<uint8_t>& payload, int timeoutMilliseconds = kWaitMilliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (pending_.empty())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{socket_, POLLIN, 0};
            if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                return false;
            uint8_t chunk[1500];
            const ssize_t received = recv(socket_, chunk, sizeof chunk, 0);
            if (received <= 0)
                return false;
            parser_.Feed(chunk, static_cast<uint32_t>(received), [this](const QVG::LinkFrameView& frame) {
                pending_.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
            });
        }
        type = pending_.front().first;
        payload = pending_.front().second;
        pending_.erase(pending_.begin());
        return true;
    }

    bool ReceiveType(uint16_t expected)
    {
        uint16_t type = 0xFFFF;
        std::vector<uint8_t> payload;
        return Receive(type, payload) && type == expected;
    }

    /** A ping and its answer: the manager has handled everything sent before. */
    bool RoundTrip()
    {
        Send(kPing);
        return ReceiveType(kPingAnswer);
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    QVG::CLinkFrameParser parser_;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> pending_;
};

std::vector<uint8_t> SampleContainer(uint32_t groupMask)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(0x4344);
    container.SetGroupMask(groupMask);
    QVG::BlobRef blob = container.GetBlob();
    return std::vector<uint8_t>(blob.Get()->GetBytes(), blob.Get()->GetBytes() + blob.Get()->GetSize());
}

TEST_F(StandInFixture, AnswersASearchRequestOnEveryDiscoveryPortAtTheNamedReplyPort)
{
    const int reply = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = Loopback(0);
    ASSERT_EQ(bind(reply, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t size = sizeof local;
    getsockname(reply, reinterpret_cast<sockaddr*>(&local), &size);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    uint8_t request[QVG::kSearchRequestSize];
    QVG::EncodeSearchRequest(ntohs(local.sin_port), request);
    for (uint16_t port : manager_->GetDiscoveryPorts())
    {
        SCOPED_TRACE(port);
        const sockaddr_in target = Loopback(port);
        ASSERT_EQ(sendto(sender, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target),
                  static_cast<ssize_t>(sizeof request));
        pollfd descriptor{reply, POLLIN, 0};
        ASSERT_EQ(poll(&descriptor, 1, kWaitMilliseconds), 1);
        uint8_t answer[64];
        const ssize_t received = recv(reply, answer, sizeof answer, 0);
        QVG::ManagerInfo info;
        ASSERT_TRUE(QVG::ParseManagerInfo(answer, static_cast<uint32_t>(received), info));
        EXPECT_EQ(info.score, 77);
        EXPECT_EQ(info.tcpPort, manager_->GetTcpPort());
        EXPECT_EQ(info.typeWord, 0x9123);
        EXPECT_EQ(info.hostLimit, 5);
        EXPECT_EQ(info.hostCount, 0);
        EXPECT_EQ(info.kind, QVG::kManagerKind);
    }
    close(sender);
    close(reply);
}

TEST_F(StandInFixture, AcceptsAConnectRequestAndAnswersPings)
{
    FakeHost host(manager_->GetTcpPort());
    ASSERT_TRUE(host.IsConnected());
    const uint8_t keepalive = 1;
    host.Send(kConnectRequest, &keepalive, 1);
    EXPECT_TRUE(host.ReceiveType(kConnectAccepted));
    host.Send(kPing);
    EXPECT_TRUE(host.ReceiveType(kPingAnswer));
    EXPECT_NE(Log().find("host#1 rx connect request [0x01]"), std::string::npos) << Log();
}

TEST_F(StandInFixture, RelaysAHostsContainerToTheOtherConnectedHosts)
{
    FakeHost first(manager_->GetTcpPort());
    FakeHost second(manager_->GetTcpPort());
    const uint8_t keepalive = 1;
    for (FakeHost* host : {&first, &second})
    {
        host->Send(kConnectRequest, &keepalive, 1);
        ASSERT_TRUE(host->ReceiveType(kConnectAccepted));
    }
    const std::vector<uint8_t> container = SampleContainer(0x1234);
    first.Send(kHostData, container.data(), static_cast<uint16_t>(container.size()));

    uint16_t type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(second.Receive(type, payload));
    EXPECT_EQ(type, kManagerData);
    EXPECT_EQ(payload, container);
    // The stand-in handles one host's frames in order: the ping answer comes
    // before anything relayed back for the data sent ahead of the ping.
    first.Send(kPing);
    EXPECT_TRUE(first.ReceiveType(kPingAnswer)) << "the sender gets no copy of its own container";
    EXPECT_NE(Log().find("family 0x43 flags 0x4344"), std::string::npos) << Log();
}

TEST_F(StandInFixture, HoldsRelayedDataWhileAHostAsksToStopAndSendsItInOrderAfterGoOn)
{
    FakeHost sender(manager_->GetTcpPort());
    FakeHost receiver(manager_->GetTcpPort());
    const uint8_t keepalive = 1;
    for (FakeHost* host : {&sender, &receiver})
    {
        host->Send(kConnectRequest, &keepalive, 1);
        ASSERT_TRUE(host->ReceiveType(kConnectAccepted));
    }
    receiver.Send(kFlowControl, &QVG::kLinkFlowStop, 1);
    // The ping answer proves the stop frame was handled before the data below.
    receiver.Send(kPing);
    ASSERT_TRUE(receiver.ReceiveType(kPingAnswer));

    const std::vector<uint8_t> firstContainer = SampleContainer(1);
    const std::vector<uint8_t> secondContainer = SampleContainer(2);
    sender.Send(kHostData, firstContainer.data(), static_cast<uint16_t>(firstContainer.size()));
    sender.Send(kHostData, secondContainer.data(), static_cast<uint16_t>(secondContainer.size()));
    sender.Send(kPing);
    ASSERT_TRUE(sender.ReceiveType(kPingAnswer)) << "the sender is not told to stop: TCP holds it back";

    uint16_t type = 0;
    std::vector<uint8_t> payload;
    receiver.Send(kPing);
    EXPECT_TRUE(receiver.ReceiveType(kPingAnswer)) << "nothing relayed while stopped";
    receiver.Send(kFlowControl, &QVG::kLinkFlowGoOn, 1);
    ASSERT_TRUE(receiver.Receive(type, payload));
    EXPECT_EQ(payload, firstContainer);
    ASSERT_TRUE(receiver.Receive(type, payload));
    EXPECT_EQ(payload, secondContainer);
    EXPECT_TRUE(sender.RoundTrip()) << "nor told to go on";
}

TEST_F(StandInFixture, DoesNotRelayDataFromAHostBeforeItsConnectExchange)
{
    FakeHost early(manager_->GetTcpPort());
    FakeHost listener(manager_->GetTcpPort());
    const uint8_t keepalive = 1;
    listener.Send(kConnectRequest, &keepalive, 1);
    ASSERT_TRUE(listener.ReceiveType(kConnectAccepted));

    const std::vector<uint8_t> container = SampleContainer(3);
    early.Send(kHostData, container.data(), static_cast<uint16_t>(container.size()));
    early.Send(kPing);
    ASSERT_TRUE(early.ReceiveType(kPingAnswer));
    listener.Send(kPing);
    EXPECT_TRUE(listener.ReceiveType(kPingAnswer)) << "a host that has not connected is not relayed";
}

TEST(StandIn, StopsAtItsTimeLimit)
{
    KsrStandIn::Options options;
    options.discoveryPorts = {0};
    options.tcpPort = 0;
    options.timeLimitMilliseconds = 100;
    KsrStandIn::NetworkManager manager(options, nullptr);
    ASSERT_TRUE(manager.Open());
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread runner([&] {
        manager.Run(stop);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    const bool stoppedByItself = ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    lock.unlock();
    stop.store(true);
    runner.join();
    EXPECT_TRUE(stoppedByItself);
    EXPECT_EQ(manager.GetTcpPort(), 0) << "every socket is closed after Run";
}

} // namespace

namespace
{

using namespace std::chrono_literals;

std::vector<uint8_t> Numbered(uint32_t number, size_t size)
{
    std::vector<uint8_t> bytes(size, 0x5A);
    for (size_t i = 0; i < 4 && i < size; ++i)
        bytes[i] = static_cast<uint8_t>(number >> (8 * i));
    return bytes;
}

/** A stand-in whose session times follow a driven clock; the clock is
    installed before the stand-in starts. */
class DrivenStandIn : public StandInFixture
{
protected:
    void Configure(KsrStandIn::Options& options) override
    {
        options.maxHosts = 3;
        options.connectExchangeMilliseconds = 5000;
        options.silenceMilliseconds = 3001;
    }

    QVG::CManualClockSource clock_{10000000, 1000000000000ull};
    QVG::CScopedClockSource scope_{clock_};
};

TEST_F(DrivenStandIn, ConnectionsThatNeverConnectDoNotShutHostsOut)
{
    std::vector<std::unique_ptr<FakeHost>> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(std::make_unique<FakeHost>(manager_->GetTcpPort()));
    FakeHost probe(manager_->GetTcpPort());
    ASSERT_TRUE(probe.RoundTrip()) << "every silent socket has been accepted";

    // More silent sockets than the host limit, and hosts still get in.
    FakeHost first(manager_->GetTcpPort());
    FakeHost second(manager_->GetTcpPort());
    FakeHost third(manager_->GetTcpPort());
    EXPECT_TRUE(first.Join(0));
    EXPECT_TRUE(second.Join(0));
    EXPECT_TRUE(third.Join(0));
    EXPECT_EQ(manager_->GetConnectedHostCount(), 3u);
    FakeHost fourth(manager_->GetTcpPort());
    const uint8_t keepalive = 0;
    fourth.Send(kConnectRequest, &keepalive, 1);
    EXPECT_TRUE(fourth.WaitUntilClosed()) << "the limit counts hosts that connected";
    EXPECT_LE(manager_->GetConnectionCount(), 2u * 3u) << "waiting connections are bounded too";
}

TEST_F(DrivenStandIn, AConnectionWithoutAConnectRequestIsDroppedAfterAFewSeconds)
{
    FakeHost host(manager_->GetTcpPort());
    ASSERT_TRUE(host.Join(0));
    FakeHost silent(manager_->GetTcpPort());
    FakeHost stalled(manager_->GetTcpPort());
    const uint8_t half[2] = {0xEF, 0x51}; // a frame begun, never finished
    ASSERT_EQ(send(stalled.GetSocket(), half, sizeof half, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(host.RoundTrip());

    clock_.AdvanceMilliseconds(4900);
    ASSERT_TRUE(host.RoundTrip()); // the stand-in went round with the new time
    for (FakeHost* waiting : {&silent, &stalled})
    {
        pollfd descriptor{waiting->GetSocket(), POLLIN, 0};
        EXPECT_EQ(poll(&descriptor, 1, 0), 0) << "dropped before its time";
    }
    clock_.AdvanceMilliseconds(200);
    EXPECT_TRUE(silent.WaitUntilClosed());
    EXPECT_TRUE(stalled.WaitUntilClosed());
    EXPECT_TRUE(host.RoundTrip()) << "a connected host without keepalive is not timed";
}

TEST_F(DrivenStandIn, AHostThatPingsStaysAndOneSilentPastTheLossTimeIsDropped)
{
    FakeHost pinging(manager_->GetTcpPort());
    FakeHost silent(manager_->GetTcpPort());
    FakeHost withoutKeepalive(manager_->GetTcpPort());
    ASSERT_TRUE(pinging.Join());
    ASSERT_TRUE(silent.Join());
    ASSERT_TRUE(withoutKeepalive.Join(0));
    for (int step = 0; step < 3; ++step)
    {
        clock_.AdvanceMilliseconds(2000);
        ASSERT_TRUE(pinging.RoundTrip());
    }
    EXPECT_TRUE(silent.WaitUntilClosed()) << "silent for 6 s after asking for keepalive";
    EXPECT_TRUE(pinging.RoundTrip());
    EXPECT_TRUE(withoutKeepalive.RoundTrip()) << "a host that said it does not ping is not timed";
}

TEST_F(DrivenStandIn, AReceiverThatHoldsTheOthersUpTooLongIsDroppedAndTheSendersGoOn)
{
    FakeHost sender(manager_->GetTcpPort());
    FakeHost receiver(manager_->GetTcpPort());
    ASSERT_TRUE(sender.Join(0));
    ASSERT_TRUE(receiver.Join(0));
    receiver.Send(kFlowControl, &QVG::kLinkFlowStop, 1);
    ASSERT_TRUE(receiver.RoundTrip());
    // More than the held bound in small containers (they fit the sockets' buffers).
    for (uint32_t i = 0; i < 5000; ++i)
    {
        const std::vector<uint8_t> container = Numbered(i, 8);
        sender.Send(kHostData, container.data(), static_cast<uint16_t>(container.size()));
    }
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return manager_->GetCounters().sendersPaused > 0; }, 10s));

    clock_.AdvanceMilliseconds(1900);
    ASSERT_TRUE(receiver.RoundTrip()) << "still within its time";
    clock_.AdvanceMilliseconds(200);
    EXPECT_TRUE(receiver.WaitUntilClosed());
    EXPECT_TRUE(sender.RoundTrip()) << "the sender is read again";
    EXPECT_NE(Log().find("error: host#2 gone: held the other hosts up"), std::string::npos) << Log();
}

TEST_F(StandInFixture, AnEmptyDataFrameIsRefusedAndTheNextContainerStillRelayed)
{
    FakeHost sender(manager_->GetTcpPort());
    FakeHost receiver(manager_->GetTcpPort());
    ASSERT_TRUE(sender.Join());
    ASSERT_TRUE(receiver.Join());
    sender.Send(kHostData);
    const std::vector<uint8_t> container = Numbered(7, 40);
    sender.Send(kHostData, container.data(), static_cast<uint16_t>(container.size()));
    uint16_t type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(receiver.Receive(type, payload));
    EXPECT_EQ(payload, container);
    EXPECT_EQ(manager_->GetCounters().emptyDataRefused, 1u);
}

class SmallBoundsStandIn : public StandInFixture
{
protected:
    void Configure(KsrStandIn::Options& options) override
    {
        options.maxHeldContainers = 600;
        options.maxHeldBytes = 256u << 10;
        options.stallMilliseconds = 60000;
        options.frameLinesPerSecond = 0;
    }
};

struct FloodCase
{
    const char* name;
    uint32_t count;
    size_t size;
};

class HeldDataBounds : public SmallBoundsStandIn, public ::testing::WithParamInterface<FloodCase>
{
};

// While the receiver has stopped the flow the stand-in holds what it can
// within its bounds, then stops reading the sender (TCP pushes back); after
// go-on every container arrives, in order.
TEST_P(HeldDataBounds, AFloodToAStoppedHostIsHeldWithinBoundsAndDeliveredWhole)
{
    const FloodCase flood = GetParam();
    FakeHost sender(manager_->GetTcpPort());
    FakeHost receiver(manager_->GetTcpPort());
    ASSERT_TRUE(sender.Join(0));
    ASSERT_TRUE(receiver.Join(0));
    receiver.Send(kFlowControl, &QVG::kLinkFlowStop, 1);
    ASSERT_TRUE(receiver.RoundTrip());

    std::atomic<bool> sent{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < flood.count; ++i)
        {
            const std::vector<uint8_t> container = Numbered(i, flood.size);
            sender.Send(kHostData, container.data(), static_cast<uint16_t>(container.size()));
        }
        sent.store(true);
    });
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return manager_->GetCounters().sendersPaused > 0; }, 10s));
    EXPECT_TRUE(receiver.RoundTrip()) << "the stopped host itself is still served";
    const KsrStandIn::Counters held = manager_->GetCounters();
    EXPECT_LE(held.mostHeld, 600u);

    receiver.Send(kFlowControl, &QVG::kLinkFlowGoOn, 1);
    uint32_t next = 0;
    bool inOrder = true;
    while (next < flood.count)
    {
        uint16_t type = 0;
        std::vector<uint8_t> payload;
        if (!receiver.Receive(type, payload))
            break;
        if (type == kPingAnswer)
            continue;
        inOrder = inOrder && payload == Numbered(next, flood.size);
        ++next;
    }
    writer.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(next, flood.count) << "containers lost";
    EXPECT_TRUE(inOrder);
    EXPECT_LE(manager_->GetCounters().mostHeld, 600u);
}

INSTANTIATE_TEST_SUITE_P(Floods, HeldDataBounds,
                         ::testing::Values(FloodCase{"ManySmall", 3000, 8}, FloodCase{"Large", 2000, 1400}),
                         [](const ::testing::TestParamInfo<FloodCase>& flood) { return flood.param.name; });

TEST_F(StandInFixture, DiscoveryPortsCannotBeSharedByAnotherSocket)
{
    for (uint16_t port : manager_->GetDiscoveryPorts())
    {
        SCOPED_TRACE(port);
        const int intruder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        setsockopt(intruder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        const sockaddr_in local = Loopback(port);
        EXPECT_NE(bind(intruder, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        close(intruder);
    }
}

TEST_F(StandInFixture, ADatagramLongerThanItsBufferIsIgnoredNotAnsweredFromItsPrefix)
{
    auto replySocket = [] {
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = Loopback(0);
        bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof local;
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
        return std::make_pair(socket, ntohs(local.sin_port));
    };
    const auto [longReply, longPort] = replySocket();
    const auto [shortReply, shortPort] = replySocket();
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(manager_->GetDiscoveryPorts()[0]);

    uint8_t valid[QVG::kSearchRequestSize];
    QVG::EncodeSearchRequest(longPort, valid);
    std::vector<uint8_t> request(300, 0); // a valid request with 288 bytes of tail
    std::copy(valid, valid + sizeof valid, request.begin());
    ASSERT_EQ(sendto(sender, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                     sizeof target),
              300);
    QVG::EncodeSearchRequest(shortPort, valid);
    ASSERT_EQ(sendto(sender, valid, sizeof valid, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target),
              static_cast<ssize_t>(sizeof valid));

    pollfd answered{shortReply, POLLIN, 0};
    EXPECT_EQ(poll(&answered, 1, kWaitMilliseconds), 1);
    pollfd ignored{longReply, POLLIN, 0};
    EXPECT_EQ(poll(&ignored, 1, 0), 0) << "the cut datagram was answered";
    EXPECT_EQ(manager_->GetCounters().datagramsTruncated, 1u);
    close(sender);
    close(longReply);
    close(shortReply);
}

class RateLimitedStandIn : public StandInFixture
{
protected:
    void Configure(KsrStandIn::Options& options) override { options.frameLinesPerSecond = 5; }
};

TEST_F(RateLimitedStandIn, PerFrameLinesAreRateLimitedIntoCounters)
{
    FakeHost host(manager_->GetTcpPort());
    ASSERT_TRUE(host.Join());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(host.RoundTrip());
    TearDown();
    const std::string log = Log();
    size_t frameLines = 0;
    for (size_t at = log.find(" rx "); at != std::string::npos; at = log.find(" rx ", at + 1))
        ++frameLines;
    // 51 frames received and as many sent; a second or two of 5 lines each.
    EXPECT_LE(frameLines, 20u) << log;
    EXPECT_GE(manager_->GetCounters().frameLinesSuppressed, 60u);
    EXPECT_NE(log.find("counters: frames received 51 sent 51"), std::string::npos) << log;
}

class QuietStandIn : public StandInFixture
{
protected:
    void Configure(KsrStandIn::Options& options) override { options.quiet = true; }
};

TEST_F(QuietStandIn, KeepsOnlyConnectionsErrorsAndCounters)
{
    {
        FakeHost host(manager_->GetTcpPort());
        ASSERT_TRUE(host.Join());
        ASSERT_TRUE(host.RoundTrip());
    }
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return Log().find("host#1 gone") != std::string::npos; }));
    TearDown();
    const std::string log = Log();
    EXPECT_NE(log.find("host#1 connected from"), std::string::npos) << log;
    EXPECT_EQ(log.find(" rx "), std::string::npos) << log;
    EXPECT_EQ(log.find(" tx "), std::string::npos) << log;
    EXPECT_NE(log.find("counters: frames received 2 sent 2"), std::string::npos) << log;
}

TEST(StandInSockets, StreamSocketsAreNonBlockingWithoutTheNagleDelay)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(KsrStandIn::PrepareStreamSocket(socket));
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
    EXPECT_NE(fcntl(socket, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(socket, F_GETFD, 0) & FD_CLOEXEC, 0);
    close(socket);
}

} // namespace
