#include "tests/app/shell/AppTestSupport.h"
#include "tools/recorder/HostRecorderPort.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

/** The recorder stand-in's engine and host side on a thread of their own,
    declared through the in-process network manager; at most a minute. */
class RecorderRunner
{
  public:
    explicit RecorderRunner(const std::vector<uint16_t>& managerPorts)
    {
        RecorderStandIn::ProgramOptions options;
        options.discoveryPorts = managerPorts;
        options.name = "Morvikon";
        options.meterHz = 0;
        port = std::make_unique<RecorderStandIn::HostRecorderPort>(options, [](const std::string&) {});
        standIn = std::make_unique<RecorderStandIn::StandIn>(RecorderStandIn::RecorderBehaviour::Options{}, *port,
                                                             [](const std::string&) {});
        opened = port->Open(*standIn);
        if (opened)
            loop = std::thread([this] { Run(); });
    }
    ~RecorderRunner() { Stop(); }

    /** Ends the loop and the recorder's host: the recorder leaves the network. */
    void Stop()
    {
        stop = true;
        if (loop.joinable())
            loop.join();
        standIn.reset();
        port.reset();
    }

    bool opened = false;

  private:
    void Run()
    {
        const auto started = std::chrono::steady_clock::now();
        for (int step = 0; step < 6000 && !stop; ++step) // 60 s at most
        {
            const auto now = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
            for (const auto& arrival : port->TakeArrivals())
                standIn->OnCommand(arrival.command, arrival.source, now);
            standIn->Tick(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<RecorderStandIn::HostRecorderPort> port;
    std::unique_ptr<RecorderStandIn::StandIn> standIn;
    std::atomic<bool> stop{false};
    std::thread loop;
};

class RecorderAppTest : public AppTest
{
  protected:
    ~RecorderAppTest() override
    {
        ShutDown();
        recorder.reset();
    }

    std::unique_ptr<RecorderRunner> recorder;
};

TEST_F(RecorderAppTest, ARecorderIsListedSelectedByAClickAndShownLost)
{
    recorder = std::make_unique<RecorderRunner>(manager.GetDiscoveryPorts());
    ASSERT_TRUE(recorder->opened);
    app->initialise({});
    ASSERT_TRUE(PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000));
    auto* main = app->GetMainComponent();
    auto& panel = main->GetDevicePanel();
    ASSERT_TRUE(PumpUntil([&] { return panel.GetNumItems() == 2; }, 15000)) << "the recorder's row";
    EXPECT_TRUE(panel.GetItem(1)->device == nullptr) << "Demo Mode last";
    ASSERT_TRUE(panel.GetItem(0)->device != nullptr);
    Window("device-list-recorder");
    Click(*panel.GetItem(0));
    ASSERT_TRUE(PumpUntil([this] { return app->GetModel().IsConnected(); }, 5000));
    EXPECT_FALSE(panel.isVisible());
    auto& button = main->GetHeader().GetDeviceButton();
    EXPECT_EQ(button.GetCaption(), app->GetModel().GetDeviceDisplayName());
    EXPECT_FALSE(button.IsNotConnected());
    PumpUntil([main] { return main->GetLastTransportState() != MainComponent::kNoTransportState; }, 5000);
    PumpUntil([] { return false; }, 300);
    Window("recorder");
    EXPECT_TRUE(main->GetTransportKeys().isEnabled());
    const std::array<uint16_t, 5> inputs{0, 1, 2, 3, 4};
    EXPECT_EQ(app->GetModel().GetInputNumbers(), inputs) << "outputs 0-4 on the recorder's inputs #0-#4";

    recorder->Stop();
    ASSERT_TRUE(PumpUntil([&] { return button.IsNotConnected(); }, 20000)) << "the recorder lost";
    PumpUntil([] { return false; }, 200);
    const auto lost = Window("recorder-lost");
    EXPECT_FALSE(main->GetTransportKeys().isEnabled());
}

} // namespace
