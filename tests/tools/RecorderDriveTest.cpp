// The recorder stand-in's drive: listings as the application reads them,
// browsing, songs, playlists, deleting, and the clock and recording reports.

#include "tests/tools/RecorderReports.h"
#include "tools/recorder/RecorderBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace RecorderStandIn;

using Items = std::vector<std::pair<uint16_t, std::string>>;

// Turns the list into plain pairs, which compare and print in gtest without further help and can
// be written as literal lists in the tests.
Items ItemsOf(const std::vector<ListItem>& list)
{
    Items items;
    for (const ListItem& item : list)
        items.emplace_back(item.value, item.text);
    return items;
}

// With the meters off, the reports hold nothing but what the tested command or clock step caused.
RecorderBehaviour::Options Quiet()
{
    RecorderBehaviour::Options options;
    options.meterHz = 0;
    options.clockStartSeconds = 1500000000; // a fixed clock: the reports are known
    return options;
}

// The value is a position in the listing that is open at that moment, so the same value can mean
// different entries in successive calls. The time is fixed at 1000 because browsing is checked
// without any passing of time.
Outcome Browse(RecorderBehaviour& recorder, uint16_t value)
{
    return recorder.Handle(Command{3, 0xC003, Kind::Selector, value, {}}, 1000);
}

using RecorderTestSupport::Find;

/** The last reported value of the number, or -1 when none is reported. */
int ValueOf(const std::vector<Report>& reports, uint16_t number)
{
    const Report* report = Find(reports, number);
    return report != nullptr ? report->value : -1;
}

// "(none)" keeps a missing report apart from a report with an empty text. Both occur in these
// tests and mean different things: no change, or a text that was cleared.
std::string TextOf(const std::vector<Report>& reports, uint16_t number)
{
    const Report* report = Find(reports, number);
    return report != nullptr ? report->text : "(none)";
}

