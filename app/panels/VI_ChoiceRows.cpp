/*
 * Fills drop-down rows with settings and carries values between them and the recorder model. A
 * JUCE combo box uses id 0 for "nothing selected", so most rows store a value plus an offset as
 * the item id and take the offset off again when sending. Refresh runs from the model to the box
 * through the read function and sends nothing; a pick runs back through comboBoxChanged and the
 * send function. The lastId field links both paths and stops an unchanged choice from being sent.
 * The functions keep references to the model, which therefore has to outlive the rows.
 */
#include "app/panels/VI_ChoiceRows.h"

#include "app/model/Morvik.h"
#include "app/shell/ViewHost.h"

#include <set>

juce::String ChannelRange(int start)
{
    return juce::String(start) + "-" + juce::String(start + 7);
}

ChoiceRow::ChoiceRow(const juce::String& label, const std::vector<Item>& items, ReadId readId, SendId sendId)
    : ViewItemElementCombo(label), read(std::move(readId)), send(std::move(sendId))
{
    SetItems(items);
}

void ChoiceRow::SetItems(const std::vector<Item>& items)
{
    // Clearing with a notification could reach comboBoxChanged while the list is being rebuilt.
    comboBox.clear(juce::dontSendNotification);
    std::set<int> added;
    // The insert reports whether the id is new, so the first item with an id wins. JUCE expects
    // item ids to be unique and not 0.
    for (const auto& item : items)
        if (item.id > 0 && added.insert(item.id).second)
            comboBox.addItem(item.text, item.id);
}

void ChoiceRow::ShowId(int id)
{
    comboBox.setSelectedId(id, juce::dontSendNotification);
    // Read back from the box instead of copying `id`: if no item matches, the box reports 0, and
    // then a pick of any item counts as a change.
    lastId = comboBox.getSelectedId();
}

void ChoiceRow::Refresh()
{
    ShowId(read());
}

void ChoiceRow::comboBoxChanged(juce::ComboBox* box)
{
    const int id = box->getSelectedId();
    if (id == 0 || id == lastId)
        return;
    // Remembered before sending, so picking the same item again sends nothing even if no Refresh
    // came in between.
    lastId = id;
    send(id);
}

// The row starts without items; the first Refresh fills it. `values` and `current` are kept as
// references and follow the model's state, while the names are copied.
OptionListChoice::OptionListChoice(Morvik& owner, const juce::String& label, const juce::Array<int>& optionValues,
                                   const int& current, const juce::StringArray& valueNames,
                                   std::function<void(int)> setter)
    : ChoiceRow(
          label, {}, [&current] { return current + 1; }, [setter](int id) { setter(id - 1); }),
      listModel(owner), values(optionValues), names(valueNames)
{
}

void OptionListChoice::Refresh()
{
    std::vector<Item> items;
    listModel.Lock();
    // A value without a name stays selectable as "?": with four names, 2 gets the third name and
    // id 3, and 6 gets "?" and id 7. A value of -1 gives id 0, which SetItems drops.
    for (const int v : values)
        items.push_back({v >= 0 && v < names.size() ? names[v] : juce::String("?"), v + 1});
    listModel.Unlock();
    SetItems(items);
    // Comes after SetItems, because clearing the box also removed its selection.
    ChoiceRow::Refresh();
}

// The names are in value order, so picking "PTP", the fourth, has id 4 and sends 3.
VI_ClockSourceChoice::VI_ClockSourceChoice(Morvik& model)
    : OptionListChoice(model, "Clock Source", model.state.clockSourceValues, model.state.clockSource,
                       {"Internal", "Wordclock", "Digital I/O", "PTP"},
                       [&model](int value) { model.SetClockSource(value); })
{
}

VI_FootswitchChoice::VI_FootswitchChoice(Morvik& model)
    : OptionListChoice(model, "Foot Switch", model.state.footswitchValues, model.state.footswitch,
                       {"Play", "Play-Pause", "Record", "Play-Stop"},
                       [&model](int value) { model.SetFootswitch(value); })
{
}

// The values run from 1 to 4: "48 kHz" has id 3 and sends 2. A model value of 0 reads as id 1,
// which no item has, so nothing is selected.
VI_SampleRateChoice::VI_SampleRateChoice(Morvik& model)
    : ChoiceRow(
          "Sample Rate", {{"44.1 kHz", 2}, {"48 kHz", 3}, {"88.2 kHz", 4}, {"96 kHz", 5}},
          [&model] { return model.state.sampleRate + 1; }, [&model](int id) { model.SetSampleRate(id - 1); })
{
}

