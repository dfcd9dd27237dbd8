/*
 * Keeps one on/off flag that a program call or a click can change, each change ending in a
 * repaint. Only the click goes on to the listeners, so a listener may call SetState without being
 * called again.
 */
#include "app/widgets/SwitchButton.h"

#include "app/widgets/DisplayLayout.h"

void SwitchButton::SetState(bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    state = on;
    repaint();
}

void SwitchButton::addListener(Listener* listener)
{
    listeners.add(listener);
}

void SwitchButton::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void SwitchButton::mouseUp(const juce::MouseEvent&)
{
    // JUCE delivers mouse events to disabled components too; a disabled row's
    // switch must not reach the recorder.
    if (!isEnabled())
        return;
    state = !state;
    repaint();
    // A listener may delete this button; the checker then ends the calls, so no line after them
    // may use a member.
    const juce::Component::BailOutChecker checker(this);
    listeners.callChecked(checker, [this](Listener& l) { l.OnSwitchButton_Toggled(this); });
}

void SwitchButton::paint(juce::Graphics& g)
{
    const auto& theme = *DisplayLayout::getInstance();
    // The track is two knobs wide: at 100 x 40, d is 40 and the track is 80 x 28, starting at x
    // 10, y 6.
    const auto d = juce::jmin(getWidth() / 2, getHeight());
    const auto diameter = static_cast<float>(d);
    const auto trackHeight = 0.7f * diameter;
    const auto x0 = static_cast<float>((getWidth() - 2 * d) / 2);
    const auto y = static_cast<float>(static_cast<int>((static_cast<float>(getHeight()) - trackHeight) * 0.5f));
    const juce::Rectangle<float> track(x0, y, 2.0f * diameter, trackHeight);
    const auto corner = 0.35f * diameter;

    g.setColour(state ? theme.SwitchOnColour : theme.SwitchOffColour);
    g.fillRoundedRectangle(track, corner);

    g.setColour(juce::Colours::white);
    g.setFont(theme.RegularFont.withHeight(0.7f * trackHeight));
    // The label takes the half that the knob leaves free: left when on, right when off.
    const auto half = state ? track.withWidth(diameter) : track.withTrimmedLeft(diameter);
    g.drawText(state ? "On" : "Off", half, juce::Justification::centred, true);

    g.setColour(theme.SwitchKnobColour);
    g.fillEllipse(state ? x0 + diameter : x0, 0.0f, diameter, diameter);
    if (!state)
        g.drawRoundedRectangle(track, corner, 1.0f);
}
