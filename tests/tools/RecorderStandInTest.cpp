#include "tools/recorder/RecorderStandIn.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using namespace RecorderStandIn;

/** The network side, recorded. */
struct RecordingPort : RecorderPort
{
    bool Join() override
    {
        ++joins;
        return true;
    }
    void Leave() override { ++leaves; }
    void SendReports(const std::vector<Report>& reports) override
    {
        // Reports pile up for the whole test, since nothing clears this list; a check that nothing
        // was sent therefore has to come before the first report.
        sent.insert(sent.end(), reports.begin(), reports.end());
    }
    void PublishList(uint16_t number, const std::vector<ListItem>& items, bool announce) override
    {
        // The list is stored whether or not it is announced, so a quiet change shows as an entry
        // here with no number added to the changed list.
        published[number] = items;
        if (announce)
            changed.push_back(number);
    }

    int joins = 0;
    int leaves = 0;
    std::vector<Report> sent;
    std::vector<uint16_t> changed;           // announced
    std::map<uint16_t, std::vector<ListItem>> published; // the last list of each number
};

RecorderBehaviour::Options Quiet()
{
    RecorderBehaviour::Options options;
    options.meterHz = 0;
    return options;
}

class StandInTest : public ::testing::Test
{
  protected:
    bool Sent(uint16_t number) const
    {
        for (const Report& report : port.sent)
            if (report.number == number)
                return true;
        return false;
    }

    // The port and the log are declared before the StandIn because members are built in this order
    // and destroyed in reverse: the StandIn is handed the port and a callback that writes to the
    // log, so both must outlive it.
    RecordingPort port;
    std::vector<std::string> log;
    StandIn standIn{Quiet(), port, [this](const std::string& line) { log.push_back(line); }};
};

TEST_F(StandInTest, LogsEachCommandAndAnswersIt)
{
    standIn.OnCommand(Command{2, 0xD000, Kind::Selector, 4, {}}, "[B 0x000e]", 1000);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "input #2, [B 0x000e], 0xD000, selector, 4");
    EXPECT_TRUE(Sent(0xF010)); // the transport state follows the key
}

