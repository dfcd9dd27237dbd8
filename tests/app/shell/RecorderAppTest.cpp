#include "app/shell/MorvikonRemoteApplication.h"

#include "host/core/ComputerMOXI.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"
#include "tools/recorder/HostRecorderPort.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

juce::JUCEApplicationBase* NoApplication()
{
    return nullptr;
}

struct NoAdapters : QVG::IAdapterSource
{
    uint32_t GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept override
    {
        pairs.clear();
        return 0;
    }
};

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

class RecorderAppTest : public GuiTest
{
  protected:
    RecorderAppTest()
    {
        home.createDirectory();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            setenv(variable, home.getFullPathName().toRawUTF8(), 1);
        juce::JUCEApplicationBase::createInstance = &NoApplication;
        ProgramOptions options;
        options.softwareRenderer = true;
        options.loopbackOnly = true;
        app = std::make_unique<MorvikonRemoteApplication>(options);
        app->onQuit = [] {};
        app->GetModel().SetHostFactory([this] {
            QVMOXI::ComputerMOXISettings settings;
            settings.discovery.managerPorts = manager.GetDiscoveryPorts();
            settings.discovery.replyPortBase = QVGTest::FreeReplyPortBase(1, QVMOXI::FindKSRThread::kReplyPortCount);
            settings.discovery.replyPortStep = 1;
            settings.discovery.collectMilliseconds = 200;
            settings.discovery.periodMilliseconds = 100;
            settings.discovery.adapterSource = &adapters;
            return QVMOXI::CreateMOXI(settings);
        });
    }
    ~RecorderAppTest() override
    {
        app->shutdown();
        app.reset();
        recorder.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        home.deleteRecursively();
    }

    void Click(juce::Component& target)
    {
        auto* peer = app->GetMainWindow()->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure, 0.0f, now);
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                               Source::defaultPressure, 0.0f, now + 10);
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure, 0.0f, now + 60);
        PumpUntil([] { return false; }, 50);
    }

    Snapshot Window(const juce::String& name)
    {
        return Snapshot::Take(*app->GetMainWindow()->getContentComponent(), "App", name);
    }

    NoAdapters adapters;
    TestSupport::StandInRunner manager{{0}, 0};
    std::unique_ptr<RecorderRunner> recorder;
    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("morvik-rec-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    std::unique_ptr<MorvikonRemoteApplication> app;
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
    EXPECT_EQ(panel.GetItem(1)->device, nullptr) << "Demo Mode last";
    ASSERT_NE(panel.GetItem(0)->device, nullptr);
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
