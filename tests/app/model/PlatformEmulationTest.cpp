/*
 * Drives the emulated recorder through browsing, playlists, setters, clock and meters, and checks
 * the state this leaves behind. Calls go into PlatformEmulation; its value reports come back to
 * FakeOwner, which records them and applies them to a MorvikState, so the emulation and the report
 * table are tested together. The browser list is part of the same state and must be written while
 * the owner is locked. Each test constructs its own emulation after the fixture's owner and
 * message manager exist, and the constructor alone already loads the first song.
 */
#include "app/model/PlatformEmulation.h"

#include "app/model/MeterLaw.h"

#include <gtest/gtest.h>

namespace
{

using namespace RecorderParameters;

/** The model's side: reports go through the state's report table. */
class FakeOwner : public PlatformEmulation::Owner
{
  public:
    void ReceiveDemoReport(const ValueReport& report) override
    {
        // The raw report is kept as well as applied, so a test can check the number and text that
        // were sent and not just their effect.
        reports.push_back(report);
        ApplyReport(state, report);
    }
    void SetMeterValues(const std::array<uint16_t, kChannelCount>& values) override
    {
        ++meterRounds;
        // The maximum runs over all channels and rounds, so a single value that is too high in one
        // round still shows at the end.
        for (uint16_t value : values)
            maximumMeter = std::max(maximumMeter, value);
    }
    MorvikState& GetState() override { return state; }
    // Lock and Unlock only count and exclude nobody. The depth tells whether a call came under the
    // lock, and a depth of 0 afterwards shows that every Lock had its Unlock.
    void Lock() override { ++lockDepth; }
    void Unlock() override { --lockDepth; }
    void NotifyStatusChanged() override { ++statusNotifications; }
    void NotifyBrowserChanged() override
    {
        EXPECT_GT(lockDepth, 0); // the list is written under the host lock
        ++browserNotifications;
    }
    void NotifyPlaylistItemsChanged() override { ++playlistNotifications; }
    // Bits only accumulate, so a test sees the union of all flags raised since construction.
    void SetDirtyFlags(int bits) override { dirtyBits |= bits; }

    juce::StringArray BrowserNames() const
    {
        juce::StringArray names;
        for (const BrowserEntry* entry : state.browserEntries)
            names.add(entry->name);
        return names;
    }
    // Counts the reports sent for one parameter number; comparing two counts shows whether a call
    // sent another one.
    int CountReports(uint16_t number) const
    {
        return static_cast<int>(std::count_if(reports.begin(), reports.end(),
                                              [number](const ValueReport& r) { return r.number == number; }));
    }

    MorvikState state;
    std::vector<ValueReport> reports;
    int meterRounds = 0;
    uint16_t maximumMeter = 0;
    int lockDepth = 0;
    int statusNotifications = 0, browserNotifications = 0, playlistNotifications = 0;
    int dirtyBits = 0;
};

class PlatformEmulationTest : public ::testing::Test
{
  protected:
    // Sets up JUCE's message manager, which the meter test needs for its dispatch loop. It is
    // declared before the owner, so it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    FakeOwner owner;
};

TEST_F(PlatformEmulationTest, StartsWithTheFirstMultitrackSongAndDefaultSettings)
{
    PlatformEmulation emulation(owner);
    const MorvikState& s = owner.state;
    EXPECT_EQ(s.songName, "Multitrack song 1");
    EXPECT_EQ(s.songLength, 185);
    EXPECT_EQ(s.songSampleRateText, "44.1 kHz");
    EXPECT_EQ(s.songResolutionText, "24-bit");
    EXPECT_EQ(s.songTrackText, "24 Ch");
    EXPECT_EQ(s.nextSongName, "Multitrack song 2");
    // The number is a code and the next line its text: 2 reads as 48 kHz. It is the recorder's own
    // setting and differs from the song's 44.1 kHz.
    EXPECT_EQ(s.sampleRate, 2);
    EXPECT_EQ(s.sampleRateText, "48 kHz");
    EXPECT_EQ(s.transportState, 0);
    EXPECT_EQ(s.GetIPAddress(), "192.168.1.20");
    EXPECT_EQ(s.GetFirmwareVersion(), "1234");
    EXPECT_EQ(owner.dirtyBits, 3);
    EXPECT_EQ(s.staticIP, "192.168.1.54");
    EXPECT_EQ(s.subnetMask, "255.255.255.0");
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        EXPECT_EQ(s.pan[static_cast<size_t>(channel)], 0x8000);
        EXPECT_EQ(s.fader[static_cast<size_t>(channel)], 0xA000);
    }
    EXPECT_EQ(s.statusValue2, 246);
    EXPECT_EQ(s.preRecordState, 2);
    EXPECT_EQ(s.madi48kOut[5], 5);
    EXPECT_EQ(s.trackValues.size(), 24);
    EXPECT_TRUE(s.trackListReceived);
    EXPECT_EQ(s.clockSourceValues, juce::Array<int>({0, 1, 3, 2}));
    EXPECT_EQ(owner.BrowserNames(), juce::StringArray({"MultiTrack", "Music"}));
    EXPECT_EQ(owner.lockDepth, 0);
}

