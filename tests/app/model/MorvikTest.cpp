/*
 * Exercises one Morvik model from both ends without a device or network: reports enter through
 * ReceiveReport, setters are called directly, and a recording sink and recording listeners capture
 * what comes out. Time is a global counter moved by hand, so the guard period after choosing a
 * recorder can be crossed exactly. Meter and overflow calls arrive during ReceiveReport itself,
 * while status and other field changes are queued until Pump runs the message loop. The usual
 * order is therefore to select the recorder, act, pump if queued callbacks are expected, and then
 * compare the recorded lines or commands.
 */
#include "app/model/Morvik.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace RecorderParameters;
using Kind = ValueReport::Kind;

/** The setters' network path, recorded. */
struct RecordingSink : Morvik::CommandSink
{
    // Stores a copy, so a command can be examined after the setter has returned. Tests clear the
    // list to count from a known point.
    void SendCommand(const Morvik::Command& command) override { commands.push_back(command); }
    std::vector<Morvik::Command> commands;
};

/** Records every listener call as a line, in call order. */
struct Recorder : Morvik::StatusListener, Morvik::SettingsListener, Morvik::MixerListener,
                  Morvik::MetersListener, Morvik::BrowserListener
{
    // The name only serves as a prefix in the shared log; the recorder's own list holds the bare
    // lines.
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void OnStatusChanged() override { Add("status"); }
    void OnDeviceInfoChanged() override { Add("deviceInfo"); }
    void OnDeviceErrorsChanged(const juce::String& errors) override { Add("errors " + errors.toStdString()); }
    void OnPositionChanged() override { Add("position"); }
    void OnPlaylistStatusChanged() override { Add("playlistStatus"); }
    void OnOperationStatusChanged() override { Add("operation"); }
    void OnMADIConfigurationChanged() override { Add("madi"); }
    void OnPlaylistItemsChanged() override { Add("playlistItems"); }
    void OnChannelOverflow(int channel) override { Add("overflow " + std::to_string(channel)); }
    void OnSettingsChanged() override { Add("settings"); }
    void OnNetworkInfoChanged() override { Add("networkInfo"); }
    void OnSoloChanged(int channel) override { Add("solo " + std::to_string(channel)); }
    void OnMuteChanged(int channel) override { Add("mute " + std::to_string(channel)); }
    void OnPanChanged(int channel) override { Add("pan " + std::to_string(channel)); }
    void OnFaderChanged(int channel) override { Add("fader " + std::to_string(channel)); }
    void OnMeterLevel(int channel, int level, bool overflow) override
    {
        // Lets a test leave meter calls out when it compares a complete list of lines. With
        // overflow set, a line reads like "meter 2 0 over".
        if (recordMeters)
            Add("meter " + std::to_string(channel) + " " + std::to_string(level) + (overflow ? " over" : ""));
    }
    void OnBrowserListChanged() override { Add("browser"); }

    void Add(const std::string& line)
    {
        calls.push_back(line);
        if (shared != nullptr)
            shared->push_back(name + ":" + line);
    }

    std::string name;
    // Borrowed and null by default. Two recorders pointing at the same vector reveal the order of
    // calls between them, which their separate lists cannot show.
    std::vector<std::string>* shared = nullptr;
    bool recordMeters = true;
    std::vector<std::string> calls;
};

// DrivenCounter is a plain function with no access to the fixture, so its value has to live at
// namespace scope. Time stands still unless a test adds to it.
uint32_t gNow = 100000;
uint32_t DrivenCounter() { return gNow; }

const QVNS::DeviceID kRecorder(14, 1, 0x1234, 0);

class MorvikTest : public ::testing::Test
{
  protected:
    // The counter outlives each fixture and is put back here; otherwise a test would start at
    // whatever time the previous one had reached.
    MorvikTest()
    {
        gNow = 100000;
        model.SetMillisecondCounter(&DrivenCounter);
        model.SetCommandSink(&sink);
    }

    // Registers one object for all five listener interfaces, so a single list shows the order of
    // calls across them.
    void Listen(Recorder& recorder)
    {
        model.AddStatusListener(&recorder);
        model.AddSettingsListener(&recorder);
        model.AddMixerListener(&recorder);
        model.AddMetersListener(&recorder);
        model.AddBrowserListener(&recorder);
    }

    /** Lets the asynchronous update run (bounded). */
    void Pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    // Choosing a sender starts a guard during which setters send nothing. It still holds after 250
    // ms, so 251 is the smallest step that gets past it.
    void SelectRecorder()
    {
        model.SetExpectedSender(kRecorder);
        gNow += 251;
    }

    void Report(const ValueReport& report, const QVNS::DeviceID& sender = kRecorder)
    {
        model.ReceiveReport(sender, report);
    }

