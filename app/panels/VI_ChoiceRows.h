#pragma once

#include "app/panels/ViewItem.h"

#include <functional>
#include <vector>

class Morvik;
class ViewHost;

/** A drop-down row of one recorder setting: items with ids, the model's value
    shown by id and the user's pick sent as a value. A Refresh never sends; a
    pick is sent only when its id is not 0 and differs from the id the row last
    showed or sent. Message thread only. */
class ChoiceRow : public ViewItemElementCombo
{
  public:
    struct Item
    {
        juce::String text;
        int id = 0;
    };

    /** Reads the id to show from the model (the caller holds what it needs). */
    using ReadId = std::function<int()>;
    /** Sends the value of a picked id. */
    using SendId = std::function<void(int id)>;

    ChoiceRow(const juce::String& label, const std::vector<Item>& items, ReadId read, SendId send);

    /** Selects the item with the model's id, without notification; nothing
        selected when no item has it. */
    void Refresh() override;
    /** Sends a pick (see the class). */
    void comboBoxChanged(juce::ComboBox* box) override;

  protected:
    /** Replaces the items, without notification; an id listed twice or below 1
        is added once or not at all. */
    void SetItems(const std::vector<Item>& items);
    /** Selects `id` without notification and remembers what is selected. */
    void ShowId(int id);

  private:
    ReadId read;
    SendId send;
    int lastId = 0;
};

/** "Clock Source" and "Foot Switch": items from the recorder's option list,
    rebuilt on every Refresh under the host lock. */
class OptionListChoice : public ChoiceRow
{
  public:
    /** `values` and `current` point into the model's state; `names` gives the
        texts of the values 0 to 3. */
    OptionListChoice(Morvik& model, const juce::String& label, const juce::Array<int>& values, const int& current,
                     const juce::StringArray& names, std::function<void(int)> setter);
    void Refresh() override;

  private:
    Morvik& listModel;
    const juce::Array<int>& values;
    const juce::StringArray names;
};

class VI_ClockSourceChoice : public OptionListChoice
{
  public:
    explicit VI_ClockSourceChoice(Morvik& model);
};

class VI_FootswitchChoice : public OptionListChoice
{
  public:
    explicit VI_FootswitchChoice(Morvik& model);
};

class VI_SampleRateChoice : public ChoiceRow
{
  public:
    explicit VI_SampleRateChoice(Morvik& model);
};

class VI_ResolutionChoice : public ChoiceRow
{
  public:
    explicit VI_ResolutionChoice(Morvik& model);
};

class VI_TrackCountChoice : public ChoiceRow
{
  public:
    explicit VI_TrackCountChoice(Morvik& model);
};

class VI_PlaybackModeChoice : public ChoiceRow
{
  public:
    explicit VI_PlaybackModeChoice(Morvik& model);
};

/** The stereo output pair at 44.1/48 kHz (`highRate` false) or 88.2/96 kHz;
    label and items follow the recorder selected when the row is built. */
class VI_StereoOutputsChoice : public ChoiceRow
{
  public:
    VI_StereoOutputsChoice(Morvik& model, ViewHost& host, bool highRate);
};

class VI_MADIInputChoice : public ChoiceRow
{
  public:
    explicit VI_MADIInputChoice(Morvik& model);
};

class VI_MADIModeChoice : public ChoiceRow
{
  public:
    explicit VI_MADIModeChoice(Morvik& model);
};

class VI_MADIFrameChoice : public ChoiceRow
{
  public:
    explicit VI_MADIFrameChoice(Morvik& model);
};

/** The source of MADI output block `block` (0 to 7) at 44.1/48 kHz. */
class VI_MADI48kOutChoice : public ChoiceRow
{
  public:
    VI_MADI48kOutChoice(Morvik& model, int block);
};

/** The source of MADI output block `block` (0 to 3) at 88.2/96 kHz. */
class VI_MADI96kOutChoice : public ChoiceRow
{
  public:
    VI_MADI96kOutChoice(Morvik& model, int block);
};

/** The source of recording input block `block` (0 to 2). */
class VI_MADIInputAssignmentChoice : public ChoiceRow
{
  public:
    VI_MADIInputAssignmentChoice(Morvik& model, int block);
};

/** The eight channels from `start`: "1-8" for 1, "57-64" for 57. */
juce::String ChannelRange(int start);
