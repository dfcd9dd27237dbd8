/*
 * Checks the settings rows that offer a choice from a combo box. A value in the model state has to
 * appear as the selected text, a pick has to send the command of the matching setter, and a
 * refresh has to send nothing. The tests on sending write a state with Write, let the row take it
 * over with Refresh, call Settle so that pending events arrive, and then look at the commands
 * gathered in host.sink. Other tests build rows directly and check labels, item texts and item
 * ids, since those ids decide which value a pick sends.
 */
#include "tests/app/panels/SettingsTestSupport.h"

namespace
{
// One line of the table below. The row from make must show shownText once state is in the model,
// and picking the item pickId must then send exactly what expected sends when it is run on a
// Morvik.
struct ChoiceCase
{
    const char* name;
    // Returns a row made with new. The test that runs the table deletes it at the end of its case.
    std::function<ChoiceRow*(FakeViewHost&)> make;
    std::function<void(MorvikState&)> state;
    const char* shownText; // "" for nothing selected
    // An item id, not a model value, because JUCE keeps id 0 for "nothing selected". The playback
    // mode row uses value + 10, so -1 is id 9 and 3 is id 13. The stereo rows use the value
    // itself, which is the first channel of the pair. The other rows in the table use value + 1.
    int pickId;
    std::function<void(Morvik&)> expected;
};

std::vector<ChoiceCase> ChoiceCases()
{
    // Two cases hold a value that has no item and must leave the box blank instead of showing a
    // neighbour. For 48k out the ids run from 1 to 11, so value 11 would need id 12 and shows
    // nothing, while picking id 11 sends 10.
    return {
        {"sample rate 3 is 88.2, 96 kHz sends 4", [](FakeViewHost& h) { return new VI_SampleRateChoice(h.model); },
         [](MorvikState& s) { s.sampleRate = 3; }, "88.2 kHz", 5, [](Morvik& m) { m.SetSampleRate(4); }},
        {"bit depth", [](FakeViewHost& h) { return new VI_ResolutionChoice(h.model); },
         [](MorvikState& s) { s.resolution = 24; }, "24-bit", 17, [](Morvik& m) { m.SetResolution(16); }},
        {"track count 6 shows nothing", [](FakeViewHost& h) { return new VI_TrackCountChoice(h.model); },
         [](MorvikState& s) { s.trackCount = 6; }, "", 9, [](Morvik& m) { m.SetTrackCount(8); }},
        {"folder mode -1 is Single", [](FakeViewHost& h) { return new VI_PlaybackModeChoice(h.model); },
         [](MorvikState& s) { s.playbackMode = -1; }, "Single", 13, [](Morvik& m) { m.SetPlaybackMode(3); }},
        {"Single sends -1", [](FakeViewHost& h) { return new VI_PlaybackModeChoice(h.model); },
         [](MorvikState& s) { s.playbackMode = 2; }, "Repeat One", 9, [](Morvik& m) { m.SetPlaybackMode(-1); }},
        {"stereo 48k", [](FakeViewHost& h) { return new VI_StereoOutputsChoice(h.model, h, false); },
         [](MorvikState& s) { s.stereoOut48k = 5; }, "5-6", 23, [](Morvik& m) { m.SetStereoOutputs48k(23); }},
        {"stereo 96k", [](FakeViewHost& h) { return new VI_StereoOutputsChoice(h.model, h, true); },
         [](MorvikState& s) { s.stereoOut96k = 3; }, "3-4", 7, [](Morvik& m) { m.SetStereoOutputs96k(7); }},
        {"clock source [0, 3] at 3 is PTP, Internal sends 0",
         [](FakeViewHost& h) { return new VI_ClockSourceChoice(h.model); },
         [](MorvikState& s) {
             // The clock list is built from the reported values, so these have to be set together
             // with the current one. Value 3 can be shown only because it is in the list.
             s.clockSourceValues = {0, 3};
             s.clockSource = 3;
         },
         "PTP", 1, [](Morvik& m) { m.SetClockSource(0); }},
        {"clock source 7 is a chosen ?", [](FakeViewHost& h) { return new VI_ClockSourceChoice(h.model); },
         [](MorvikState& s) {
             // Neither 7 nor 9 has a name, so both items read "?" and only their ids, 8 and 10,
             // tell them apart. The pick of id 10 proves that the value sent comes from the id and
             // not from the text.
             s.clockSourceValues = {0, 7, 9};
             s.clockSource = 7;
         },
         "?", 10, [](Morvik& m) { m.SetClockSource(9); }},
        {"footswitch", [](FakeViewHost& h) { return new VI_FootswitchChoice(h.model); },
         [](MorvikState& s) {
             // This list too comes from the report. Value 3 has to be in it, or there would be no
             // item with id 4 to pick.
             s.footswitchValues = {0, 1, 2, 3};
             s.footswitch = 1;
         },
         "Play-Pause", 4, [](Morvik& m) { m.SetFootswitch(3); }},
        {"MADI input, Optical sends 0", [](FakeViewHost& h) { return new VI_MADIInputChoice(h.model); },
         [](MorvikState& s) { s.madiInput = 1; }, "Coax", 1, [](Morvik& m) { m.SetMADIInput(0); }},
        {"MADI mode", [](FakeViewHost& h) { return new VI_MADIModeChoice(h.model); },
         [](MorvikState& s) { s.madiMode = 0; }, "64ch (Ext)", 2, [](Morvik& m) { m.SetMADIMode(1); }},
        {"MADI frame", [](FakeViewHost& h) { return new VI_MADIFrameChoice(h.model); },
         [](MorvikState& s) { s.madiFrame = 1; }, "48kHz Frame", 1, [](Morvik& m) { m.SetMADIFrame(0); }},
        {"48k out block 3 at 4", [](FakeViewHost& h) { return new VI_MADI48kOutChoice(h.model, 3); },
         [](MorvikState& s) { s.madi48kOut[3] = 4; }, "MADI In 9-16", 1,
         [](Morvik& m) { m.SetMADI48kOut(3, 0); }},
        {"48k out 11 shows nothing", [](FakeViewHost& h) { return new VI_MADI48kOutChoice(h.model, 0); },
         [](MorvikState& s) { s.madi48kOut[0] = 11; }, "", 11, [](Morvik& m) { m.SetMADI48kOut(0, 10); }},
        {"96k out block 2", [](FakeViewHost& h) { return new VI_MADI96kOutChoice(h.model, 2); },
         [](MorvikState& s) { s.madi96kOut[2] = 0; }, "Morvik 1-8", 5, [](Morvik& m) { m.SetMADI96kOut(2, 4); }},
        {"input block 1, Analog 9-16 sends 1",
         [](FakeViewHost& h) { return new VI_MADIInputAssignmentChoice(h.model, 1); },
         [](MorvikState& s) { s.madiInputAssignment[1] = 3; }, "MADI 1-8", 2,
         [](Morvik& m) { m.SetMADIInputAssignment(1, 1); }},
    };
}

class SettingsChoiceRowsTest : public SettingsRowTest
{
};
} // namespace

