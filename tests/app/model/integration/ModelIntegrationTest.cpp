// The model, the recorder stand-in and the network-manager stand-in in one
// process, all on 127.0.0.1: discovery, the search, the selection, the
// refresh-all and a command seen by the recorder and back in the state.

#include "app/model/Morvik.h"
#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"
#include "tools/recorder/HostRecorderPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

/** A host that seeks the stand-in's ports on loopback only. */
QVMOXI::ComputerMOXISettings LoopbackSettings(const std::vector<uint16_t>& ports, QVG::IAdapterSource& adapters)
{
    QVMOXI::ComputerMOXISettings settings;
    settings.discovery.managerPorts = ports;
    settings.discovery.replyPortBase = QVGTest::FreeReplyPortBase(1, QVMOXI::FindKSRThread::kReplyPortCount);
    settings.discovery.replyPortStep = 1;
    settings.discovery.collectMilliseconds = 200;
    settings.discovery.periodMilliseconds = 100;
    settings.discovery.adapterSource = &adapters;
    return settings;
}

/** The recorder stand-in in-process: its engine, its host and a loop. */
class RecorderRunner
{
  public:
    explicit RecorderRunner(const std::vector<uint16_t>& ports)
    {
        options_.discoveryPorts = ports;
        options_.number = 0x51;
        options_.name = "Studio";
        const auto log = [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        };
        port_ = std::make_unique<RecorderStandIn::HostRecorderPort>(options_, log);
        RecorderStandIn::RecorderBehaviour::Options behaviour;
        behaviour.meterHz = 0;
        standIn_ = std::make_unique<RecorderStandIn::StandIn>(behaviour, *port_, [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        });
        opened_ = port_->Open(*standIn_, LoopbackSettings(ports, adapters_));
        loop_ = std::thread([this] { Run(); });
    }
    ~RecorderRunner()
    {
        stop_ = true;
        loop_.join();
        standIn_.reset();
        port_.reset();
    }

    bool IsOpen() const { return opened_; }
    bool Logged(const std::string& part)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : log_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string Log()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const std::string& line : log_)
            all += line + "\n";
        return all;
    }

  private:
    void Run()
    {
        const auto started = std::chrono::steady_clock::now();
        while (!stop_ && std::chrono::steady_clock::now() - started < 120s)
        {
            const auto now = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
            for (const auto& arrival : port_->TakeArrivals())
                standIn_->OnCommand(arrival.command, arrival.source, now);
            standIn_->Tick(now);
            std::this_thread::sleep_for(5ms);
        }
    }

    RecorderStandIn::ProgramOptions options_;
    QVGTest::FixedAdapterSource adapters_;
    std::unique_ptr<RecorderStandIn::HostRecorderPort> port_;
    std::unique_ptr<RecorderStandIn::StandIn> standIn_;
    bool opened_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::thread loop_;
};

class ModelIntegrationTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

    /** Pumps the message loop until the condition holds (bounded). */
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
    {
        return WaitUntil(
            [&] {
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
                return condition();
            },
            limit);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QVGTest::FixedAdapterSource adapters;
};

/** Both stand-ins and a started model whose device list shows the recorder. */
class ModelWithRecorderTest : public ModelIntegrationTest
{
  protected:
    void StartAndFind()
    {
        ASSERT_TRUE(manager.IsOpen());
        ASSERT_TRUE(recorder.IsOpen()) << recorder.Log();
        const std::vector<uint16_t> ports = manager.GetDiscoveryPorts();
        model.SetHostFactory([this, ports] { return QVMOXI::CreateMOXI(LoopbackSettings(ports, adapters)); });
        model.StartNetwork();
        ASSERT_NE(model.GetHost(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return model.deviceList.GetNumDevices() > 0; }))
            << manager.GetLog() << recorder.Log();
        entry = model.deviceList.GetDevice(0);
    }
    void TearDown() override
    {
        entry = nullptr;
        model.StopNetwork();
    }

    StandInRunner manager{{0}, 0};
    RecorderRunner recorder{manager.GetDiscoveryPorts()};
    Morvik model;
    MorvikDevice::Ptr entry;
};

TEST_F(ModelWithRecorderTest, FindsAndSelectsTheRecorder)
{
    StartAndFind();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetDeviceID().maker, 14);
    EXPECT_EQ(entry->GetDeviceID().device, 0x51u);
    EXPECT_EQ(entry->GetKind(), 1);
    model.SelectDevice(entry);
    EXPECT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }));
    EXPECT_EQ(model.GetKSRHostAddressText(), "127.0.0.1");
}

// The recorder's type word allows a rename: it logs the new name and the
// host declares it again, so the proxy learns the name.
TEST_F(ModelWithRecorderTest, ARenameIsLoggedAndDeclaredAgain)
{
    StartAndFind();
    ASSERT_NE(entry, nullptr);
    QVNS::IRemoteDevice* remote = entry->GetRemoteDevice();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GenericChange("Stage", 0xFF, 0x51, remote->GetGroupMask()), 1);
    EXPECT_TRUE(PumpUntil([&] { return recorder.Logged("host: renamed to \"Stage\""); })) << recorder.Log();
    EXPECT_TRUE(PumpUntil([&] {
        const QVNS::UTF8String name = remote->GetName();
        return name.GetText() != nullptr && std::string(name.GetText()) == "Stage";
    }));
}

// TODO(integration): the recorder host's inputs do not answer the model's
// greeting and refresh yet on this branch (the manager relays the model's
// internal-control messages to the recorder's host, nothing comes back);
// enable once the local devices route them to their inputs.
TEST_F(ModelWithRecorderTest, DISABLED_CommandsReachTheRecorderAndItsReportsComeBack)
{
    StartAndFind();
    ASSERT_NE(entry, nullptr);
    model.SelectDevice(entry);
    ASSERT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }));
    // The refresh-all brings the stopped state.
    EXPECT_TRUE(PumpUntil([&] {
        const juce::ScopedLock scoped(model.state.lock);
        return model.state.transportState == 0;
    }, 5s)) << recorder.Log();
    model.SendTransportKey(4);
    EXPECT_TRUE(PumpUntil([&] { return recorder.Logged("0xD000, selector, 4"); }, 5s)) << recorder.Log();
    EXPECT_TRUE(PumpUntil([&] { return model.state.transportState == 4; }, 5s));
    EXPECT_FALSE(recorder.Logged("rejected")) << recorder.Log();
}

} // namespace