    static ValueReport Text(uint16_t number, const char* text) { return ValueReport::Text(number, text); }
    static ValueReport Modifier(uint16_t number, uint16_t value) { return ValueReport::Modifier(number, value); }

    // The declaration order matters: JUCE is initialised before the model is built and shut down
    // after it is destroyed, and the sink likewise outlives the model that was given its address.
    juce::ScopedJuceInitialiser_GUI juce;
    RecordingSink sink;
    Morvik model;
};

TEST_F(MorvikTest, ReportsAreTakenOnlyFromTheSelectedRecorder)
{
    Report(Text(kSongName, "nobody selected"));
    EXPECT_TRUE(model.state.songName.isEmpty());
    SelectRecorder();
    Report(Text(kSongName, "other"), QVNS::DeviceID(14, 1, 0x9999, 0));
    EXPECT_TRUE(model.state.songName.isEmpty());
    Report(Text(kSongName, "mine"), QVNS::DeviceID(14, 1, 0x1234, 7)); // the sub-number is not compared
    EXPECT_EQ(model.state.songName, "mine");
    // A default-constructed ID is refused as well while a recorder is selected, so the previous
    // name stays.
    Report(Text(kSongName, "demo"), QVNS::DeviceID());
    EXPECT_EQ(model.state.songName, "mine");
}

TEST_F(MorvikTest, TheUpdateCoalescesReportsAndCallsTheLastListenerFirst)
{
    Recorder first("first"), second("second");
    std::vector<std::string> both;
    first.shared = second.shared = &both;
    Listen(first);
    Listen(second);
    // Keeps the immediate meter calls out of the exact comparison below.
    first.recordMeters = second.recordMeters = false;
    SelectRecorder();
    // Six reports lead to five lines. The two pan reports for channel 3 merge into one call, and
    // by then the state holds the later value, 200. The pan was reported first, yet its line comes
    // last, so arrival order does not carry over to the callbacks.
    Report(Modifier(kPan + 3, 100));
    Report(Modifier(kPan + 3, 200));
    Report(Text(kSongName, "Song"));
    Report(Text(kDeviceErrors, "1A"));
    Report(Text(kElapsedTime, "5"));
    Report(Modifier(kFader + 1, 5));
    Pump();
    EXPECT_EQ(model.state.pan[3], 200);
    const std::vector<std::string> expected = {"status", "errors 1A", "position", "fader 1", "pan 3"};
    EXPECT_EQ(second.calls, expected); // channel order: fader 1 before pan 3
    EXPECT_EQ(first.calls, expected);
    // Stops the test before the indexing below could run past the end of a short list.
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both[0], "second:status"); // the last added is called first
    EXPECT_EQ(both[1], "first:status");
    // The first run must have consumed the pending changes; if they were left set, this second run
    // would repeat the lines.
    Pump();
    EXPECT_EQ(first.calls.size(), expected.size()); // nothing more
}

TEST_F(MorvikTest, AListenerRemovedDuringACallIsNotCalled)
{
    // Takes another listener out from inside a callback, while the model is still walking its
    // list. A walk over an outdated copy of the list would still call the removed one.
    struct Remover : Morvik::StatusListener
    {
        Morvik* model = nullptr;
        Morvik::StatusListener* victim = nullptr;
        void OnStatusChanged() override { model->RemoveStatusListener(victim); }
    };
    Recorder victim("victim");
    victim.recordMeters = false;
    Remover remover;
    remover.model = &model;
    remover.victim = &victim;
    model.AddStatusListener(&victim);
    // The newest listener goes first, so the remover acts while the victim is still waiting for
    // its turn. Added the other way round, the victim would be called before its removal and the
    // test would fail.
    model.AddStatusListener(&remover); // called first
    model.NotifyStatusChanged();
    Pump();
    EXPECT_TRUE(victim.calls.empty());
}

