/*
 * Checks the settings rows other than choices and the clock: switches, sliders, addresses, the
 * device name, status texts, and the buttons for formatting, saving and loading. Tests put values
 * into the model state or the fake host, call Refresh, and compare what the row shows; then they
 * act as a user and compare what reached host.sink, host.renames or host.questions. A value
 * reported by the recorder must never be sent back, and input that is refused must stay visible.
 * The last test covers the text checks in SettingsInput by themselves.
 */
#include "app/panels/SettingsInput.h"
#include "app/panels/VI_StatusRows.h"
#include "app/panels/VI_SwitchSliderRows.h"
#include "app/panels/VI_TextRows.h"
#include "tests/app/panels/SettingsTestSupport.h"
#include "tests/app/support/LogLines.h"

namespace
{
class SettingsRowsTest : public SettingsRowTest
{
  protected:
    // Calls the mouse handlers directly, so a disabled component gets the click too and has to
    // ignore it by itself.
    void Click(juce::Component& c)
    {
        c.mouseDown(MouseEventBuilder(c).At(3, 3).Left().Build());
        c.mouseUp(MouseEventBuilder(c).At(3, 3).Build());
    }
    // x is a position in the slider, but the event needs one relative to the cursor. The cursor
    // moves while it is dragged, so its place is read anew in each call; the same x given twice
    // then means the same value.
    void Drag(MySlider& slider, int x)
    {
        auto& cursor = slider.GetCursor();
        cursor.mouseDrag(
            MouseEventBuilder(cursor).At(static_cast<float>(x - cursor.getX()), 5.0f).Left().Build());
    }
    /** Focuses `editor` in the window, types `text`, and lets the change arrive. */
    void TypeInto(juce::TextEditor& editor, const juce::String& text)
    {
        editor.grabKeyboardFocus();
        // The focus can only be taken in a visible window, so a test has to call ShowInWindow
        // first. A failed ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(editor.hasKeyboardFocus(false));
        Type(editor, text);
        Settle();
    }
    void PressReturn(juce::TextEditor& editor)
    {
        editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        Settle();
    }
    // Moves the focus to another component, which makes the edited row check its text and send it.
    void Leave()
    {
        elsewhere.grabKeyboardFocus();
        Settle();
    }
    static juce::Colour Outline(juce::TextEditor& editor)
    {
        return editor.findColour(juce::TextEditor::outlineColourId);
    }
};
} // namespace

