/*
 * Tests discovery against a manager scripted on loopback UDP sockets, with a fake owner that
 * records what discovery reports. The scoring, pass and port tests call RunOnce on the test's own
 * thread with connecting suppressed, then read the chosen manager and the recorded requests. The
 * later tests start the real thread and cover connecting, restarting, repeating and stopping.
 * Manager ports, reply ports and adapters come from the fixture, so Configure has to precede a run
 * and needs a responder that already has its ports.
 */
#include "net/link/FindKSRThread.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/link/TransportThread.h"
#include "net/platform/PosixTCPIPSocket.h"
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QVGTest
{
namespace
{

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using QVMOXI::FindKSRThread;
using QVMOXI::kNotificationHostKSRFound;
using QVMOXI::kNotificationKSRSearchStarted;
using QVMOXI::KSRSearchOptions;

// Replies have to arrive within this window; the default is 1000 ms.
constexpr uint32_t kTestCollectMilliseconds = 300;

// Builds a manager reply with defaults that discovery accepts: a host limit of 0 sets no limit,
// and the kind is the manager's. A test then spells out only the fields it is about.
Bytes Info(uint16_t score, uint16_t tcpPort, uint16_t typeWord = 0x9100, uint16_t hostLimit = 0,
           uint16_t hostCount = 0, uint16_t kind = QVG::kManagerKind)
{
    QVG::ManagerInfo info;
    info.score = score;
    info.tcpPort = tcpPort;
    info.typeWord = typeWord;
    info.hostLimit = hostLimit;
    info.hostCount = hostCount;
    info.kind = kind;
    uint8_t bytes[QVG::kManagerInfoSize];
    QVG::EncodeManagerInfo(info, bytes);
    return Bytes(bytes, bytes + sizeof bytes);
}

// Cuts a datagram short or pads it with 0xEE, to try lengths on both sides of the regular reply
// size.
Bytes Resized(Bytes bytes, size_t size)
{
    bytes.resize(size, 0xEE);
    return bytes;
}

/** One request the responder received. */
struct ReceivedRequest
{
    uint16_t managerPort = 0; // the responder's port it arrived at
    uint16_t replyPort = 0;
    Bytes bytes;
    std::chrono::steady_clock::time_point time;
};

/** A manager played by the test on 127.0.0.1: UDP sockets on ports of the
    system's choice that record every "KSRSRCH" and answer the n-th request
    with the datagrams the script gives for n, sent to 127.0.0.1 at the
    request's reply port. */
class ScriptedResponder
{
  public:
    using Script = std::function<std::vector<Bytes>(size_t requestIndex)>;

    explicit ScriptedResponder(Script script, size_t portCount = 1) : script_(std::move(script))
    {
        for (size_t i = 0; i < portCount; ++i)
        {
            const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local = LoopbackEndpoint(0);
            // EXPECT rather than ASSERT, because ASSERT returns a value-less result and can't be
            // used in a constructor.
            EXPECT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
            socklen_t size = sizeof local;
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size);
            sockets_.push_back(socket);
            ports_.push_back(ntohs(local.sin_port));
        }
        // Started last: Serve reads the sockets and ports without a lock, so both lists must be
        // complete and stay unchanged from here on.
        runner_ = std::thread([this] { Serve(); });
    }

    ~ScriptedResponder()
    {
        // The thread notices the flag within one poll time-out of 20 ms, or after the answers in
        // progress. The sockets are closed only after the join, so Serve can't touch a closed
        // descriptor.
        stop_.store(true);
        runner_.join();
        for (int socket : sockets_)
            ::close(socket);
    }

    const std::vector<uint16_t>& GetPorts() const { return ports_; }

    std::vector<ReceivedRequest> GetRequests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    size_t GetRequestCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

  private:
    void Serve()
    {
        while (!stop_.load())
        {
            std::vector<pollfd> descriptors;
            for (int socket : sockets_)
                descriptors.push_back({socket, POLLIN, 0});
            if (::poll(descriptors.data(), descriptors.size(), 20) <= 0)
                continue;
            // Sockets that are ready in the same poll are answered in port order, whichever
            // datagram came first.
            for (size_t i = 0; i < descriptors.size(); ++i)
                if (descriptors[i].revents & POLLIN)
                    Answer(sockets_[i], ports_[i]);
        }
    }

    void Answer(int socket, uint16_t port)
    {
        uint8_t datagram[256];
        const ssize_t received = ::recv(socket, datagram, sizeof datagram, 0);
        uint16_t replyPort = 0;
        // Anything that doesn't parse as a search request is dropped without using up an index, so
        // the script counts valid requests only.
        if (received <= 0 || !QVG::ParseSearchRequest(datagram, static_cast<uint32_t>(received), replyPort))
            return;
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The index runs across the ports together. With one manager port, request 0 is
            // therefore the loopback pass and request 1 the first adapter pass. The request is
            // stored before its replies go out, so a test that has seen the effect of a reply also
            // finds its request.
            index = requests_.size();
            requests_.push_back(
                {port, replyPort, Bytes(datagram, datagram + received), std::chrono::steady_clock::now()});
        }
        const sockaddr_in target = LoopbackEndpoint(replyPort);
        for (const Bytes& reply : script_(index))
            ::sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                     sizeof target);
    }

    Script script_;
    std::vector<int> sockets_;
    std::vector<uint16_t> ports_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::atomic<bool> stop_{false};
    std::thread runner_;
};

