/*
 * Drives the Settings view with key, pointer and text input and checks both directions of its link
 * with a recorder. A test starts the application with a recorder selected, opens Settings, finds a
 * row by its label and acts on it. The command is then looked for in the recorder's log, the
 * answer in the row, and a scripted report replaces the shown value to prove that the recorder can
 * change the row too. Commands are counted at the end, because a row that echoes what it is told
 * would look right on screen. The fixture's helpers must run in that order: rows exist only once
 * the pages are there, and keys need a focused list.
 */
#include "app/model/RecorderParameters.h"
#include "app/panels/MenusPanel.h"
#include "app/panels/VI_ChoiceRows.h"
#include "app/panels/VI_StatusRows.h"
#include "app/panels/VI_SwitchSliderRows.h"
#include "app/panels/VI_TextRows.h"
#include "tests/app/shell/WindowDrivingSupport.h"
#include "tests/support/ScopedTimeZone.h"

namespace
{

/** The Settings view of the real main component against the recorder
    stand-in: each row's action reaches the recorder's input #4 as one
    command, the recorder's answer and a report scripted on its stdin show in
    the row. */
class SettingsEndToEndTest : public WindowDrivingTest
{
  protected:
    MenusPanel& Menu() { return ViewOf<MenusPanel>(MainComponent::kSettings); }

    /** Waits until the recorder's settings have come (its DHCP mode is
        reported), opens Settings through the view selection and waits for
        its pages. */
    bool OpenSettings()
    {
        // Zero means not reported yet, not DHCP off: the text-row test starts the recorder with
        // DHCP off and still has to get past this wait.
        const auto reported = [&] { return ReadState([](const MorvikState& state) { return state.dhcpMode != 0; }); };
        if (!PumpUntil(reported, 5000) || !OpenView(MainComponent::kSettings))
            return false;
        // Taken after OpenView has succeeded, so the waits below look at the view that is now
        // current.
        auto& menu = Menu();
        if (!PumpUntil([&] { return !menu.isTimerRunning() && menu.GetContent().getNumChildComponents() > 0; },
                       3000))
            return false;
        // The selection's last reports refresh the rows; a pick made before
        // they are in would be shown over by them.
        Settle(500);
        // True means that the pages are there and the late reports are in, so a caller may act on
        // a row at once.
        return true;
    }

    /** Leaves Settings by its close cross and opens it again (a full refresh). */
    bool ReopenSettings()
    {
        // The wait for another view comes before OpenSettings; without it the second opening could
        // start while Settings is still the current view. A failed wait skips the opening and
        // returns false.
        Click(Menu().closeButton);
        return PumpUntil([this] { return app->GetMainComponent()->GetCurrentView() != MainComponent::kSettings; },
                         2000)
               && OpenSettings();
    }

    std::vector<juce::String> Titles()
    {
        // Names are taken in child order, so comparing this list with an expected one checks the
        // order of the pages as well as their presence.
        std::vector<juce::String> titles;
        for (auto* page : Menu().GetContent().getChildren())
            titles.push_back(page->getName());
        return titles;
    }

    /** The row labelled `label`, shown by wheel steps; null when missing. */
    template <typename Row>
    Row* Show(const juce::String& label)
    {
        // Looks two levels down, at pages and their direct children. A row must match in both type
        // and full name, so "Mode" does not find "Folder Mode". The first match decides: if it
        // can't be brought into view the result is null, just as for a missing row, and callers
        // therefore check for null before use.
        for (auto* page : Menu().GetContent().getChildren())
            for (auto* child : page->getChildren())
                if (auto* row = dynamic_cast<Row*>(child); row != nullptr && row->getName() == label)
                    return Reveal(Menu().GetSwipe(), *row) ? row : nullptr;
        return nullptr;
    }

    /** Focuses the row's list and moves its pick one item with an arrow key. */
    void Nudge(ViewItemElementCombo& row, bool down)
    {
        // A failed assertion leaves this helper only, not the calling test. The caller goes on,
        // and its wait for the command then fails as well.
        ASSERT_TRUE(Reveal(Menu().GetSwipe(), row));
        row.comboBox.grabKeyboardFocus();
        // Keys go to the component that has the focus, so the key may be sent only after the list
        // really has it.
        ASSERT_TRUE(PumpUntil([&] { return row.comboBox.hasKeyboardFocus(false); }, 1000));
        Key(juce::KeyPress(down ? juce::KeyPress::downKey : juce::KeyPress::upKey));
    }

