#include "tests/app/shell/AppTestSupport.h"
#include "tests/support/RecorderRunner.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

/** The recorder as the shell's tests run it: named "Morvikon", no meters. */
RecorderStandIn::ProgramOptions RecorderOptions()
{
    RecorderStandIn::ProgramOptions options;
    options.name = "Morvikon";
    options.meterHz = 0;
    return options;
}

class RecorderAppTest : public AppTest
{
  protected:
    ~RecorderAppTest() override
    {
        ShutDown();
        recorder.reset();
    }

    std::unique_ptr<TestSupport::RecorderRunner> recorder;
};

TEST_F(RecorderAppTest, ARecorderIsListedSelectedByAClickAndShownLost)
{
    recorder = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), RecorderOptions());
    ASSERT_TRUE(recorder->IsOpen());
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