// A click has to send the opposite of what is shown, in the coding of each setting: plain flags
// for some, but 1 for on and 2 for off with DHCP, and a state of 2 for on with post-fader. Both
// DHCP directions are listed because its off value is not 0.
TEST_F(SettingsRowsTest, SwitchesShowWithoutSendingAndSendTheToggle)
{
    struct Case
    {
        const char* name;
        std::function<SwitchRow*(Morvik&)> make;
        std::function<void(MorvikState&)> state;
        bool shown;
        std::function<void(Morvik&)> expected;
    };
    const Case cases[] = {
        {"pre-recording", [](Morvik& m) { return new VI_PreRecordingChoice(m); },
         [](MorvikState& s) { s.preRecording = true; }, true, [](Morvik& m) { m.SetPreRecording(false); }},
        {"auto-play", [](Morvik& m) { return new VI_AutoPlayChoice(m); }, [](MorvikState& s) { s.autoPlay = false; },
         false, [](Morvik& m) { m.SetAutoPlay(true); }},
        {"post-fader on", [](Morvik& m) { return new VI_MultitrackOutPostFaderChoice(m); },
         [](MorvikState& s) { s.postFader = 2; }, true, [](Morvik& m) { m.SetMultitrackOutPostFader(false); }},
        {"DHCP off sends 2", [](Morvik& m) { return new VI_DHCPChoice(m); }, [](MorvikState& s) { s.dhcpMode = 1; },
         true, [](Morvik& m) { m.SetDHCP(2); }},
        {"DHCP on sends 1", [](Morvik& m) { return new VI_DHCPChoice(m); }, [](MorvikState& s) { s.dhcpMode = 2; },
         false, [](Morvik& m) { m.SetDHCP(1); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.sink.commands.clear();
        Write(c.state);
        auto& row = Add(c.make(host.model));
        row.Refresh();
        EXPECT_EQ(row.switchButton.GetState(), c.shown);
        EXPECT_TRUE(row.isVisible() && row.isEnabled());
        EXPECT_TRUE(host.sink.commands.empty());
        Click(row.switchButton);
        // There is no wait before this check, so the command has to be sent during the click
        // itself.
        EXPECT_TRUE(SameCommands(host.sink.commands, Expected(c.expected))) << Describe(host.sink.commands);
        delete &row;
    }
}

// A recorder that has not reported post-fader gives no value to show, so the row hides at its
// first Refresh and comes back with the first report. Here 1 means reported and off, which differs
// from not reported.
TEST_F(SettingsRowsTest, PostFaderRowHidesUntilReportedAndKeepsItsBand)
{
    auto& first = Add(new VI_MultitrackOutPostFaderChoice(host.model));
    auto& second = Add(new VI_AutoPlayChoice(host.model));
    EXPECT_TRUE(first.isVisible()); // until its first Refresh
    first.Refresh();
    page.LayoutForWidth(1000);
    EXPECT_FALSE(first.isVisible());
    // The row below stays where it was although the first one is hidden, so the page does not jump
    // when the report arrives.
    EXPECT_EQ(second.getY(), first.getBottom() + DisplayLayout::getInstance()->Margin);
    Write([](MorvikState& s) { s.postFader = 1; });
    first.Refresh();
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(first.switchButton.GetState());
}

// Mode 0 means that nothing is reported yet, and all three rows are disabled. With mode 1 DHCP is
// on: its own switch works, but the two address rows stay disabled because the addresses are not
// set by hand then.
TEST_F(SettingsRowsTest, AnUnreportedDHCPModeVeilsTheRowsWhichIgnoreClicks)
{
    ShowInWindow();
    auto& dhcp = Add(new VI_DHCPChoice(host.model));
    auto& ip = Add(new VI_StaticIP(host.model));
    auto& mask = Add(new VI_SubnetMask(host.model));
    for (const int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        Write([mode](MorvikState& s) { s.dhcpMode = mode; });
        dhcp.Refresh();
        ip.Refresh();
        mask.Refresh();
        EXPECT_EQ(dhcp.isEnabled(), mode != 0);
        EXPECT_FALSE(ip.isEnabled());
        EXPECT_FALSE(mask.isEnabled());
        // A disabled row must keep the keyboard out as well as the mouse, or text could still be
        // typed into it.
        ip.editor.grabKeyboardFocus();
        EXPECT_FALSE(ip.editor.hasKeyboardFocus(false));
    }
    Write([](MorvikState& s) { s.dhcpMode = 0; });
    dhcp.Refresh();
    Click(dhcp.switchButton);
    EXPECT_TRUE(host.sink.commands.empty());
    page.setSize(1000, page.getHeight());
    const auto shot = Snapshot::Take(dhcp, "VI_DHCPChoice", "veiled");
    // The veil: the page colour at 80 % over the switch (and the label).
    const auto& theme = *DisplayLayout::getInstance();
    const auto knob = dhcp.switchButton.getBounds().getCentre();
    const auto probe = shot.ColourAt(knob.x, knob.y);
    // The switch drawn alone has no veil, so its centre gives the colour from which the veiled one
    // is worked out. Both probes must be at the same spot: the centre within the row above, half
    // the width and height here.
    const auto lit = Snapshot::Take(dhcp.switchButton, "VI_DHCPChoice", "switch").ColourAt(
        dhcp.switchButton.getWidth() / 2, dhcp.switchButton.getHeight() / 2);
    // Four fifths of the way to the page colour. A channel of 200 over a page value of 50 would
    // become 80. The tolerance of 3 below leaves room for rounding.
    const auto expected = lit.interpolatedWith(theme.ListColour, 0.8f);
    EXPECT_NEAR(probe.getRed(), expected.getRed(), 3);
    EXPECT_NEAR(probe.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR(probe.getBlue(), expected.getBlue(), 3);
}

// A slider sends when a drag gives a value other than the one it holds, and a report changes the
// held value without sending. The test needs the cursor held and released at set points, so the
// order of its steps matters.
TEST_F(SettingsRowsTest, SlidersShowTheValueAndSendOnlyChanges)
{
    Write([](MorvikState& s) {
        s.outputAttenuation = -12;
        s.midiOffset = 200;
    });
    auto& att = Add(new VI_OutputAttSlider(host.model));
    auto& midi = Add(new VI_MIDIOffsetSlider(host.model));
    att.Refresh();
    midi.Refresh();
    EXPECT_EQ(att.slider.GetValue(), -12.0f);
    EXPECT_EQ(midi.slider.GetValue(), 200.0f);
    const int left = att.slider.GetTrackLeft();
    const int right = att.slider.GetTrackRight();
    // -7 dB lies at 23/30 of the track.
    const int at7 = left + (right - left) * 23 / 30;
    att.slider.GetCursor().mouseDown(MouseEventBuilder(att.slider.GetCursor()).At(3, 3).Left().Build());
    Drag(att.slider, at7);
    // The second drag to the same place must not send a second command.
    Drag(att.slider, at7);
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetOutputAttenuation(-7); })))
        << Describe(host.sink.commands);
    // A report while the cursor is held is stored, the cursor stays.
    const int cursorX = att.slider.GetCursor().getX();
    Write([](MorvikState& s) { s.outputAttenuation = -20; });
    att.Refresh();
    // The held value follows the report even though the cursor still stands at -7, so that a later
    // drag is compared with what the recorder has and not with where the cursor was.
    EXPECT_EQ(att.slider.GetValue(), -20.0f);
    EXPECT_EQ(att.slider.GetCursor().getX(), cursorX);
    att.slider.GetCursor().mouseUp(MouseEventBuilder(att.slider.GetCursor()).At(3, 3).Build());
    // Back at the reported value sends nothing; a step away sends.
    host.sink.commands.clear();
    // -20 is 10 steps from the left end. The cursor does move there from -7, but the value equals
    // the last report, so nothing is sent.
    const int at20 = left + (right - left) * 10 / 30;
    Drag(att.slider, at20);
    EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
    // The right end of this slider is 1000, and the held value is 200, so this is a change.
    Drag(midi.slider, midi.slider.GetTrackRight());
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetMIDIOffset(1000); })))
        << Describe(host.sink.commands);
}

