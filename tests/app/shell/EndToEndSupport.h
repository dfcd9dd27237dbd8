#pragma once

#include "tests/app/shell/AppTestSupport.h"
#include "tests/app/shell/WindowDriving.h"

#include <string>

/** The application driven through its window as a person does, against the
    in-process network-manager stand-in and, once started, the recorder
    stand-in (meters at 30 Hz), whose log each case keeps (RecorderAppTest). */
class EndToEndTest : public RecorderAppTest
{
  protected:
    /** The recorder as run.sh starts it: "Morvikon", meters at 30 Hz. */
    static RecorderStandIn::ProgramOptions MeteredRecorder()
    {
        RecorderStandIn::ProgramOptions options = RecorderOptions();
        options.meterHz = 30;
        return options;
    }

    /** Starts the recorder and the application, picks the recorder's row by a
        click and waits until the keys show its transport state; the main
        component, or null (the reason in `failure`). */
    MainComponent* StartWithTheRecorder(const RecorderStandIn::ProgramOptions& options = MeteredRecorder())
    {
        MainComponent* main = StartWithTheRecorderSelected(options);
        if (main == nullptr)
            return Fail("the recorder was not selected");
        if (!PumpUntil([&] { return main->GetLastTransportState() == 0; }, 5000))
            return Fail("the transport state did not reach the keys");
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
        if (!SelectRow(main->GetDevicePanel().GetNumItems() - 1)
            || !PumpUntil([&] { return main->GetLastTransportState() == 0; }, 3000))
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

    juce::String failure;
    WindowPointer pointer{[this]() -> juce::Component* { return app->GetMainWindow(); }};
};
