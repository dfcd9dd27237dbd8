#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Builds the mouse events a component's handlers receive, without a live
    pointer: position, buttons, modifier keys, input source, clicks and times.
    Call the component's handlers with the result, for example
    `button.mouseDown(MouseEventBuilder(button).At(5, 5).Left().Build())`. */
class MouseEventBuilder
{
public:
    /** An event on `component` (event component and originator), at (0, 0),
        no button, from the main mouse; not owned, must outlive the event. */
    explicit MouseEventBuilder(juce::Component& component);

    /** Position relative to the component; also the mouse-down position unless DownAt is given. */
    MouseEventBuilder& At(float x, float y);
    /** Where the matching press happened, relative to the component. */
    MouseEventBuilder& DownAt(float x, float y);
    MouseEventBuilder& Left();
    MouseEventBuilder& Right();
    MouseEventBuilder& Middle();
    /** Adds keyboard modifiers (juce::ModifierKeys::shiftModifier and so on). */
    MouseEventBuilder& WithKeys(int keyFlags);
    /** Input source by kind and index (see GetMouseSource). */
    MouseEventBuilder& From(juce::MouseInputSource::InputSourceType type, int index = 0);
    MouseEventBuilder& Clicks(int count);
    MouseEventBuilder& Dragged(bool dragged = true);
    MouseEventBuilder& AtTime(juce::Time eventTime);

    /** The event as the component itself gets it. */
    juce::MouseEvent Build() const;

    /** The same event as a mouse listener on `listener` (for example a parent
        that registered with addMouseListener) gets it: positions relative to
        `listener`, which becomes the event component. */
    juce::MouseEvent BuildFor(juce::Component& listener) const;

private:
    juce::Component& component;
    juce::Point<float> position;
    juce::Point<float> downPosition;
    bool hasDownPosition = false;
    int buttonFlags = 0;
    int keyFlags = 0;
    juce::MouseInputSource::InputSourceType sourceType = juce::MouseInputSource::InputSourceType::mouse;
    int sourceIndex = 0;
    int clicks = 1;
    bool dragged = false;
    juce::Time time;
};

/** The framework's input source of `type` with `index`, made through a window
    of the test's own Xvfb if missing. Falls back to the main mouse when none can
    be made: without a display, and for touch on Linux, where the framework makes
    no touch sources. Message thread. */
juce::MouseInputSource GetMouseSource(juce::MouseInputSource::InputSourceType type, int index = 0);