TEST_F(StandInTest, LogsARejectedCommandWithItsReasonAndAnswersNothing)
{
    standIn.OnCommand(Command{4, 0xB0FF, Kind::Selector, 1, {}}, "src", 1000);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "input #4, src, 0xB0FF, selector, 1 rejected: unknown number");
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(StandInTest, ScriptLinesReportLeaveJoinAndQuit)
{
    struct Case
    {
        const char* line;
        StandIn::ScriptResult result;
        const char* logged; // the line's log, or null for none
    };
    // 0xF060 must stay the first row: the check after the loop reads the first report sent in the
    // test and expects this row's text. The row for 0x1234 shows that an unknown number is only
    // logged and the script goes on.
    const Case cases[] = {
        {"report 0xF060 1A,2B", StandIn::ScriptResult::kContinue, "script: reported 0xF060"},
        {"report 0xE003 65535", StandIn::ScriptResult::kContinue, "script: reported 0xE003"},
        {"report 0x1234 1", StandIn::ScriptResult::kContinue, "script: no parameter 0x1234"},
        {"# a comment", StandIn::ScriptResult::kContinue, nullptr},
        {"   ", StandIn::ScriptResult::kContinue, nullptr},
        {"dance\x01", StandIn::ScriptResult::kContinue, "script: not understood"},
        {"quit", StandIn::ScriptResult::kQuit, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        log.clear();
        EXPECT_EQ(standIn.RunScriptLine(c.line, 0), c.result);
        if (c.logged == nullptr)
            EXPECT_TRUE(log.empty());
        else
        {
            ASSERT_EQ(log.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the row gives the start of the line and the rest may vary.
            EXPECT_EQ(log[0].rfind(c.logged, 0), 0u) << log[0];
            EXPECT_EQ(log[0].find('\x01'), std::string::npos); // control characters replaced
        }
    }
    ASSERT_TRUE(Sent(0xF060));
    EXPECT_EQ(port.sent[0].text, "1A,2B");
}

TEST_F(StandInTest, FileLinesChangeTheDriveAndAnnounceTheListingUnlessQuiet)
{
    struct Case
    {
        const char* line;
        const char* logged;
        std::vector<uint16_t> announced;
        size_t published; // entries of the published listing; 0: not published
    };
    // The rows run on one drive, so their order matters. The listing starts with 6 entries: /Song
    // X makes 7, /Song Y 8, the folder /Deep 9 and the name with the control character 10; the two
    // removals bring it back to 9 and 8. A path may contain spaces and the last word is read as
    // the number, which is why /Song Z without one is not understood.
    const Case cases[] = {
        {"file add /Song X 0x3000", "script: file add \"/Song X\"", {0xC003, 0xC004}, 7},
        {"quiet file add /Song Y 0x2000", "script: file add \"/Song Y\", unannounced", {}, 8},
        // its folder is listed
        {"file add /Deep/Song 0x3000", "script: file add \"/Deep/Song\"", {0xC003, 0xC004}, 9},
        // not the open folder
        {"file add /MultiTrack/Song 9 0x3000", "script: file add \"/MultiTrack/Song 9\"", {}, 0},
        {"file add /Song X 0x3000", "script: file add \"/Song X\" rejected: exists", {}, 0},
        {"file add /Song Z", "script: file add \"/Song Z\" rejected: not understood", {}, 0},
        {"file add /Song\x01Z 0x3000", "script: file add \"/Song?Z\"", {0xC003, 0xC004}, 10},
        {"file remove /Song X", "script: file remove \"/Song X\"", {0xC003, 0xC004}, 9},
        {"quiet file remove /Song Y", "script: file remove \"/Song Y\", unannounced", {}, 8},
        {"file remove /Song X", "script: file remove \"/Song X\" rejected: no such file", {}, 0},
        {"file rename /a /b", "script: file rename \"/a /b\" rejected: not understood", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        log.clear();
        port.changed.clear();
        port.published.clear();
        EXPECT_EQ(standIn.RunScriptLine(c.line, 0), StandIn::ScriptResult::kContinue);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], c.logged);
        EXPECT_EQ(port.changed, c.announced);
        // Announced or quiet, the port has the drive's listing as it is now.
        if (c.published == 0)
        {
            EXPECT_TRUE(port.published.empty());
        }
        else
        {
            ASSERT_EQ(port.published.count(0xC003), 1u);
            EXPECT_EQ(port.published[0xC003].size(), c.published);
            EXPECT_EQ(port.published[0xC003].size(), standIn.GetList(0xC003).size());
            EXPECT_EQ(port.published.count(0xC004), 1u);
        }
    }
    // The quiet change is in the listing all the same: a refresh shows it.
    bool listed = false;
    for (const ListItem& item : standIn.GetList(0xC003))
        listed = listed || item.text == "/Song\x01Z"; // as written; only the log line replaces it
    EXPECT_TRUE(listed);
    EXPECT_EQ(standIn.GetList(0xC003).size(), 8u); // [Up], [Root], four entries, /Deep, /Song?Z
}

TEST_F(StandInTest, ABrowseAnnouncesTheListingAndAPlaylistItsItems)
{
    // The value is a position in the listing open at that moment, so the same command sent three
    // times does not do the same thing. The first changes the listing; the third, with the earlier
    // announcements cleared away, announces 0xD008, 0xF00B and 0xF00A instead.
    standIn.OnCommand(Command{3, 0xC003, Kind::Selector, 2, {}}, "src", 1000);
    EXPECT_EQ(port.changed, (std::vector<uint16_t>{0xC003, 0xC004}));
    standIn.OnCommand(Command{3, 0xC003, Kind::Selector, 2, {}}, "src", 1000);
    port.changed.clear();
    standIn.OnCommand(Command{3, 0xC003, Kind::Selector, 2, {}}, "src", 1000);
    EXPECT_EQ(port.changed, (std::vector<uint16_t>{0xD008, 0xF00B, 0xF00A}));
    EXPECT_TRUE(Sent(0xF030));
    standIn.OnCommand(Command{3, 0xC010, Kind::Selector, 2, {}}, "src", 1000);
    EXPECT_EQ(log.back(), "input #3, src, 0xC010, selector, 2 rejected: no song at 2");
}

TEST_F(StandInTest, StartingValuesAreTheRecordersFirstReports)
{
    EXPECT_TRUE(standIn.SetStartingValue(0xB001, "2"));
    EXPECT_FALSE(standIn.SetStartingValue(0x1234, "2"));
    EXPECT_TRUE(port.sent.empty()); // nothing is reported yet
    // Without this flag the test would also pass if 0xB001 were missing from the values, as the
    // loop would then compare nothing.
    bool found = false;
    for (const Report& report : standIn.AllValues(4))
        if (report.number == 0xB001)
        {
            found = true;
            EXPECT_EQ(report.value, 2);
        }
    EXPECT_TRUE(found);
}

TEST_F(StandInTest, NothingIsSentWhileLeft)
{
    standIn.RunScriptLine("leave", 0);
    EXPECT_EQ(port.leaves, 1);
    EXPECT_FALSE(standIn.IsJoined());
    standIn.OnCommand(Command{2, 0xD000, Kind::Selector, 4, {}}, "src", 1000);
    EXPECT_TRUE(port.sent.empty());
    standIn.RunScriptLine("join", 0);
    // The count covers the whole test, so a StandIn starts out joined without having called Join
    // itself.
    EXPECT_EQ(port.joins, 1);
    standIn.OnRefreshRequest(0);
    // The list was still empty after the command sent while left, so this report must date from
    // after that.
    EXPECT_TRUE(Sent(0xF010));
}

// A held meter goes out in every periodic report until freed; its first
// report is logged with the monotonic time; markers and tracks replace the
// loaded song's lists and announce them.
TEST(StandInScriptTest, MeterLinesHoldALevelAndListLinesReplaceTheSongsLists)
{
    RecordingPort port;
    std::vector<std::string> log;
    RecorderBehaviour::Options options;
    options.meterHz = 10;
    StandIn standIn(options, port, [&log](const std::string& line) { log.push_back(line); });
    // Gives the newest level sent for the channel, as later reports overwrite earlier ones, or -1
    // if there is none. Channel 10 is reported under 0xE000 + 10 = 0xE00A.
    const auto meterOf = [&port](uint16_t channel) {
        int value = -1;
        for (const Report& report : port.sent)
            if (report.number == 0xE000 + channel)
                value = report.value;
        return value;
    };
    standIn.RunScriptLine("meter 10 65535", 0);
    // At a rate of 10 a second a period is 100 milliseconds, so the ticks at 100, 200 and 300 are
    // one period apart.
    standIn.Tick(100);
    EXPECT_EQ(meterOf(10), 65535);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("meter 10 65535 first sent at ", 0), 0u) << log.back();
    const size_t lines = log.size();
    standIn.Tick(200);
    EXPECT_EQ(meterOf(10), 65535);
    EXPECT_EQ(log.size(), lines) << "only the first report is logged";
    standIn.RunScriptLine("meter 10 auto", 0);
    standIn.Tick(300);
    EXPECT_LT(meterOf(10), 65535);
    // Each of these is refused whole: channel and track 24 and channel -1 are out of range, while
    // track 23 is accepted below; 65536 is one more than 16 bits hold; the others lack a number or
    // have a letter in its place. None may replace a list, so no change is announced.
    for (const char* bad : {"meter 24 5", "meter -1 5", "meter 3 65536", "meter 3 x", "meter 3", "markers 1,x",
                            "tracks 0,24"})
    {
        SCOPED_TRACE(bad);
        standIn.RunScriptLine(bad, 0);
        EXPECT_NE(log.back().find("rejected"), std::string::npos) << log.back();
    }
    EXPECT_TRUE(port.changed.empty());

    standIn.RunScriptLine("markers 5,70,100", 0);
    standIn.RunScriptLine("tracks 0,2,23", 0);
    EXPECT_EQ(port.changed, (std::vector<uint16_t>{0xF00B, 0xF00A}));
    const std::vector<ListItem> markers = standIn.GetList(0xF00B);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[1].text, "70");
    const std::vector<ListItem> tracks = standIn.GetList(0xF00A);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[2].value, 23);
    standIn.OnCommand(Command{3, 0xC003, Kind::Selector, 2, {}}, "src", 1000); // into /MultiTrack
    standIn.OnCommand(Command{3, 0xC003, Kind::Selector, 3, {}}, "src", 1000); // Song 1 again
    EXPECT_EQ(standIn.GetList(0xF00A).size(), 24u) << "a loaded song brings its own tracks";
}