/** Answers only the request with the given index (0: the loopback pass). */
ScriptedResponder::Script AnswerRequest(size_t index, std::vector<Bytes> replies)
{
    // Tests that want a silent manager pass index 99 with an empty list, so even request 99 would
    // get no reply.
    return [index, replies](size_t request) { return request == index ? replies : std::vector<Bytes>(); };
}

/** Discovery over a fake owner, with the test's own ports and adapters. */
class DiscoveryTest : public ::testing::Test
{
  protected:
    void Configure(const ScriptedResponder& responder, std::vector<QVG::AdapterPair> adapters = {},
                   uint16_t replyStep = 1)
    {
        adapters_.SetPairs(std::move(adapters));
        // Fields not set here keep their defaults, such as the loopback address and the number of
        // reply ports.
        FindKSRThread::Settings settings;
        settings.managerPorts = responder.GetPorts();
        // Probed with the same step that discovery will use, so each candidate was free at this
        // moment. The function returns 0 when it finds no such base.
        settings.replyPortBase = FreeReplyPortBase(replyStep, FindKSRThread::kReplyPortCount);
        ASSERT_NE(settings.replyPortBase, 0);
        settings.replyPortStep = replyStep;
        settings.collectMilliseconds = kTestCollectMilliseconds;
        settings.periodMilliseconds = 50;
        settings.adapterSource = &adapters_;
        owner_.GetFindKSRThread().SetSettings(settings);
    }

    /** A run on the test's thread that connects nothing. */
    void RunWithoutConnecting()
    {
        // With the owner reporting its destruction, the run collects and chooses but doesn't
        // connect. That lets the cases use made-up TCP ports such as 1001, and the chosen address
        // and port stay readable afterwards, whereas a disconnect would reset them.
        owner_.SetBeingDestroyed(true);
        owner_.GetFindKSRThread().RunOnce();
        owner_.SetBeingDestroyed(false);
    }

    FindKSRThread& Finder() { return owner_.GetFindKSRThread(); }

    // Declared before the owner so that it is destroyed after it: discovery, a member of the
    // owner, holds a pointer to this source. It is separate from the owner's own adapter source,
    // which Configure replaces in the settings.
    FixedAdapterSource adapters_;
    FakeKSRLinkOwner owner_;
};

/** A single-address adapter on loopback: its directed broadcast address is
    127.0.0.1 itself, so an adapter pass never leaves this machine. */
