#pragma once

#include "app/widgets/SwipeComponent.h"
#include "tests/app/shell/AppTestSupport.h"
#include "tests/app/shell/WindowDriving.h"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

/** The application against the in-process network-manager stand-in and,
    once started, the recorder stand-in, whose log each case keeps
    (RecorderAppTest); driven through the main window's peer as a person
    would: pointer presses, drags, wheel notches and keys at the components'
    positions, all pointer events by `pointer`. */
class WindowDrivingTest : public RecorderAppTest
{
  protected:
    using Source = juce::MouseInputSource;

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
            return NoMain("the recorder was not selected");
        if (!PumpUntil([&] { return main->GetLastTransportState() == 0; }, 5000))
            return NoMain("the transport state did not reach the keys");
        Settle(200);
        return main;
    }

    /** Starts the application and picks "Demo Mode" (the last row) by a click. */
    MainComponent* StartInDemoMode()
    {
        app->initialise({});
        if (!PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000))
            return NoMain("no main component");
        auto* main = app->GetMainComponent();
        if (!SelectRow(main->GetDevicePanel().GetNumItems() - 1)
            || !PumpUntil([&] { return main->GetLastTransportState() == 0; }, 3000))
            return NoMain("Demo Mode did not start");
        Settle(200);
        return main;
    }
    /** Failed(why) for a start: null. */
    MainComponent* NoMain(const std::string& why)
    {
        Failed(why);
        return nullptr;
    }

    /** Reads the model's state under Morvik::Lock. */
    template <typename Read> auto ReadState(Read read) { return ReadModelState(app->GetModel(), read); }
    int TransportState() { return TransportStateOf(app->GetModel()); }
    int Elapsed()
    {
        return ReadState([](const MorvikState& state) { return state.elapsedSeconds; });
    }

    /** The main window's peer; the case stops when there is none. */
    juce::ComponentPeer& Peer()
    {
        auto* peer = pointer.Peer();
        if (peer == nullptr)
            std::abort(); // the window is open from the start to the end of a case
        return *peer;
    }

    /** The main component's view `number` as its class; the case stops
        when there is none. */
    template <typename View>
    View& ViewOf(int number)
    {
        auto* main = app->GetMainComponent();
        auto* view = main != nullptr ? dynamic_cast<View*>(main->GetView(number)) : nullptr;
        if (view == nullptr)
            std::abort(); // the main component builds every view at construction
        return *view;
    }

    /** Clicks a framework button: the X pointer goes there first, since the
        framework asks the live pointer whether it is over the button. */
    void ClickButton(juce::Button& button)
    {
        juce::Desktop::setMousePosition(button.localPointToGlobal(button.getLocalBounds().getCentre()));
        Click(button);
    }

    /** Clicks `field` until it has the keyboard focus (at most three
        clicks, as a person would click again); false when it never has. */
    bool FocusByClick(juce::Component& field)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            Click(field);
            if (PumpUntil([&] { return field.hasKeyboardFocus(false); }, 500))
                return true;
        }
        return false;
    }

    /** Waits (at most 5 s) until the recorder's option lists (clock
        sources) have come; false when they did not, as with a recorder host
        that does not describe its parameters. */
    bool AwaitOptionLists()
    {
        return PumpUntil([&] { return ReadState([](const MorvikState& s) { return !s.clockSourceValues.isEmpty(); }); },
                         5000);
    }

    /** Moves there, presses; then the loop runs a little. */
    void Press(juce::Component& target, juce::Point<int> local)
    {
        pointer.Press(target, local);
        Settle(30);
    }
    /** Moves with the button held, in `steps` steps from `from` to `to`. */
    void DragTo(juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 4)
    {
        pointer.DragTo(target, from, to, steps);
        Settle(30);
    }
    /** Lets the button go there. */
    void Release(juce::Component& target, juce::Point<int> local)
    {
        pointer.Event(target, local, false);
        Settle(50);
    }
    /** Presses at `from` in `target`, moves in `steps` to `to` with the button
        held, and releases there. */
    void Drag(juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        Press(target, from);
        DragTo(target, from, to, steps);
        Release(target, to);
    }

    /** One wheel step over `over` at its left edge (a row's label, not a
        control); negative deltaY scrolls towards the end. */
    void Wheel(juce::Component& over, float deltaY)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        const auto at = pointer.InPeer(over, {4, over.getHeight() / 2});
        Peer().handleMouseWheel(Source::InputSourceType::mouse, at, pointer.NextEventTime(), wheel);
        Settle(20);
    }

    /** Scrolls `swipe` by wheel steps until `target` (inside it) is wholly
        shown; false when it cannot be. */
    bool Reveal(SwipeComponent& swipe, juce::Component& target)
    {
        for (int step = 0; step < 200; ++step)
        {
            const auto shown = swipe.getLocalArea(&target, target.getLocalBounds());
            if (swipe.getLocalBounds().contains(shown))
                return true;
            const bool below = shown.getBottom() > swipe.getHeight();
            if (below && shown.getY() <= 0)
                return false; // taller than the container
            Wheel(swipe, below ? -0.1f : 0.1f);
        }
        return false;
    }

    /** A key through the peer, to the focused component. */
    void Key(const juce::KeyPress& key)
    {
        Peer().handleKeyPress(key);
        Settle(20);
    }

    /** Focuses `field` by a click, selects its text and types `text` over
        it; typed again (at most three times) when a busy machine lost the
        keys. True once the field shows the text and still has the focus. */
    bool TypeInto(juce::TextEditor& field, const juce::String& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (!FocusByClick(field))
                continue;
            Key(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
            for (const auto c : text)
                Peer().handleKeyPress(juce::KeyPress(0, 0, c));
            // The field's change notice is asynchronous.
            if (PumpUntil([&] { return field.getText() == text; }, 300) && field.hasKeyboardFocus(false))
            {
                Settle(60);
                return true;
            }
        }
        return false;
    }

    /** TypeInto, then Return. */
    bool TypeAndReturn(juce::TextEditor& field, const juce::String& text)
    {
        if (!TypeInto(field, text))
            return false;
        Key(juce::KeyPress(juce::KeyPress::returnKey));
        Settle(60);
        return true;
    }

    /** Opens `view` through the view button and the view selection's entry. */
    bool OpenView(int view)
    {
        auto* main = app->GetMainComponent();
        Click(main->GetViewSelectionButton());
        auto& selection = main->GetViewSelection();
        if (!PumpUntil([&] { return selection.isVisible(); }, 2000))
            return false;
        for (int i = 0; i < selection.GetNumButtons(); ++i)
            if (selection.GetButton(i)->GetUserValue() == view)
            {
                Click(*selection.GetButton(i));
                return PumpUntil([&] { return main->GetCurrentView() == view; }, 2000);
            }
        return false;
    }
    /** Opens the page menu by its button and clicks the entry with `text`. */
    void Choose(const juce::String& text)
    {
        ChooseFromPageMenu(*app->GetMainComponent(), text, [this](juce::Component& c) { Click(c); });
    }

    /** The recorder's log lines for commands on `input` ending in `tail`
        (", 0xB102, selector, 4"). */
    static size_t CountCommands(const TestSupport::RecorderRunner& runner, int input, const std::string& tail)
    {
        const std::string head = "input #" + std::to_string(input) + ", ";
        std::istringstream lines(runner.Log());
        size_t n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind(head, 0) == 0 && line.size() >= tail.size()
                         && line.compare(line.size() - tail.size(), tail.size(), tail) == 0
                     ? 1
                     : 0;
        return n;
    }
    /** Waits (at most `milliseconds`) until `counted` reaches `count`. */
    bool AwaitCount(const std::function<size_t()>& counted, size_t count, int milliseconds = 5000)
    {
        return PumpUntil([&] { return counted() >= count; }, milliseconds);
    }
    /** Waits until the recorder has logged `count` such commands. */
    bool AwaitCommands(const TestSupport::RecorderRunner& runner, int input, const std::string& tail,
                       size_t count = 1)
    {
        return AwaitCount([&] { return CountCommands(runner, input, tail); }, count);
    }
    /** Waits until the recorder's log holds `count` lines with `part`. */
    bool AwaitLogged(const std::string& part, size_t count = 1, int milliseconds = 5000)
    {
        return AwaitCount([&] { return recorder->Count(part); }, count, milliseconds);
    }

    /** A line on the runner's stdin, once the runner took it. */
    bool Script(TestSupport::RecorderRunner& runner, const std::string& line)
    {
        const size_t before = runner.Count("script: ");
        runner.Script(line);
        return PumpUntil([&] { return runner.Count("script: ") > before; }, 3000);
    }
    bool Script(const std::string& line) { return Script(*recorder, line); }

    /** Neither recorder logged a rejected command. */
    void ExpectNothingRejected()
    {
        for (const auto* runner : {recorder.get(), other.get()})
        {
            if (runner != nullptr)
            {
                EXPECT_FALSE(runner->Logged("rejected")) << runner->Log();
            }
        }
    }
};