TEST(RecorderStandInOptionsTest, ReadsTheCommandLine)
{
    struct Case
    {
        std::vector<const char*> arguments;
        ParseResult result;
    };
    // Good rows sit beside ones that just miss: a bulk of 10000 runs and 60001 does not, 0x1FFFF
    // does not fit a 16-bit number, 0= has no text, --model ends before its value, and the manager
    // must be a numeric address rather than a host name.
    const Case cases[] = {
        {{}, ParseResult::kRun},
        {{"--help"}, ParseResult::kHelp},
        {{"--model", "3", "--number", "7", "--name", "B", "--sync", "2/1/1", "--meter-hz", "0"}, ParseResult::kRun},
        {{"--manager", "127.0.0.2", "--discovery-ports", "42857,51682", "--time-limit", "5"}, ParseResult::kRun},
        {{"--minutes-left", "30", "--firmware", "5.0"}, ParseResult::kRun},
        {{"--format-ms", "2000", "--format-fails"}, ParseResult::kRun},
        {{"--value", "0xB001=2", "--value", "0xF060=1A"}, ParseResult::kRun},
        {{"--value", "0xB001"}, ParseResult::kBad},
        {{"--madi", "--format-fails"}, ParseResult::kRun},
        {{"--value", "0x1FFFF=1"}, ParseResult::kBad},
        {{"--firmware", ""}, ParseResult::kBad},
        {{"--model", "2"}, ParseResult::kBad},
        {{"--sync", "1/2"}, ParseResult::kBad},
        {{"--manager", "localhost"}, ParseResult::kBad},
        {{"--discovery-ports", "0"}, ParseResult::kBad},
        {{"--number", "-1"}, ParseResult::kBad},
        {{"--model"}, ParseResult::kBad},
        {{"--bulk", "10000", "--clock-options", "0=Int,3=PTP", "--footswitch-options", "Play,Record"},
         ParseResult::kRun},
        {{"--bulk", "60001"}, ParseResult::kBad},
        {{"--bulk", "-1"}, ParseResult::kBad},
        {{"--clock-options", ""}, ParseResult::kBad},
        {{"--clock-options", "0="}, ParseResult::kBad},
        {{"--footswitch-options", "x=Play"}, ParseResult::kBad},
        {{"--colour", "red"}, ParseResult::kBad},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> argv = {"recorder-standin"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        ProgramOptions options;
        std::string error;
        EXPECT_EQ(ParseProgramOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.result);
        EXPECT_EQ(error.empty(), c.result != ParseResult::kBad);
    }
    ProgramOptions options;
    std::string error;
    const char* argv[] = {"x", "--model", "4", "--manager", "127.0.0.2", "--discovery-ports", "1,2"};
    ASSERT_EQ(ParseProgramOptions(7, argv, options, error), ParseResult::kRun);
    EXPECT_EQ(options.model, 4);
    // The first part of the address lands in the top byte: 127 is 0x7F, and the final 2 is the
    // lowest byte.
    EXPECT_EQ(options.managerAddress, 0x7F000002u);
    EXPECT_EQ(options.discoveryPorts, (std::vector<uint16_t>{1, 2}));
    const char* items[] = {"x",           "--clock-options", "0=Int,3=PTP", "--footswitch-options",
                           "Play,Record", "--bulk",          "7"};
    ASSERT_EQ(ParseProgramOptions(7, items, options, error), ParseResult::kRun);
    ASSERT_EQ(options.clockOptions.size(), 2u);
    EXPECT_EQ(options.clockOptions[1].value, 3);
    EXPECT_EQ(options.clockOptions[1].text, "PTP");
    ASSERT_EQ(options.footswitchOptions.size(), 2u);
    EXPECT_EQ(options.footswitchOptions[1].value, 1); // a bare text's value is its position
    EXPECT_EQ(options.bulkSongs, 7);
}

TEST(StdinLineReaderTest, ReadsLinesUntilTheEnd)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    StdinLineReader reader(pipeEnds[0]);
    // The text ends without a newline, and the unfinished last piece is expected to be left out of
    // the lines.
    const std::string text = "report 0xF060 1\nquit\npartial";
    ASSERT_EQ(::write(pipeEnds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(pipeEnds[1]);
    // The reader can see the end only once the write end is closed, since a pipe with an open
    // writer has no end of file; the wait gives the reader time to get there.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return reader.IsAtEnd(); }));
    EXPECT_EQ(reader.TakeLines(), (std::vector<std::string>{"report 0xF060 1", "quit"}));
    ::close(pipeEnds[0]);
}

} // namespace
