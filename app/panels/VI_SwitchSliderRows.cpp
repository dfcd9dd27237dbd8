/*
 * Ties switch and slider rows to the model: Refresh carries a model value into the control, and
 * the control's listener callback carries the user's value to a setter. The two base rows do this
 * work, and the derived rows supply label, range, source and setter. The callbacks and the
 * slider's field refer to the model without owning it, so the model must outlive the rows.
 */
#include "app/panels/VI_SwitchSliderRows.h"

#include "app/model/Morvik.h"
#include "app/widgets/SwipeComponent.h"

SwitchRow::SwitchRow(const juce::String& label, std::function<bool()> readState, std::function<void(bool)> sendState)
    : ViewItemElementSwitch(label), read(std::move(readState)), send(std::move(sendState))
{
}

void SwitchRow::Refresh()
{
    switchButton.SetState(read());
}

void SwitchRow::OnSwitchButton_Toggled(SwitchButton* button)
{
    send(button->GetState());
}

VI_PreRecordingChoice::VI_PreRecordingChoice(Morvik& model)
    : SwitchRow(
          "Pre-Recording", [&model] { return model.state.preRecording; },
          [&model](bool on) { model.SetPreRecording(on); })
{
}

VI_AutoPlayChoice::VI_AutoPlayChoice(Morvik& model)
    : SwitchRow(
          "Auto-Play", [&model] { return model.state.autoPlay; }, [&model](bool on) { model.SetAutoPlay(on); })
{
}

VI_MultitrackOutPostFaderChoice::VI_MultitrackOutPostFaderChoice(Morvik& owner)
    : SwitchRow(
          "Multitrack Outputs Post-Fader", [&owner] { return owner.state.postFader == 2; },
          [&owner](bool on) { owner.SetMultitrackOutPostFader(on); }),
      model(owner)
{
    setVisible(false);
}

void VI_MultitrackOutPostFaderChoice::Refresh()
{
    // 0 stands for not reported and hides the row. Once reported, 2 shows as on and any other
    // value as off.
    const bool reported = model.state.postFader != 0;
    if (reported)
        SwitchRow::Refresh();
    setVisible(reported);
    // Has the viewport lay itself out again after the visibility is set; skipped while the row is
    // in no swipe container.
    if (auto* swipe = findParentComponentOfClass<SwipeComponent>())
        swipe->GetViewport().resized();
}

VI_DHCPChoice::VI_DHCPChoice(Morvik& owner)
    : SwitchRow(
          "DHCP", [&owner] { return owner.state.dhcpMode == 1; }, [&owner](bool on) { owner.SetDHCP(on ? 1 : 2); }),
      model(owner)
{
}

void VI_DHCPChoice::Refresh()
{
    // Mode 1 shows as on, 0 and 2 both as off. The enablement tells those two apart, as 0 alone
    // disables the row.
    SwitchRow::Refresh();
    setEnabled(model.state.dhcpMode != 0);
}

SliderRow::SliderRow(const juce::String& label, float minimum, float maximum, float interval,
                     const juce::String& suffix, const int& shownField, std::function<void(int)> sendValue)
    : ViewItemElementSlider(label, minimum, maximum, interval, suffix), field(shownField), send(std::move(sendValue))
{
}

void SliderRow::Refresh()
{
    // Noted before the slider is set, so a callback with this same value is not sent back to the
    // model.
    lastValue = field;
    lastKnown = true;
    slider.SetValue(static_cast<float>(lastValue));
}

void SliderRow::OnMySlider_ValueChanged(MySlider*, float value)
{
    // The cast cuts towards zero, so -12.7 and then -12.2 both give -12 and the second is dropped.
    // Before the first Refresh or send there is nothing to compare with, and even 0 is sent.
    const int whole = static_cast<int>(value);
    if (lastKnown && whole == lastValue)
        return;
    lastValue = whole;
    lastKnown = true;
    send(whole);
}

VI_OutputAttSlider::VI_OutputAttSlider(Morvik& model)
    : SliderRow("Output Attenuation", -30.0f, 0.0f, 1.0f, "dB", model.state.outputAttenuation,
                [&model](int decibels) { model.SetOutputAttenuation(decibels); })
{
}

VI_MIDIOffsetSlider::VI_MIDIOffsetSlider(Morvik& model)
    : SliderRow("MIDI Offset", -1000.0f, 1000.0f, 10.0f, "ms", model.state.midiOffset,
                [&model](int milliseconds) { model.SetMIDIOffset(milliseconds); })
{
}