TEST(RecorderDriveTest, ListingsHoldUpRootThenThePositionedEntries)
{
    // Describes a path from the root and the two listings expected there. An empty path checks the
    // listing of a new recorder.
    struct Case
    {
        const char* name;
        std::vector<uint16_t> browse; // 0xC003 values from the root
        Items entries;                // 0xC003
        Items types;                  // 0xC004
    };
    // The two listings count differently. In 0xC003 the positions include "[Up]" and "[Root]", so
    // the first real entry is at 2. In 0xC004 the value joins an entry's kind with its index from
    // 0: "/Take 1" has index 2 and kind 0x4000, giving 0x4002, while its position in 0xC003 is 4.
    const Case cases[] = {
        {"root",
         {},
         {{0, "[Up]"}, {1, "[Root]"}, {2, "/MultiTrack"}, {3, "/Stereo"}, {4, "/Take 1"}, {5, "/System"}},
         {{0x1000, "/MultiTrack"}, {0x1001, "/Stereo"}, {0x4002, "/Take 1"}, {0x7003, "/System"}}},
        {"MultiTrack",
         {2},
         {{0, "[Up]"},
          {1, "[Root]"},
          {2, "/MultiTrack/#PLAYLISTS"},
          {3, "/MultiTrack/Song 1"},
          {4, "/MultiTrack/Song 2"},
          {5, "/MultiTrack/Song 3"},
          {6, "/MultiTrack/Song 4"}},
         {{0x1000, "/MultiTrack/#PLAYLISTS"},
          {0x3001, "/MultiTrack/Song 1"},
          {0x3002, "/MultiTrack/Song 2"},
          {0x3003, "/MultiTrack/Song 3"},
          {0x3004, "/MultiTrack/Song 4"}}},
        {"#PLAYLISTS",
         {2, 2},
         {{0, "[Up]"}, {1, "[Root]"}, {2, "/MultiTrack/#PLAYLISTS/Playlist 1"}},
         {{0x5000, "/MultiTrack/#PLAYLISTS/Playlist 1"}}},
        {"Stereo",
         {3},
         {{0, "[Up]"}, {1, "[Root]"}, {2, "/Stereo/Song A"}, {3, "/Stereo/Song B"}},
         {{0x2000, "/Stereo/Song A"}, {0x2001, "/Stereo/Song B"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new recorder for each case makes the path start at the root again.
        RecorderBehaviour recorder(Quiet());
        for (uint16_t value : c.browse)
            ASSERT_TRUE(Browse(recorder, value).accepted);
        EXPECT_EQ(ItemsOf(recorder.GetList(0xC003)), c.entries);
        EXPECT_EQ(ItemsOf(recorder.GetList(0xC004)), c.types);
    }
}

TEST(RecorderDriveTest, NavigationOpensFoldersGoesUpAndToTheRoot)
{
    struct Step
    {
        uint16_t value;
        bool accepted;
        const char* firstEntry; // the listing's first entry after it
        bool listingAnnounced;
    };
    // The steps build on one another, as one recorder goes through them all. The first 2 opens
    // MultiTrack from the root; the second 2 then opens #PLAYLISTS, because the listing has
    // changed in between. Reordering the steps would change what they open.
    const Step steps[] = {
        {2, true, "/MultiTrack/#PLAYLISTS", true}, // open MultiTrack
        {2, true, "/MultiTrack/#PLAYLISTS/Playlist 1", true},
        {0, true, "/MultiTrack/#PLAYLISTS", true}, // up
        {1, true, "/MultiTrack", true},            // root
        {0, true, "/MultiTrack", true},            // up at the root stays there
        {4, true, "/MultiTrack", false},           // 0x4000 entry: nothing changes
        {5, true, "/MultiTrack", false},           // 0x7000 entry: nothing changes
        {6, false, "/MultiTrack", false},          // beyond the listing
        {3, true, "/Stereo/Song A", true},
    };
    RecorderBehaviour recorder(Quiet());
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.value);
        const Outcome outcome = Browse(recorder, step.value);
        EXPECT_EQ(outcome.accepted, step.accepted) << outcome.reason;
        // Index 2 skips "[Up]" and "[Root]" and so identifies the open folder by its first real
        // entry.
        EXPECT_EQ(recorder.GetList(0xC003).at(2).text, step.firstEntry);
        // Both listings have to be announced together and in this order; one of them alone would
        // count as not announced.
        const bool announced = outcome.changedLists == std::vector<uint16_t>{0xC003, 0xC004};
        EXPECT_EQ(announced, step.listingAnnounced);
        // Positions 4 and 5 are used just at the root, where they are accepted without loading or
        // opening anything, so there must be no reports either.
        if (step.value >= 4 && step.value <= 5)
        {
            EXPECT_TRUE(outcome.reports.empty());
        }
    }
}

TEST(RecorderDriveTest, ASongLoadsItsTextsStoppedAndAnnouncesItsMarkers)
{
    RecorderBehaviour recorder(Quiet());
    ASSERT_TRUE(Browse(recorder, 2).accepted);
    // In MultiTrack, position 4 is index 2: #PLAYLISTS comes first, then Song 1 and Song 2.
    const Outcome load = Browse(recorder, 4); // Song 2
    ASSERT_TRUE(load.accepted);
    // 0xF001 names the song that follows in the folder. The total and the remaining time are both
    // 230 because the position is back at 0.
    const std::pair<uint16_t, const char*> expected[] = {
        {0xF000, "Song 2"}, {0xF001, "Song 3"}, {0xF002, "230"}, {0xF003, "48 kHz"}, {0xF004, "24-bit"},
        {0xF005, "12 Ch"},  {0xF012, "1"},      {0xF010, "0"},   {0xF007, "0"},      {0xF006, "230"},
    };
    for (const auto& [number, text] : expected)
    {
        SCOPED_TRACE(number);
        EXPECT_EQ(TextOf(load.reports, number), text);
    }
    // The lists belonging to the song are announced as changed, and a client then fetches them
    // separately, as GetList does below.
    EXPECT_EQ(load.changedLists, (std::vector<uint16_t>{0xF00B, 0xF00A}));
    EXPECT_EQ(ItemsOf(recorder.GetList(0xF00B)), (Items{{0, "30"}, {1, "150"}}));
    // The 12 entries agree with the "12 Ch" reported for this song.
    EXPECT_EQ(recorder.GetList(0xF00A).size(), 12u);
    // Position 6 is Song 4. Nothing follows it, so the next song is shown as dashes and not as an
    // empty text.
    EXPECT_EQ(TextOf(Browse(recorder, 6).reports, 0xF001), "--------"); // the folder's last song

    // Goes to the root, opens Stereo at position 3 and then its first song. A song of the 0x2000
    // kind reports "Stereo" in place of a channel count, and "0" in 0xF012 where the MultiTrack
    // song gave "1".
    ASSERT_TRUE(Browse(recorder, 1).accepted);
    ASSERT_TRUE(Browse(recorder, 3).accepted);
    const Outcome stereo = Browse(recorder, 2);
    EXPECT_EQ(TextOf(stereo.reports, 0xF005), "Stereo");
    EXPECT_EQ(TextOf(stereo.reports, 0xF012), "0");
}

TEST(RecorderDriveTest, APlaylistStartsPlaylistModeAndPlaysItsItems)
{
    RecorderBehaviour recorder(Quiet());
    // Opens MultiTrack and then #PLAYLISTS; the third Browse below starts the playlist itself.
    for (uint16_t value : {2, 2})
        ASSERT_TRUE(Browse(recorder, value).accepted);
    const Outcome start = Browse(recorder, 2);
    ASSERT_TRUE(start.accepted) << start.reason;
    EXPECT_EQ(TextOf(start.reports, 0xF030), "Playlist 1");
    EXPECT_EQ(TextOf(start.reports, 0xF000), "Song 1");
    // In a playlist the next title comes from the playlist's items, not from the folder.
    EXPECT_EQ(TextOf(start.reports, 0xF001), "Song 2"); // the next item
    EXPECT_EQ(TextOf(start.reports, 0xF012), "3");
    EXPECT_EQ(TextOf(start.reports, 0xF010), "1");
    // These two repeat the last two fields of the current item's list entry: item 1 ends in "2|0",
    // so the reports are "2" and "0".
    EXPECT_EQ(TextOf(start.reports, 0xF032), "2");
    EXPECT_EQ(TextOf(start.reports, 0xF033), "0");
    EXPECT_EQ(ValueOf(start.reports, 0xD008), 1);
    EXPECT_EQ(start.changedLists.front(), 0xD008);
    // An entry is a title, a path and two numbers joined by bars. The values are the item numbers
    // and start at 1, unlike positions in the folder listings.
    EXPECT_EQ(ItemsOf(recorder.GetList(0xD008)), (Items{{1, "Song 1|/MultiTrack/Song 1|2|0"},
                                                        {2, "Song 2|/MultiTrack/Song 2|1|5"},
                                                        {3, "Song 3|/MultiTrack/Song 3|0|0"}}));

    // Selecting item 2 jumps straight to it. Its entry ends in "1|5", and the checks below expect
    // 0xF032 and 0xF033 to follow that.
    const Outcome second = recorder.Handle(Command{2, 0xD008, Kind::Selector, 2, {}}, 2000);
    ASSERT_TRUE(second.accepted);
    EXPECT_EQ(TextOf(second.reports, 0xF000), "Song 2");
    // Item 3 is the last one, so no next title is left, just as at the end of a folder.
    const Outcome last = recorder.Handle(Command{2, 0xD008, Kind::Selector, 3, {}}, 2000);
    EXPECT_EQ(TextOf(last.reports, 0xF001), "--------");
    ASSERT_TRUE(recorder.Handle(Command{2, 0xD008, Kind::Selector, 2, {}}, 2000).accepted);
    // The checks from here on read the outcome stored when item 2 was first selected. The commands
    // sent since then do not change that copy.
    EXPECT_EQ(ValueOf(second.reports, 0xD008), 2);
    // Item 2 reports state "4", the code that the play key gives, whereas item 1 at the start of
    // the playlist reported "1".
    EXPECT_EQ(TextOf(second.reports, 0xF010), "4");
    EXPECT_EQ(TextOf(second.reports, 0xF032), "1");
    EXPECT_EQ(TextOf(second.reports, 0xF033), "5");
    // The values just outside the range 1 to 3. Zero is refused because item numbers start at 1.
    for (uint16_t off : {0, 4})
    {
        SCOPED_TRACE(off);
        const Outcome rejected = recorder.Handle(Command{2, 0xD008, Kind::Selector, off, {}}, 2000);
        EXPECT_FALSE(rejected.accepted);
        EXPECT_EQ(rejected.reason, "no playlist item " + std::to_string(off));
    }

    // A song opened from the browser ends playlist mode.
    ASSERT_TRUE(Browse(recorder, 0).accepted);
    const Outcome song = Browse(recorder, 5);
    EXPECT_EQ(TextOf(song.reports, 0xF030), "");
    EXPECT_EQ(TextOf(song.reports, 0xF012), "1");
    // The item is reported as 0, which no real item has, and the list becomes empty. A client that
    // shows the playlist learns from this that it has ended.
    EXPECT_EQ(ValueOf(song.reports, 0xD008), 0);
    EXPECT_TRUE(recorder.GetList(0xD008).empty());
    // Item 1 was valid before. With no playlist running, the same command has to be rejected.
    EXPECT_FALSE(recorder.Handle(Command{2, 0xD008, Kind::Selector, 1, {}}, 2000).accepted);
}

TEST(RecorderDriveTest, LeavingAPlaylistReloadsTheSongStopped)
{
    RecorderBehaviour recorder(Quiet());
    // MultiTrack, #PLAYLISTS and then Playlist 1, so the recorder is in playlist mode with Song 1
    // loaded.
    for (uint16_t value : {2, 2, 2})
        ASSERT_TRUE(Browse(recorder, value).accepted);
    const Outcome exit = recorder.Handle(Command{2, 0xD009, Kind::Selector, 1, {}}, 2000);
    ASSERT_TRUE(exit.accepted);
    // The mode returns from the playlist's "3" to the "1" of a MultiTrack song, and the state is
    // stopped, although no stop key was sent.
    EXPECT_EQ(TextOf(exit.reports, 0xF012), "1");
    EXPECT_EQ(TextOf(exit.reports, 0xF010), "0");
    EXPECT_EQ(TextOf(exit.reports, 0xF030), "");
    EXPECT_TRUE(recorder.GetList(0xD008).empty());
}

TEST(RecorderDriveTest, DeleteRemovesOnlySongsAndRejectsAnyOtherTarget)
{
    RecorderBehaviour recorder(Quiet());
    struct Case
    {
        uint16_t value;
        const char* what;
    };
    // Covers the two navigation entries, a folder, the two other kinds and a position past the
    // end. The root listing ends at 5, so 6 is the first one beyond it.
    const Case rootTargets[] = {{0, "[Up]"},   {1, "[Root]"}, {2, "folder"},
                                {4, "0x4000"}, {5, "0x7000"}, {6, "beyond"}};
    for (const Case& c : rootTargets)
    {
        SCOPED_TRACE(c.what);
        const Outcome outcome = recorder.Handle(Command{3, 0xC010, Kind::Selector, c.value, {}}, 1000);
        EXPECT_FALSE(outcome.accepted);
        // One common reason is given for these targets, naming the position from the command.
        EXPECT_EQ(outcome.reason, "no song at " + std::to_string(c.value));
    }
    ASSERT_TRUE(Browse(recorder, 2).accepted);
    EXPECT_FALSE(recorder.Handle(Command{3, 0xC010, Kind::Selector, 2, {}}, 1000).accepted); // #PLAYLISTS
    // Position 4 is Song 2. Deleting changes the open folder, so both listings are announced and
    // have to be fetched again.
    const Outcome removed = recorder.Handle(Command{3, 0xC010, Kind::Selector, 4, {}}, 1000);
    ASSERT_TRUE(removed.accepted);
    EXPECT_EQ(removed.changedLists, (std::vector<uint16_t>{0xC003, 0xC004}));
    // The later entries move up a position.
    EXPECT_EQ(ItemsOf(recorder.GetList(0xC003)), (Items{{0, "[Up]"},
                                                        {1, "[Root]"},
                                                        {2, "/MultiTrack/#PLAYLISTS"},
                                                        {3, "/MultiTrack/Song 1"},
                                                        {4, "/MultiTrack/Song 3"},
                                                        {5, "/MultiTrack/Song 4"}}));
    // 0xC004 has no "[Up]" or "[Root]", so index 2 here is position 4 in the other listing. Song 3
    // had the value 0x3003 before and takes 0x3002 now: values are places in the folder, not
    // lasting identifiers, and a client must not keep them across a deletion.
    EXPECT_EQ(ItemsOf(recorder.GetList(0xC004)).at(2),
              (std::pair<uint16_t, std::string>{0x3002, "/MultiTrack/Song 3"}));
}

TEST(RecorderDriveTest, FilesAddedAndRemovedChangeTheOpenListingOnly)
{
    RecorderBehaviour recorder(Quiet());
    // Stereo stays open during the whole table, which is why changes in other folders are accepted
    // but announce no listing.
    ASSERT_TRUE(Browse(recorder, 3).accepted); // Stereo
    struct Case
    {
        bool add;
        const char* path;
        uint16_t kind;
        const char* reason; // empty: accepted
        bool listingChanged;
    };
    // The rows depend on their order. Song C can exist already only because the first row added
    // it, Song A can be removed once, and removing "/New" relies on the folders that came with
    // "/New/Deep/Song". The bad rows have a path without a leading slash, one ending in a slash,
    // and the kind 0x2001, which is not a plain kind value.
    const Case cases[] = {
        {true, "/Stereo/Song C", 0x2000, "", true},
        {true, "/Stereo/Song C", 0x2000, "exists", false},
        {true, "/MultiTrack/Song 9", 0x3000, "", false}, // another folder
        {true, "/New/Deep/Song", 0x3000, "", false},     // its folders come with it
        {true, "Stereo/x", 0x2000, "bad path or kind", false},
        {true, "/Stereo/", 0x2000, "bad path or kind", false},
        {true, "/Stereo/x", 0x2001, "bad path or kind", false},
        {false, "/Stereo/Song A", 0, "", true},
        {false, "/Stereo/Song A", 0, "no such file", false},
        {false, "/New", 0, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Outcome outcome = c.add ? recorder.AddFile(c.path, c.kind) : recorder.RemoveFile(c.path);
        // An outcome is accepted exactly when its reason is empty, so the one column serves both
        // checks.
        EXPECT_EQ(outcome.accepted, std::string(c.reason).empty());
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(!outcome.changedLists.empty(), c.listingChanged);
    }
    // Song A is gone, so Song B moves down to index 0 and the added Song C follows it.
    EXPECT_EQ(ItemsOf(recorder.GetList(0xC004)),
              (Items{{0x2000, "/Stereo/Song B"}, {0x2001, "/Stereo/Song C"}}));
    ASSERT_TRUE(Browse(recorder, 1).accepted);
    // "[Up]", "[Root]" and the four original entries make 6.
    EXPECT_EQ(recorder.GetList(0xC003).size(), 6u); // "/New" went with everything under it

    // Removing the open folder lists its parent.
    ASSERT_TRUE(Browse(recorder, 3).accepted);
    const Outcome gone = recorder.RemoveFile("/Stereo");
    // The open folder no longer exists, so the listing has to change and be announced; otherwise a
    // client would go on showing entries that cannot be opened.
    EXPECT_FALSE(gone.changedLists.empty());
    EXPECT_EQ(recorder.GetList(0xC003).at(2).text, "/MultiTrack");
}

// A thousand entries check that indexes beyond one byte still fit beside the kind in a 16-bit
// value.
TEST(RecorderDriveTest, BulkSongsFillAFolderOfTheirOwn)
{
    RecorderBehaviour::Options options = Quiet();
    options.bulkSongs = 1000;
    RecorderBehaviour recorder(options);
    const std::vector<ListItem> root = recorder.GetList(0xC003);
    // The usual 6 entries and the bulk folder behind them, at position 6.
    ASSERT_EQ(root.size(), 7u);
    EXPECT_EQ(root[6].text, "/Bulk");
    ASSERT_TRUE(Browse(recorder, 6).accepted);
    const std::vector<ListItem> bulk = recorder.GetList(0xC004);
    ASSERT_EQ(bulk.size(), 1000u);
    // Indexes start at 0 and names at 1: index 999 is Song 1000, and its value is 0x3000 | 0x3E7 =
    // 0x33E7.
    EXPECT_EQ(bulk[999].value, 0x3000 | 999);
    EXPECT_EQ(bulk[999].text, "/Bulk/Song 1000");
    // The position is the index plus the two navigation entries: 999 + 2 = 1001.
    EXPECT_EQ(TextOf(Browse(recorder, 1001).reports, 0xF000), "Song 1000");
}

TEST(RecorderDriveTest, TheClockReportsEachSecondAndTakesTheSetTime)
{
    RecorderBehaviour::Options options = Quiet();
    // In std::tm, years count from 1900 and months from 0, so 117 and 6 mean July 2017. With
    // tm_isdst at -1, mktime works out daylight saving itself. Building the time from local fields
    // makes the expected text the same in whatever time zone the test runs.
    std::tm start{};
    start.tm_year = 117; // 2017-07-28 09:05:00, local time
    start.tm_mon = 6;
    start.tm_mday = 28;
    start.tm_hour = 9;
    start.tm_min = 5;
    start.tm_isdst = -1;
    options.clockStartSeconds = static_cast<int64_t>(std::mktime(&start));
    RecorderBehaviour recorder(options);
    // The text has a two-digit year, a month counted from 1 and no leading zeros.
    EXPECT_EQ(TextOf(recorder.AllValues(0), 0xF040), "17:7:28:9:5:0");
    // The first Tick fixes the starting point and reports nothing. After 999 ms there is still no
    // full second, and after 1000 ms the first report comes.
    EXPECT_EQ(TextOf(recorder.Tick(10000), 0xF040), "(none)"); // the clock starts here
    EXPECT_EQ(TextOf(recorder.Tick(10999), 0xF040), "(none)");
    EXPECT_EQ(TextOf(recorder.Tick(11000), 0xF040), "17:7:28:9:5:1");
    const std::vector<Report> later = recorder.Tick(14000);
    EXPECT_EQ(TextOf(later, 0xF040), "17:7:28:9:5:4");
    // TextOf looks at a single report, so duplicates would go unnoticed; they have to be counted.
    // Three seconds passed since the last Tick, and one report with the newest time is expected.
    size_t clockReports = 0;
    for (const Report& report : later)
        clockReports += report.number == 0xF040 ? 1 : 0;
    EXPECT_EQ(clockReports, 1u); // once, however many seconds passed

    // Set to the last second of a year, so the next step must carry through minute, hour, day,
    // month and year.
    const Outcome set = recorder.Handle(Command{4, 0xB002, Kind::Text, 0, "26:12:31:23:59:59"}, 14000);
    ASSERT_TRUE(set.accepted);
    EXPECT_EQ(TextOf(set.reports, 0xF040), "26:12:31:23:59:59");
    EXPECT_EQ(TextOf(recorder.Tick(15000), 0xF040), "27:1:1:0:0:0");
    // In turn: one field too few, a month of 13, a field that is not a number, one field too many,
    // and an empty text.
    for (const char* bad : {"26:12:31:23:59", "26:13:1:0:0:0", "a:1:1:0:0:0", "26:12:31:23:59:59:1", ""})
    {
        SCOPED_TRACE(bad);
        const Outcome rejected = recorder.Handle(Command{4, 0xB002, Kind::Text, 0, bad}, 15000);
        EXPECT_FALSE(rejected.accepted);
        EXPECT_EQ(rejected.reason, "not a date and time");
    }
}

TEST(RecorderDriveTest, RecordingReportsItsStatusTextAndSeconds)
{
    RecorderBehaviour recorder(Quiet());
    const Outcome record = recorder.Handle(Command{2, 0xD000, Kind::Selector, 5, {}}, 1000);
    // Recording starts with a text and a count of 0 at once, without waiting for a Tick.
    EXPECT_EQ(TextOf(record.reports, 0xF020), "Recording");
    EXPECT_EQ(TextOf(record.reports, 0xF021), "0");
    EXPECT_EQ(TextOf(recorder.Tick(2000), 0xF021), "1");
    EXPECT_EQ(TextOf(recorder.Tick(3000), 0xF021), "2");
    const Outcome stop = recorder.Handle(Command{2, 0xD000, Kind::Selector, 3, {}}, 3000);
    // The stop clears the text by reporting it empty. After that the seconds are not reported any
    // more, not even as 0.
    EXPECT_EQ(TextOf(stop.reports, 0xF020), "");
    EXPECT_EQ(TextOf(recorder.Tick(5000), 0xF021), "(none)");
    // A new take counts from 0 again.
    EXPECT_EQ(TextOf(recorder.Handle(Command{2, 0xD000, Kind::Selector, 5, {}}, 5000).reports, 0xF021), "0");
    // The play key ends a recording just as stop does, so the status text is cleared here too.
    EXPECT_EQ(TextOf(recorder.Handle(Command{2, 0xD000, Kind::Selector, 4, {}}, 5000).reports, 0xF020), "");
}

TEST(RecorderDriveTest, ClockAndFootswitchItemsComeFromTheOptions)
{
    RecorderBehaviour::Options options = Quiet();
    // The values have a gap on purpose: 3 is a value and not an index, so a lookup by place in the
    // list would not find "PTP".
    options.clockOptions = {{0, "Internal"}, {3, "PTP"}};
    options.footswitchOptions = {{2, "Record"}};
    RecorderBehaviour recorder(options);
    EXPECT_EQ(ItemsOf(recorder.GetList(0xB000)), (Items{{0, "Internal"}, {3, "PTP"}}));
    EXPECT_EQ(ItemsOf(recorder.GetList(0xB001)), (Items{{2, "Record"}}));
    EXPECT_EQ(ValueOf(recorder.AllValues(4), 0xB001), 2); // the first item is the starting value
    // The command names value 3 and gets the text of the second item, which shows that items are
    // found by their value.
    EXPECT_EQ(recorder.Handle(Command{4, 0xB000, Kind::Selector, 3, {}}, 1000).reports.at(0).text, "PTP");
    RecorderBehaviour usual(Quiet());
    // Without the option the recorder offers its own four clock items.
    EXPECT_EQ(usual.GetList(0xB000).size(), 4u);
}

} // namespace