TEST_F(PlatformEmulationTest, SongsHaveTheirMarkersInRange)
{
    PlatformEmulation emulation(owner);
    const auto& multiTrack = *emulation.GetRoot().children[0];
    // Child 0 of MultiTrack is the #PLAYLISTS folder, so song n sits at index n.
    const auto& song1 = *multiTrack.children[1];
    const auto& song3 = *multiTrack.children[3];
    EXPECT_EQ(song1.name, "Multitrack song 1");
    ASSERT_EQ(song1.markers.size(), 6);
    // The markers are checked by rule and not by fixed values: multiples of ten from 10 to 160,
    // inside the song's 185 seconds, in ascending order. Two neighbours may be equal.
    for (int i = 0; i < song1.markers.size(); ++i)
    {
        EXPECT_GE(song1.markers[i], 10);
        EXPECT_LE(song1.markers[i], 160);
        EXPECT_EQ(song1.markers[i] % 10, 0);
        if (i > 0)
        {
            EXPECT_LE(song1.markers[i - 1], song1.markers[i]);
        }
    }
    EXPECT_TRUE(song3.markers.isEmpty());
    EXPECT_EQ(owner.state.markerSeconds, song1.markers);
}

TEST_F(PlatformEmulationTest, BrowsesFoldersAndLoadsSongsWithoutRebuildingTheList)
{
    PlatformEmulation emulation(owner);
    // An item value combines a kind with the child's index in the current folder: 0x1000 upwards
    // for folders, 0x3000 upwards for songs, while 0 and 1 are [Up] and [Root]. The same value
    // therefore changes its meaning with the folder: 0x1000 is MultiTrack at the root, but
    // #PLAYLISTS inside MultiTrack.
    emulation.BrowseItem(0x1000); // MultiTrack
    EXPECT_EQ(owner.BrowserNames(),
              juce::StringArray({"[Up]", "[Root]", "#PLAYLISTS", "Multitrack song 1", "Multitrack song 2",
                                 "Multitrack song 3", "Multitrack song 4"}));
    const juce::Array<int> values = [this] {
        juce::Array<int> v;
        for (const BrowserEntry* entry : owner.state.browserEntries)
            v.add(entry->value);
        return v;
    }();
    EXPECT_EQ(values, juce::Array<int>({0, 1, 0x1000, 0x3001, 0x3002, 0x3003, 0x3004}));
    EXPECT_EQ(owner.state.browserEntries[3]->text, "//MultiTrack/Multitrack song 1");

    // Taken after the folder was opened, so any further notification would come from loading the
    // song.
    const int rebuilds = owner.browserNotifications;
    emulation.BrowseItem(0x3002);
    EXPECT_EQ(owner.state.songName, "Multitrack song 2");
    EXPECT_EQ(owner.state.songTrackCount, 12);
    EXPECT_EQ(owner.browserNotifications, rebuilds);
    emulation.BrowseItem(0x3004);
    // Song 4 is the last child of its folder, so dashes stand in for the next song's name.
    EXPECT_EQ(owner.state.nextSongName, "--------");

    emulation.BrowseItem(0x3009); // past the children
    EXPECT_EQ(owner.state.songName, "Multitrack song 4");
    // Child 2 is Multitrack song 2, addressed here with the folder kind; the request is ignored
    // and the current folder stays.
    emulation.BrowseItem(0x1002); // a song is no folder
    EXPECT_EQ(emulation.GetCurrentFolder()->name, "MultiTrack");
    emulation.BrowseItem(0); // up
    EXPECT_EQ(owner.BrowserNames(), juce::StringArray({"MultiTrack", "Music"}));
    emulation.BrowseItem(0); // up at the root stays
    EXPECT_EQ(emulation.GetCurrentFolder(), &emulation.GetRoot());
}