QVG::AdapterPair LoopbackAdapter()
{
    // The directed broadcast is the address with the host bits set; an all-ones mask leaves no
    // host bits.
    return {htonl(INADDR_LOOPBACK), 0xFFFFFFFFu};
}

// One row of replies to a single request. Reported and chosen are separate results, since a
// well-formed reply is reported even when discovery won't pick its sender.
struct ScoringCase
{
    // Also becomes part of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<Bytes> replies;
    size_t reported;     // notifications 31
    uint16_t chosenPort; // 0: none chosen
};

class DiscoveryScoringTest : public DiscoveryTest, public ::testing::WithParamInterface<ScoringCase>
{
};

TEST_P(DiscoveryScoringTest, ChoosesAsTheRulesSay)
{
    const ScoringCase& row = GetParam();
    // The replies leave in row order in answer to request 0, which is what gives "first" and
    // "second" in the row names their meaning.
    ScriptedResponder responder(AnswerRequest(0, row.replies));
    Configure(responder);
    RunWithoutConnecting();

    EXPECT_EQ(owner_.CountNotifications(kNotificationHostKSRFound), row.reported);
    EXPECT_EQ(Finder().GetChosenPort(), row.chosenPort);
    EXPECT_EQ(Finder().GetChosenAddress(), row.chosenPort == 0 ? 0u : LoopbackAddress());
    EXPECT_EQ(responder.GetRequestCount(), 1u) << "no adapters: one loopback pass";
}

// The first three rows are malformed and not even reported; the 20-byte WrongTag row differs from
// an acceptable reply (score 5, port 0x03E9 = 1001, kind 2) only in its last tag letter. A host
// count equal to the limit refuses a manager, so 3 of 3 fails and 2 of 3 passes, while limit 0
// admits even 60000. In the last row the full manager's 9 is discarded and doesn't raise the bar,
// so the later 4 wins.
INSTANTIATE_TEST_SUITE_P(
    Replies, DiscoveryScoringTest,
    ::testing::Values(
        ScoringCase{"EighteenBytesIgnored", {Resized(Info(5, 1001), 18)}, 0, 0},
        ScoringCase{"NineteenBytesIgnored", {Resized(Info(5, 1001), 19)}, 0, 0},
        ScoringCase{"WrongTagIgnored",
                    {Bytes{'K', 'S', 'R', 'I', 'N', 'F', 'X', 1, 5, 0, 0xE9, 3, 0, 0x91, 0, 0, 0, 0, 2, 0}},
                    0,
                    0},
        ScoringCase{"LongerReplyTaken", {Resized(Info(5, 1001), 40)}, 1, 1001},
        ScoringCase{"KindOneReportedNotChosen", {Info(5, 1001, 0x9100, 0, 0, 1)}, 1, 0},
        ScoringCase{"EqualScoresFirstWins", {Info(5, 1001), Info(5, 1002)}, 2, 1001},
        ScoringCase{"HigherScoreSecondWins", {Info(5, 1001), Info(7, 1002)}, 2, 1002},
        ScoringCase{"LowerScoreSecondLoses", {Info(7, 1001), Info(5, 1002)}, 2, 1001},
        ScoringCase{"ScoreZeroNeverWins", {Info(0, 1001)}, 1, 0},
        ScoringCase{"HostLimitReached", {Info(5, 1001, 0x9100, 3, 3)}, 1, 0},
        ScoringCase{"HostLimitNotReached", {Info(5, 1001, 0x9100, 3, 2)}, 1, 1001},
        ScoringCase{"NoHostLimit", {Info(5, 1001, 0x9100, 0, 60000)}, 1, 1001},
        ScoringCase{"RefusedFullThenTaken", {Info(9, 1001, 0x9100, 1, 1), Info(4, 1002)}, 2, 1002}),
    [](const ::testing::TestParamInfo<ScoringCase>& row) { return row.param.name; });

