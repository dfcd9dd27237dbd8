#pragma once

#include "app/panels/ViewItem.h"

#include <functional>

class Morvik;

/** An on/off row: shows the model's flag without telling anyone and sends the
    user's toggle. Message thread only. */
class SwitchRow : public ViewItemElementSwitch
{
  public:
    /** `read` gives the shown state; `send` takes the user's new state. */
    SwitchRow(const juce::String& label, std::function<bool()> read, std::function<void(bool)> send);
    void Refresh() override;
    void OnSwitchButton_Toggled(SwitchButton* button) override;

  private:
    std::function<bool()> read;
    std::function<void(bool)> send;
};

class VI_PreRecordingChoice : public SwitchRow
{
  public:
    explicit VI_PreRecordingChoice(Morvik& model);
};

class VI_AutoPlayChoice : public SwitchRow
{
  public:
    explicit VI_AutoPlayChoice(Morvik& model);
};

/** Hidden (its band kept) until the recorder reports the setting. */
class VI_MultitrackOutPostFaderChoice : public SwitchRow
{
  public:
    explicit VI_MultitrackOutPostFaderChoice(Morvik& model);
    void Refresh() override;

  private:
    Morvik& model;
};

/** Veiled until the recorder reports its DHCP mode; off sends 2, on 1. */
class VI_DHCPChoice : public SwitchRow
{
  public:
    explicit VI_DHCPChoice(Morvik& model);
    void Refresh() override;

  private:
    Morvik& model;
};

/** A numeric row: shows the model's value (the cursor stays while held) and
    sends the user's value, truncated, when it differs from the one last shown
    or sent. Message thread only. */
class SliderRow : public ViewItemElementSlider
{
  public:
    SliderRow(const juce::String& label, float minimum, float maximum, float interval, const juce::String& suffix,
              const int& field, std::function<void(int)> send);
    void Refresh() override;
    void OnMySlider_ValueChanged(MySlider* slider, float value) override;

  private:
    const int& field;
    std::function<void(int)> send;
    int lastValue = 0;
    bool lastKnown = false;
};

class VI_OutputAttSlider : public SliderRow
{
  public:
    explicit VI_OutputAttSlider(Morvik& model);
};

class VI_MIDIOffsetSlider : public SliderRow
{
  public:
    explicit VI_MIDIOffsetSlider(Morvik& model);
};