TEST_F(PlatformEmulationTest, APlaylistRunsFromTheCurrentSongToTheEndOfItsFolder)
{
    PlatformEmulation emulation(owner);
    emulation.BrowseItem(0x1000);
    // The song has to be loaded before the playlist is chosen, because the playlist starts at the
    // current song. Opening #PLAYLISTS does not change that song, so songs 2, 3 and 4 make up the
    // three items.
    emulation.BrowseItem(0x3002); // song 2
    emulation.BrowseItem(0x1000); // #PLAYLISTS
    emulation.BrowseItem(0x5000); // Demonstration Playlist
    ASSERT_TRUE(emulation.IsPlaylistMode());
    ASSERT_EQ(owner.state.playlistItems.size(), 3);
    EXPECT_EQ(owner.state.playlistItems[0]->title, "Multitrack song 2");
    EXPECT_EQ(owner.state.playlistItems[0]->value, 0);
    EXPECT_EQ(owner.state.playlistItems[2]->title, "Multitrack song 4");
    EXPECT_EQ(owner.state.playlistItems[2]->number2, 5);
    // The current item is 1 although the first entry carries the value 0.
    EXPECT_EQ(owner.state.playlistItem, 1);
    // The states 0 and 1 both read "Stop" in TransportStateText, so only the number tells them
    // apart.
    EXPECT_EQ(owner.state.transportState, 1);
    EXPECT_EQ(owner.state.playbackActivity, 3);
    EXPECT_EQ(owner.state.playlistEntryState, 1); // song 2's first playlist number
    EXPECT_EQ(owner.state.playlistName, "Demonstration Playlist");
    EXPECT_EQ(owner.playlistNotifications, 1);

    // Reloading the song ends playlist mode and takes back what it set: the transport returns to 0
    // and the playlist name is cleared.
    emulation.ReloadCurrentSong();
    EXPECT_FALSE(emulation.IsPlaylistMode());
    EXPECT_EQ(owner.state.transportState, 0);
    EXPECT_EQ(owner.state.playlistEntryState, 3);
    EXPECT_TRUE(owner.state.playlistName.isEmpty());
}

TEST_F(PlatformEmulationTest, SettersReportBackAsARecorderWould)
{
    PlatformEmulation emulation(owner);
    emulation.SetLoopEnd(120);
    EXPECT_EQ(owner.state.loopEndSeconds, 120);
    emulation.Locate(60);
    EXPECT_EQ(owner.state.elapsedSeconds, 60);
    // The song is 185 seconds long, so 185 - 60 leaves 125. The loop end set to 120 above has no
    // influence.
    EXPECT_EQ(owner.state.remainingSeconds, 125);
    emulation.SetOutputAttenuation(-15);
    EXPECT_EQ(owner.state.outputAttenuation, -15);
    EXPECT_EQ(owner.state.outputAttenuationText, "-15dB");
    emulation.ToggleSolo(5);
    EXPECT_TRUE(owner.state.solo[5]);
    emulation.ToggleSolo(5);
    EXPECT_FALSE(owner.state.solo[5]);
    emulation.ToggleMute(7);
    EXPECT_TRUE(owner.state.mute[7]);
    emulation.SetStereoOutputs48k(23);
    // The setter takes the first channel of a pair, so 23 is shown as "23-24".
    EXPECT_EQ(owner.state.stereoOut48kText, "23-24");
    emulation.SetTrackCount(12);
    EXPECT_EQ(owner.state.trackCountText, "12 Ch");
    emulation.SetDHCP(false);
    EXPECT_EQ(owner.state.dhcpMode, 2);
    emulation.SetMADI96kOut(3, 1);
    EXPECT_EQ(owner.state.madi96kOut[3], 1);
    // An index past the last channel must send nothing at all, so the reports are counted before
    // and after.
    const int before = owner.CountReports(kSolo + 30);
    emulation.ToggleSolo(30); // no such channel
    EXPECT_EQ(owner.CountReports(kSolo + 30), before);
}

// The demo's clock reads the time it was last set to: the computer's time at
// start (not 1970), then the user's (whole seconds, local time).
TEST_F(PlatformEmulationTest, TheClockReadsTheTimeLastSet)
{
    // The clock text carries whole seconds, so the milliseconds are dropped here too. Otherwise a
    // start at 12:00:00.700 would give a clock of 12:00:00.000, which is earlier than the lower
    // bound.
    const juce::int64 before = juce::Time::getCurrentTime().toMilliseconds() / 1000 * 1000;
    PlatformEmulation emulation(owner);
    const juce::int64 after = juce::Time::getCurrentTime().toMilliseconds();
    EXPECT_GE(owner.state.recorderTime, before);
    EXPECT_LE(owner.state.recorderTime, after);
    const juce::Time set(2017, 6, 28, 9, 5, 0, 0, true);
    emulation.SetDateTime(set);
    EXPECT_EQ(owner.state.recorderTime, set.toMilliseconds());
    // The clock's report must be the last one that SetDateTime causes.
    EXPECT_EQ(owner.reports.back().number, kRecorderClock);
    EXPECT_EQ(owner.reports.back().text, "17:7:28:9:5:0");
}

TEST_F(PlatformEmulationTest, MetersMoveEvery50MillisecondsAndNeverOverflow)
{
    PlatformEmulation emulation(owner);
    // Three rounds at 50 ms take about 150 ms; the five seconds only keep a failing run from
    // waiting forever.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (owner.meterRounds < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_GE(owner.meterRounds, 3);
    EXPECT_LT(owner.maximumMeter, 65535);
    // Even the highest value seen must stay below 0 on the meter law's scale.
    EXPECT_LT(MakeMeterLaw().Map(owner.maximumMeter), 0);
}

} // namespace