// One reply, given either in the loopback pass or in the adapter pass, under one search mode.
struct PassCase
{
    const char* name;
    size_t answeredRequest; // 0: the loopback pass, 1: the adapter pass
    uint16_t typeWord;
    uint32_t mode;
    bool chosen;
};

class DiscoveryTypeWordTest : public DiscoveryTest, public ::testing::WithParamInterface<PassCase>
{
};

// In mode 2, type word 0x9000 is accepted from the loopback pass but refused from an adapter pass,
// where 0x9001 is accepted. Mode 1 accepts 0x9000 there too. The reply is reported once in each
// row, chosen or not.
TEST_P(DiscoveryTypeWordTest, CountsOnlyBeyondTheLoopbackPassInModeTwo)
{
    const PassCase& row = GetParam();
    ScriptedResponder responder(AnswerRequest(row.answeredRequest, {Info(5, 1001, row.typeWord)}));
    // A single adapter, so a run sends at most two requests: one on loopback and one for the
    // adapter.
    Configure(responder, {LoopbackAdapter()});
    KSRSearchOptions options;
    options.mode = row.mode;
    owner_.SetSearchOptions(options);
    RunWithoutConnecting();

    EXPECT_EQ(owner_.CountNotifications(kNotificationHostKSRFound), 1u);
    EXPECT_EQ(Finder().GetChosenPort(), row.chosen ? 1001 : 0);
    // Found in the loopback pass: the run ends there, no adapter pass.
    EXPECT_EQ(responder.GetRequestCount(), row.chosen && row.answeredRequest == 0 ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Passes, DiscoveryTypeWordTest,
                         ::testing::Values(PassCase{"Loopback9000", 0, 0x9000, 2, true},
                                           PassCase{"Loopback9001", 0, 0x9001, 2, true},
                                           PassCase{"Adapter9000", 1, 0x9000, 2, false},
                                           PassCase{"Adapter9001", 1, 0x9001, 2, true},
                                           PassCase{"Adapter9000AnyManagerMode", 1, 0x9000, 1, true}),
                         [](const ::testing::TestParamInfo<PassCase>& row) { return row.param.name; });

TEST_F(DiscoveryTest, PostsSearchStartedThenOneFoundPerReplyWithItsRecord)
{
    // The first reply uses a different value for each field (9, 4321, 0x9ABC, 7, 3), so a mix-up
    // between record fields would show. The second has kind 1, which discovery reports but doesn't
    // choose.
    ScriptedResponder responder(
        AnswerRequest(0, {Info(9, 4321, 0x9ABC, 7, 3), Info(2, 1002, 0x9100, 0, 0, 1)}));
    Configure(responder);
    RunWithoutConnecting();

    const std::vector<PostedNotification> posted = owner_.GetNotifications();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].code, kNotificationKSRSearchStarted);
    // The search-started notification carries an empty record, as no manager is known yet.
    EXPECT_TRUE(posted[0].record.IsNull());
    EXPECT_EQ(posted[0].record.number, 0);
    EXPECT_EQ(posted[1].code, kNotificationHostKSRFound);
    const QVNS::Endpoint& record = posted[1].record;
    EXPECT_EQ(record.id.maker, 3) << "B: host count";
    EXPECT_EQ(record.id.model, 0x9ABC) << "M: type word";
    EXPECT_EQ(record.id.device, LoopbackAddress()) << "D: the sender's address";
    EXPECT_EQ(record.id.subDevice, 9) << "m: score";
    EXPECT_EQ(record.number, 7) << "endpoint number: host limit";
    EXPECT_EQ(record.disabled, 0);
    EXPECT_EQ(posted[2].code, kNotificationHostKSRFound) << "an unacceptable reply is reported too";
    EXPECT_EQ(posted[2].record.id.subDevice, 2);
    EXPECT_EQ(Finder().GetChosenPort(), 4321);
    EXPECT_EQ(Finder().GetBestScore(), 9);
}