// Runs each case through three steps: show the model's value, pick another one, refresh again. The
// commands are checked after each step, so a command sent by the wrong step is not counted for
// another.
TEST_F(SettingsChoiceRowsTest, ShowsTheModelsValueAndSendsOnlyThePick)
{
    for (const auto& c : ChoiceCases())
    {
        SCOPED_TRACE(c.name);
        // The checks below do not stop the test when they fail, so commands left by a failed case
        // have to go before the next one starts.
        host.sink.commands.clear();
        Write(c.state);
        auto& row = Add(c.make(host));
        row.Refresh();
        // A change of the box may reach its listeners later, through the message loop. Without
        // this wait an unwanted command could arrive after the check and go unnoticed.
        Settle();
        EXPECT_EQ(row.comboBox.getText(), c.shownText);
        EXPECT_TRUE(host.sink.commands.empty()) << "a Refresh sent " << Describe(host.sink.commands);

        PickWithKeys(row.comboBox, c.pickId);
        Settle();
        // The wanted commands come from calling the setter itself, so the test does not depend on
        // how a command is encoded.
        const auto expected = Expected(c.expected);
        EXPECT_TRUE(SameCommands(host.sink.commands, expected))
            << "sent " << Describe(host.sink.commands) << " wanted " << Describe(expected);

        // The same report again, and a refresh of the picked value, send nothing more.
        host.sink.commands.clear();
        row.Refresh();
        Settle();
        EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
        // A JUCE component leaves its parent when it is destroyed, so the next case does not share
        // the page with this row.
        delete &row;
    }
}

TEST_F(SettingsChoiceRowsTest, AReportedChangeIsShownAndNeverSentBack)
{
    // A new row's first Refresh and a changed report alike: shown, not sent.
    Write([](MorvikState& s) {
        // These first values differ from the later ones, so the second Refresh has a real change
        // of selection to make: 9-10 becomes 5-6, and MADI source 7 becomes 4.
        s.stereoOut48k = 9;
        s.madi48kOut[2] = 7;
    });
    auto& stereo = Add(new VI_StereoOutputsChoice(host.model, host, false));
    auto& madi = Add(new VI_MADI48kOutChoice(host.model, 2));
    stereo.Refresh();
    madi.Refresh();
    Settle();
    Write([](MorvikState& s) {
        s.stereoOut48k = 5;
        s.madi48kOut[2] = 4;
    });
    stereo.Refresh();
    madi.Refresh();
    Settle();
    EXPECT_EQ(stereo.comboBox.getText(), "5-6");
    EXPECT_EQ(madi.comboBox.getText(), "MADI In 9-16");
    EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
}