// The value is the bit count itself: 16 is shown by id 17, and picking "24-bit" sends 24.
VI_ResolutionChoice::VI_ResolutionChoice(Morvik& model)
    : ChoiceRow(
          "Bit Depth", {{"16-bit", 17}, {"24-bit", 25}}, [&model] { return model.state.resolution + 1; },
          [&model](int id) { model.SetResolution(id - 1); })
{
}

// The value is the number of tracks, with "Stereo" as 2. A count not listed here leaves the row
// without a selection.
VI_TrackCountChoice::VI_TrackCountChoice(Morvik& model)
    : ChoiceRow(
          "Track Count",
          {{"Stereo", 3}, {"4 Ch", 5}, {"8 Ch", 9}, {"12 Ch", 13}, {"16 Ch", 17}, {"20 Ch", 21}, {"24 Ch", 25}},
          [&model] { return model.state.trackCount + 1; }, [&model](int id) { model.SetTrackCount(id - 1); })
{
}

// "Single" is value -1, so adding 1 would give the unusable id 0. An offset of 10 maps the values
// -1 to 3 to ids 9 to 13; the reader and the sender must use the same offset.
VI_PlaybackModeChoice::VI_PlaybackModeChoice(Morvik& model)
    : ChoiceRow(
          "Folder Mode",
          {{"Single", 9}, {"Continuous", 10}, {"Shuffle", 11}, {"Repeat One", 12}, {"Repeat All", 13}},
          [&model] { return model.state.playbackMode + 10; }, [&model](int id) { model.SetPlaybackMode(id - 10); })
{
}

namespace
{
std::vector<ChoiceRow::Item> StereoPairs(int count)
{
    std::vector<ChoiceRow::Item> items;
    // The id is the pair's first channel: a count of 4 gives "1-2", "3-4", "5-6" and "7-8" with
    // ids 1, 3, 5 and 7.
    for (int first = 1; first < 2 * count; first += 2)
        items.push_back({juce::String(first) + "-" + juce::String(first + 1), first});
    return items;
}

bool IsFullMenuRecorder(const ViewHost::SelectedRecorder& recorder)
{
    // With no recorder selected the label also names the rates, as it does for kind 1.
    return !recorder.selected || recorder.kind == 1;
}

juce::String StereoLabel(const ViewHost::SelectedRecorder& recorder, bool highRate)
{
    if (!IsFullMenuRecorder(recorder))
        return "Stereo Outputs";
    return juce::String(highRate ? "88.2/96Khz " : "44.1/48Khz ") + "Stereo Outputs";
}

int StereoPairCount(const ViewHost::SelectedRecorder& recorder, bool highRate)
{
    if (highRate)
        return 4;
    // At the lower rates 16 pairs reach "31-32" and 12 pairs reach "23-24". The high rate returned
    // above with 4 pairs, whatever the recorder.
    return !recorder.selected || recorder.kind == 2 || recorder.kind == 3 ? 16 : 12;
}
} // namespace

// Ids are first channels and already positive, so they are read and sent without an offset. Label
// and items are fixed here; a later change of the selected recorder needs a new row.
VI_StereoOutputsChoice::VI_StereoOutputsChoice(Morvik& model, ViewHost& host, bool highRate)
    : ChoiceRow(
          StereoLabel(host.GetSelectedRecorder(), highRate),
          StereoPairs(StereoPairCount(host.GetSelectedRecorder(), highRate)),
          [&model, highRate] { return highRate ? model.state.stereoOut96k : model.state.stereoOut48k; },
          [&model, highRate](int id) {
              if (highRate)
                  model.SetStereoOutputs96k(id);
              else
                  model.SetStereoOutputs48k(id);
          })
{
}

// Display order is not value order: "Coax" comes first but sends 1, and "Optical" sends 0. The
// mode and frame rows below are built the same way.
VI_MADIInputChoice::VI_MADIInputChoice(Morvik& model)
    : ChoiceRow(
          "MADI Input", {{"Coax", 2}, {"Optical", 1}}, [&model] { return model.state.madiInput + 1; },
          [&model](int id) { model.SetMADIInput(id - 1); })
{
}