// With two manager ports and no adapters, the single loopback pass sends two requests.
TEST_F(DiscoveryTest, SendsTheRequestToEachManagerPortInOrderWithItsReplyPort)
{
    ScriptedResponder responder(AnswerRequest(99, {}), 2);
    Configure(responder);
    RunWithoutConnecting();

    const std::vector<ReceivedRequest> requests = responder.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].managerPort, responder.GetPorts()[0]);
    EXPECT_EQ(requests[1].managerPort, responder.GetPorts()[1]);
    // The first candidate was free when probed, so the pass is expected to take the base itself.
    const uint16_t reply = Finder().GetSettings().replyPortBase;
    EXPECT_EQ(requests[0].replyPort, reply);
    // The reply port is split low byte first, the same layout that the datagram test pins with a
    // fixed port.
    const Bytes expected{'K',
                         'S',
                         'R',
                         'S',
                         'R',
                         'C',
                         'H',
                         0x01,
                         static_cast<uint8_t>(reply & 0xFF),
                         static_cast<uint8_t>(reply >> 8),
                         0x02,
                         0x00};
    EXPECT_EQ(requests[0].bytes, expected);
    EXPECT_EQ(Finder().GetChosenAddress(), 0u);
    // Posted once for the run, not once per manager port.
    EXPECT_EQ(owner_.CountNotifications(kNotificationKSRSearchStarted), 1u);
}

TEST_F(DiscoveryTest, ConfiguredAddressReplacesTheAdapterList)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    // Three adapters would lead to four requests if the list were used; the expected two, with no
    // call to the adapter source, show that it isn't consulted at all.
    Configure(responder, {LoopbackAdapter(), LoopbackAdapter(), LoopbackAdapter()});
    KSRSearchOptions options;
    options.address = LoopbackAddress();
    options.mask = 0xFFFFFFFFu;
    owner_.SetSearchOptions(options);
    RunWithoutConnecting();

    EXPECT_EQ(responder.GetRequestCount(), 2u) << "the loopback pass and the configured pass";
    EXPECT_EQ(adapters_.GetCallCount(), 0u);
}

// One loopback pass plus two adapter passes makes three requests; two identical adapters aren't
// merged into one pass.
TEST_F(DiscoveryTest, OnePassPerAdapter)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    Configure(responder, {LoopbackAdapter(), LoopbackAdapter()});
    RunWithoutConnecting();
    EXPECT_EQ(responder.GetRequestCount(), 3u);
}

/** Holds UDP ports (bound to every address) for the scope of a test. */
class PortHolder
{
  public:
    // Occupies a port until the holder is destroyed. Returns false, keeping nothing, when the port
    // can't be bound.
    bool Hold(uint16_t port)
    {
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        {
            ::close(socket);
            return false;
        }
        sockets_.push_back(socket);
        return true;
    }
    ~PortHolder()
    {
        for (int socket : sockets_)
            ::close(socket);
    }

  private:
    std::vector<int> sockets_;
};

TEST_F(DiscoveryTest, TakesTheFirstFreeReplyPortOfTheCandidates)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    // The real step is passed on so that Configure probes the same candidates that discovery
    // tries.
    Configure(responder, {}, FindKSRThread::kReplyPortStep);
    const uint16_t base = Finder().GetSettings().replyPortBase;
    PortHolder taken;
    ASSERT_TRUE(taken.Hold(base));
    ASSERT_TRUE(taken.Hold(static_cast<uint16_t>(base + 29)));
    RunWithoutConnecting();

    ASSERT_EQ(responder.GetRequestCount(), 1u);
    // Candidates are base, base + 29 and base + 58; the first two are held, so the third is taken.
    EXPECT_EQ(responder.GetRequests()[0].replyPort, base + 58);
}