TEST_F(MorvikTest, FullScaleMarksAnOverflowOnceUntilTheTransportLeavesStop)
{
    Recorder listener("l");
    Listen(listener);
    SelectRecorder();
    listener.calls.clear();
    // No Pump is needed, as these calls are made while the report is received. The first
    // full-scale report sets the mark and announces it ahead of the meter line; the second finds
    // the mark already set and gives only the meter line. Raw 65535 reaches listeners as level 0
    // with the overflow flag true.
    Report(Modifier(kMeterLevel + 2, 65535));
    Report(Modifier(kMeterLevel + 2, 65535));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"overflow 2", "meter 2 0 over", "meter 2 0 over"}));
    EXPECT_TRUE(model.HasOverflow(2));
    EXPECT_EQ(model.GetMeterLevel(2), 0);

    // Brings the transport to stop first, because only the step out of stop clears the marks.
    Report(Text(kTransportState, "1"));
    listener.calls.clear();
    Report(Text(kTransportState, "4")); // leaves stop: 24 meters reset, then -1
    // 24 meter lines at indices 0 to 23 plus one overflow line at index 24 make 25. The queued
    // status callback is not among them, since nothing has pumped. Channel 2 now lacks the "over"
    // suffix, which shows that its mark was cleared before the meter calls went out.
    ASSERT_EQ(listener.calls.size(), 25u);
    EXPECT_EQ(listener.calls[2], "meter 2 0");
    EXPECT_EQ(listener.calls[24], "overflow -1");
    EXPECT_FALSE(model.HasOverflow(2));
    listener.calls.clear();
    // Going from playing to recording does not pass stop, so no second round of meter resets
    // follows.
    Report(Text(kTransportState, "6"));
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(MorvikTest, SettersSendTheirCommandsAfterTheGuard)
{
    struct Case
    {
        const char* name;
        std::function<void(Morvik&)> call;
        Page page;
        uint16_t number;
        Kind kind;
        uint16_t value;
        const char* text;
    };
    // Rows with literal numbers pin the base plus channel arithmetic: pan 23 is 0xD050 + 23 =
    // 0xD067, and solo 5 is 0xD010 + 5 = 0xD015. Setters also convert: attenuation 5 is limited to
    // 65535 and -40 to 0, MIDI offset 0 becomes the midpoint 32767, and DHCP mode 2 is sent as 0.
    // juce::Time counts months from 0, so month 6 is July and goes out as 7, with the year 2017
    // shortened to 17.
    const Case cases[] = {
        {"clock source", [](Morvik& m) { m.SetClockSource(2); }, Page::Settings, kClockSource, Kind::Selector, 2, ""},
        {"dhcp on", [](Morvik& m) { m.SetDHCP(1); }, Page::Settings, kDHCP, Kind::Selector, 1, ""},
        {"dhcp other", [](Morvik& m) { m.SetDHCP(2); }, Page::Settings, kDHCP, Kind::Selector, 0, ""},
        {"static ip", [](Morvik& m) { m.SetStaticIP("10.0.0.2"); }, Page::Settings, kStaticIP, Kind::Text, 0,
         "10.0.0.2"},
        {"attenuation", [](Morvik& m) { m.SetOutputAttenuation(5); }, Page::Settings, kOutputAttenuation,
         Kind::Modifier, 65535, ""},
        {"attenuation low", [](Morvik& m) { m.SetOutputAttenuation(-40); }, Page::Settings, kOutputAttenuation,
         Kind::Modifier, 0, ""},
        {"midi offset", [](Morvik& m) { m.SetMIDIOffset(0); }, Page::Settings, kMIDIOffset, Kind::Modifier, 32767,
         ""},
        {"pre-recording", [](Morvik& m) { m.SetPreRecording(false); }, Page::Settings, kPreRecording,
         Kind::Selector, 0, ""},
        {"format", [](Morvik& m) { m.FormatDrive(); }, Page::Settings, kFormatDrive, Kind::Selector, 0, ""},
        {"madi 96k", [](Morvik& m) { m.SetMADI96kOut(2, 5); }, Page::Settings, 0xB322, Kind::Selector, 5, ""},
        {"browse", [](Morvik& m) { m.BrowseItem(7); }, Page::Files, kBrowseItem, Kind::Selector, 7, ""},
        {"delete", [](Morvik& m) { m.DeleteFile(9); }, Page::Files, kDeleteFile, Kind::Selector, 9, ""},
        {"play", [](Morvik& m) { m.SendTransportKey(kKeyPlay); }, Page::Controllers, kTransportKey,
         Kind::Selector, 4, ""},
        {"locate", [](Morvik& m) { m.Locate(95); }, Page::Controllers, kLocate, Kind::Text, 0, "95"},
        {"solo 5", [](Morvik& m) { m.ToggleSolo(5); }, Page::Controllers, 0xD015, Kind::Selector, 2, ""},
        {"mute 0", [](Morvik& m) { m.ToggleMute(0); }, Page::Controllers, 0xD030, Kind::Selector, 2, ""},
        {"pan", [](Morvik& m) { m.SetPan(23, 0x8000); }, Page::Controllers, 0xD067, Kind::Modifier, 0x8000, ""},
        {"fader", [](Morvik& m) { m.SetFaderLevel(1, 51000); }, Page::Controllers, 0xD071, Kind::Modifier, 51000,
         ""},
        {"save mixer", [](Morvik& m) { m.SaveMixerToSong(); }, Page::Controllers, kSaveMixerToSong,
         Kind::Selector, 1, ""},
        {"playlist item", [](Morvik& m) { m.SelectPlaylistItem(3); }, Page::Controllers, kPlaylistItem,
         Kind::Selector, 3, ""},
        {"acknowledge", [](Morvik& m) { m.AcknowledgeErrors("[ALL]"); }, Page::Status, kDeviceErrors, Kind::Text,
         0, "[ALL]"},
        {"date", [](Morvik& m) { m.SetDateTime(juce::Time(2017, 6, 28, 9, 5, 0, 0, true)); }, Page::Settings,
         kDateTime, Kind::Text, 0, "17:7:28:9:5:0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sink.commands.clear();
        // The model is shared by all rows, so each one is put back to stopped, whatever state an
        // earlier call left.
        model.state.transportState = 0;
        // Choosing the sender again restarts the guard for each row, even though it is the same
        // recorder.
        model.SetExpectedSender(kRecorder);
        gNow += 250; // still guarded
        c.call(model);
        EXPECT_TRUE(sink.commands.empty());
        gNow += 1;
        c.call(model);
        // Exactly one command also proves that the guarded call was dropped, not held back and
        // sent later.
        ASSERT_EQ(sink.commands.size(), 1u);
        const Morvik::Command& sent = sink.commands[0];
        EXPECT_EQ(sent.page, c.page);
        EXPECT_EQ(sent.number, c.number);
        EXPECT_EQ(sent.kind, c.kind);
        EXPECT_EQ(sent.value, c.value);
        EXPECT_EQ(sent.text, c.text);
    }
}

TEST_F(MorvikTest, APendingLocatePointTakesThePlaceOfTheNextKey)
{
    SelectRecorder();
    model.state.transportState = 0;
    // The pending point replaces the next key and is used up by it: the first Play goes out as a
    // locate to 95, and only the second is sent as a transport key.
    model.SetPendingLocatePoint(95);
    model.SendTransportKey(kKeyPlay);
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0].number, kLocate);
    EXPECT_EQ(sink.commands[0].text, "95");
    model.SendTransportKey(kKeyPlay);
    ASSERT_EQ(sink.commands.size(), 2u);
    EXPECT_EQ(sink.commands[1].number, kTransportKey);

    // Runs the updates queued so far before the listener is added; otherwise it would record
    // status calls caused by the steps above.
    Pump();
    Recorder listener("l");
    listener.recordMeters = false;
    model.AddStatusListener(&listener);
    model.state.transportState = 4;
    model.SetPendingLocatePoint(30); // while playing: cleared, no callback
    Pump();
    EXPECT_FLOAT_EQ(model.state.pendingLocatePoint, -1.0f);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(MorvikTest, ALoopRangeGoesOutAsEachPointTwice)
{
    SelectRecorder();
    // Each point is sent twice in a row, giving start 10, start 10, end 20, end 20. Treating the
    // second send as redundant and dropping it would fail the count of four.
    model.SetLoopRange(10, 20);
    ASSERT_EQ(sink.commands.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sink.commands[i].number, i < 2 ? kLoopStart : kLoopEnd);
        EXPECT_EQ(sink.commands[i].text, i < 2 ? "10" : "20");
    }
    sink.commands.clear();
    model.AcknowledgeErrors("");
    EXPECT_TRUE(sink.commands.empty()); // an empty code acknowledges nothing
}

