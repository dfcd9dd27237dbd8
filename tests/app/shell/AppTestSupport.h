#pragma once

#include "app/shell/MorvikonRemoteApplication.h"
#include "host/core/ComputerMOXI.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/StandInRunner.h"

#include <cstdlib>
#include <memory>

/** Discovery's adapters: none, so only loopback is searched. */
struct NoAdapters : QVG::IAdapterSource
{
    uint32_t GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept override
    {
        pairs.clear();
        return 0;
    }
};

/** The application in this process on a temporary home, software-rendered,
    its host searching only the in-process network-manager stand-in (own
    ports, no adapters); quit requests are counted, not obeyed. */
class AppTest : public GuiTest
{
  protected:
    AppTest()
    {
        home.createDirectory();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            setenv(variable, home.getFullPathName().toRawUTF8(), 1);
        juce::JUCEApplicationBase::createInstance = &NoApplication;
        ProgramOptions options;
        options.softwareRenderer = true;
        options.loopbackOnly = true;
        app = std::make_unique<MorvikonRemoteApplication>(options);
        app->onQuit = [this] { ++quits; };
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
    ~AppTest() override
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        home.deleteRecursively();
    }

    /** Initialises and runs the loop until the window is open. */
    void Start()
    {
        app->initialise({});
        ASSERT_TRUE(PumpUntil([this] { return app->GetMainWindow() != nullptr; }, 3000));
        PumpUntil([] { return false; }, 100);
    }

    /** Shuts the application down and destroys it, as the framework does. */
    void ShutDown()
    {
        app->shutdown();
        app.reset();
    }

    /** Presses and releases the left button at the centre of `target` through the window's peer. */
    void Click(juce::Component& target) { Click(target, target.getLocalBounds().getCentre()); }
    void Click(juce::Component& target, juce::Point<int> local)
    {
        auto* peer = app->GetMainWindow()->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint(&target, local).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure, 0.0f, now);
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                               Source::defaultPressure, 0.0f, now + 10);
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure, 0.0f, now + 60);
        PumpUntil([] { return false; }, 50);
    }

    /** The whole window's content, as App-<name>.png. */
    Snapshot Window(const juce::String& name)
    {
        return Snapshot::Take(*app->GetMainWindow()->getContentComponent(), "App", name);
    }

    static juce::JUCEApplicationBase* NoApplication() { return nullptr; }

    NoAdapters adapters;
    TestSupport::StandInRunner manager{{0}, 0};
    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("morvik-app-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    std::unique_ptr<MorvikonRemoteApplication> app;
    int quits = 0;
};
