// The real host (CreateMOXI's desktop host) against the network-manager
// stand-in, all on 127.0.0.1: created, started, connected, declared,
// stable, stopped and released; the stand-in restarting and going silent.

#include "host/core/ComputerMOXI.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/core/MOXINotificationHandlers.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

/** Threads of this process. */
size_t CountThreads()
{
    // Linux lists one entry per running thread here, and "." and ".." are the entries that start
    // with a dot. The result is 0 when the folder cannot be opened.
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

/** Records the host's notification codes; any thread. */
class SharedRecorder final : public QVNS::IMOXI_NotificationHandler
{
  public:
    void OnMOXI_Notification(QVNS::IMOXI*, uint32_t code, const QVNS::Endpoint&) override
    {
        // Leaving these out lets a test compare the whole recorded sequence exactly, or demand
        // that it is empty.
        if (code == QVNS::MNT_KSRSearchStarted || code == QVNS::MNT_HostKSRFound ||
            code == QVNS::MNT_NetworkClockReset)
            return; // discovery's progress and the stand-in's clock
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.push_back(code);
    }
    std::vector<uint32_t> Codes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }
    size_t Count(uint32_t code) const
    {
        // Counts in a copy, so the lock is held just while Codes() copies. Taking mutex_ here as
        // well would deadlock, because std::mutex is not recursive.
        const auto codes = Codes();
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> codes_;
};

class HostIntegrationTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

    /** A host that searches only the stand-in's ports on loopback. */
    QVNS::IMOXI* CreateHost(const std::vector<uint16_t>& managerPorts)
    {
        threadsBefore_ = CountThreads();
        ComputerMOXISettings settings;
        settings.discovery.managerPorts = managerPorts;
        settings.discovery.replyPortBase = QVGTest::FreeReplyPortBase(1, FindKSRThread::kReplyPortCount);
        settings.discovery.replyPortStep = 1;
        settings.discovery.collectMilliseconds = 200;
        settings.discovery.periodMilliseconds = 100;
        settings.discovery.adapterSource = &adapters_; // none: loopback only
        QVNS::IMOXI* host = QVMOXI::CreateMOXI(settings);
        // Registered before the caller can call Start, so the first code after a start is
        // recorded. A null host is handed back for the test to assert on.
        if (host != nullptr)
            host->AddNotificationHandler(&recorder_);
        return host;
    }
    void Release(QVNS::IMOXI*& host)
    {
        host->RemoveNotificationHandler(&recorder_);
        host->Release();
        host = nullptr;
        // Waits instead of comparing once: the system may go on listing a thread for a moment
        // after it has been joined.
        EXPECT_TRUE(WaitUntil([this] { return CountThreads() == threadsBefore_; }, 5s))
            << CountThreads() << " threads, " << threadsBefore_ << " before";
    }
    bool WaitForCode(uint32_t code, size_t count, std::chrono::milliseconds limit = 15s)
    {
        // The count covers the whole test and is never reset. A reconnect is therefore awaited as
        // the second MNT_Connected; asking for 1 would succeed at once on the first connection.
        return WaitUntil([&] { return recorder_.Count(code) >= count; }, limit);
    }

    QVGTest::FixedAdapterSource adapters_;
    SharedRecorder recorder_;
    size_t threadsBefore_ = 0;
};

TEST_F(HostIntegrationTest, CreatedAndReleasedAtOnceLeavesNoThread)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* host = CreateHost(standIn.GetDiscoveryPorts());
    ASSERT_NE(host, nullptr);
    // Start has not been called yet, so these threads must already come with creation, and Release
    // has to end them without a Stop.
    EXPECT_GE(CountThreads(), threadsBefore_ + 3) << "protocol, timer and discovery threads";
    Release(host);
    EXPECT_TRUE(recorder_.Codes().empty()) << "never started: nothing to report";
}

