#pragma once

#include "app/shell/MorvikonRemoteApplication.h"
#include "host/core/ComputerMOXI.h"
#include "tests/app/shell/WindowDriving.h"
#include "tests/app/support/GuiTest.h"
#include "tests/app/support/Snapshot.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tests/support/RecorderRunner.h"
#include "tests/support/StandInRunner.h"

#include <cstdlib>
#include <fstream>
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
        pointer.Click(target, local);
        Settle(50);
    }

    /** The whole window's content, as App-<name>.png. */
    Snapshot Window(const juce::String& name)
    {
        return Snapshot::Take(*app->GetMainWindow()->getContentComponent(), "App", name);
    }

    static juce::JUCEApplicationBase* NoApplication() { return nullptr; }

    NoAdapters adapters;
    TestSupport::StandInRunner manager{{0}, 0};
    TemporaryHome home{"morvik-app-"};
    std::unique_ptr<MorvikonRemoteApplication> app;
    int quits = 0;
    WindowPointer pointer{[this]() -> juce::Component* { return app != nullptr ? app->GetMainWindow() : nullptr; }};
};

/** The recorder as the shell's tests run it: named "Morvikon", no meters. */
inline RecorderStandIn::ProgramOptions RecorderOptions()
{
    RecorderStandIn::ProgramOptions options;
    options.name = "Morvikon";
    options.meterHz = 0;
    return options;
}

/** The application against in-process recorder stand-ins (`recorder`, and
    `other` when a case starts a second one). When the case ends each log is
    written to <build folder>/standin-logs/<Suite>.<Case>-recorder.log (the
    second one's -recorder2.log). */
class RecorderAppTest : public AppTest
{
  protected:
    ~RecorderAppTest() override
    {
        ShutDown();
        KeepLog(recorder.get(), "recorder");
        KeepLog(other.get(), "recorder2");
        other.reset();
        recorder.reset();
    }

    /** Starts the recorder and the application and picks the recorder's row
        by a click; the main component once it is connected and the
        recorder's values are in, else null. */
    MainComponent* StartWithTheRecorderSelected(const RecorderStandIn::ProgramOptions& options = RecorderOptions())
    {
        recorder = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), options);
        if (!recorder->IsOpen())
            return nullptr;
        app->initialise({});
        if (!PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000))
            return nullptr;
        auto& panel = app->GetMainComponent()->GetDevicePanel();
        if (!PumpUntil([&] { return panel.GetNumItems() == 2 && panel.GetItem(0)->device != nullptr; }, 15000))
            return nullptr;
        return SelectRow(0) ? app->GetMainComponent() : nullptr;
    }

    /** Clicks row `index` of the device list (opened by a click on the
        device button when it is closed) and waits until that recorder is
        connected and its values are in, or Demo Mode runs. */
    bool SelectRow(int index)
    {
        auto* main = app->GetMainComponent();
        auto& panel = main->GetDevicePanel();
        if (!panel.isVisible())
            Click(main->GetHeader().GetDeviceButton());
        if (!PumpUntil([&] { return panel.isVisible() && panel.GetNumItems() > index; }, 3000))
            return Failed("the device list did not open");
        const auto* chosen = panel.GetItem(index)->device.get();
        Click(*panel.GetItem(index));
        Morvik& model = app->GetModel();
        if (chosen == nullptr)
            return PumpUntil([&] { return model.IsDemoRunning(); }, 5000);
        if (!PumpUntil([&] {
                return model.IsConnected() && model.IsSelectionSettled() && model.GetSelectedDevice().get() == chosen;
            }, 5000))
            return Failed("the recorder did not connect");
        // The refresh-all has come back: the outputs' destinations answer.
        return PumpUntil([&] { return TransportStateOf(model) == 0; }, 5000)
               || Failed("the recorder's values did not come");
    }

    /** Notes why a step failed (shown by the failing case, after what an
        earlier step noted); false. */
    bool Failed(const std::string& why)
    {
        failure = failure.empty() ? why : why + ": " + failure;
        return false;
    }
    /** Why a start failed, and the recorder's log. */
    std::string Failure() const { return failure + "\n" + (recorder != nullptr ? recorder->Log() : std::string()); }

    /** Writes the runner's log as <Suite>.<Case>-<name>.log. */
    static void KeepLog(const TestSupport::RecorderRunner* runner, const char* name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (runner == nullptr || test == nullptr)
            return;
        const juce::File folder(MORVIK_STANDIN_LOG_FOLDER);
        (void)folder.createDirectory();
        const juce::String file = juce::String(test->test_suite_name()) + "." + test->name() + "-" + name + ".log";
        std::ofstream(folder.getChildFile(file.replaceCharacter('/', '_')).getFullPathName().toStdString())
            << runner->Log();
    }

    std::unique_ptr<TestSupport::RecorderRunner> recorder;
    std::unique_ptr<TestSupport::RecorderRunner> other;
    std::string failure;
};
