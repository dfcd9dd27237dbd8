#include "tools/ksr/NetworkManagerStandIn.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/link/LinkFrame.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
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
// Kept in host byte order, so it goes through htonl before it enters a socket address.
constexpr uint32_t kLoopback = 0x7F000001;
// An upper bound for one wait, not a delay: poll returns as soon as data arrives, so a passing
// test does not spend it.
constexpr int kWaitMilliseconds = 5000;

// Takes the port in host byte order. Port 0 is useful for bind, which then lets the system choose
// a free port.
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
    // Open runs on the test thread before Run starts, so the chosen ports are known when a test
    // body asks for them. If Open fails, the assertion returns before the thread exists, and
    // TearDown must cope with that.
    void SetUp() override
    {
        KsrStandIn::Options options;
        options.discoveryPorts = {0, 0};
        options.tcpPort = 0;
        options.score = 77;
        options.typeWord = 0x9123;
        options.hostLimit = 5;
        options.timeLimitMilliseconds = 60000;
        // The manager can call this from the runner thread while a test reads the log, so both
        // sides take logMutex_.
        manager_ = std::make_unique<KsrStandIn::NetworkManager>(options, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_ += line + "\n";
        });
        ASSERT_TRUE(manager_->Open());
        runner_ = std::thread([this] { manager_->Run(stop_); });
    }

    // The flag must be set before the join, or the join could wait until the 60-second limit.
    // Joining here also ends the thread's use of the fixture's members before they are destroyed.
    // After a failed SetUp there is no thread, and joining then would throw.
    void TearDown() override
    {
        stop_.store(true);
        if (runner_.joinable())
            runner_.join();
    }

    // Returns a copy made under the lock, so a test can search it while the manager goes on
    // logging.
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
    // A constructor cannot use the ASSERT macros, which return from the function, so the result is
    // stored and the test asserts IsConnected where it matters.
    explicit FakeHost(uint16_t port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(port);
        connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    }
    ~FakeHost() { close(socket_); }

    bool IsConnected() const { return connected_; }

    // Encodes one frame and expects the socket to take it whole. Assertions in here end this
    // method but not the calling test.
    void Send(uint16_t type, const uint8_t* payload = nullptr, uint16_t length = 0)
    {
        uint8_t frame[QVG::kLinkMaxFrameSize];
        const uint32_t size = QVG::EncodeLinkFrame(type, payload, length, frame, sizeof frame);
        ASSERT_GT(size, 0u);
        // MSG_NOSIGNAL makes a connection closed by the manager show up as a failed assertion
        // instead of a SIGPIPE that ends the test program.
        ASSERT_EQ(send(socket_, frame, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
    }

    /** The next frame from the manager, or false after the bounded wait. */
    bool Receive(uint16_t& type, std::vector<uint8_t>& payload, int timeoutMilliseconds = kWaitMilliseconds)
    {
        // One deadline covers the whole call. A frame that arrives in several pieces shares the
        // same budget and does not restart it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        while (pending_.empty())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{socket_, POLLIN, 0};
            // A timeout and a poll error both end the wait as "no frame".
            if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                return false;
            uint8_t chunk[1500];
            const ssize_t received = recv(socket_, chunk, sizeof chunk, 0);
            // Zero means the manager closed the connection and a negative value is an error; no
            // further frame can be expected in either case.
            if (received <= 0)
                return false;
            // TCP keeps no frame boundaries: one chunk may hold part of a frame or several frames.
            // The parser is a member so that it lives across chunks, and extra frames wait in
            // pending_ for the next call. Payloads are copied because chunk is gone after this
            // pass.
            parser_.Feed(chunk, static_cast<uint32_t>(received), [this](const QVG::LinkFrameView& frame) {
                pending_.push_back({frame.type, std::vector<uint8_t>(frame.payload, frame.payload + frame.length)});
            });
        }
        type = pending_.front().first;
        payload = pending_.front().second;
        pending_.erase(pending_.begin());
        return true;
    }

    // Takes exactly one frame off the queue and does not skip others. A different frame arriving
    // first makes it fail, which is how the tests prove that nothing was sent before the expected
    // answer.
    bool ReceiveType(uint16_t expected)
    {
        uint16_t type = 0xFFFF;
        std::vector<uint8_t> payload;
        return Receive(type, payload) && type == expected;
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    QVG::CLinkFrameParser parser_;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> pending_;
};

// The group mask makes containers distinguishable, so a test can check which one arrived. The
// flags are fixed because the relay test looks for them in the log. The bytes are copied while the
// blob reference is still held.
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
    // The socket was bound to port 0, so the real port has to be read back before it can go into
    // the request.
    getsockname(reply, reinterpret_cast<sockaddr*>(&local), &size);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    uint8_t request[QVG::kSearchRequestSize];
    // The request names the port of the reply socket but leaves from another socket. An answer
    // arriving at reply therefore shows that the manager used the named port and not the
    // datagram's source port.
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
        // No host has connected in this test, so the count is still zero while the limit is the 5
        // from SetUp.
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
    // The first connection is logged as host#1, and the payload byte 1 appears as [0x01].
    EXPECT_NE(Log().find("host#1 rx connect request [0x01]"), std::string::npos) << Log();
}