    /** A list row: the key moves the pick; the command logged; the answer
        shown; a scripted report shown, sending nothing. */
    struct ChoiceCase
    {
        const char* label;
        bool down;
        // Holds the part of the log line after the input number; the number itself is passed
        // separately to the waiting and counting helpers.
        const char* command; // ", 0xB102, selector, 3"
        const char* answered;
        // The line given to the recorder's stdin. Its value has to differ from the one just
        // picked, or the wait for the reported text would succeed before the report arrived.
        const char* script;
        const char* reported;
    };
    // Runs the whole exchange for one row after another. For "Sample Rate", Down sends selector 3
    // and the row reads "88.2 kHz"; the scripted value 1 turns it to "44.1 kHz", and selector 3
    // must still be in the log just once. A row that isn't found ends the run, so later cases are
    // not tried.
    void RunChoiceCases(const std::vector<ChoiceCase>& cases)
    {
        for (const ChoiceCase& c : cases)
        {
            // Adds the row's label to failure messages, as the cases share the same lines.
            SCOPED_TRACE(c.label);
            auto* row = Show<ChoiceRow>(c.label);
            ASSERT_NE(row, nullptr);
            Nudge(*row, c.down);
            EXPECT_TRUE(AwaitCommands(*recorder, 4, c.command)) << recorder->Log();
            EXPECT_TRUE(PumpUntil([&] { return row->comboBox.getText() == c.answered; }, 3000))
                << row->comboBox.getText();
            ASSERT_TRUE(Script(*recorder, c.script));
            EXPECT_TRUE(PumpUntil([&] { return row->comboBox.getText() == c.reported; }, 3000))
                << row->comboBox.getText();
            // Gives a command wrongly caused by the report time to reach the log before the count
            // is taken.
            Settle(100);
            EXPECT_EQ(CountCommands(*recorder, 4, c.command), 1u) << "a report sends nothing";
        }
    }

    // Both sides under a time-zone rule with daylight saving.
    ScopedTimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(SettingsEndToEndTest, EveryListRowSendsItsPickAndShowsAnswersAndReports)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    Window("settings-recorder");
    // Starting and opening Settings may already have sent commands, so the check at the end is
    // made against this baseline.
    const size_t before = CountCommands(*recorder, 4, "");
    // The stereo rows send the first channel of a pair, not a position in the list: one step down
    // from "1-2" sends 3 for "3-4", and a reported 23 shows as "23-24".
    RunChoiceCases({
        {"Sample Rate", true, ", 0xB102, selector, 3", "88.2 kHz", "report 0xB102 1", "44.1 kHz"},
        {"Bit Depth", false, ", 0xB103, selector, 16", "16-bit", "report 0xB103 24", "24-bit"},
        {"Track Count", false, ", 0xB104, selector, 20", "20 Ch", "report 0xB104 8", "8 Ch"},
        {"Folder Mode", true, ", 0xB203, selector, 1", "Shuffle", "report 0xB203 3", "Repeat All"},
        {"44.1/48Khz Stereo Outputs", true, ", 0xB205, selector, 3", "3-4", "report 0xB205 23", "23-24"},
        {"88.2/96Khz Stereo Outputs", true, ", 0xB204, selector, 3", "3-4", "report 0xB204 7", "7-8"},
    });
    // Six picks must add six commands in total. This also catches a command carrying another
    // value, such as an echo of a report, which the count inside each case would not match.
    EXPECT_EQ(CountCommands(*recorder, 4, ""), before + 6) << recorder->Log();
    ExpectNothingRejected();
}

// The clock-source and foot-switch items are the recorder's own option lists.
TEST_F(SettingsEndToEndTest, TheRowsOfTheRecordersOptionLists)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    // These items come from the recorder apart from its settings, so OpenSettings does not wait
    // for them. Before they arrive the key would have no item to move to.
    ASSERT_TRUE(AwaitOptionLists()) << "the recorder's option lists never came";
    RunChoiceCases({
        {"Clock Source", true, ", 0xB000, selector, 1", "Wordclock", "report 0xB000 3", "PTP"},
        {"Foot Switch", true, ", 0xB001, selector, 1", "Play-Pause", "report 0xB001 2", "Record"},
    });
    ExpectNothingRejected();
}

