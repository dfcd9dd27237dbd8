#pragma once

#include "app/model/Morvik.h"
#include "app/shell/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

/** Pointer events at components' positions through a window's peer, as a
    person gives them; event times follow the wall clock, 20 ms apart at
    least. Message thread. */
class WindowPointer
{
  public:
    /** `window` (not owned) gives the peer; it outlives the pointer. */
    explicit WindowPointer(std::function<juce::Component*()> windowOf) : window(std::move(windowOf)) {}

    /** The window's peer; null while it has none. */
    juce::ComponentPeer* Peer()
    {
        juce::Component* shown = window();
        return shown != nullptr ? shown->getPeer() : nullptr;
    }
    /** `local` in `target` as a position in the peer; the origin without one. */
    juce::Point<float> InPeer(juce::Component& target, juce::Point<int> local)
    {
        auto* peer = Peer();
        return peer != nullptr ? peer->getComponent().getLocalPoint(&target, local).toFloat() : juce::Point<float>();
    }

    /** One event at `local` of `target`; `down` holds the left button. */
    void Event(juce::Component& target, juce::Point<int> local, bool down)
    {
        auto* peer = Peer();
        ASSERT_NE(peer, nullptr);
        using Source = juce::MouseInputSource;
        const auto modifiers = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        peer->handleMouseEvent(Source::InputSourceType::mouse, InPeer(target, local), modifiers,
                               Source::defaultPressure, 0.0f, NextEventTime());
    }
    /** The next event's time: the wall clock, 20 ms after the last at least. */
    juce::int64 NextEventTime()
    {
        eventTime = std::max(eventTime + 20, juce::Time::currentTimeMillis());
        return eventTime;
    }
    /** Moves there and presses. */
    void Press(juce::Component& target, juce::Point<int> local)
    {
        Event(target, local, false);
        Event(target, local, true);
    }
    /** Presses there and lets go. */
    void Click(juce::Component& target, juce::Point<int> local)
    {
        Press(target, local);
        Event(target, local, false);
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

/** A fresh folder, named `prefix` and a random number in the temporary
    folder, as HOME and the XDG folders while it exists; deleted with it. */
class TemporaryHome
{
  public:
    explicit TemporaryHome(const juce::String& prefix)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile(prefix + juce::String(juce::Random::getSystemRandom().nextInt64())))
    {
        (void)folder.createDirectory();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            setenv(variable, folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { (void)folder.deleteRecursively(); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File folder;
};

/** Reads the model's state under Morvik::Lock. */
template <typename Read> auto ReadModelState(Morvik& model, Read read)
{
    model.Lock();
    const auto value = read(static_cast<const MorvikState&>(model.state));
    model.Unlock();
    return value;
}
inline int TransportStateOf(Morvik& model)
{
    return ReadModelState(model, [](const MorvikState& state) { return state.transportState; });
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