// The clock list can change while the row exists. Each Refresh has to rebuild the items in the
// reported order, select the current value again if it is still offered, and send nothing although
// the selection may change.
TEST_F(SettingsChoiceRowsTest, OptionListsRebuildWithoutSendingAndKeepUnknownValuesApart)
{
    Write([](MorvikState& s) {
        s.clockSourceValues = {0, 5, 3, 5, 8};
        s.clockSource = 8;
    });
    auto& row = Add(new VI_ClockSourceChoice(host.model));
    row.Refresh();
    Settle();
    ASSERT_EQ(row.comboBox.getNumItems(), 4); // 5 listed twice is added once
    // Value + 1 in the order of the report: 0, 5, 3, 8 give 1, 6, 4, 9. The list is not sorted,
    // and the second 5 does not move the first.
    const int ids[] = {1, 6, 4, 9};
    const char* texts[] = {"Internal", "?", "PTP", "?"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(row.comboBox.getItemId(i), ids[i]);
        EXPECT_EQ(row.comboBox.getItemText(i), texts[i]);
    }
    EXPECT_EQ(row.comboBox.getSelectedId(), 9);
    // The current source is still 8, which the new list does not offer. The selection has to fall
    // back to id 0, and this must not be taken for a pick.
    Write([](MorvikState& s) { s.clockSourceValues = {1, 2}; });
    row.Refresh();
    Settle();
    EXPECT_EQ(row.comboBox.getNumItems(), 2);
    EXPECT_EQ(row.comboBox.getSelectedId(), 0);
    EXPECT_TRUE(host.sink.commands.empty());
    // An empty option list gives an empty box.
    Write([](MorvikState& s) { s.clockSourceValues.clear(); });
    row.Refresh();
    EXPECT_EQ(row.comboBox.getNumItems(), 0);
}