TEST_F(SettingsEndToEndTest, SwitchesAndSlidersSendTheirChangeAndShowAnswersAndReports)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    struct SwitchCase
    {
        const char* label;
        const char* command;
        // The state shown after the click. The script then reports the opposite, so one flag
        // serves both waits: "Pre-Recording" starts on, the click sends 0 and shows off, and the
        // report of 1 turns it on again.
        bool answered;
        const char* script;
    };
    const SwitchCase switches[] = {
        {"Pre-Recording", ", 0xB105, selector, 0", false, "report 0xB105 1"},
        {"Auto-Play", ", 0xB200, selector, 1", true, "report 0xB200 0"},
        {"Multitrack Outputs Post-Fader", ", 0xB207, selector, 1", true, "report 0xB207 0"},
        {"DHCP", ", 0xB003, selector, 0", false, "report 0xB003 1"},
    };
    for (const SwitchCase& c : switches)
    {
        SCOPED_TRACE(c.label);
        auto* row = Show<SwitchRow>(c.label);
        ASSERT_NE(row, nullptr);
        // Checked before the click, so that a hidden or disabled row is reported as such and not
        // as a missing command.
        ASSERT_TRUE(row->isVisible() && row->isEnabled());
        Click(row->switchButton);
        EXPECT_TRUE(AwaitCommands(*recorder, 4, c.command)) << recorder->Log();
        EXPECT_TRUE(PumpUntil([&] { return row->switchButton.GetState() == c.answered; }, 3000));
        ASSERT_TRUE(Script(*recorder, c.script));
        EXPECT_TRUE(PumpUntil([&] { return row->switchButton.GetState() != c.answered; }, 3000));
        EXPECT_EQ(CountCommands(*recorder, 4, c.command), 1u);
    }

    using namespace RecorderParameters;
    struct SliderCase
    {
        const char* label;
        int dragBy; // pixels, beyond either end
        float answered;
        std::string command;
        std::string script;
        float reported;
    };
    // The drags go far past the track, so the sliders must stop at their end values, -30 and 1000.
    // Command and report values are built with the model's own encoders, which keeps the table in
    // the units the slider shows.
    const SliderCase sliders[] = {
        {"Output Attenuation", -2000, -30.0f, ", 0xB201, modifier, " + std::to_string(EncodeOutputAttenuation(-30)),
         "report 0xB201 " + std::to_string(EncodeOutputAttenuation(-12)), -12.0f},
        {"MIDI Offset", 2000, 1000.0f, ", 0xB202, modifier, " + std::to_string(EncodeMIDIOffset(1000)),
         "report 0xB202 " + std::to_string(EncodeMIDIOffset(-250)), -250.0f},
    };
    for (const SliderCase& c : sliders)
    {
        SCOPED_TRACE(c.label);
        auto* row = Show<SliderRow>(c.label);
        ASSERT_NE(row, nullptr);
        auto& cursor = row->slider.GetCursor();
        // The drag starts at the middle of the cursor, so the press lands on it, and moves
        // sideways only.
        const auto centre = cursor.getLocalBounds().getCentre();
        Drag(cursor, centre, centre.translated(c.dragBy, 0));
        EXPECT_TRUE(AwaitCommands(*recorder, 4, c.command)) << recorder->Log();
        // Exact comparison works here because the expected values are whole numbers that a float
        // holds without rounding.
        EXPECT_TRUE(PumpUntil([&] { return row->slider.GetValue() == c.answered; }, 3000)) << row->slider.GetValue();
        ASSERT_TRUE(Script(*recorder, c.script));
        EXPECT_TRUE(PumpUntil([&] { return row->slider.GetValue() == c.reported; }, 3000)) << row->slider.GetValue();
        // Matches the end value only; values sent on the way during the drag would not be counted
        // here.
        EXPECT_EQ(CountCommands(*recorder, 4, c.command), 1u) << "the end value once";
    }
    ExpectNothingRejected();
}

