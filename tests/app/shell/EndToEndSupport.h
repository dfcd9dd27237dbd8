#pragma once

#include "tests/app/shell/AppTestSupport.h"
#include "tests/app/shell/WindowDriving.h"
#include "tests/support/RecorderRunner.h"

#include <memory>
#include <string>

/** The application driven through its window as a person does, against the
    in-process network-manager stand-in and, once started, the recorder
    stand-in (meters at 30 Hz); every case keeps the recorder's log as
    <build folder>/standin-logs/<Suite>.<Case>-recorder.log. */
class EndToEndTest : public AppTest
{
  protected:
    ~EndToEndTest() override
    {
        ShutDown();
        if (recorder != nullptr)
            recorder->Stop();
        KeepRecorderLog();
        recorder.reset();
    }

    /** The recorder as run.sh starts it: "Morvikon", meters at 30 Hz. */
    static RecorderStandIn::ProgramOptions MeteredRecorder()
    {
        RecorderStandIn::ProgramOptions options;
        options.name = "Morvikon";
        options.meterHz = 30;
        return options;
    }

    /** Starts the recorder and the application, picks the recorder's row by a
        click and waits until the transport state has come; the main
        component, or null (the reason in `failure`). */
    MainComponent* StartWithTheRecorder(const RecorderStandIn::ProgramOptions& options = MeteredRecorder())
    {
        recorder = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), options);
        if (!recorder->IsOpen())
            return Fail("the recorder did not open");
        app->initialise({});
        if (!PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000))
            return Fail("no main component");
        auto* main = app->GetMainComponent();
        auto& panel = main->GetDevicePanel();
        if (!PumpUntil([&] { return panel.GetNumItems() == 2 && panel.GetItem(0)->device != nullptr; }, 15000))
            return Fail("the recorder's row did not come");
        Click(*panel.GetItem(0));
        Morvik& model = app->GetModel();
        if (!PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); }, 5000))
            return Fail("the recorder did not connect");
        if (!PumpUntil([&] { return TransportState() == 0 && main->GetLastTransportState() == 0; }, 5000))
            return Fail("the transport state did not come");
        PumpUntil([] { return false; }, 200);
        return main;
    }

    /** Starts the application and picks "Demo Mode" (the last row) by a click. */
    MainComponent* StartInDemoMode()
    {
        app->initialise({});
        if (!PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000))
            return Fail("no main component");
        auto* main = app->GetMainComponent();
        auto& panel = main->GetDevicePanel();
        Click(*panel.GetItem(panel.GetNumItems() - 1));
        if (!PumpUntil([&] { return app->GetModel().IsDemoRunning() && main->GetLastTransportState() == 0; }, 3000))
            return Fail("Demo Mode did not start");
        PumpUntil([] { return false; }, 200);
        return main;
    }

    /** Reads the model's state under Morvik::Lock. */
    template <typename Read> auto ReadState(Read read) { return ReadModelState(app->GetModel(), read); }
    int TransportState()
    {
        return ReadState([](const MorvikState& state) { return state.transportState; });
    }

    /** Moves there, presses; then the loop runs a little. */
    void Press(juce::Component& target, juce::Point<int> local)
    {
        pointer.Press(target, local);
        PumpUntil([] { return false; }, 30);
    }
    /** Moves with the button held, in `steps` steps from `from` to `to`. */
    void DragTo(juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 4)
    {
        pointer.DragTo(target, from, to, steps);
        PumpUntil([] { return false; }, 30);
    }
    /** Lets the button go there. */
    void Release(juce::Component& target, juce::Point<int> local)
    {
        pointer.Event(target, local, false);
        PumpUntil([] { return false; }, 50);
    }

    /** Waits until the recorder's log holds `count` lines with `part`. */
    bool AwaitLogged(const std::string& part, size_t count = 1, int milliseconds = 5000)
    {
        return PumpUntil([&] { return recorder->Count(part) >= count; }, milliseconds);
    }

    /** Writes the recorder's log (if any) into <build folder>/standin-logs/. */
    void KeepRecorderLog()
    {
        if (recorder == nullptr)
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const juce::File folder(MORVIK_STANDIN_LOG_FOLDER);
        (void)folder.createDirectory();
        const juce::String name = juce::String(info->test_suite_name()) + "." + info->name() + "-recorder.log";
        (void)folder.getChildFile(name.replaceCharacters("/", "_")).replaceWithText(recorder->Log());
    }

    MainComponent* Fail(const juce::String& why)
    {
        failure = why;
        return nullptr;
    }
    /** Why a start failed, and the recorder's log. */
    std::string Failure() const
    {
        return failure.toStdString() + "\n" + (recorder != nullptr ? recorder->Log() : std::string());
    }

    std::unique_ptr<TestSupport::RecorderRunner> recorder;
    juce::String failure;
    WindowPointer pointer{[this]() -> juce::Component* { return app->GetMainWindow(); }};
};