// An address goes out when the field is left or Return is pressed, but only if it was typed into
// and is valid. Mode 2, DHCP off, is needed or the fields would not take the focus.
TEST_F(SettingsRowsTest, AddressesAreSentOnceInCanonicalFormAndWrongOnesStayRed)
{
    ShowInWindow();
    Write([](MorvikState& s) {
        s.dhcpMode = 2;
        s.staticIP = "10.0.0.2";
        s.subnetMask = "255.0.0.0";
    });
    auto& ip = Add(new VI_StaticIP(host.model));
    auto& mask = Add(new VI_SubnetMask(host.model));
    ip.Refresh();
    mask.Refresh();
    EXPECT_EQ(ip.editor.getText(), "10.0.0.2");
    EXPECT_TRUE(ip.isEnabled());

    // Leaving without typing sends nothing.
    ip.editor.grabKeyboardFocus();
    Leave();
    EXPECT_TRUE(host.sink.commands.empty());

    // Focus loss sends once.
    TypeInto(ip.editor, " 192.168.001.20 ");
    Leave();
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetStaticIP("192.168.1.20"); })))
        << Describe(host.sink.commands);
    // Return sends once, and the focus loss after it nothing more.
    host.sink.commands.clear();
    TypeInto(mask.editor, "255.255.255.0");
    // Return also gives up the focus, so one edit meets two occasions to send. The first has to
    // clear the edited mark, or the command would go out twice.
    PressReturn(mask.editor);
    Settle();
    EXPECT_FALSE(mask.editor.hasKeyboardFocus(false));
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetSubnetMask("255.255.255.0"); })))
        << Describe(host.sink.commands);

    struct Bad
    {
        juce::TextEditor* editor;
        const char* text;
    };
    const Bad bad[] = {{&ip.editor, "192.168.1"},     {&ip.editor, "256.1.1.1"},     {&ip.editor, "1.2.3.4.5"},
                       {&ip.editor, "a.b.c.d"},       {&ip.editor, ""},              {&mask.editor, "255.0.255.0"},
                       {&mask.editor, "0.0.0.0"},     {&mask.editor, "255.255.1.0"}, {&ip.editor, "1..2.3"}};
    for (const auto& b : bad)
    {
        SCOPED_TRACE(b.text);
        host.sink.commands.clear();
        TypeInto(*b.editor, b.text);
        Leave();
        EXPECT_TRUE(host.sink.commands.empty()) << Describe(host.sink.commands);
        EXPECT_EQ(Outline(*b.editor), juce::Colours::red);
        // The refused text stays as typed, so the user can correct it instead of starting again.
        EXPECT_EQ(b.editor->getText(), b.text);
    }
    ip.setSize(1000, ip.getHeight());
    Snapshot::Take(ip, "VI_StaticIP", "invalid");
    // Still marked as edited: the next focus loss checks again and, corrected, sends.
    TypeInto(ip.editor, "10.1.2.3");
    Leave();
    EXPECT_TRUE(SameCommands(host.sink.commands, Expected([](Morvik& m) { m.SetStaticIP("10.1.2.3"); })));
    EXPECT_EQ(Outline(ip.editor), juce::Colours::black);
}