TEST_F(StandInFixture, RelaysAHostsContainerToTheOtherConnectedHosts)
{
    FakeHost first(manager_->GetTcpPort());
    FakeHost second(manager_->GetTcpPort());
    const uint8_t keepalive = 1;
    // Both hosts must have finished the connect exchange before data is sent, because data is
    // relayed between connected hosts.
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
    // The stop arrived on the same connection ahead of the ping, so from here on the receiver
    // counts as stopped.
    ASSERT_TRUE(receiver.ReceiveType(kPingAnswer));

    uint16_t type = 0;
    std::vector<uint8_t> payload;
    // The other hosts are asked to stop sending (a link-management flow stop).
    ASSERT_TRUE(sender.Receive(type, payload));
    EXPECT_EQ(type, kManagerData);
    // The value 1 in this message goes with the stop; the matching 0 is expected at the end, after
    // the receiver's go-on.
    EXPECT_EQ(payload, KsrStandIn::MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_TransportFlowControl>(1)));

    const std::vector<uint8_t> firstContainer = SampleContainer(1);
    const std::vector<uint8_t> secondContainer = SampleContainer(2);
    sender.Send(kHostData, firstContainer.data(), static_cast<uint16_t>(firstContainer.size()));
    sender.Send(kHostData, secondContainer.data(), static_cast<uint16_t>(secondContainer.size()));
    // The answer to this ping shows that both containers were handled, so they are now held for
    // the receiver and not still on their way.
    sender.Send(kPing);
    ASSERT_TRUE(sender.ReceiveType(kPingAnswer));

    receiver.Send(kPing);
    // Had either container been relayed, it would be the next frame here and the type check would
    // fail.
    EXPECT_TRUE(receiver.ReceiveType(kPingAnswer)) << "nothing relayed while stopped";
    receiver.Send(kFlowControl, &QVG::kLinkFlowGoOn, 1);
    ASSERT_TRUE(receiver.Receive(type, payload));
    EXPECT_EQ(payload, firstContainer);
    ASSERT_TRUE(receiver.Receive(type, payload));
    EXPECT_EQ(payload, secondContainer);
    ASSERT_TRUE(sender.Receive(type, payload));
    EXPECT_EQ(payload, KsrStandIn::MakeManagerContainer(std::make_unique<QVG::CQVMessage_LM_TransportFlowControl>(0))) << "and to go on";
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
    // The ping is answered even without a connect exchange, which makes it usable as proof that
    // the early data was handled.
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
    // Runs without a log callback; the end of Run is what is observed here.
    KsrStandIn::NetworkManager manager(options, nullptr);
    ASSERT_TRUE(manager.Open());
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Run blocks, so it gets its own thread and reports its end through done. That lets the test
    // give up after 10 seconds if the limit of 100 ms does not work.
    std::thread runner([&] {
        manager.Run(stop);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers both a Run that ended before the wait began and a spurious wake-up.
    const bool stoppedByItself = ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    // The runner needs this mutex to set done. Joining while holding it would deadlock if Run had
    // not ended yet.
    lock.unlock();
    // Lets the join return even when the time limit failed, so the test reports a failure instead
    // of hanging.
    stop.store(true);
    runner.join();
    EXPECT_TRUE(stoppedByItself);
    EXPECT_EQ(manager.GetTcpPort(), 0) << "every socket is closed after Run";
}

} // namespace
