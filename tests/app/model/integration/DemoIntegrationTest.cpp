// Demo Mode with no network: with no host at all, and with a host that
// finds no network manager on loopback, the demo recorder answers the
// setters, animates the meters on the message thread and shows its song.

#include "tests/app/model/integration/ModelIntegrationFixture.h"

#include <atomic>
#include <string>

namespace
{

using namespace ModelIntegration;

/** What the demo's listeners heard, and whether every meter call came on the message thread. */
struct DemoListeners : Morvik::MetersListener, Morvik::SettingsListener
{
    void OnMeterLevel(int, int, bool) override
    {
        ++meterCalls;
        if (!juce::MessageManager::existsAndIsCurrentThread())
            offThread = true;
    }
    void OnSettingsChanged() override { ++settingsCalls; }
    std::atomic<int> meterCalls{0};
    std::atomic<int> settingsCalls{0};
    std::atomic<bool> offThread{false};
};

struct WithoutNetwork
{
    const char* name;
    bool hasHost;
};

class DemoWithoutNetworkTest : public ModelIntegrationTest,
                               public ::testing::WithParamInterface<WithoutNetwork>
{
  protected:
    void TearDown() override { model.StopNetwork(); }

    Morvik model;
};

TEST_P(DemoWithoutNetworkTest, TheDemoRecorderAnswersTheSettersAndAnimatesTheMeters)
{
    // A free port where no manager answers: discovery finds nothing.
    const std::vector<uint16_t> silent{QVGTest::FreeReplyPortBase(1, 1)};
    if (GetParam().hasHost)
        model.SetHostFactory([&] { return QVMOXI::CreateMOXI(LoopbackSettings(silent, adapters)); });
    else
        model.SetHostFactory([] { return static_cast<QVNS::IMOXI*>(nullptr); });
    model.StartNetwork();
    ASSERT_EQ(model.GetHost() != nullptr, GetParam().hasHost);
    DemoListeners listeners;
    model.AddMetersListener(&listeners);
    model.AddSettingsListener(&listeners);

    model.SelectDevice(nullptr);
    ASSERT_TRUE(model.IsDemoRunning());
    EXPECT_TRUE(model.IsConnected());
    EXPECT_EQ(model.GetDeviceDisplayName(), "Demo");
    {
        const ScopedHostLock scoped(model.GetHost());
        EXPECT_EQ(model.state.songName, "Multitrack song 1");
        EXPECT_EQ(model.state.songLength, 185);
        EXPECT_EQ(model.state.sampleRate, 2);
    }
    EXPECT_EQ(model.state.GetIPAddress(), "192.168.1.20");

    // The meters move every 50 ms while the loop runs.
    const int before = listeners.meterCalls.load();
    EXPECT_TRUE(
        PumpUntil([&] { return listeners.meterCalls.load() >= before + 3 * Morvik::kChannelCount; }, 5s));
    EXPECT_FALSE(listeners.offThread.load());
    for (int channel = 0; channel < Morvik::kChannelCount; ++channel)
        EXPECT_FALSE(model.HasOverflow(channel)) << "a demo draw never reaches full scale";

    // The demo recorder answers as a recorder would: the value comes back.
    const int settingsBefore = listeners.settingsCalls.load();
    model.SetAutoPlay(true);
    model.Locate(20);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            const ScopedHostLock scoped(model.GetHost());
            return model.state.autoPlay && model.state.elapsedSeconds == 20 &&
                   model.state.remainingSeconds == 165;
        },
        5s));
    EXPECT_TRUE(PumpUntil([&] { return listeners.settingsCalls.load() > settingsBefore; }, 5s));

    // Nothing was found: the device list stays empty and the host unconnected.
    EXPECT_EQ(model.deviceList.GetNumDevices(), 0);
    if (QVNS::IMOXI* host = model.GetHost())
    {
        EXPECT_FALSE(host->IsConnected());
    }
    model.RemoveSettingsListener(&listeners);
    model.RemoveMetersListener(&listeners);
}

std::string CaseName(const ::testing::TestParamInfo<WithoutNetwork>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(NoNetwork, DemoWithoutNetworkTest,
                         ::testing::Values(WithoutNetwork{"NoHost", false},
                                           WithoutNetwork{"NoManager", true}),
                         CaseName);

} // namespace