// Text that is being typed must not be overwritten by a report, while a field that only has the
// focus must still follow the model. The edited mark makes the difference, not the focus.
TEST_F(SettingsRowsTest, TypedTextSurvivesAReportUntilTheFieldIsLeft)
{
    ShowInWindow();
    Write([](MorvikState& s) {
        s.dhcpMode = 2;
        s.staticIP = "10.0.0.2";
    });
    auto& ip = Add(new VI_StaticIP(host.model));
    ip.Refresh();
    TypeInto(ip.editor, "10.0.0.9");
    // The report arrives between typing and leaving, so the row has to choose between the two
    // texts.
    Write([](MorvikState& s) { s.staticIP = "10.0.0.3"; });
    ip.Refresh();
    EXPECT_EQ(ip.editor.getText(), "10.0.0.9");
    // Focused but untouched: a report shows.
    host.sink.commands.clear();
    Leave();
    ip.Refresh();
    EXPECT_EQ(ip.editor.getText(), "10.0.0.3");
    ip.editor.grabKeyboardFocus();
    Write([](MorvikState& s) { s.staticIP = "10.0.0.4"; });
    ip.Refresh();
    EXPECT_EQ(ip.editor.getText(), "10.0.0.4");
}

// The name row works through the host and not the model, so requests are counted in host.renames.
// Only the spaces around the name are removed; the slash within it is kept.
TEST_F(SettingsRowsTest, RenameSendsTheTrimmedNameAndShowsTheOldOneWhenItFails)
{
    ShowInWindow();
    host.recorderName = "Studio A";
    auto& name = Add(new VI_DeviceName(host));
    name.Refresh();
    EXPECT_EQ(name.editor.getText(), "Studio A");
    TypeInto(name.editor, "  Live/Rack  ");
    PressReturn(name.editor);
    ASSERT_EQ(host.renames.size(), 1u);
    EXPECT_EQ(host.renames[0], "Live/Rack");

    // Empty: never sent, marked red.
    TypeInto(name.editor, "   ");
    Leave();
    EXPECT_EQ(host.renames.size(), 1u);
    EXPECT_EQ(Outline(name.editor), juce::Colours::red);

    // Not sent (Demo Mode, no recorder, a failed send): logged, the name shown again.
    host.renameResult = 0;
    host.recorderName = "Demo";
    // Has to exist before the rename, since it gathers the lines logged from here on.
    LogLines log;
    TypeInto(name.editor, "Other");
    Leave();
    // The second request did reach the host and was turned down there, unlike the empty name,
    // which the row stops by itself.
    EXPECT_EQ(host.renames.size(), 2u);
    EXPECT_EQ(name.editor.getText(), "Demo");
    EXPECT_TRUE(log.Get().joinIntoString("\n").contains("not renamed"));
}

