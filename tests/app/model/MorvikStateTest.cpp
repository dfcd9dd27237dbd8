/*
 * Feeds hand-built value reports to ApplyReport and checks both of its results: the MorvikState it
 * fills in and the ReportEffect it returns, with its change bits, meter reading and overflow reset
 * flag. The first test runs a table with a fresh state for each row. Where the outcome depends on
 * earlier input, as with transport changes, repeated operation statuses and Reset, one state is
 * carried through several calls. The remaining tests cover text storage, option text parsing and
 * the transport predicates, which work without a report. No listeners, clock or message loop are
 * involved.
 */
#include "app/model/MorvikState.h"

#include <gtest/gtest.h>

namespace
{

using namespace RecorderParameters;
using Kind = ValueReport::Kind;

// Keeps the table rows short. The flags default to 0, and only the repeated status test passes
// something else.
ValueReport Text(uint16_t number, const char* text, uint16_t flags = 0)
{
    return ValueReport::Text(number, text, flags);
}
ValueReport Selector(uint16_t number, uint16_t value, const char* text = "")
{
    return ValueReport::Selector(number, value, text);
}
ValueReport Modifier(uint16_t number, uint16_t value, const char* text = "")
{
    return ValueReport::Modifier(number, value, text);
}

TEST(MorvikStateTest, ReportsLandInTheirFieldsAndNameTheirCallbacks)
{
    // One report and its two expected results: changes is the exact set of bits returned, and
    // stored looks at the state afterwards, so a row fails if either half is wrong.
    struct Case
    {
        const char* name;
        ValueReport report;
        uint32_t changes;
        std::function<bool(const MorvikState&)> stored;
    };
    // Values are converted as they are stored. 3725 seconds is 1 * 3600 + 2 * 60 + 5, hence
    // 01:02:05; selector 0xFFFF reads as signed 16-bit -1; DHCP selector 3 gives mode 1 and 0
    // gives mode 2; modifier 32767, about half of 65535, gives an attenuation of -15. Operation
    // status 1 is carried over to formatStatus, 257 is not. The last four rows expect no change
    // bits: a clock text without its sixth field, an unknown number, and two known numbers sent as
    // the wrong kind, whose fields stay untouched.
    const Case cases[] = {
        {"song name", Text(kSongName, "Take 5"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.songName == "Take 5"; }},
        {"stereo", Text(kSongTrackFormat, "STEREO"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.songTrackCount == 2 && s.songTrackText == "STEREO"; }},
        {"12 Ch", Text(kSongTrackFormat, "12 Ch"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.songTrackCount == 12; }},
        {"no tracks", Text(kSongTrackFormat, ""), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.songTrackCount == 0; }},
        {"elapsed", Text(kElapsedTime, "3725"), ReportEffect::kPosition,
         [](const MorvikState& s) { return s.elapsedSeconds == 3725 && s.elapsedText == "01:02:05"; }},
        {"attenuation", Modifier(kOutputAttenuation, 32767, "-15 dB"), ReportEffect::kSettings,
         [](const MorvikState& s) { return s.outputAttenuation == -15 && s.outputAttenuationText == "-15 dB"; }},
        {"midi offset", Modifier(kMIDIOffset, 0), ReportEffect::kSettings,
         [](const MorvikState& s) { return s.midiOffset == -1000; }},
        {"playback mode -1", Selector(kPlaybackMode, 0xFFFF, "Off"), ReportEffect::kSettings,
         [](const MorvikState& s) { return s.playbackMode == -1 && s.playbackModeText == "Off"; }},
        {"dhcp on", Selector(kDHCP, 3), ReportEffect::kSettings, [](const MorvikState& s) { return s.dhcpMode == 1; }},
        {"dhcp off", Selector(kDHCP, 0), ReportEffect::kSettings, [](const MorvikState& s) { return s.dhcpMode == 2; }},
        {"post fader", Selector(kPostFader, 1), ReportEffect::kSettings,
         [](const MorvikState& s) { return s.postFader == 2; }},
        {"clock source", Selector(kClockSource, 3, "PTP Slave"), ReportEffect::kSettings,
         [](const MorvikState& s) { return s.clockSourceName == "PTP" && s.clockSourceText == "PTP Slave"; }},
        {"static ip", Text(kStaticIP, "10.0.0.9"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.staticIP == "10.0.0.9"; }},
        {"madi block", Selector(kMADI96kOut + 3, 7), ReportEffect::kMADI,
         [](const MorvikState& s) { return s.madi96kOut[3] == 7 && s.madiPresent; }},
        {"madi frame", Selector(kMADIFrame, 1), ReportEffect::kMADI,
         [](const MorvikState& s) { return s.madiFrame == 1 && s.madiPresent; }},
        {"mute 23", Selector(kMute + 23, 1), ReportEffect::kMute, [](const MorvikState& s) { return s.mute[23]; }},
        {"fader 0", Modifier(kFader, 51234), ReportEffect::kFader,
         [](const MorvikState& s) { return s.fader[0] == 51234; }},
        {"playlist item", Selector(kPlaylistItem, 2), ReportEffect::kPlaylistStatus,
         [](const MorvikState& s) { return s.playlistItem == 2; }},
        {"pre-record", Text(kPreRecordState, "2"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.preRecordStateText == "Prerecording ON"; }},
        {"time left", Text(kStatusValue1 + 1, "245"), ReportEffect::kStatus,
         [](const MorvikState& s) { return s.statusValue2 == 245 && s.statusValue2Reported; }},
        {"errors", Text(kDeviceErrors, "1A,2B"), ReportEffect::kErrors,
         [](const MorvikState& s) { return s.deviceErrors == "1A,2B"; }},
        {"format started", Text(kOperationStatus, "1"), ReportEffect::kOperationStatus,
         [](const MorvikState& s) { return s.operationStatus == 1 && s.formatStatus == 1; }},
        {"general op keeps format", Text(kOperationStatus, "257"), ReportEffect::kOperationStatus,
         [](const MorvikState& s) { return s.operationStatus == 257 && s.formatStatus == 0; }},
        {"clock with five fields", Text(kRecorderClock, "17:7:28:9:5"), 0,
         [](const MorvikState& s) { return s.recorderTime == 0; }},
        {"unknown number", Text(0xF0FE, "x"), 0, [](const MorvikState&) { return true; }},
        {"wrong kind", Selector(kSongName, 1, "x"), 0, [](const MorvikState& s) { return s.songName.isEmpty(); }},
        {"wrong kind, channel", Text(kPan + 2, "5"), 0, [](const MorvikState& s) { return s.pan[2] == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new state per row keeps the rows independent: formatStatus 1 left behind by one row
        // would break the next, which expects 0.
        MorvikState state;
        const ReportEffect effect = ApplyReport(state, c.report);
        // Compared for equality instead of testing one bit, so a surplus change bit fails the row
        // too.
        EXPECT_EQ(effect.changes, c.changes);
        EXPECT_FALSE(effect.meterLevel);
        EXPECT_TRUE(c.stored(state));
    }
}

TEST(MorvikStateTest, TheOverflowMarksResetOnlyWhenTheTransportLeavesStop)
{
    MorvikState state;
    // The default state counts as unavailable, not stopped, so going from 7 to 1 enters stop and
    // resets nothing. The step from 1 to 4 leaves stop and does reset; 4 to 6 goes from playing to
    // recording without passing stop, so the marks survive.
    EXPECT_FALSE(ApplyReport(state, Text(kTransportState, "1")).resetOverflow); // from 7
    const ReportEffect playing = ApplyReport(state, Text(kTransportState, "4"));
    EXPECT_TRUE(playing.resetOverflow);
    EXPECT_EQ(state.transportStateText, "Playing");
    EXPECT_FALSE(ApplyReport(state, Text(kTransportState, "6")).resetOverflow);
    EXPECT_TRUE(state.IsRecording());
}

TEST(MorvikStateTest, ARepeatedOperationStatusNeedsTheRepeatFlag)
{
    MorvikState state;
    // Three reports of the same value: the first moves the status to 3, the second finds 3 already
    // stored and yields nothing, and the third is equal as well but counts as a change because of
    // flag 0x80.
    EXPECT_EQ(ApplyReport(state, Text(kOperationStatus, "3")).changes, ReportEffect::kOperationStatus);
    EXPECT_TRUE(ApplyReport(state, Text(kOperationStatus, "3")).IsNothing());
    EXPECT_EQ(ApplyReport(state, Text(kOperationStatus, "3", 0x80)).changes, ReportEffect::kOperationStatus);
    EXPECT_EQ(state.formatStatus, 3);
}

TEST(MorvikStateTest, MetersTakeTheDirectPath)
{
    MorvikState state;
    // The channel is the report number minus kMeterLevel, here 5, and the raw 16-bit value travels
    // in the effect itself. The change bits stay 0, so a meter reading requests no field callback.
    const ReportEffect effect = ApplyReport(state, Modifier(kMeterLevel + 5, 65535));
    EXPECT_TRUE(effect.meterLevel);
    EXPECT_EQ(effect.channel, 5);
    EXPECT_EQ(effect.meterValue, 65535);
    EXPECT_EQ(effect.changes, 0u);
    // Channels run from 0 to 23, so offset 24 is the first one past the block and must not be
    // taken for a meter.
    EXPECT_FALSE(ApplyReport(state, Modifier(kMeterLevel + 24, 1)).meterLevel);
}

TEST(MorvikStateTest, ResetKeepsClockErrorsClockNameAndMADIAssignments)
{
    MorvikState state;
    // Six fields are needed for the clock to be accepted. The assertion ends the test on failure,
    // because a clock still at 0 would pass the comparison after Reset without proving that
    // anything was kept.
    ASSERT_EQ(ApplyReport(state, Text(kRecorderClock, "17:7:28:9:5:0")).changes, ReportEffect::kStatus);
    ApplyReport(state, Text(kDeviceErrors, "1A"));
    ApplyReport(state, Selector(kClockSource, 1));
    ApplyReport(state, Selector(kMADI48kOut + 7, 4));
    ApplyReport(state, Text(kSongName, "Song"));
    ApplyReport(state, Selector(kSolo + 1, 1));
    // Written straight into the state instead of through a report; -1 is the value for no pending
    // point.
    state.pendingLocatePoint = 12.0f;
    state.SetTextIfChanged("1.2.3", state.firmwareVersion);
    // Captured before Reset, so the check does not depend on how the clock text converts to a
    // time.
    const juce::int64 clock = state.recorderTime;

    // Reset is selective. The MADI assignment 4 survives but madiPresent becomes false, so a kept
    // assignment does not imply that MADI is present. Some fields also return to defaults other
    // than zero: pendingLocatePoint to -1, preRecording to true and stereoOut48k to 1.
    state.Reset();
    EXPECT_EQ(state.recorderTime, clock);
    EXPECT_EQ(state.deviceErrors, "1A");
    EXPECT_EQ(state.clockSourceName, "Wordclock");
    EXPECT_EQ(state.madi48kOut[7], 4);
    EXPECT_TRUE(state.songName.isEmpty());
    EXPECT_FALSE(state.solo[1]);
    EXPECT_FLOAT_EQ(state.pendingLocatePoint, -1.0f);
    EXPECT_TRUE(state.GetFirmwareVersion().isEmpty());
    EXPECT_EQ(state.transportState, kResetTransportState);
    EXPECT_EQ(state.operationStatus, eOPS_GeneralInactive);
    EXPECT_FALSE(state.madiPresent);
    EXPECT_TRUE(state.preRecording);
    EXPECT_EQ(state.stereoOut48k, 1);
}

TEST(MorvikStateTest, PropertyTextsReportWhetherTheyChanged)
{
    MorvikState state;
    // The first call fills an empty field and returns true; the second finds equal text and
    // returns false, which lets a caller skip a needless notification.
    EXPECT_TRUE(state.SetTextIfChanged("10.1.1.2", state.ipAddress));
    EXPECT_FALSE(state.SetTextIfChanged("10.1.1.2", state.ipAddress));
    EXPECT_EQ(state.GetIPAddress(), "10.1.1.2");
}

TEST(MorvikStateTest, ListEntriesAreBuiltFromOptionTexts)
{
    // The text is split at each bar into title, subtitle and two numbers, while the value comes
    // from the first argument.
    const MorvikPlaylistItem item = MorvikPlaylistItem::FromOption(3, "Intro|/MultiTrack/Song 1|4|120");
    EXPECT_EQ(item.value, 3);
    EXPECT_EQ(item.title, "Intro");
    EXPECT_EQ(item.subtitle, "/MultiTrack/Song 1");
    EXPECT_EQ(item.number1, 4);
    EXPECT_EQ(item.number2, 120);
    // All four parts are required. With three, nothing is taken over, not even the 3, and the
    // fields keep their empty or zero defaults.
    const MorvikPlaylistItem three = MorvikPlaylistItem::FromOption(1, "a|b|3");
    EXPECT_TRUE(three.title.isEmpty());
    EXPECT_TRUE(three.subtitle.isEmpty());
    EXPECT_EQ(three.number1, 0);

    // The name is the part after the last slash; an entry without a slash, such as [Up], is kept
    // whole.
    const BrowserEntry song = BrowserEntry::FromOption(5, "/MultiTrack/Song 2");
    EXPECT_EQ(song.name, "Song 2");
    EXPECT_EQ(song.typedValue, 5);
    EXPECT_EQ(BrowserEntry::FromOption(0, "[Up]").name, "[Up]");
}

TEST(MorvikStateTest, TransportPredicates)
{
    MorvikState state;
    struct Case
    {
        int transport;
        bool stopped, playing, recording, unavailable;
    };
    // Code 9 belongs to none of the groups, so code that branches on these predicates needs a case
    // for when all of them are false.
    const Case cases[] = {
        {0, true, false, false, false},  {1, true, false, false, false},  {2, false, true, false, false},
        {3, false, false, true, false},  {4, false, true, false, false},  {5, false, true, false, false},
        {6, false, false, true, false},  {7, false, false, false, true},  {8, false, false, false, true},
        {9, false, false, false, false}, {10, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.transport);
        // Set directly, so no transition logic runs and one state can serve all rows.
        state.transportState = c.transport;
        EXPECT_EQ(state.IsStopped(), c.stopped);
        EXPECT_EQ(state.IsPlaying(), c.playing);
        EXPECT_EQ(state.IsRecording(), c.recording);
        // IsNotRecording is not the negation of IsRecording. It means stopped or playing, so for
        // 7, 8, 9 and 10 both return false, and swapping one for the negated other would change
        // how an unavailable device is treated.
        EXPECT_EQ(state.IsNotRecording(), c.stopped || c.playing);
        EXPECT_EQ(state.IsDeviceUnavailable(), c.unavailable);
    }
}

} // namespace