TEST_F(SettingsEndToEndTest, TextRowsSendTheTypedTextAndShowReports)
{
    // Values set here are in place before the recorder starts, so the first reports already carry
    // them.
    auto options = RecorderOptions();
    options.values = {{0xB003, "0"}}; // DHCP off: the address rows take input
    ASSERT_NE(StartWithTheRecorderSelected(options), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    struct TextCase
    {
        const char* label;
        const char* typed;
        const char* command;
        const char* answered;
        const char* script;
        const char* reported;
    };
    // The first address is typed with a space at each end, while the expected command has the
    // quotes directly around the text. The match therefore fails unless the row trims its input
    // before sending.
    const TextCase cases[] = {
        {"Static IP", " 10.0.0.7 ", ", 0xB004, text, \"10.0.0.7\"", "10.0.0.7", "report 0xB004 10.1.2.3", "10.1.2.3"},
        {"Subnet Mask", "255.255.0.0", ", 0xB005, text, \"255.255.0.0\"", "255.255.0.0", "report 0xB005 255.0.0.0",
         "255.0.0.0"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto* row = Show<TextRow>(c.label);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isEnabled());
        // Return completes the entry; typing alone is not expected to send anything.
        ASSERT_TRUE(TypeAndReturn(row->editor, c.typed)) << row->editor.getText();
        EXPECT_TRUE(AwaitCommands(*recorder, 4, c.command)) << recorder->Log() << "typed '" << row->editor.getText() << "'";
        EXPECT_TRUE(PumpUntil([&] { return row->editor.getText() == c.answered; }, 3000)) << row->editor.getText();
        ASSERT_TRUE(Script(*recorder, c.script));
        EXPECT_TRUE(PumpUntil([&] { return row->editor.getText() == c.reported; }, 3000)) << row->editor.getText();
        EXPECT_EQ(CountCommands(*recorder, 4, c.command), 1u);
    }

    // The date: the six fields typed; one command when Return leaves the row.
    auto* date = Show<VI_CurrentDateTime>("Current Date Time");
    ASSERT_NE(date, nullptr);
    // Typed as a user writes it: a four-digit year and a month counted from one. The command
    // carries the year as 17 and keeps the month as 7.
    const char* const typed[] = {"2017", "7", "28", "9", "5", "0"};
    for (size_t i = 0; i < 6; ++i)
        ASSERT_TRUE(TypeInto(date->fields[i], typed[i])) << i << " " << date->fields[i].getText();
    EXPECT_EQ(CountCommands(*recorder, 4, ", 0xB002, text, \"17:7:28:9:5:0\""), 0u) << "moving between fields";
    // Goes to the field typed last, which still has the focus.
    Key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(AwaitCommands(*recorder, 4, ", 0xB002, text, \"17:7:28:9:5:0\"")) << recorder->Log();
    Morvik& model = app->GetModel();
    // juce::Time counts months from zero, so 6 is July, and the last argument makes it local time.
    // Under the fixture's zone rule this is summer time, two hours ahead of UTC, so 9:05 stands
    // for 7:05 UTC.
    const juce::int64 summer = juce::Time(2017, 6, 28, 9, 5, 0, 0, true).toMilliseconds();
    EXPECT_TRUE(PumpUntil([&] { return model.state.recorderTime >= summer; }, 3000)) << "the recorder's clock answers";
    // The recorder's clock, reported every second, shows at the next full
    // refresh, in summer time.
    ASSERT_TRUE(ReopenSettings());
    date = Show<VI_CurrentDateTime>("Current Date Time");
    ASSERT_NE(date, nullptr);
    // The seconds are left out because the recorder's clock has moved on since the command. The
    // minute still matches as long as the view is open again within a minute.
    const char* const reported[] = {"2017", "7", "28", "9", "5"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(date->fields[i].getText(), reported[i]) << i;
    // Matches a date command with whatever text, so neither the clock's reports nor the second
    // opening of the view may have sent one.
    EXPECT_EQ(recorder->Count(", 0xB002, text, "), 1u);

    // The recorder's read-only texts.
    auto* firmware = Show<VI_DeviceFirmware>("Firmware Version");
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmware->valueLabel.getText(), "4016");
    auto* address = Show<VI_DeviceIP>("IP Address");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->valueLabel.getText(), "127.0.0.1");
    ExpectNothingRejected();
}

