/*
 * Builds mouse events from settings gathered by chained calls, and finds the input source an event
 * needs. The setters just record values and return the builder; Build turns them into an event and
 * asks GetMouseSource for the source, and BuildFor re-expresses that event for another component.
 * A missing source is provoked through a temporary window and then looked up again.
 */
#include "tests/app/support/MouseEvents.h"

#include "tests/app/support/XErrors.h"

namespace
{

using SourceType = juce::MouseInputSource::InputSourceType;

// The result points into the desktop's own list, so callers copy the source at once and do not
// keep the pointer.
const juce::MouseInputSource* FindSource(SourceType type, int index)
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getType() == type && source.getIndex() == index)
            return &source;
    return nullptr;
}

// The framework makes touch and pen sources only when a window reports one:
// a throw-away window on the test's own display reports a press and release.
void MakeSourceThroughWindow(SourceType type, int index)
{
    IgnoreXErrors();
    juce::Component window;
    window.setBounds(0, 0, 20, 20);
    window.addToDesktop(0);
    if (auto* peer = window.getPeer())
    {
        const auto now = juce::Time::currentTimeMillis();
        const juce::ModifierKeys pressed(juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent(type, {5.0f, 5.0f}, pressed, 1.0f, 0.0f, now, {}, index);
        // The release follows one millisecond later, so that the new source is not left with a
        // button held.
        peer->handleMouseEvent(type, {5.0f, 5.0f}, {}, 0.0f, 0.0f, now + 1, {}, index);
    }
    window.removeFromDesktop();
}

} // namespace

juce::MouseInputSource GetMouseSource(SourceType type, int index)
{
    if (const auto* source = FindSource(type, index))
        return *source;
    MakeSourceThroughWindow(type, index);
    if (const auto* source = FindSource(type, index))
        return *source;
    return juce::Desktop::getInstance().getMainMouseSource();
}

// The time is taken here, so events from one builder share it unless AtTime changes it.
MouseEventBuilder::MouseEventBuilder(juce::Component& target) : component(target), time(juce::Time::getCurrentTime())
{
}

MouseEventBuilder& MouseEventBuilder::At(float x, float y)
{
    position = {x, y};
    return *this;
}

MouseEventBuilder& MouseEventBuilder::DownAt(float x, float y)
{
    downPosition = {x, y};
    hasDownPosition = true;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::Left()
{
    // Flags are combined, so Left().Right() gives an event with both buttons held.
    buttonFlags |= juce::ModifierKeys::leftButtonModifier;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::Right()
{
    buttonFlags |= juce::ModifierKeys::rightButtonModifier;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::Middle()
{
    buttonFlags |= juce::ModifierKeys::middleButtonModifier;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::WithKeys(int flags)
{
    keyFlags |= flags;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::From(SourceType type, int index)
{
    sourceType = type;
    sourceIndex = index;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::Clicks(int count)
{
    clicks = count;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::Dragged(bool wasDragged)
{
    dragged = wasDragged;
    return *this;
}

MouseEventBuilder& MouseEventBuilder::AtTime(juce::Time eventTime)
{
    time = eventTime;
    return *this;
}

// Event time and press time are the same value. Without DownAt the press position equals the
// position, so the event shows no drag distance.
juce::MouseEvent MouseEventBuilder::Build() const
{
    const bool touch = sourceType == SourceType::touch;
    return juce::MouseEvent(GetMouseSource(sourceType, sourceIndex), position,
                            juce::ModifierKeys(buttonFlags | keyFlags),
                            buttonFlags != 0 ? 1.0f : juce::MouseInputSource::defaultPressure,
                            touch ? 0.0f : juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, time,
                            hasDownPosition ? downPosition : position, time, clicks, dragged);
}

juce::MouseEvent MouseEventBuilder::BuildFor(juce::Component& listener) const
{
    // The shift comes from the components' bounds, so place them first: for a child at (10, 20) in
    // its parent, (5, 5) becomes (15, 25) for the parent.
    return Build().getEventRelativeTo(&listener);
}
