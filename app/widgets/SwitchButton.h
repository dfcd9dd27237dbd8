#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings rows' on/off switch with an "On"/"Off" label. A click toggles it
    wherever the pointer is released, then tells the listeners; a disabled switch
    ignores the mouse. Message thread only. */
class SwitchButton : public juce::Component
{
public:
    /** Told about a toggle by the user (never about SetState). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** `button` was toggled by a click; its new state is `GetState()`. */
        virtual void OnSwitchButton_Toggled(SwitchButton* button) = 0;
    };

    SwitchButton() = default;

    /** Shows `on` without telling the listeners. */
    void SetState(bool on);
    /** True when on. */
    [[nodiscard]] bool GetState() const noexcept { return state; }

    /** Adds `listener` (not owned) once; called last registered first. */
    void addListener(Listener* listener);
    /** Removes `listener`; unknown listeners are ignored. */
    void removeListener(Listener* listener);

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    juce::ListenerList<Listener> listeners;
    bool state = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwitchButton)
};
