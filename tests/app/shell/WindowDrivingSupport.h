#pragma once

#include "app/widgets/SwipeComponent.h"
#include "tests/app/shell/AppTestSupport.h"
#include "tests/app/shell/WindowDriving.h"
#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <sstream>
#include <string>

/** The application against the recorder stand-in, driven through the main
    window's peer as a person would: pointer presses, drags, wheel notches and
    keys at the components' positions. Both sides run under a time-zone rule
    with daylight saving. */
class WindowDrivingTest : public RecorderAppTest
{
  protected:
    using Source = juce::MouseInputSource;

    juce::ComponentPeer& Peer() { return *app->GetMainWindow()->getPeer(); }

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

    /** `local` in `target` as a position in the window's peer. */
    juce::Point<float> InPeer(juce::Component& target, juce::Point<int> local)
    {
        return Peer().getComponent().getLocalPoint(&target, local).toFloat();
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
        Morvik& model = app->GetModel();
        const auto listed = [&] {
            model.Lock();
            const bool any = !model.state.clockSourceValues.isEmpty();
            model.Unlock();
            return any;
        };
        return PumpUntil(listed, 5000);
    }

    /** Presses at `from` in `target`, moves in `steps` to `to` with the button
        held, and releases there; then lets the loop run. */
    void Drag(juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        auto& peer = Peer();
        const auto start = InPeer(target, from);
        const auto end = InPeer(target, to);
        auto now = juce::Time::currentTimeMillis();
        const auto held = juce::ModifierKeys::leftButtonModifier;
        peer.handleMouseEvent(Source::InputSourceType::mouse, start, {}, Source::defaultPressure, 0.0f, now);
        peer.handleMouseEvent(Source::InputSourceType::mouse, start, held, Source::defaultPressure, 0.0f, now += 10);
        for (int step = 1; step <= steps; ++step)
        {
            const auto at = start + (end - start) * (static_cast<float>(step) / static_cast<float>(steps));
            peer.handleMouseEvent(Source::InputSourceType::mouse, at, held, Source::defaultPressure, 0.0f, now += 20);
            PumpUntil([] { return false; }, 5);
        }
        peer.handleMouseEvent(Source::InputSourceType::mouse, end, {}, Source::defaultPressure, 0.0f, now += 20);
        PumpUntil([] { return false; }, 50);
    }

    /** One wheel step over `over` at its left edge (a row's label, not a
        control); negative deltaY scrolls towards the end. */
    void Wheel(juce::Component& over, float deltaY)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        const auto at = InPeer(over, {4, over.getHeight() / 2});
        Peer().handleMouseWheel(Source::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
        PumpUntil([] { return false; }, 20);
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
        PumpUntil([] { return false; }, 20);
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
                PumpUntil([] { return false; }, 60);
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
        PumpUntil([] { return false; }, 60);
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

    /** Waits until the recorder has logged `count` such commands. */
    bool AwaitCommands(const TestSupport::RecorderRunner& runner, int input, const std::string& tail,
                       size_t count = 1)
    {
        return PumpUntil([&] { return CountCommands(runner, input, tail) >= count; }, 5000);
    }

    ScopedTimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    WindowPointer pointer{[this]() -> juce::Component* { return app->GetMainWindow(); }};
};