VI_MADIModeChoice::VI_MADIModeChoice(Morvik& model)
    : ChoiceRow(
          "Mode", {{"56ch (Std)", 2}, {"64ch (Ext)", 1}}, [&model] { return model.state.madiMode + 1; },
          [&model](int id) { model.SetMADIMode(id - 1); })
{
}

VI_MADIFrameChoice::VI_MADIFrameChoice(Morvik& model)
    : ChoiceRow(
          "Frame", {{"48kHz Frame", 2}, {"96kHz Frame", 1}}, [&model] { return model.state.madiFrame + 1; },
          [&model](int id) { model.SetMADIFrame(id - 1); })
{
}

namespace
{
/** `prefix` + the range of each of `count` blocks of eight, ids from `firstId`. */
void AddBlocks(std::vector<ChoiceRow::Item>& items, const juce::String& prefix, int count, int firstId)
{
    // Block i starts at channel 8 * i + 1, so i = 2 gives "17-24" with id firstId + 2.
    for (int i = 0; i < count; ++i)
        items.push_back({prefix + ChannelRange(8 * i + 1), firstId + i});
}

std::vector<ChoiceRow::Item> Out48kItems()
{
    std::vector<ChoiceRow::Item> items;
    AddBlocks(items, "Morvik ", 3, 1);
    // Continues after ids 1 to 3 above, so the two groups do not collide. The ids end at 11, which
    // makes the values 0 to 10.
    AddBlocks(items, "MADI In ", 8, 4);
    return items;
}

std::vector<ChoiceRow::Item> Out96kItems()
{
    std::vector<ChoiceRow::Item> items;
    AddBlocks(items, "Morvik ", 1, 1);
    // A single block precedes these, so they take ids 2 to 5. The same input therefore has another
    // value here than at the lower rates.
    AddBlocks(items, "MADI In ", 4, 2);
    return items;
}

std::vector<ChoiceRow::Item> InputAssignmentItems(int block)
{
    // A block is offered its own analog channels only: block 1 gets "Analog 9-16" with id 2. The
    // MADI ids start at 4 for every block, which leaves 1 to 3 for the analog entries of blocks 0
    // to 2.
    std::vector<ChoiceRow::Item> items{{"Analog " + ChannelRange(8 * block + 1), block + 1}};
    AddBlocks(items, "MADI ", 8, 4);
    return items;
}

/** The block's entry of a MADI array; 0 for a block out of range. */
template <typename Array>
int BlockValue(const Array& values, int block)
{
    // The sign is tested before the cast, since a negative block would turn into a huge index. The
    // fallback 0 becomes id 1 in the rows below.
    return block >= 0 && static_cast<size_t>(block) < values.size() ? values[static_cast<size_t>(block)] : 0;
}
} // namespace

// For block 1, picking "MADI In 9-16" has id 5 and sends 4 for that block. The block number is
// captured by value, so the functions keep it after the constructor ends.
VI_MADI48kOutChoice::VI_MADI48kOutChoice(Morvik& model, int block)
    : ChoiceRow(
          "44/48kHz Out" + ChannelRange(8 * block + 1), Out48kItems(),
          [&model, block] { return BlockValue(model.state.madi48kOut, block) + 1; },
          [&model, block](int id) { model.SetMADI48kOut(block, id - 1); })
{
}

// Value 1 is already "MADI In 1-8" here, with id 2, because the list has one block before it.
VI_MADI96kOutChoice::VI_MADI96kOutChoice(Morvik& model, int block)
    : ChoiceRow(
          "88.2/96kHz Out" + ChannelRange(8 * block + 1), Out96kItems(),
          [&model, block] { return BlockValue(model.state.madi96kOut, block) + 1; },
          [&model, block](int id) { model.SetMADI96kOut(block, id - 1); })
{
}

// An analog pick sends the block's own number, while "MADI 1-8" sends 3 from whichever block it is
// picked.
VI_MADIInputAssignmentChoice::VI_MADIInputAssignmentChoice(Morvik& model, int block)
    : ChoiceRow(
          "Inputs " + ChannelRange(8 * block + 1), InputAssignmentItems(block),
          [&model, block] { return BlockValue(model.state.madiInputAssignment, block) + 1; },
          [&model, block](int id) { model.SetMADIInputAssignment(block, id - 1); })
{
}
