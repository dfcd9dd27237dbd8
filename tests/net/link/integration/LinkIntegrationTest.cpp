// Discovery, transport and message link against the network-manager
// stand-in, all on 127.0.0.1: two hosts find it, connect, exchange
// containers through it, lose it and find its successor again.

#include "net/link/CQVXMessageLinkMOXI.h"
#include "net/link/FindKSRThread.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/TransportThread.h"
#include "net/platform/NamedEvent.h"
#include "net/platform/ThreadManager.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QVGTest
{
namespace
{

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStateNotConnected = 0;
constexpr uint32_t kStateConnecting = 1;
constexpr uint32_t kStateConnected = 3;
constexpr uint32_t kStateLost = 4;

using StandIn = TestSupport::StandInRunner;

/** A host as the host object will wire it: discovery, transport and a
    message link over the transport's callback table, and a small core that
    follows the connect procedure (connection states 0, 1, 3 and 4) under a
    core lock. A pump thread plays the protocol thread: it ticks the link
    and drains what it received. */
class TestHost : public QVMOXI::IKSRLinkOwner, public QVG::IMessageLinkMOXINotificationHandler
{
  public:
    TestHost(const std::vector<uint16_t>& managerPorts)
    {
        QVMOXI::FindKSRThread::Settings settings;
        settings.managerPorts = managerPorts;
        settings.replyPortBase = FreeReplyPortBase(1, QVMOXI::FindKSRThread::kReplyPortCount);
        settings.replyPortStep = 1;
        settings.collectMilliseconds = 300;
        settings.periodMilliseconds = 100;
        settings.adapterSource = &adapters_; // none: loopback only
        finder_.SetSettings(settings);
        transport_.Configure();
        setUp_ = link_.Setup(&wake_, transport_.GetCallbacks(), 1) == QVNS::kResultLinkDone;
        link_.SetOwner(this);
        pump_ = std::thread([this] { Pump(); });
    }

    ~TestHost() override
    {
        destroying_.store(true);
        stopPump_.store(true);
        wake_.Signal();
        pump_.join();
        finder_.Stop();
        (void)link_.Disconnect();
        transport_.Disconnect();
    }

    bool IsSetUp() const { return setUp_; }
    bool StartDiscovery() { return finder_.Start(); }

    /** The application's start: the core's connect procedure. */
    void Start()
    {
        std::lock_guard<std::recursive_mutex> lock(core_);
        started_ = true;
        (void)Connect();
    }

    /** The core's lost-connection handling, driven by the test instead of
        the 2000 ms check: state 4 becomes 0. */
    void HandleLoss()
    {
        std::lock_guard<std::recursive_mutex> lock(core_);
        if (state_.load() == kStateLost)
            state_.store(kStateNotConnected);
    }

    uint32_t GetState() const { return state_.load(); }
    uint32_t GetLossCount() const { return losses_.load(); }

    bool SendContainer(const Bytes& bytes)
    {
        QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
        return blob && blob.Get()->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) &&
               link_.Send(*blob.Get()) == QVNS::kResultLinkDone;
    }

    /** Waits for the next received container. */
    bool TakeContainer(Bytes& bytes, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return !received_.empty(); }))
            return false;
        bytes = received_.front();
        received_.erase(received_.begin());
        return true;
    }

    std::vector<PostedNotification> GetNotifications() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifications_;
    }

    QVMOXI::FindKSRThread& Finder() { return finder_; }
    QVMOXI::TransportThread& Transport() { return transport_; }
    QVG::CQVXMessageLinkMOXI& Link() { return link_; }

    // IKSRLinkOwner
    void PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept override
    {
        std::lock_guard<std::recursive_mutex> core(core_);
        std::lock_guard<std::mutex> lock(mutex_);
        notifications_.push_back({code, record, std::this_thread::get_id()});
    }
    QVMOXI::KSRSearchOptions GetKSRSearchOptions() noexcept override { return {}; }
    void RestartKSRSearch() noexcept override { finder_.RestartSearch(); }
    void RunCoreConnectIfConnecting() noexcept override
    {
        std::lock_guard<std::recursive_mutex> lock(core_);
        if (state_.load() == kStateConnecting)
            (void)Connect();
    }
    bool IsBeingDestroyed() const noexcept override { return destroying_.load(); }
    QVG::CThreadManager* GetThreadManager() noexcept override { return &threads_; }
    QVMOXI::TransportThread& GetTransportThread() noexcept override { return transport_; }
    QVMOXI::FindKSRThread& GetFindKSRThread() noexcept override { return finder_; }

    // IMessageLinkMOXINotificationHandler: may come from the reading
    // thread, so it takes no core lock (the core waits for that thread
    // while it restarts the search).
    void OnLinkLost(QVG::IMessageLinkMOXI*) noexcept override
    {
        losses_.fetch_add(1);
        uint32_t connected = kStateConnected;
        state_.compare_exchange_strong(connected, kStateLost);
    }

  private:
    /** The connect procedure, under the core lock. */
    bool Connect()
    {
        if (link_.IsConnected())
            return state_.load() == kStateConnected;
        state_.store(kStateConnecting);
        if (!transport_.IsConnected() || link_.Connect() != QVNS::kResultLinkDone)
        {
            RestartKSRSearch();
            return false;
        }
        state_.store(kStateConnected);
        return true;
    }

    void Pump()
    {
        auto lastTick = std::chrono::steady_clock::now();
        while (!stopPump_.load())
        {
            (void)wake_.Wait(50);
            if (std::chrono::steady_clock::now() - lastTick >= 100ms)
            {
                link_.Tick();
                lastTick = std::chrono::steady_clock::now();
            }
            QVG::BlobRef blob;
            while (link_.Receive(blob) == QVNS::kResultLinkDone)
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.emplace_back(blob.Get()->GetBytes(),
                                       blob.Get()->GetBytes() + blob.Get()->GetSize());
                changed_.notify_all();
            }
        }
    }

    QVG::CThreadManager threads_;
    FixedAdapterSource adapters_;
    QVMOXI::TransportThread transport_{*this};
    QVMOXI::FindKSRThread finder_{*this};
    QVG::CNamedEvent wake_{"MOXICore"};
    QVG::CQVXMessageLinkMOXI link_;
    bool setUp_ = false;

    std::recursive_mutex core_;
    std::atomic<uint32_t> state_{kStateNotConnected};
    bool started_ = false;
    std::atomic<uint32_t> losses_{0};
    std::atomic<bool> destroying_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Bytes> received_;
    std::vector<PostedNotification> notifications_;

    std::atomic<bool> stopPump_{false};
    std::thread pump_;
};