// A name with a slash reaches the recorder trimmed, once; the recorder's host
// stores it with "-" for the slash.
TEST_F(SettingsEndToEndTest, RenameWithASlash)
{
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    auto* name = Show<VI_DeviceName>("Device Name");
    ASSERT_NE(name, nullptr);
    // The blanks at both ends and the slash test two steps: the row trims the text, then the host
    // replaces the slash, which gives "Studio-B".
    ASSERT_TRUE(TypeAndReturn(name->editor, "  Studio/B "));
    // The recorder's host keeps names usable as path elements.
    EXPECT_TRUE(PumpUntil([&] { return recorder->Logged("host: renamed to \"Studio-B\""); }, 5000)) << recorder->Log();
    Settle(200);
    // Counts renames to whatever name, after a pause in which a second one would have shown up.
    EXPECT_EQ(recorder->Count("host: renamed to "), 1u) << recorder->Log();
    ExpectNothingRejected();
}

// Start, Save and Load only ask; No sends nothing, Yes the command once; the
// format row follows the recorder's status.
class SettingsActionsTest : public SettingsEndToEndTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SettingsActionsTest, StartSaveAndLoadAskAndYesSendsOnce)
{
    const bool fails = GetParam();
    auto options = RecorderOptions();
    options.formatFails = fails;
    // Long enough for the polling below to see the row in its "In progress..." state before the
    // result replaces it.
    options.formatMilliseconds = 1500;
    MainComponent* main = StartWithTheRecorderSelected(options);
    ASSERT_NE(main, nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    auto* format = Show<VI_FormatDisk>("Format USB drive");
    ASSERT_NE(format, nullptr);
    auto* saveLoad = Show<VI_SaveLoadSettings>("Settings");
    ASSERT_NE(saveLoad, nullptr);
    struct Case
    {
        const char* name;
        juce::Button* button;
        MainComponent::Question question;
        const char* command;
    };
    const Case cases[] = {
        {"format", &format->button, MainComponent::kFormatDrive, ", 0xB210, selector, 0"},
        {"save", &saveLoad->firstButton, MainComponent::kSaveSettings, ", 0xB211, selector, 0"},
        {"load", &saveLoad->secondButton, MainComponent::kLoadSettings, ", 0xB212, selector, 0"},
    };
    // Gathered across two waits, since formatting may begin while the question is still closing.
    // Looking only after it has closed could miss the state.
    bool inProgress = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& question = main->GetQuestion(c.question);
        // "No" comes first on purpose. When the question is opened again for "Yes", the count must
        // still be zero, which shows that neither the click on the button nor the earlier "No"
        // sent the command.
        for (const char* answer : {"No", "Yes"})
        {
            // Repeated for each answer, because the three buttons belong to two different rows and
            // the click needs its button in view.
            ASSERT_TRUE(Reveal(Menu().GetSwipe(), *c.button));
            ClickButton(*c.button);
            ASSERT_TRUE(PumpUntil([&] { return question.isVisible(); }, 2000));
            Settle(100);
            EXPECT_EQ(CountCommands(*recorder, 4, c.command), 0u) << "only asks";
            if (c.question == MainComponent::kFormatDrive && !fails && juce::String(answer) == "No")
                Window("settings-formatdrive-asked");
            auto* button = question.GetButton(answer);
            ASSERT_NE(button, nullptr);
            Click(*button);
            ASSERT_TRUE(PumpUntil([&] {
                inProgress = inProgress || format->statusLabel.getText() == "In progress...";
                return !question.isVisible();
            }, 2000));
        }
        if (c.question == MainComponent::kFormatDrive)
        {
            const juce::String end = fails ? "Failed !" : "Successful !";
            EXPECT_TRUE(PumpUntil([&] {
                inProgress = inProgress || format->statusLabel.getText() == "In progress...";
                return format->statusLabel.getText() == end;
            }, 5000)) << format->statusLabel.getText();
            EXPECT_TRUE(inProgress);
        }
        // For the format case the result has been awaited already; the order doesn't matter, as
        // the log keeps earlier lines.
        EXPECT_TRUE(AwaitCommands(*recorder, 4, c.command)) << recorder->Log();
        // The result stays three seconds on the widget clock.
        EXPECT_TRUE(PumpUntil([&] {
            // Each poll moves the widget clock on by 100 ms, so the three seconds pass after about
            // 30 polls. The next case begins only when this display has gone.
            clock.Advance(100);
            return !main->GetOperationWait().isVisible();
        }, 8000)) << "the operation ends";
        Settle(200);
        EXPECT_EQ(CountCommands(*recorder, 4, c.command), 1u) << recorder->Log();
    }
    ExpectNothingRejected();
}

