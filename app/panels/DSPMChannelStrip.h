#pragma once

#include "app/model/Morvik.h"
#include "app/panels/FaderMeter.h"
#include "app/panels/PanRotarySlider.h"
#include "app/shell/ViewHost.h"
#include "app/widgets/ImgStripPushButton.h"
#include "app/widgets/StripLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One mixer channel: solo "S" and mute "M", the pan knob, the fader with its
    meter and the channel number. Sends the user's changes as recorder commands
    while active; its buttons and knobs follow the recorder's reports only.
    Message thread. */
class DSPMChannelStrip : public juce::Component,
                         public FaderMeter::Listener,
                         public juce::Button::Listener,
                         public juce::Slider::Listener
{
public:
    /** The strip of `channel` (0..23) on `host`'s model (not owned, outlives it). */
    DSPMChannelStrip(ViewHost& host, int channel);
    ~DSPMChannelStrip() override;

    /** Active strips send commands and take clicks; inactive ones draw at 20 %. */
    void SetActive(bool active);
    bool IsActive() const noexcept { return !inactive; }

    /** Shows the recorder's 16-bit pan value (0x8000 centre) unless the knob is held. */
    void SetPanValue(int value);
    /** Shows the recorder's solo or mute state, notifying nobody. */
    void SetSolo(bool on);
    void SetMute(bool on);

    // The strip's parts, for its owner and tests.
    int GetChannel() const noexcept { return channel; }
    FaderMeter& GetFader() noexcept { return fader; }
    ImgStripPushButton& GetSoloButton() noexcept { return solo; }
    ImgStripPushButton& GetMuteButton() noexcept { return mute; }
    PanRotarySlider& GetPan() noexcept { return pan; }
    StripLabel& GetLabel() noexcept { return label; }

    /** Nothing: the fader keeps recorder values back itself. */
    void OnFaderMeter_DragStarted(FaderMeter* fader) override;
    /** Active: sends the fader value. */
    void OnFaderMeter_ValueChanged(FaderMeter* fader, int value) override;
    /** Active: toggles mute ("S" not on) or solo ("M" not on) on the recorder. */
    void buttonClicked(juce::Button* button) override;
    /** Active: sends the knob's value as a 16-bit pan value. */
    void sliderValueChanged(juce::Slider* slider) override;

    /** The strip's grey outline. */
    void paint(juce::Graphics& g) override;
    /** Buttons, knob, fader and number from top to bottom. */
    void resized() override;

private:
    Morvik& model;
    const int channel;
    FaderMeter fader;
    ImgStripPushButton solo;
    ImgStripPushButton mute;
    PanRotarySlider pan{*this};
    StripLabel label;
    bool inactive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DSPMChannelStrip)
};