// Covers the rows that only show something, and the format button. Each starts without a report
// and must show an empty text, then follow each change, including back to empty when the reboot
// notice is withdrawn.
TEST_F(SettingsRowsTest, StatusRows)
{
    auto& firmware = Add(new VI_DeviceFirmware(host.model));
    auto& address = Add(new VI_DeviceIP(host.model));
    auto& reboot = Add(new VI_RebootNeeded(host.model));
    auto& format = Add(new VI_FormatDisk(host));
    firmware.Refresh();
    address.Refresh();
    EXPECT_EQ(address.valueLabel.getText(), ""); // until the property is collected
    EXPECT_FALSE(firmware.noticeLabel.isVisible());
    Write([](MorvikState& s) {
        // The texts are set while the state's lock is held, so a reader that takes the same lock
        // cannot meet a half-written string.
        const juce::ScopedLock hold(s.lock);
        s.firmwareVersion = "4016 beta";
        s.ipAddress = "127.0.0.5";
        s.rebootNeeded = true;
    });
    firmware.Refresh();
    address.Refresh();
    reboot.Refresh();
    EXPECT_EQ(firmware.valueLabel.getText(), "4016 beta");
    EXPECT_EQ(address.valueLabel.getText(), "127.0.0.5");
    EXPECT_EQ(reboot.noticeLabel.getText(), "Please reboot the Morvik to apply IP configuration change.");
    Write([](MorvikState& s) { s.rebootNeeded = false; });
    reboot.Refresh();
    EXPECT_EQ(reboot.noticeLabel.getText(), "");

    // Status 2 is a failure and 3 a success. The other positive values tried, 1 and 7, count as
    // still running, while 0 and -1 show nothing.
    const std::pair<int, const char*> statuses[] = {
        {1, "In progress..."}, {7, "In progress..."}, {3, "Successful !"}, {2, "Failed !"}, {0, ""}, {-1, ""}};
    for (const auto& [status, text] : statuses)
    {
        SCOPED_TRACE(status);
        // The name from the structured binding is copied into a capture of its own, because C++17
        // does not allow a lambda to capture such a name directly.
        Write([status = status](MorvikState& s) { s.formatStatus = status; });
        format.Refresh();
        EXPECT_EQ(format.statusLabel.getText(), text);
    }
    Write([](MorvikState& s) { s.formatStatus = 1; });
    format.Refresh();
    format.setSize(1000, format.getHeight());
    Snapshot::Take(format, "VI_FormatDisk", "inprogress");
    format.button.triggerClick();
    Settle();
    // The button only asks the host to put the question. No format command may go out before it is
    // answered.
    EXPECT_EQ(host.questions, std::vector<std::string>{"format drive"});
    EXPECT_TRUE(host.sink.commands.empty());
}