// The recorder kind and the rate decide the label and the number of pairs. The list is read
// straight after construction, without a Refresh, so the constructor has to fill it.
TEST_F(SettingsChoiceRowsTest, StereoListsFollowTheRecorderKind)
{
    struct Case
    {
        const char* name;
        bool selected;
        int kind;
        bool highRate;
        const char* label;
        int pairs;
    };
    const Case cases[] = {
        {"none, 48k", false, 0, false, "44.1/48Khz Stereo Outputs", 16},
        {"none, 96k", false, 0, true, "88.2/96Khz Stereo Outputs", 4},
        {"24-track, 48k", true, 1, false, "44.1/48Khz Stereo Outputs", 12},
        {"24-track, 96k", true, 1, true, "88.2/96Khz Stereo Outputs", 4},
        {"kind 2", true, 2, false, "Stereo Outputs", 16},
        {"kind 3", true, 3, false, "Stereo Outputs", 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Has to be set before the row is built, because the row takes its label and length from
        // the recorder at that point.
        host.recorder.selected = c.selected;
        host.recorder.kind = c.kind;
        VI_StereoOutputsChoice row(host.model, host, c.highRate);
        EXPECT_EQ(row.getName(), c.label);
        ASSERT_EQ(row.comboBox.getNumItems(), c.pairs);
        // The last item shows that the list ends in the right place. With 12 pairs it is "23-24"
        // with id 23, and with 4 pairs "7-8" with id 7.
        EXPECT_EQ(row.comboBox.getItemText(c.pairs - 1),
                  juce::String(2 * c.pairs - 1) + "-" + juce::String(2 * c.pairs));
        EXPECT_EQ(row.comboBox.getItemId(c.pairs - 1), 2 * c.pairs - 1);
    }
}

TEST_F(SettingsChoiceRowsTest, MADIBlockTexts)
{
    for (int b = 0; b < 8; ++b)
    {
        SCOPED_TRACE(b);
        // Blocks are counted from 0 and channels from 1, eight to a block, so block 2 is "17-24".
        const auto range = juce::String(8 * b + 1) + "-" + juce::String(8 * b + 8);
        VI_MADI48kOutChoice out48(host.model, b);
        EXPECT_EQ(out48.getName(), "44/48kHz Out" + range);
        // Three Morvik blocks come first, then eight MADI In blocks. Item 3 is therefore MADI In
        // 1-8, and item 3 + 7 = 10 is MADI In 57-64.
        ASSERT_EQ(out48.comboBox.getNumItems(), 11);
        EXPECT_EQ(out48.comboBox.getItemText(0), "Morvik 1-8");
        EXPECT_EQ(out48.comboBox.getItemText(2), "Morvik 17-24");
        EXPECT_EQ(out48.comboBox.getItemText(3), "MADI In 1-8");
        EXPECT_EQ(out48.comboBox.getItemText(10), "MADI In 57-64");
        EXPECT_EQ(out48.comboBox.getItemId(10), 11);
        // The high rate rows are checked for blocks 0 to 3 only. Their list is shorter as well:
        // one Morvik block and four MADI In blocks, five items in all.
        if (b < 4)
        {
            VI_MADI96kOutChoice out96(host.model, b);
            EXPECT_EQ(out96.getName(), "88.2/96kHz Out" + range);
            ASSERT_EQ(out96.comboBox.getNumItems(), 5);
            EXPECT_EQ(out96.comboBox.getItemText(0), "Morvik 1-8");
            EXPECT_EQ(out96.comboBox.getItemText(4), "MADI In 25-32");
            EXPECT_EQ(out96.comboBox.getItemId(4), 5);
        }
        if (b < 3)
        {
            VI_MADIInputAssignmentChoice input(host.model, b);
            EXPECT_EQ(input.getName(), "Inputs " + range);
            ASSERT_EQ(input.comboBox.getNumItems(), 9);
            EXPECT_EQ(input.comboBox.getItemText(0), "Analog " + range);
            // The analog item's id depends on the block, 1 to 3, while the MADI items start at id
            // 4 in every block. Block 1 thus offers ids 2, 4, 5 and so on, without 1 and 3.
            EXPECT_EQ(input.comboBox.getItemId(0), b + 1);
            EXPECT_EQ(input.comboBox.getItemText(1), "MADI 1-8");
            EXPECT_EQ(input.comboBox.getItemId(1), 4);
            EXPECT_EQ(input.comboBox.getItemText(8), "MADI 57-64");
        }
    }
    // The item with id 2 stands first in each of these lists, so position and id must not be mixed
    // up. The entries are in the same order as rows below.
    const std::pair<const char*, std::vector<std::pair<const char*, int>>> fixed[] = {
        {"MADI Input", {{"Coax", 2}, {"Optical", 1}}},
        {"Mode", {{"56ch (Std)", 2}, {"64ch (Ext)", 1}}},
        {"Frame", {{"48kHz Frame", 2}, {"96kHz Frame", 1}}},
    };
    VI_MADIInputChoice input(host.model);
    VI_MADIModeChoice mode(host.model);
    VI_MADIFrameChoice frame(host.model);
    ChoiceRow* rows[] = {&input, &mode, &frame};
    for (size_t r = 0; r < 3; ++r)
    {
        EXPECT_EQ(rows[r]->getName(), fixed[r].first);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(rows[r]->comboBox.getItemText(i), fixed[r].second[static_cast<size_t>(i)].first);
            EXPECT_EQ(rows[r]->comboBox.getItemId(i), fixed[r].second[static_cast<size_t>(i)].second);
        }
    }
}

// Goes through the real popup menu, where the other tests set or pick values on the box itself.
TEST_F(SettingsChoiceRowsTest, SampleRateListOpen)
{
    ShowInWindow();
    Write([](MorvikState& s) { s.sampleRate = 2; });
    auto& row = Add(new VI_SampleRateChoice(host.model));
    row.Refresh();
    row.comboBox.showPopup();
    juce::Component* popup = nullptr;
    PumpUntil([&] {
        // The menu is a desktop window of its own and not a child of the row, so it is found as a
        // showing top-level component other than host.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != &host && c->isShowing())
                popup = c;
        return popup != nullptr;
    });
    ASSERT_NE(popup, nullptr);
    const auto shot = Snapshot::Take(*popup, "ComboBox", "samplerate-open");
    EXPECT_GT(shot.CountDrawn(shot.GetImage().getBounds()), 0);
    // Down twice and Return picks "96 kHz" from the open list.
    popup->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    popup->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    popup->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The menu hands over its result through the message loop, so the command is not there yet
    // when keyPressed returns.
    PumpUntil([&] { return !host.sink.commands.empty(); }, 1000);
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetSampleRate(4); })))
        << Describe(host.sink.commands);
    // Closes a menu that is still open if the keys did not pick anything, so it does not stay for
    // later tests.
    juce::PopupMenu::dismissAllActiveMenus();
}