// Runs the test once with a format that succeeds and once with one that fails. The generator gives
// the two runs readable names in place of plain indexes.
INSTANTIATE_TEST_SUITE_P(FormatEnds, SettingsActionsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& run) { return run.param ? "Failing" : "Succeeding"; });

TEST_F(SettingsEndToEndTest, MADIRowsSendTheirPickAndShowAnswersAndReports)
{
    auto options = RecorderOptions();
    options.madi = true;
    ASSERT_NE(StartWithTheRecorderSelected(options), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    // Compared in full and in order, so a page that is missing, added or moved fails the test.
    const std::vector<juce::String> titles{"General Settings", "Recording", "Playback", "Playback Mode", "Inputs",
                                           "MADI", "Utilities", "Device", "Network"};
    EXPECT_EQ(Titles(), titles);
    Window("settings-madi");
    // Each group of eight channels has its own parameter number: outputs 1-8 use 0xB310, and
    // outputs 57-64, the eighth group, use 0xB317. In the 44/48 kHz output rows the values from 3
    // on are MADI inputs, so 3 shows "MADI In 1-8" and 10 shows "MADI In 57-64".
    RunChoiceCases({
        {"MADI Input", false, ", 0xB300, selector, 1", "Coax", "report 0xB300 0", "Optical"},
        {"Mode", false, ", 0xB301, selector, 1", "56ch (Std)", "report 0xB301 0", "64ch (Ext)"},
        {"Frame", false, ", 0xB302, selector, 1", "48kHz Frame", "report 0xB302 0", "96kHz Frame"},
        {"44/48kHz Out1-8", true, ", 0xB310, selector, 1", "Morvik 9-16", "report 0xB310 10", "MADI In 57-64"},
        {"44/48kHz Out57-64", false, ", 0xB317, selector, 6", "MADI In 25-32", "report 0xB317 3", "MADI In 1-8"},
        {"88.2/96kHz Out1-8", true, ", 0xB320, selector, 1", "MADI In 1-8", "report 0xB320 4", "MADI In 25-32"},
        {"Inputs 1-8", true, ", 0xB330, selector, 3", "MADI 1-8", "report 0xB330 0", "Analog 1-8"},
        {"Inputs 17-24", true, ", 0xB332, selector, 3", "MADI 1-8", "report 0xB332 10", "MADI 57-64"},
    });
    ExpectNothingRejected();
}

// Selecting a recorder with non-default stereo pairs and MADI routing, then
// another, sends neither recorder any of those values: only the clicks do.
TEST_F(SettingsEndToEndTest, ASecondRecordersSelectionSendsNoStereoOrMADIValue)
{
    auto first = RecorderOptions();
    first.madi = true;
    // Values unlike the second recorder's, so that a value carried over from one to the other can
    // be seen: 9 shows as "9-10" and routing 7 as "MADI In 33-40".
    first.values = {{0xB204, "5"}, {0xB205, "9"}, {0xB300, "1"}, {0xB312, "7"}, {0xB321, "3"}, {0xB331, "6"}};
    auto second = RecorderOptions();
    second.madi = true;
    second.number = 2;
    second.name = "Second";
    // Both recorders run before the application is initialised, so the device list can be awaited
    // with its full number of rows.
    other = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), second);
    ASSERT_TRUE(other->IsOpen());
    recorder = std::make_unique<TestSupport::RecorderRunner>(manager.GetDiscoveryPorts(), first);
    ASSERT_TRUE(recorder->IsOpen());
    app->initialise({});
    ASSERT_TRUE(PumpUntil([this] { return app->GetMainComponent() != nullptr; }, 3000));
    auto& panel = app->GetMainComponent()->GetDevicePanel();
    ASSERT_TRUE(PumpUntil([&] { return panel.GetNumItems() == 3; }, 15000)) << "two recorders and Demo Mode";
    // Finds a row by device number, so the test does not depend on the order in which the
    // recorders were discovered. A row without a device is passed over, and -1 means not found,
    // which is why the result is checked before it is used.
    const auto rowOf = [&](uint32_t number) {
        for (int i = 0; i < panel.GetNumItems(); ++i)
            if (auto device = panel.GetItem(i)->device; device != nullptr && device->GetDeviceID().device == number)
                return i;
        return -1;
    };
    ASSERT_GE(rowOf(first.number), 0);
    ASSERT_TRUE(SelectRow(rowOf(first.number))) << failure;
    ASSERT_TRUE(OpenSettings());
    auto* stereo = Show<ChoiceRow>("44.1/48Khz Stereo Outputs");
    ASSERT_NE(stereo, nullptr);
    // The first recorder's own values must be on screen before the switch; otherwise the test
    // would not show that they are replaced.
    EXPECT_TRUE(PumpUntil([&] { return stereo->comboBox.getText() == "9-10"; }, 3000)) << stereo->comboBox.getText();
    auto* routed = Show<ChoiceRow>("44/48kHz Out17-24");
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->comboBox.getText(), "MADI In 33-40");

    ASSERT_GE(rowOf(second.number), 0);
    Click(Menu().closeButton); // the device button is in the header, above the other views
    ASSERT_TRUE(SelectRow(rowOf(second.number))) << failure;
    ASSERT_TRUE(OpenSettings());
    // Looked up again after the view was closed and reopened for another recorder, instead of
    // using the earlier pointer.
    stereo = Show<ChoiceRow>("44.1/48Khz Stereo Outputs");
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return stereo->comboBox.getText() == "1-2"; }, 3000)) << stereo->comboBox.getText();
    routed = Show<ChoiceRow>("44/48kHz Out17-24");
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->comboBox.getText(), "Morvik 17-24");
    Settle(300);
    // Counts log lines that begin with input #4 and name a stereo parameter or a number starting
    // with 0xB3, the range of the MADI rows. The value is ignored, so sending even an unchanged
    // setting counts.
    const auto sentValues = [](const TestSupport::RecorderRunner& runner) {
        std::istringstream lines(runner.Log());
        size_t kept = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("input #4, ", 0) == 0
                && (line.find(", 0xB204, ") != std::string::npos || line.find(", 0xB205, ") != std::string::npos
                    || line.find(", 0xB3") != std::string::npos))
                ++kept;
        return kept;
    };
    EXPECT_EQ(sentValues(*recorder), 0u) << recorder->Log();
    EXPECT_EQ(sentValues(*other), 0u) << other->Log();

    // The clicks' own commands, and only those.
    Nudge(*stereo, true);
    EXPECT_TRUE(AwaitCommands(*other, 4, ", 0xB205, selector, 3")) << other->Log();
    Nudge(*routed, true);
    EXPECT_TRUE(AwaitCommands(*other, 4, ", 0xB312, selector, 3")) << other->Log();
    Settle(300);
    // Two clicks, two commands, both at the selected recorder. The first one, no longer selected,
    // must still have none.
    EXPECT_EQ(sentValues(*other), 2u) << other->Log();
    EXPECT_EQ(sentValues(*recorder), 0u) << recorder->Log();
    ExpectNothingRejected();
}