Bytes SampleContainer(uint32_t groupMask)
{
    QVG::CQVContainerMessage container;
    container.SetFlags(0x4344);
    container.SetGroupMask(groupMask);
    QVG::BlobRef blob = container.GetBlob();
    return Bytes(blob.Get()->GetBytes(), blob.Get()->GetBytes() + blob.Get()->GetSize());
}

/** Sends from one host and waits for the other to receive it. */
void ExpectRelayed(TestHost& from, TestHost& to, uint32_t groupMask, const StandIn& standIn)
{
    const Bytes container = SampleContainer(groupMask);
    ASSERT_TRUE(from.SendContainer(container)) << standIn.GetLog();
    Bytes received;
    ASSERT_TRUE(to.TakeContainer(received, 5s)) << standIn.GetLog();
    EXPECT_EQ(received, container);
}

TEST(LinkIntegration, TwoHostsFindTheStandInConnectExchangeContainersAndSurviveItsRestart)
{
    auto standIn = std::make_unique<StandIn>(std::vector<uint16_t>{0, 0}, 0);
    ASSERT_TRUE(standIn->IsOpen());
    const std::vector<uint16_t> discoveryPorts = standIn->GetDiscoveryPorts();
    const uint16_t tcpPort = standIn->GetTcpPort();

    TestHost first(discoveryPorts);
    TestHost second(discoveryPorts);
    ASSERT_TRUE(first.IsSetUp());
    ASSERT_TRUE(second.IsSetUp());

    // Discovery runs from the host's creation. The first host starts before
    // it has found anything: its core waits in "connecting" and the
    // transport's connect finishes the job.
    ASSERT_TRUE(first.StartDiscovery());
    ASSERT_TRUE(second.StartDiscovery());
    first.Start();
    EXPECT_EQ(first.GetState(), kStateConnecting);
    ASSERT_TRUE(WaitUntil([&] { return first.GetState() == kStateConnected; }, 15s)) << standIn->GetLog();
    // The second host found the manager before it was started; starting
    // opens the link on the transport that is already up.
    ASSERT_TRUE(WaitUntil([&] { return second.Transport().IsConnected(); }, 15s)) << standIn->GetLog();
    EXPECT_EQ(second.GetState(), kStateNotConnected);
    second.Start();
    ASSERT_EQ(second.GetState(), kStateConnected) << standIn->GetLog();
    EXPECT_TRUE(first.Finder().IsIdle()) << "a found manager ends discovery";
    EXPECT_EQ(first.Finder().GetChosenPort(), tcpPort);
    EXPECT_EQ(first.Finder().GetChosenAddress(), LoopbackAddress());

    const std::vector<PostedNotification> posted = first.GetNotifications();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, QVMOXI::kNotificationKSRSearchStarted);
    EXPECT_EQ(posted[1].code, QVMOXI::kNotificationHostKSRFound);
    EXPECT_EQ(posted[1].record.id.model, 0x9100);
    EXPECT_EQ(posted[1].record.id.device, LoopbackAddress());
    EXPECT_EQ(posted[1].record.id.subDevice, 50);

    ExpectRelayed(first, second, 0x11, *standIn);
    ExpectRelayed(second, first, 0x22, *standIn);

    // The manager goes away: the keepalive's next ping finds the reader
    // ended, the transport reports the loss and the link tells its owner.
    standIn->Stop();
    ASSERT_TRUE(
        WaitUntil([&] { return first.GetState() == kStateLost && second.GetState() == kStateLost; }, 10s));
    EXPECT_FALSE(first.Transport().IsConnected());
    EXPECT_FALSE(first.Link().IsConnected());

    // The core's lost-connection path and its next start, driven here: the
    // search starts again and keeps running while no manager answers.
    first.HandleLoss();
    second.HandleLoss();
    first.Start();
    second.Start();
    EXPECT_EQ(first.GetState(), kStateConnecting);
    EXPECT_FALSE(first.Finder().IsIdle()) << "searching again";

    standIn = std::make_unique<StandIn>(discoveryPorts, tcpPort);
    ASSERT_TRUE(standIn->IsOpen()) << "the same ports again";
    ASSERT_TRUE(WaitUntil(
        [&] { return first.GetState() == kStateConnected && second.GetState() == kStateConnected; }, 15s))
        << standIn->GetLog();
    ExpectRelayed(first, second, 0x33, *standIn);
    ExpectRelayed(second, first, 0x44, *standIn);
    EXPECT_GE(first.GetLossCount(), 1u);
}

TEST(LinkIntegration, ReleasingAConnectedHostStopsEveryThread)
{
    StandIn standIn(std::vector<uint16_t>{0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    auto host = std::make_unique<TestHost>(standIn.GetDiscoveryPorts());
    ASSERT_TRUE(host->StartDiscovery());
    host->Start();
    ASSERT_TRUE(WaitUntil([&] { return host->GetState() == kStateConnected; }, 15s)) << standIn.GetLog();
    EXPECT_TRUE(host->Transport().GetThread().IsRunning());
    const auto before = std::chrono::steady_clock::now();
    host.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s) << "no thread waited out a bound";
}

} // namespace
} // namespace QVGTest