TEST_F(MorvikTest, DemoModeAnswersTheSettersItselfAndSendsNothingForTheRest)
{
    Recorder listener("l");
    Listen(listener);
    listener.recordMeters = false;
    // No recorder is selected and the counter is never moved in this test, so the setters below
    // have to work in demo mode without any wait.
    model.StartDemo();
    Pump();
    EXPECT_EQ(model.state.songName, "Multitrack song 1");
    EXPECT_EQ(model.state.fader[10], 0xA000);
    sink.commands.clear();
    listener.calls.clear();

    // The demo handles these calls without the sink. The mute is already visible in the state
    // before Pump, so only the listener calls are deferred, not the change itself.
    model.SetMIDIOffset(100);
    model.SendTransportKey(kKeyPlay);
    model.SelectPlaylistItem(1);
    model.SaveMixerToSong();
    model.ToggleMute(4);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_TRUE(model.state.mute[4]);

    model.SetDHCP(2);
    Pump();
    EXPECT_EQ(model.state.dhcpMode, 2);
    // Searched for instead of compared as a full list, because the setters above have queued
    // callbacks of their own.
    EXPECT_NE(std::find(listener.calls.begin(), listener.calls.end(), "networkInfo"), listener.calls.end());
    EXPECT_FALSE(model.state.rebootNeeded);

    model.FormatDrive(); // goes out as usual, to nobody in Demo Mode
    EXPECT_EQ(sink.commands.size(), 1u);
    // Stopping the demo keeps its data but ends the acceptance of reports with a
    // default-constructed ID, so the song name remains the demo's.
    model.StopDemo();
    Report(Text(kSongName, "after"), QVNS::DeviceID());
    EXPECT_EQ(model.state.songName, "Multitrack song 1");
}

} // namespace