TEST_F(DiscoveryTest, PassWithoutAFreeReplyPortSendsNothing)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    Configure(responder);
    // Read, changed and written back, so the ports and adapter source chosen by Configure stay in
    // force.
    FindKSRThread::Settings settings = Finder().GetSettings();
    settings.replyPortCount = 2;
    Finder().SetSettings(settings);
    PortHolder taken;
    // With step 1 and a count of 2 the only candidates are base and base + 1, and both are held.
    ASSERT_TRUE(taken.Hold(settings.replyPortBase));
    ASSERT_TRUE(taken.Hold(static_cast<uint16_t>(settings.replyPortBase + 1)));
    RunWithoutConnecting();

    EXPECT_EQ(responder.GetRequestCount(), 0u);
    // The start of the search is posted even though no request can go out.
    EXPECT_EQ(owner_.CountNotifications(kNotificationKSRSearchStarted), 1u);
}

// Pins the defaults that the other tests override, so a change to one of them fails here. With
// base 58000, step 29 and 20 ports, the last candidate is 58000 + 19 * 29 = 58551.
TEST(DiscoverySettings, DefaultsAreTheProtocols)
{
    const FindKSRThread::Settings settings;
    EXPECT_EQ(settings.managerPorts, (std::vector<uint16_t>{42857, 51682, 52345, 65123}));
    EXPECT_EQ(settings.replyPortBase, 58000);
    EXPECT_EQ(settings.replyPortStep, 29);
    EXPECT_EQ(settings.replyPortCount, 20);
    EXPECT_EQ(settings.loopbackAddress, LoopbackAddress());
    EXPECT_EQ(settings.collectMilliseconds, 1000u);
    EXPECT_EQ(settings.periodMilliseconds, 1000u);
    EXPECT_EQ(settings.adapterSource, nullptr);
}

/** A TCP listener on 127.0.0.1 that the kernel completes connections for. */
struct LoopbackListener
{
    LoopbackListener()
    {
        // Port 0 lets the system choose; the number is read back once the socket listens. Nothing
        // accepts the connections, as a connect already succeeds when the kernel queues it.
        EXPECT_TRUE(socket.BindAddress(htonl(INADDR_LOOPBACK), 0));
        EXPECT_TRUE(socket.Listen());
        port = socket.GetLocalPort();
    }
    QVG::CPosixTCPIPSocket socket;
    uint16_t port = 0;
};

TEST_F(DiscoveryTest, FoundManagerConnectsTheTransportOnTheThreadAndEndsIt)
{
    LoopbackListener listener;
    // Each request is answered, not just the first, so the second search further down finds the
    // manager again.
    ScriptedResponder responder([&](size_t) { return std::vector<Bytes>{Info(5, listener.port)}; });
    Configure(responder);
    std::atomic<bool> connectedAtCoreConnect{false};
    // Samples the transport's state at the moment of the call, to prove the order: transport
    // first, then the core's connect.
    owner_.SetCoreConnect([&] { connectedAtCoreConnect.store(owner_.GetTransportThread().IsConnected()); });

    ASSERT_TRUE(Finder().Start());
    // The count alone isn't enough, because the owner raises it before running the procedure.
    // Waiting for idle as well ensures that the flag is written and the thread's run is over.
    ASSERT_TRUE(owner_.WaitFor([&] { return owner_.GetCoreConnectCount() == 1 && Finder().IsIdle(); }, 10s));
    EXPECT_TRUE(owner_.GetTransportThread().IsConnected());
    EXPECT_TRUE(connectedAtCoreConnect.load()) << "the core's connect finds the transport up";
    EXPECT_EQ(Finder().GetChosenPort(), listener.port);
    const std::vector<PostedNotification> posted = owner_.GetNotifications();
    ASSERT_FALSE(posted.empty());
    EXPECT_NE(posted[0].thread, std::this_thread::get_id()) << "posted on the discovery thread";
    owner_.GetTransportThread().Disconnect();
    EXPECT_EQ(Finder().GetChosenAddress(), 0u) << "a disconnect forgets the chosen manager";
    EXPECT_EQ(Finder().GetChosenPort(), 0);

    // Searching again disconnects the transport first, then finds it again.
    Finder().RestartSearch();
    // The count runs on from the first search, so 2 means one further connect.
    ASSERT_TRUE(owner_.WaitFor([&] { return owner_.GetCoreConnectCount() == 2 && Finder().IsIdle(); }, 10s));
    EXPECT_TRUE(owner_.GetTransportThread().IsConnected());
    EXPECT_EQ(owner_.CountNotifications(kNotificationKSRSearchStarted), 2u);
}

