#pragma once

#include "app/model/Morvik.h"
#include "app/shell/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

/** Pointer events at components' positions through a window's peer, as a
    person gives them; event times follow the wall clock, 20 ms apart at
    least. Message thread. */
class WindowPointer
{
  public:
    /** `window` (not owned) gives the peer; it outlives the pointer. */
    explicit WindowPointer(std::function<juce::Component*()> windowOf) : window(std::move(windowOf)) {}

    /** One event at `local` of `target`; `down` holds the left button. */
    void Event(juce::Component& target, juce::Point<int> local, bool down)
    {
        juce::Component* shown = window();
        auto* peer = shown != nullptr ? shown->getPeer() : nullptr;
        ASSERT_NE(peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint(&target, local).toFloat();
        using Source = juce::MouseInputSource;
        const auto modifiers = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        eventTime = std::max(eventTime + 20, juce::Time::currentTimeMillis());
        peer->handleMouseEvent(Source::InputSourceType::mouse, at, modifiers, Source::defaultPressure, 0.0f,
                               eventTime);
    }
    /** Moves there and presses. */
    void Press(juce::Component& target, juce::Point<int> local)
    {
        Event(target, local, false);
        Event(target, local, true);
    }
    /** Moves with the button held, in `steps` steps from `from` to `to`. */
    void DragTo(juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 4)
    {
        for (int step = 1; step <= steps; ++step)
            Event(target, from + (to - from) * step / steps, true);
    }

  private:
    std::function<juce::Component*()> window;
    juce::int64 eventTime = 0;
};

/** Reads the model's state under Morvik::Lock. */
template <typename Read> auto ReadModelState(Morvik& model, Read read)
{
    model.Lock();
    const auto value = read(static_cast<const MorvikState&>(model.state));
    model.Unlock();
    return value;
}

/** Opens the page menu by its button and taps the entry with `text`, both by
    `tap`; a failure when there is no such entry. */
inline void ChooseFromPageMenu(MainComponent& main, const juce::String& text,
                               const std::function<void(juce::Component&)>& tap)
{
    tap(main.GetViewSelectionButton());
    auto& selection = main.GetViewSelection();
    ASSERT_TRUE(selection.isVisible());
    for (int i = 0; i < selection.GetNumButtons(); ++i)
        if (selection.GetButton(i)->GetText() == text)
            return tap(*selection.GetButton(i));
    FAIL() << "no entry " << text;
}