TEST_F(SettingsEndToEndTest, AKindTwoRecorderHasTheReducedMenu)
{
    auto options = RecorderOptions();
    options.model = 3;
    ASSERT_NE(StartWithTheRecorderSelected(options), nullptr) << Failure();
    ASSERT_TRUE(OpenSettings());
    // No "Recording", "Playback", "Inputs" or "MADI" page may appear for this model.
    const std::vector<juce::String> reduced{"Playback Mode", "Utilities", "Device", "Network"};
    EXPECT_EQ(Titles(), reduced);
    Window("settings-kind2");
    // The single "Stereo Outputs" row uses 0xB205, the number behind the 44.1/48 kHz row in the
    // full menu.
    RunChoiceCases({
        {"Folder Mode", true, ", 0xB203, selector, 1", "Shuffle", "report 0xB203 0", "Continuous"},
        {"Stereo Outputs", true, ", 0xB205, selector, 3", "3-4", "report 0xB205 31", "31-32"},
    });
    auto* saveLoad = Show<VI_SaveLoadSettings>("Settings");
    ASSERT_NE(saveLoad, nullptr);
    EXPECT_FALSE(saveLoad->firstButton.isEnabled()) << "save and load are for 24-track recorders";
    ExpectNothingRejected();
}

// Demo Mode: the same rows answered by the emulation, the date today's.
TEST_F(SettingsEndToEndTest, TheRowsInDemoMode)
{
    // A real recorder is selected first, so that its log can show whether anything done later in
    // Demo Mode still reaches it.
    ASSERT_NE(StartWithTheRecorderSelected(), nullptr) << Failure();
    auto& panel = app->GetMainComponent()->GetDevicePanel();
    Click(app->GetMainComponent()->GetHeader().GetDeviceButton());
    ASSERT_TRUE(PumpUntil([&] { return panel.isVisible() && panel.GetNumItems() == 2; }, 3000));
    ASSERT_TRUE(SelectRow(1)) << "Demo Mode";
    ASSERT_TRUE(OpenSettings());
    // Taken after the change to Demo Mode, since the recorder's own selection has already left
    // commands in the log.
    const size_t before = CountCommands(*recorder, 4, "");
    struct Case
    {
        const char* label;
        bool down;
        const char* shown;
    };
    // There is no command or script column: the emulation's answer is read from the row alone.
    const Case cases[] = {
        {"Clock Source", true, "Wordclock"},          {"Sample Rate", true, "88.2 kHz"},
        {"Bit Depth", false, "16-bit"},               {"Track Count", false, "20 Ch"},
        {"Folder Mode", true, "Shuffle"},             {"44.1/48Khz Stereo Outputs", true, "3-4"},
        {"88.2/96Khz Stereo Outputs", true, "3-4"},
    };
    Morvik& model = app->GetModel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto* row = Show<ChoiceRow>(c.label);
        ASSERT_NE(row, nullptr);
        Nudge(*row, c.down);
        EXPECT_TRUE(PumpUntil([&] { return row->comboBox.getText() == c.shown; }, 2000)) << row->comboBox.getText();
    }
    auto* preRecording = Show<SwitchRow>("Pre-Recording");
    ASSERT_NE(preRecording, nullptr);
    Click(preRecording->switchButton);
    // Waits for the model first; the switch must then show the new state without a further wait.
    EXPECT_TRUE(PumpUntil([&] { return !model.state.preRecording; }, 2000));
    EXPECT_FALSE(preRecording->switchButton.GetState());

    auto* date = Show<VI_CurrentDateTime>("Current Date Time");
    ASSERT_NE(date, nullptr);
    const auto today = juce::Time::getCurrentTime();
    EXPECT_EQ(date->fields[0].getText(), juce::String(today.getYear())) << "not 1970";
    // getMonth counts from zero, hence the one added. The day is not compared, so a run across
    // midnight matters only at the end of a month.
    EXPECT_EQ(date->fields[1].getText(), juce::String(today.getMonth() + 1));
    auto* firmware = Show<VI_DeviceFirmware>("Firmware Version");
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmware->valueLabel.getText(), "1234");
    auto* saveLoad = Show<VI_SaveLoadSettings>("Settings");
    ASSERT_NE(saveLoad, nullptr);
    // Unlike on the reduced menu, saving is offered here.
    EXPECT_TRUE(saveLoad->firstButton.isEnabled());
    Window("settings-demo");
    Settle(200);
    // The pause before this gives a stray command time to arrive; the count must then be the same
    // as before the rows were used.
    EXPECT_EQ(CountCommands(*recorder, 4, ""), before) << "nothing on the network";
    ExpectNothingRejected();
}

} // namespace