// With a recorder selected, kind 1 needs firmware 4016 or later, and kinds 2 and 3 are always
// refused. An empty version on kind 1 counts as not known yet and leaves the row enabled. With
// nothing selected the version does not matter, so 1234 is accepted.
TEST_F(SettingsRowsTest, SaveAndLoadFollowTheFirmwareOfASelectedRecorder)
{
    struct Case
    {
        const char* name;
        bool selected;
        int kind;
        const char* firmware;
        bool enabled;
    };
    const Case cases[] = {
        {"24-track 4015", true, 1, "4015", false},  {"24-track 4016", true, 1, "4016", true},
        {"24-track none yet", true, 1, "", true},   {"24-track 5000", true, 1, "5000 rc", true},
        {"kind 2 4016", true, 2, "4016", false},    {"kind 3 none", true, 3, "", false},
        {"Demo Mode 1234", false, 0, "1234", true}, {"nothing selected", false, 0, "", true},
    };
    // One row serves all the cases, so Refresh has to switch it on again as well as off.
    auto& row = Add(new VI_SaveLoadSettings(host.model, host));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.recorder.selected = c.selected;
        host.recorder.kind = c.kind;
        Write([&c](MorvikState& s) {
            const juce::ScopedLock hold(s.lock);
            s.firmwareVersion = c.firmware;
        });
        row.Refresh();
        EXPECT_EQ(row.isEnabled(), c.enabled);
        host.questions.clear();
        // Both buttons are clicked in the disabled cases too. The handlers still get the click,
        // and no question may come of it.
        Click(row.firstButton);
        Click(row.secondButton);
        Settle();
        if (c.enabled)
            EXPECT_EQ(host.questions, (std::vector<std::string>{"save settings", "load settings"}));
        else
            EXPECT_TRUE(host.questions.empty());
        EXPECT_TRUE(host.sink.commands.empty());
    }
}

// The checks return the tidy text, or no value if the input is wrong. The rows send the tidy text,
// so these forms are what the recorder gets.
TEST(SettingsInputTest, AddressesAndMasks)
{
    using SettingsInput::CanonicalAddress;
    using SettingsInput::CanonicalSubnetMask;
    // value_or turns a refused input into "-", so a failure shows up as a text that differs and
    // not as a read of an empty optional.
    EXPECT_EQ(CanonicalAddress(" 192.168.001.020 ").value_or("-"), "192.168.1.20");
    EXPECT_EQ(CanonicalAddress("10 . 0 . 0 . 1").value_or("-"), "10.0.0.1");
    EXPECT_EQ(CanonicalAddress("0.0.0.0").value_or("-"), "0.0.0.0");
    // Leading zeros are accepted up to three digits, so 001 passes above but 0004 does not. A dot
    // at the end would start a fifth, empty part.
    for (const char* wrong : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "-1.2.3.4", "1.2.3.x", "1.2.3.0004", "1,2,3,4"})
        EXPECT_FALSE(CanonicalAddress(wrong).has_value()) << wrong;
    for (const char* mask : {"255.255.255.0", "255.255.255.255", "128.0.0.0", "255.255.254.0"})
        EXPECT_EQ(CanonicalSubnetMask(mask).value_or("-"), mask);
    for (const char* wrong : {"0.0.0.0", "255.0.255.0", "0.255.255.255", "255.255.255.1", "1.2.3"})
        EXPECT_FALSE(CanonicalSubnetMask(wrong).has_value()) << wrong;
    EXPECT_EQ(SettingsInput::LeadingNumber(" 4016abc"), 4016);
    // Without digits at the start the result is 0, the same as for an empty text. A caller that
    // treats an unknown version differently has to test for the empty text first.
    EXPECT_EQ(SettingsInput::LeadingNumber("abc"), 0);
    EXPECT_EQ(SettingsInput::LeadingNumber(""), 0);
}
