#pragma once

// The model, the recorder stand-in and the network-manager stand-in in one
// process, all on 127.0.0.1: the fixtures of the model's integration tests.

#include "app/model/Morvik.h"
#include "app/model/ScopedHostLock.h"
#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/RecorderRunner.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ModelIntegration
{

using namespace std::chrono_literals;
using TestSupport::RecorderRunner;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

/** A host that seeks the stand-in's ports on loopback only. */
inline QVMOXI::ComputerMOXISettings LoopbackSettings(const std::vector<uint16_t>& ports,
                                                     QVG::IAdapterSource& adapters)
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

/** A JUCE message loop of the test's own. */
class ModelIntegrationTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv(QVG::kMachineIDFolderVariable, MORVIK_TEST_STATE_DIR, 1); }

    /** Pumps the message loop until the condition holds (bounded). */
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
    {
        return WaitUntil(
            [&]
            {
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
    explicit ModelWithRecorderTest(RecorderStandIn::ProgramOptions options = RecorderOptions())
        : recorder{manager.GetDiscoveryPorts(), std::move(options),
                   LoopbackSettings(manager.GetDiscoveryPorts(), recorderAdapters)}
    {
    }

    /** Starts the model on hosts made by factory (a loopback host by default). */
    void StartAndFind(size_t devices = 1)
    {
        ASSERT_TRUE(manager.IsOpen());
        ASSERT_TRUE(recorder.IsOpen()) << recorder.Log();
        const std::vector<uint16_t> ports = manager.GetDiscoveryPorts();
        if (!factory)
            factory = [this, ports] { return QVMOXI::CreateMOXI(LoopbackSettings(ports, adapters)); };
        model.SetHostFactory(factory);
        model.StartNetwork();
        ASSERT_NE(model.GetHost(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return model.deviceList.GetNumDevices() >= static_cast<int>(devices); }))
            << manager.GetLog() << recorder.Log();
        entry = model.deviceList.GetDevice(0);
    }
    /** Finds and selects the recorder; the refresh-all brings its stopped state. */
    void SelectTheRecorder()
    {
        StartAndFind();
        ASSERT_NE(entry, nullptr);
        model.SelectDevice(entry);
        ASSERT_TRUE(PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }));
        ASSERT_TRUE(
            PumpUntil([&] { return Read([](const MorvikState& s) { return s.transportState == 0; }); }, 5s))
            << recorder.Log();
    }
    /** A reading of the model's state under the core lock, as the views read it. */
    bool Read(const std::function<bool(const MorvikState&)>& check)
    {
        const ScopedHostLock scoped(model.GetHost());
        return check(model.state);
    }
    void TearDown() override
    {
        entry = nullptr;
        model.StopNetwork();
    }

    static RecorderStandIn::ProgramOptions RecorderOptions()
    {
        RecorderStandIn::ProgramOptions options;
        options.number = 0x51;
        options.name = "Studio";
        options.meterHz = 0;
        return options;
    }

    StandInRunner manager{{0}, 0};
    QVGTest::FixedAdapterSource recorderAdapters;
    RecorderRunner recorder;
    Morvik::HostFactory factory; // empty: a loopback host
    Morvik model;
    MorvikDevice::Ptr entry;
};

} // namespace ModelIntegration