TEST_F(HostIntegrationTest, ConnectsDeclaresBecomesStableStopsAndReleases)
{
    StandInRunner standIn({0, 0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* host = CreateHost(standIn.GetDiscoveryPorts());
    ASSERT_NE(host, nullptr);
    const uint16_t started = host->Start();
    EXPECT_TRUE(started == CMOXICore::kStartDone || started == CMOXICore::kStartNoTransport) << started;

    ASSERT_TRUE(WaitForCode(QVNS::MNT_NetworkStable, 1)) << standIn.GetLog();
    // Comparing the full list also proves the order and that neither code came twice.
    EXPECT_EQ(recorder_.Codes(), (std::vector<uint32_t>{QVNS::MNT_Connected, QVNS::MNT_NetworkStable}));
    EXPECT_TRUE(host->IsConnected());
    QVNS::UTF8String description;
    host->GetDescription(&description);
    EXPECT_STREQ(description.GetText(), "MOXI: 1.4(4) KSR: 1.4(4)");
    EXPECT_NE(standIn.GetLog().find("declared [B 0x0001, M 0x0001"), std::string::npos) << standIn.GetLog();

    host->Stop(); // delivered before Stop returns
    EXPECT_EQ(recorder_.Codes().back(), QVNS::MNT_Disconnected);
    EXPECT_FALSE(host->IsConnected());
    Release(host);
    EXPECT_EQ(recorder_.Count(QVNS::MNT_Disconnected), 1u);
}

TEST_F(HostIntegrationTest, FindsTheStandInAgainAfterItRestarts)
{
    auto standIn = std::make_unique<StandInRunner>(std::vector<uint16_t>{0}, 0);
    ASSERT_TRUE(standIn->IsOpen());
    const std::vector<uint16_t> ports = standIn->GetDiscoveryPorts();
    const uint16_t tcpPort = standIn->GetTcpPort();
    QVNS::IMOXI* host = CreateHost(ports);
    ASSERT_NE(host, nullptr);
    static_cast<void>(host->Start());
    ASSERT_TRUE(WaitForCode(QVNS::MNT_NetworkStable, 1)) << standIn->GetLog();

    standIn.reset(); // the manager goes away: the link is lost
    ASSERT_TRUE(WaitForCode(QVNS::MNT_Disconnected, 1));
    standIn = std::make_unique<StandInRunner>(ports, tcpPort);
    ASSERT_TRUE(standIn->IsOpen());
    ASSERT_TRUE(WaitForCode(QVNS::MNT_Connected, 2, 20s)) << standIn->GetLog();
    EXPECT_TRUE(WaitForCode(QVNS::MNT_NetworkStable, 2));
    EXPECT_EQ(recorder_.Count(QVNS::MNT_Disconnected), 1u) << "one loss, reported once";
    Release(host);
}

TEST_F(HostIntegrationTest, ASilentManagerIsLostAndTheHostReconnectsWhenItAnswersAgain)
{
    StandInRunner standIn({0}, 0);
    ASSERT_TRUE(standIn.IsOpen());
    QVNS::IMOXI* host = CreateHost(standIn.GetDiscoveryPorts());
    ASSERT_NE(host, nullptr);
    static_cast<void>(host->Start());
    ASSERT_TRUE(WaitForCode(QVNS::MNT_Connected, 1)) << standIn.GetLog();

    standIn.SetAnswerPings(false);
    ASSERT_TRUE(WaitForCode(QVNS::MNT_Disconnected, 1)) << standIn.GetLog();
    EXPECT_FALSE(host->IsConnected());
    // Switched on only after the loss was recorded; otherwise the host might never see the silence
    // that this test is about.
    standIn.SetAnswerPings(true);
    ASSERT_TRUE(WaitForCode(QVNS::MNT_Connected, 2, 20s)) << standIn.GetLog();
    EXPECT_EQ(recorder_.Count(QVNS::MNT_Disconnected), 1u);
    Release(host);
}

} // namespace
} // namespace test
} // namespace QVMOXI