TEST_F(DiscoveryTest, RestartDoesNothingWhileSearching)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    // No reply ever comes, so the search can't end by itself while the test restarts it.
    Configure(responder);
    ASSERT_TRUE(Finder().Start());
    ASSERT_FALSE(Finder().IsIdle()) << "a started thread is not idle, even before it runs";
    Finder().RestartSearch();
    EXPECT_FALSE(Finder().IsIdle());
    Finder().Stop();
    EXPECT_TRUE(Finder().IsIdle());
}

TEST_F(DiscoveryTest, RunsAgainAfterItsPeriodUntilAManagerIsFound)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    Configure(responder);
    FindKSRThread::Settings settings = Finder().GetSettings();
    // Shortens a round to about 30 ms of collecting plus the fixture's 50 ms period, so three
    // rounds fit easily into the 10 s limit.
    settings.collectMilliseconds = 30;
    Finder().SetSettings(settings);
    ASSERT_TRUE(Finder().Start());
    EXPECT_TRUE(
        owner_.WaitFor([&] { return owner_.CountNotifications(kNotificationKSRSearchStarted) >= 3; }, 10s));
    // Still searching after several fruitless runs: only a found manager or a stop ends the
    // thread.
    EXPECT_FALSE(Finder().IsIdle());
    Finder().Stop();
    EXPECT_TRUE(Finder().IsIdle());
    EXPECT_FALSE(owner_.GetTransportThread().IsConnected());
}

TEST_F(DiscoveryTest, StopEndsARunThatIsCollecting)
{
    ScriptedResponder responder(AnswerRequest(99, {}));
    Configure(responder);
    FindKSRThread::Settings settings = Finder().GetSettings();
    // Far longer than the 2 s allowed below, so the test passes only if the stop interrupts the
    // collecting.
    settings.collectMilliseconds = 20000;
    Finder().SetSettings(settings);
    ASSERT_TRUE(Finder().Start());
    // A received request shows that the run has sent and has gone on to collecting. The responder
    // doesn't signal the owner, so this polls instead of using the owner's WaitFor.
    ASSERT_TRUE(WaitUntil([&] { return responder.GetRequestCount() == 1; }, 10s));
    const auto before = std::chrono::steady_clock::now();
    Finder().Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_TRUE(Finder().IsIdle());
}

TEST_F(DiscoveryTest, StopCancelsATcpConnectTheRunWaitsIn)
{
    FullLoopbackListener listener;
    // Without a full queue the connect would complete at once and there would be nothing to
    // cancel.
    ASSERT_TRUE(listener.IsFull());
    ScriptedResponder responder([&](size_t) { return std::vector<Bytes>{Info(5, listener.GetPort())}; });
    Configure(responder);
    // Restart requests to the owner are then only counted, so none of them can set discovery
    // searching again around the stop.
    owner_.SetRestartForwards(false);
    ASSERT_TRUE(Finder().Start());
    // The run blocks in the connect (time-out 21 s): the stop must end it.
    ASSERT_TRUE(WaitUntil([&] { return owner_.GetTransportThread().IsConnecting(); }, 10s));
    const auto before = std::chrono::steady_clock::now();
    Finder().Stop();
    // Well below the connect's own time-out, so returning this soon means the connect was
    // cancelled rather than waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_TRUE(Finder().IsIdle());
    EXPECT_FALSE(owner_.GetTransportThread().IsConnected());
}

} // namespace
} // namespace QVGTest
