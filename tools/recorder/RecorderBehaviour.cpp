/*
 * Simulates a recorder in memory: numbered commands and elapsed time go in, reports of values and
 * numbers of changed lists come out. Handle checks a command against rows_ and then runs the row's
 * handler or stores the value, while Tick moves the clock, the play position, a pending operation
 * and the meters on by the time its caller passes. values_ keeps the last value of the numbers
 * that have one, and the drive, the open folder and the loaded song feed GetList. Positions in
 * browse and delete commands refer to the folder open at that moment. The constructor must fill
 * the drive and the tables before it loads the first song.
 */
#include "tools/recorder/RecorderBehaviour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace RecorderStandIn
{
namespace
{

constexpr int kChannels = 24;
constexpr uint16_t kMeterBase = 0xE000;
constexpr uint16_t kStatusTransport = 0xF010;
constexpr uint16_t kStatusOperation = 0xF050;
constexpr uint16_t kStatusRecordedSeconds = 0xF021;
constexpr uint16_t kStatusMinutesLeft = 0xF022;
constexpr uint16_t kStatusErrors = 0xF060;
constexpr uint64_t kOperationMilliseconds = 1000;
constexpr uint16_t kStatusText = 0xF020;
constexpr uint16_t kPlaybackActivity = 0xF012;
constexpr uint16_t kClock = 0xF040;
constexpr uint16_t kPlaylistItem = 0xD008;
// A file's kind sits in the top four bits, which leaves the low twelve for the entry's index in
// list 0xC004. AddFile refuses a kind that has any of those low bits set.
constexpr uint16_t kFolder = 0x1000;
constexpr uint16_t kStereoSong = 0x2000;
constexpr uint16_t kMultitrackSong = 0x3000;
constexpr uint16_t kPlaylist = 0x5000;
constexpr size_t kMaximumPathLength = 255;
constexpr int kMaximumBulkSongs = 60000; // a listing holds at most 65535 items
constexpr uint16_t kTransportPlaylist = 1;
constexpr uint16_t kTransportPlaying = 4;
constexpr uint16_t kTransportRecording = 6;

std::string Decimal(long long value)
{
    return std::to_string(value);
}

// Reads blanks, one optional sign and then digits, and ignores whatever follows: " 12.5" gives 12
// and "-3x" gives -3. Text without leading digits gives 0, so callers that must tell "abc" from
// "0" check the characters themselves.
long long LeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // The bound stops the loop before long long can overflow: a value below 10^12 takes one more
    // digit at most, so the result stays below 10^13.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000000LL; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

Report Selector(uint16_t number, uint16_t value, std::string text = {})
{
    return Report{number, Kind::Selector, value, std::move(text)};
}
Report Modifier(uint16_t number, uint16_t value, std::string text = {})
{
    return Report{number, Kind::Modifier, value, std::move(text)};
}
Report Text(uint16_t number, std::string text)
{
    return Report{number, Kind::Text, 0, std::move(text)};
}

std::string OnOff(uint16_t value)
{
    return value != 0 ? "On" : "Off";
}

// "/Stereo/Song A" gives "/Stereo", and "/Stereo" gives "/". The root is its own parent, which
// makes going up from it harmless and ends the parent loop in AddFile.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace

RecorderBehaviour::RecorderBehaviour(const Options& options) : options_(options)
{
    // A start of 0 means the host's present time. This comes before BuildTables, which already
    // writes the clock's text from clockSeconds_.
    clockSeconds_ = options.clockStartSeconds != 0 ? options.clockStartSeconds
                                                   : static_cast<int64_t>(std::time(nullptr));
    BuildDrive();
    BuildTables();
    std::vector<Report> ignored;
    // The drive must exist here, because the result of FindFile is used without a null test, and
    // so must the values whose texts LoadSong fills. The reports are dropped; the values they
    // carry stay in values_.
    LoadSong(*FindFile("/MultiTrack/Song 1"), 0, ignored);
}

// The order of the files matters. Listing keeps it, so it fixes the positions that commands use,
// and LoadSong looks further down the same vector for the next song. A song's fields after its
// kind are its length in seconds, its markers, its track count and its playlist items, which stay
// empty.
void RecorderBehaviour::BuildDrive()
{
    drive_ = {
        {"/MultiTrack", kFolder, 0, {}, 0, {}},
        {"/MultiTrack/#PLAYLISTS", kFolder, 0, {}, 0, {}},
        {"/MultiTrack/#PLAYLISTS/Playlist 1", kPlaylist, 0, {}, 0,
         {{"/MultiTrack/Song 1", 2, 0}, {"/MultiTrack/Song 2", 1, 5}, {"/MultiTrack/Song 3", 0, 0}}},
        {"/MultiTrack/Song 1", kMultitrackSong, 185, {20, 60, 90, 120}, 24, {}},
        {"/MultiTrack/Song 2", kMultitrackSong, 230, {30, 150}, 12, {}},
        {"/MultiTrack/Song 3", kMultitrackSong, 160, {}, 8, {}},
        {"/MultiTrack/Song 4", kMultitrackSong, 200, {45}, 16, {}},
        {"/Stereo", kFolder, 0, {}, 0, {}},
        {"/Stereo/Song A", kStereoSong, 185, {}, 2, {}},
        {"/Stereo/Song B", kStereoSong, 230, {100}, 2, {}},
        {"/Take 1", 0x4000, 0, {}, 0, {}},
        {"/System", 0x7000, 0, {}, 0, {}},
    };
    if (options_.bulkSongs > 0)
        drive_.push_back(File{"/Bulk", kFolder, 0, {}, 0, {}});
    // The cap keeps positions within uint16_t: 60000 songs, counted from 2, end at position 60001.
    // A count of zero or less adds nothing.
    for (int song = 1; song <= std::min(options_.bulkSongs, kMaximumBulkSongs); ++song)
        drive_.push_back(File{"/Bulk/Song " + Decimal(song), kMultitrackSong, 120, {}, 8, {}});
}

const RecorderBehaviour::File* RecorderBehaviour::FindFile(const std::string& path) const
{
    for (const File& file : drive_)
        if (file.path == path)
            return &file;
    return nullptr;
}

// Replaces control bytes one for one, so a line break in a command's text cannot split a log line.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; the unsigned loop variable
// stops them from comparing as negative.
std::string RecorderBehaviour::Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return out;
}

const char* RecorderBehaviour::KindName(Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::Modifier: return "modifier";
        case Kind::Selector: return "selector";
        case Kind::Text: return "text";
    }
    return "?";
}

// The high byte picks the input: 0xD010 belongs to #2 and 0xB310 to #4. Numbers outside these
// groups give -1.
int RecorderBehaviour::InputOfNumber(uint16_t number) noexcept
{
    switch (number >> 8)
    {
        case 0xF0: return 0;
        case 0xE0: return 1;
        case 0xD0: return 2;
        case 0xC0: return 3;
        case 0xB0: case 0xB1: case 0xB2: case 0xB3: return 4;
        default: return -1;
    }
}

std::string RecorderBehaviour::DescribeCommand(const Command& command, const std::string& source)
{
    // "0x", four hex digits and the ending zero take 7 of the 8 bytes; a uint16_t never needs more
    // than four digits.
    char number[8];
    std::snprintf(number, sizeof number, "0x%04X", command.number);
    const std::string value = command.kind == Kind::Text ? "\"" + Printable(command.text) + "\""
                                                         : Decimal(command.value);
    return "input #" + Decimal(command.input) + ", " + source + ", " + number + ", " + KindName(command.kind) + ", "
           + value;
}

void RecorderBehaviour::BuildTables()
{
    // Enters a number in both tables. The lambda overwrites the report's number and kind, which is
    // why the calls below can pass 0 as the number. Numbers written to rows_ alone have no stored
    // value at the start, so AllValues leaves them out while AllParameters still lists them.
    auto add = [this](uint16_t number, Kind kind, bool commands, Handler handler, Report initial) {
        rows_[number] = Row{kind, commands, handler};
        initial.number = number;
        initial.kind = kind;
        values_[number] = initial;
    };
    // Settings (#4).
    lists_[0xB000] = options_.clockOptions;
    // An option list left empty falls back to built-in items. The loop below depends on that, as
    // it takes front() of both lists for the starting value.
    if (lists_[0xB000].empty())
        lists_[0xB000] = {{0, "Int. Clock"}, {1, "Wordclock"}, {2, "Digital I/O"}, {3, "PTP"}};
    lists_[0xB001] = options_.footswitchOptions;
    if (lists_[0xB001].empty())
        lists_[0xB001] = {{0, "Play"}, {1, "Play-Pause"}, {2, "Record"}, {3, "Play-Stop"}};
    for (const uint16_t listed : {0xB000, 0xB001})
    {
        const ListItem& first = lists_[listed].front();
        add(listed, Kind::Selector, true, nullptr, Selector(0, first.value, first.text));
    }
    add(0xB002, Kind::Text, true, &RecorderBehaviour::OnDateTime, Text(0, ""));
    add(0xB003, Kind::Selector, true, nullptr, Selector(0, 1, "On"));
    add(0xB004, Kind::Text, true, nullptr, Text(0, "192.168.1.54"));
    add(0xB005, Kind::Text, true, nullptr, Text(0, "255.255.255.0"));
    add(0xB102, Kind::Selector, true, nullptr, Selector(0, 2, "48 kHz"));
    add(0xB103, Kind::Selector, true, nullptr, Selector(0, 24, "24-bit"));
    add(0xB104, Kind::Selector, true, nullptr, Selector(0, 24, "24 Ch"));
    add(0xB105, Kind::Selector, true, nullptr, Selector(0, 1, "On"));
    add(0xB200, Kind::Selector, true, nullptr, Selector(0, 0, "Off"));
    add(0xB201, Kind::Modifier, true, nullptr, Modifier(0, 65535, "0 dB"));
    add(0xB202, Kind::Modifier, true, nullptr, Modifier(0, 32767, "0 ms"));
    add(0xB203, Kind::Selector, true, nullptr, Selector(0, 0, "Continuous"));
    add(0xB204, Kind::Selector, true, nullptr, Selector(0, 1, "1-2"));
    add(0xB205, Kind::Selector, true, nullptr, Selector(0, 1, "1-2"));
    add(0xB207, Kind::Selector, true, nullptr, Selector(0, 0, "Off"));
    // These are triggers without a value of their own; OnOperation reports their progress under
    // 0xF050 instead.
    for (uint16_t operation : {0xB210, 0xB211, 0xB212})
        rows_[operation] = Row{Kind::Selector, true, &RecorderBehaviour::OnOperation};
    // Files (#3): browsing and deleting; the lists are the answers.
    add(0xC003, Kind::Selector, true, &RecorderBehaviour::OnBrowse, Selector(0, 0));
    add(0xC004, Kind::Selector, false, nullptr, Selector(0, 0));
    rows_[0xC010] = Row{Kind::Selector, true, &RecorderBehaviour::OnDelete};
    // Transport and mixer (#2).
    rows_[0xD000] = Row{Kind::Selector, true, &RecorderBehaviour::OnTransportKey};
    rows_[0xD001] = Row{Kind::Text, true, &RecorderBehaviour::OnLocate};
    rows_[0xD002] = Row{Kind::Text, true, &RecorderBehaviour::OnLoopPoint};
    rows_[0xD003] = Row{Kind::Text, true, &RecorderBehaviour::OnLoopPoint};
    add(kPlaylistItem, Kind::Selector, true, &RecorderBehaviour::OnPlaylistItem, Selector(0, 0));
    rows_[0xD009] = Row{Kind::Selector, true, &RecorderBehaviour::OnExitPlaylist};
    rows_[0xD088] = Row{Kind::Selector, true, nullptr};
    // Four blocks of 24 numbers, the first running from 0xD010 to 0xD027. The blocks start 0x20
    // apart, so up to 32 channels would fit before they overlap. Meters get a row but no stored
    // value.
    for (uint16_t ch = 0; ch < kChannels; ++ch)
    {
        add(static_cast<uint16_t>(0xD010 + ch), Kind::Selector, true, &RecorderBehaviour::OnToggle, Selector(0, 0, "Off"));
        add(static_cast<uint16_t>(0xD030 + ch), Kind::Selector, true, &RecorderBehaviour::OnToggle, Selector(0, 0, "Off"));
        add(static_cast<uint16_t>(0xD050 + ch), Kind::Modifier, true, nullptr, Modifier(0, 0x8000));
        add(static_cast<uint16_t>(0xD070 + ch), Kind::Modifier, true, nullptr, Modifier(0, 0xA000));
        rows_[static_cast<uint16_t>(kMeterBase + ch)] = Row{Kind::Modifier, false, nullptr};
    }
    // Status (#0): reports only, but for the error acknowledgement.
    for (uint16_t number : {0xF000, 0xF001, 0xF002, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007, 0xF008, 0xF009, 0xF010,
                            0xF011, 0xF012, 0xF013, 0xF020, 0xF021, 0xF022, 0xF023, 0xF024, 0xF030, 0xF032, 0xF033,
                            0xF040, 0xF050})
        add(number, Kind::Text, false, nullptr, Text(0, ""));
    add(0xF00A, Kind::Selector, false, nullptr, Selector(0, 0));
    add(0xF00B, Kind::Selector, false, nullptr, Selector(0, 0));
    add(0xF00C, Kind::Selector, false, nullptr, Selector(0, 0));
    add(kStatusErrors, Kind::Text, true, &RecorderBehaviour::OnAcknowledgeErrors, Text(0, ""));
    // These texts have to follow the loop above, which stores an empty text for the same numbers.
    values_[kStatusTransport].text = "0";
    values_[kStatusOperation].text = "256";
    values_[kPlaybackActivity].text = "1";
    values_[kClock].text = ClockText();
    if (options_.madi)
        AddMADIRows();
    minutesLeft_ = std::max(0, options_.minutesLeft);
    values_[kStatusRecordedSeconds].text = "0";
    values_[kStatusMinutesLeft].text = Decimal(minutesLeft_);
}

// Adds selectors that take a command without a handler, so Handle just stores and echoes them.
// They have no entry in lists_.
void RecorderBehaviour::AddMADIRows()
{
    const auto add = [this](uint16_t number, uint16_t value) {
        rows_[number] = Row{Kind::Selector, true, nullptr};
        values_[number] = Selector(number, value);
    };
    for (uint16_t number : {0xB300, 0xB301, 0xB302})
        add(number, 0);
    struct Blocks
    {
        uint16_t first;
        uint16_t count;
    };
    // Within a block the starting value is the index: 0xB310 to 0xB317 start at 0 to 7, 0xB320 to
    // 0xB323 at 0 to 3, and 0xB330 to 0xB332 at 0 to 2.
    for (const Blocks blocks : {Blocks{0xB310, 8}, Blocks{0xB320, 4}, Blocks{0xB330, 3}})
        for (uint16_t block = 0; block < blocks.count; ++block)
            add(static_cast<uint16_t>(blocks.first + block), block);
}

const RecorderBehaviour::Row* RecorderBehaviour::FindRow(uint16_t number) const
{
    const auto row = rows_.find(number);
    return row != rows_.end() ? &row->second : nullptr;
}

// An unknown number, or one without a stored value, gives an empty text report. AllParameters
// therefore puts the row's kind over the one returned here.
Report RecorderBehaviour::ValueOf(uint16_t number) const
{
    const auto value = values_.find(number);
    return value != values_.end() ? value->second : Report{number, Kind::Text, 0, {}};
}

// Keeps a command's value for rows without a handler and for OnDateTime. The entry is created on
// the first command if the number had none, as with 0xD088.
void RecorderBehaviour::Store(const Command& command)
{
    Report& stored = values_[command.number];
    stored.number = command.number;
    stored.kind = command.kind;
    stored.value = command.value;
    if (command.kind == Kind::Text)
        stored.text = command.text;
    else if (const auto list = lists_.find(command.number); list != lists_.end())
    {
        // The text is looked up afresh from the list, so it cannot keep the name of the former
        // option. A value that no item has leaves it empty.
        stored.text.clear();
        for (const ListItem& item : list->second)
            if (item.value == command.value)
                stored.text = item.text;
    }
    else if (command.kind == Kind::Modifier)
        stored.text = Decimal(command.value);
}

// Checks the number first, then the kind, then the input, and gives the first mismatch as the
// reason; a rejected command changes nothing up to that point. A handler may still refuse a
// command afterwards by clearing accepted and setting its own reason.
Outcome RecorderBehaviour::Handle(const Command& command, uint64_t nowMilliseconds)
{
    Outcome outcome;
    const Row* row = FindRow(command.number);
    if (row == nullptr || !row->acceptsCommands)
        outcome.reason = "unknown number";
    else if (row->kind != command.kind)
        outcome.reason = std::string("wrong kind, expected ") + KindName(row->kind);
    else if (InputOfNumber(command.number) != command.input)
        outcome.reason = "wrong input, expected #" + Decimal(InputOfNumber(command.number));
    if (!outcome.reason.empty())
        return outcome;

    outcome.accepted = true;
    // Zero means that no time has been seen yet. The first accepted command or the first Tick,
    // whichever comes sooner, becomes the point from which seconds are counted.
    lastSecond_ = lastSecond_ == 0 ? nowMilliseconds : lastSecond_;
    if (row->handler != nullptr)
    {
        (this->*row->handler)(command, outcome);
        // Handlers are not given the time, so OnOperation leaves 0 as the deadline and it is
        // filled in here. An operation of 1000 ms started at 5000 ends at the first Tick at or
        // after 6000.
        if (pendingOperation_ && pendingOperation_->first == 0)
            pendingOperation_->first = nowMilliseconds + operationMilliseconds_;
        return outcome;
    }
    // Without a handler the command's value is taken as it is, with no range check, and the stored
    // report is the answer.
    Store(command);
    outcome.reports.push_back(ValueOf(command.number));
    return outcome;
}

// Gives the elapsed and the remaining seconds as a pair: at 20 in a song of 185 seconds, 0xF007
// says 20 and 0xF006 says 165.
void RecorderBehaviour::ReportPosition(std::vector<Report>& out) const
{
    const int length = loaded_.length;
    out.push_back(Text(0xF007, Decimal(position_)));
    out.push_back(Text(0xF006, Decimal(std::max(0, length - position_))));
}

void RecorderBehaviour::OnTransportKey(const Command& command, Outcome& outcome)
{
    switch (command.value)
    {
        case 1: position_ = 0; break;                                                   // back
        // Ten seconds on, but not past the end: 180 in a song of 185 becomes 185.
        case 2: position_ = std::min(position_ + 10, loaded_.length); break; // forward
        case 3: transportState_ = 0; break;
        case 4: transportState_ = 4; break;
        case 5: transportState_ = kTransportRecording; break;
        default: outcome.accepted = false; outcome.reason = "no such key"; return;
    }
    SetText(kStatusTransport, Decimal(transportState_), outcome.reports);
    const bool recording = transportState_ == kTransportRecording;
    // The stored status text serves as the memory of whether a take was running. Pressing record
    // during a take therefore sends no new status text and does not reset the count; the block
    // runs on a change in either direction.
    if (recording != (values_[kStatusText].text == "Recording"))
    {
        // A take starts its count at 0; the status text tells a take runs.
        if (recording)
        {
            recordedSeconds_ = 0;
            SetText(kStatusRecordedSeconds, "0", outcome.reports);
        }
        SetText(kStatusText, recording ? "Recording" : "", outcome.reports);
    }
    ReportPosition(outcome.reports);
}

void RecorderBehaviour::OnLocate(const Command& command, Outcome& outcome)
{
    // The clamp works on long long before the cast, so a huge number cannot wrap in int. With a
    // song of 185 seconds, "500" locates to 185 and "-5" to 0.
    position_ = static_cast<int>(std::clamp<long long>(LeadingInteger(command.text), 0, loaded_.length));
    ReportPosition(outcome.reports);
}

void RecorderBehaviour::OnLoopPoint(const Command& command, Outcome& outcome)
{
    // The point is stored and reported under a status number, not under the command's own. Only
    // the leading integer is kept, so "12.5" is reported as "12".
    const uint16_t report = command.number == 0xD002 ? 0xF008 : 0xF009;
    values_[report].text = Decimal(LeadingInteger(command.text));
    outcome.reports.push_back(ValueOf(report));
}

void RecorderBehaviour::OnToggle(const Command& command, Outcome& outcome)
{
    Report& stored = values_[command.number];
    // 2 flips the stored state, 0 switches off and other values switch on. The stored value is
    // then 0 or 1, so a command of 7 is reported as 1.
    const bool on = command.value == 2 ? stored.value == 0 : command.value != 0;
    stored.value = on ? 1 : 0;
    stored.text = OnOff(stored.value);
    outcome.reports.push_back(stored);
}

void RecorderBehaviour::OnDateTime(const Command& command, Outcome& outcome)
{
    // Six decimal fields: the year minus 2000, month, day, hours, minutes, seconds.
    std::tm fields{};
    int* const parts[] = {&fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                          &fields.tm_hour, &fields.tm_min, &fields.tm_sec};
    size_t count = 0;
    std::stringstream words(command.text);
    // A field that is empty, holds a non-digit or is longer than four characters sets count to 7,
    // and so does a seventh field. Once there, count stays at 7 and the check below fails. The
    // length limit also keeps stoi in range.
    for (std::string word; std::getline(words, word, ':');)
        if (count < 6 && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos
            && word.size() <= 4)
            *parts[count++] = std::stoi(word);
        else
            count = 7; // not a date and time
    if (count != 6 || fields.tm_mon < 1 || fields.tm_mon > 12 || fields.tm_mday < 1 || fields.tm_mday > 31)
    {
        outcome.accepted = false;
        outcome.reason = "not a date and time";
        return;
    }
    // The tm fields count years from 1900 and months from 0, so "25:3:9:14:5:0" becomes year 125
    // and month 2. With tm_isdst at -1, mktime works out daylight saving for that local time
    // itself.
    fields.tm_year += 100; // years since 1900
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    clockSeconds_ = static_cast<int64_t>(std::mktime(&fields));
    // The command's text is kept under its own number, while only the clock's new text is
    // reported.
    Store(command);
    SetText(kClock, ClockText(), outcome.reports);
}

// Writes local time in the field order OnDateTime reads, without leading zeros: 9 March 2025,
// 14:05:00 gives "25:3:9:14:5:0". The fixed text stands in when the time cannot be converted.
std::string RecorderBehaviour::ClockText() const
{
    const auto seconds = static_cast<std::time_t>(clockSeconds_);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return "0:1:1:0:0:0";
    return Decimal(local.tm_year - 100) + ":" + Decimal(local.tm_mon + 1) + ":" + Decimal(local.tm_mday) + ":"
           + Decimal(local.tm_hour) + ":" + Decimal(local.tm_min) + ":" + Decimal(local.tm_sec);
}

// Reports the start of an operation at once and leaves its end to Tick. Formatting goes from 1 to
// 3, or to 2 when the options make it fail; the other two operations go from 257 to 259. A new
// operation replaces one still pending, whose end is then never reported.
void RecorderBehaviour::OnOperation(const Command& command, Outcome& outcome)
{
    const bool format = command.number == 0xB210;
    values_[kStatusOperation].text = Decimal(format ? 1 : 257);
    outcome.reports.push_back(ValueOf(kStatusOperation));
    const int formatEnd = options_.formatFails ? 2 : 3;
    pendingOperation_ = std::make_pair(uint64_t{0}, format ? formatEnd : 259);
    operationMilliseconds_ = format ? options_.formatMilliseconds : kOperationMilliseconds;
}

void RecorderBehaviour::OnAcknowledgeErrors(const Command& command, Outcome& outcome)
{
    std::string& errors = values_[kStatusErrors].text;
    if (command.text == "[ALL]")
        errors.clear();
    else
    {
        std::string kept;
        size_t start = 0;
        // Rebuilds the comma-separated list without the acknowledged code: "3,7,12" with "7"
        // becomes "3,12". The last code has no comma after it, so the search result is cut to the
        // text's size, and start then passes that size and ends the loop. An unknown code leaves
        // the others as they were.
        while (start <= errors.size())
        {
            const size_t comma = std::min(errors.find(',', start), errors.size());
            const std::string code = errors.substr(start, comma - start);
            if (!code.empty() && code != command.text)
                kept += (kept.empty() ? "" : ",") + code;
            start = comma + 1;
        }
        errors = kept;
    }
    outcome.reports.push_back(ValueOf(kStatusErrors));
}

// Direct children of the open folder in drive order. The index in this vector plus 2 is the
// position that list 0xC003 shows and that OnBrowse and OnDelete take, so positions shift when an
// earlier entry goes.
std::vector<RecorderBehaviour::Entry> RecorderBehaviour::Listing() const
{
    std::vector<Entry> entries;
    for (const File& file : drive_)
        if (ParentOf(file.path) == currentFolder_)
            entries.push_back(Entry{file.path, file.kind});
    return entries;
}

// before must be taken with Listing ahead of the change. A file added or removed in a folder that
// is not open leaves the listing equal, and then no list is announced.
void RecorderBehaviour::NoteListingChange(const std::vector<Entry>& before, Outcome& outcome) const
{
    if (Listing() != before)
        outcome.changedLists = {0xC003, 0xC004};
}

std::vector<ListItem> RecorderBehaviour::GetList(uint16_t number) const
{
    std::vector<ListItem> items;
    switch (number)
    {
    case 0xC003:
        items = {{0, "[Up]"}, {1, "[Root]"}};
        [[fallthrough]];
    case 0xC004:
    {
        // Counting starts at 2 in both lists because 0 and 1 are "[Up]" and "[Root]", which only
        // 0xC003 contains. With "/" open, "/Stereo" is the second entry: its value is 3 in 0xC003
        // and 0x1001 in 0xC004, its kind joined with index 1.
        uint16_t position = 2;
        for (const Entry& entry : Listing())
        {
            const uint16_t value =
                number == 0xC003 ? position : static_cast<uint16_t>(entry.kind | (position - 2));
            items.push_back({value, entry.path});
            ++position;
        }
        return items;
    }
    case 0xF00B:
        for (size_t i = 0; i < loaded_.markers.size(); ++i)
            items.push_back({static_cast<uint16_t>(i), Decimal(loaded_.markers[i])});
        return items;
    case 0xF00A:
        // A scripted track list wins over the song's track count, even when it is empty, until
        // LoadSong resets it.
        if (scriptedTracks_.has_value())
        {
            for (int track : *scriptedTracks_)
                items.push_back({static_cast<uint16_t>(track), "Track " + Decimal(track + 1)});
            return items;
        }
        for (int track = 0; track < loaded_.tracks; ++track)
            items.push_back({static_cast<uint16_t>(track), "Track " + Decimal(track + 1)});
        return items;
    case kPlaylistItem:
        // Outside playlist mode the loop does not start and the list is empty. Item values count
        // from 1, as PlayItem expects. The first item of the built-in playlist reads "Song
        // 1|/MultiTrack/Song 1|2|0".
        for (size_t i = 0; playlistMode_ && i < playlist_.size(); ++i)
        {
            const PlaylistEntry& entry = playlist_[i];
            const std::string title = entry.songPath.substr(entry.songPath.find_last_of('/') + 1);
            const std::string text =
                title + "|" + entry.songPath + "|" + Decimal(entry.number1) + "|" + Decimal(entry.number2);
            items.push_back({static_cast<uint16_t>(i + 1), text});
        }
        return items;
    default: break;
    }
    const auto list = lists_.find(number);
    return list != lists_.end() ? list->second : std::vector<ListItem>{};
}

void RecorderBehaviour::SetText(uint16_t number, const std::string& text, std::vector<Report>& out)
{
    values_[number].text = text;
    out.push_back(ValueOf(number));
}

// Makes a copy of the song the loaded one, so the song stays loaded if its file is deleted later.
// playlistMode_ must already be right, since the activity text depends on it. The marker and track
// lists change too, but announcing them is left to the callers.
void RecorderBehaviour::LoadSong(const File& song, int transportState, std::vector<Report>& out)
{
    loaded_ = song;
    scriptedTracks_.reset();
    const std::string name = song.path.substr(song.path.find_last_of('/') + 1);
    std::string next = "--------";
    bool passed = false;
    // The next song is the first one after this one in drive order that has the same parent
    // folder. For "/MultiTrack/Song 1" that is "Song 2"; for the last song of a folder, or one not
    // on the drive, the dashes remain.
    for (const File& file : drive_)
    {
        if (passed && ParentOf(file.path) == ParentOf(song.path)
            && (file.kind == kStereoSong || file.kind == kMultitrackSong))
        {
            next = file.path.substr(file.path.find_last_of('/') + 1);
            break;
        }
        passed = passed || file.path == song.path;
    }
    const bool stereo = song.tracks == 2;
    const std::pair<uint16_t, std::string> texts[] = {
        {0xF000, name},
        {0xF001, next},
        {0xF002, Decimal(song.length)},
        {0xF003, "48 kHz"},
        {0xF004, "24-bit"},
        {0xF005, stereo ? "Stereo" : Decimal(song.tracks) + " Ch"},
        {kPlaybackActivity, Decimal((playlistMode_ ? 2 : 0) + (stereo ? 0 : 1))},
        {kStatusTransport, Decimal(transportState)},
    };
    for (const auto& [number, text] : texts)
        SetText(number, text, out);
    transportState_ = transportState;
    position_ = 0;
    ReportPosition(out);
}

void RecorderBehaviour::StartPlaylist(const File& playlist, Outcome& outcome)
{
    // Refused before any state changes, so the loaded song and a running playlist stay as they
    // are.
    if (playlist.items.empty())
    {
        outcome.accepted = false;
        outcome.reason = "empty playlist";
        return;
    }
    // Mode and items are set before PlayItem, which indexes playlist_ and, through LoadSong, reads
    // the mode.
    playlistMode_ = true;
    playlist_ = playlist.items;
    playlistName_ = playlist.path.substr(playlist.path.find_last_of('/') + 1);
    SetText(0xF030, playlistName_, outcome.reports);
    PlayItem(1, kTransportPlaylist, outcome);
    // Put in front so that the playlist is announced before the marker and track lists that
    // PlayItem added: 0xD008, 0xF00B, 0xF00A.
    outcome.changedLists.insert(outcome.changedLists.begin(), kPlaylistItem);
}

// item counts from 1 and must lie within playlist_; OnPlaylistItem checks this, and StartPlaylist
// passes 1 for a playlist that is not empty.
void RecorderBehaviour::PlayItem(uint16_t item, int transportState, Outcome& outcome)
{
    const PlaylistEntry& entry = playlist_[item - 1];
    // Stands in for a song that is not on the drive: the item still loads under its path, with
    // length 0 and 24 tracks.
    File song{entry.songPath, kMultitrackSong, 0, {}, 24, {}};
    if (const File* found = FindFile(entry.songPath))
        song = *found;
    LoadSong(song, transportState, outcome.reports);
    // In playlist mode the next song is the next item's.
    std::string next = "--------";
    // Since item counts from 1, playlist_[item] is the one after it. This second report of 0xF001
    // replaces the folder's next song that LoadSong has just sent; the last item gets dashes.
    if (item < playlist_.size())
        next = playlist_[item].songPath.substr(playlist_[item].songPath.find_last_of('/') + 1);
    SetText(0xF001, next, outcome.reports);
    values_[kPlaylistItem].value = item;
    outcome.reports.push_back(ValueOf(kPlaylistItem));
    SetText(0xF032, Decimal(entry.number1), outcome.reports);
    SetText(0xF033, Decimal(entry.number2), outcome.reports);
    outcome.changedLists.push_back(0xF00B);
    outcome.changedLists.push_back(0xF00A);
}

// Does nothing outside playlist mode. Callers that load a song afterwards must call this first, or
// LoadSong would still report playlist activity.
void RecorderBehaviour::LeavePlaylist(Outcome& outcome)
{
    if (!playlistMode_)
        return;
    playlistMode_ = false;
    playlist_.clear();
    SetText(0xF030, "", outcome.reports);
    values_[kPlaylistItem].value = 0;
    outcome.reports.push_back(ValueOf(kPlaylistItem));
    outcome.changedLists.push_back(kPlaylistItem);
}

void RecorderBehaviour::OnBrowse(const Command& command, Outcome& outcome)
{
    if (command.value == 0 || command.value == 1)
    {
        // Both lists are announced even when the folder stays the same, as when going up from "/".
        currentFolder_ = command.value == 0 ? ParentOf(currentFolder_) : "/";
        outcome.changedLists = {0xC003, 0xC004};
        return;
    }
    const std::vector<Entry> entries = Listing();
    const size_t position = command.value;
    // Values 0 and 1 have returned already, so the subtraction cannot wrap.
    if (position - 2 >= entries.size())
    {
        outcome.accepted = false;
        outcome.reason = "no entry at " + Decimal(command.value);
        return;
    }
    // The entry has just come from the drive, so FindFile finds it. The reference stays valid
    // because none of the branches below adds or removes files.
    const File& file = *FindFile(entries[position - 2].path);
    switch (file.kind)
    {
    case kFolder:
        currentFolder_ = file.path;
        outcome.changedLists = {0xC003, 0xC004};
        break;
    case kStereoSong:
    case kMultitrackSong:
        LeavePlaylist(outcome);
        LoadSong(file, 0, outcome.reports);
        outcome.changedLists.push_back(0xF00B);
        outcome.changedLists.push_back(0xF00A);
        break;
    case kPlaylist: StartPlaylist(file, outcome); break;
    default: break; // 0x4000, 0x7000: nothing to open
    }
}

void RecorderBehaviour::OnDelete(const Command& command, Outcome& outcome)
{
    const std::vector<Entry> entries = Listing();
    const size_t position = command.value;
    // Testing for less than 2 first keeps the unsigned subtraction from wrapping. Folders and
    // playlists are refused here, although RemoveFile itself can remove them.
    if (position < 2 || position - 2 >= entries.size()
        || (entries[position - 2].kind != kStereoSong && entries[position - 2].kind != kMultitrackSong))
    {
        outcome.accepted = false;
        outcome.reason = "no song at " + Decimal(command.value);
        return;
    }
    outcome.changedLists = RemoveFile(entries[position - 2].path).changedLists;
}

void RecorderBehaviour::OnPlaylistItem(const Command& command, Outcome& outcome)
{
    if (!playlistMode_ || command.value < 1 || command.value > playlist_.size())
    {
        outcome.accepted = false;
        outcome.reason = "no playlist item " + Decimal(command.value);
        return;
    }
    PlayItem(command.value, kTransportPlaying, outcome);
}

void RecorderBehaviour::OnExitPlaylist(const Command&, Outcome& outcome)
{
    if (!playlistMode_)
        return;
    LeavePlaylist(outcome);
    // Reloads the song that was playing, stopped and at position 0, so that its next song is again
    // taken from its folder and not from the playlist.
    const File song = loaded_;
    LoadSong(song, 0, outcome.reports);
}

// Fails, with nothing changed, on a path that is relative, too long, ends in a slash or has an
// empty part, on a bad kind and on an existing path. A kind needs some of its top four bits and
// none of the others: 0x3000 passes, 0x3001 does not.
Outcome RecorderBehaviour::AddFile(const std::string& path, uint16_t kind)
{
    Outcome outcome;
    const bool goodPath = path.size() > 1 && path.size() <= kMaximumPathLength && path[0] == '/'
                          && path.back() != '/' && path.find("//") == std::string::npos;
    if (!goodPath || kind == 0 || (kind & 0x0FFF) != 0)
        outcome.reason = "bad path or kind";
    else if (FindFile(path) != nullptr)
        outcome.reason = "exists";
    if (!outcome.reason.empty())
        return outcome;
    const std::vector<Entry> before = Listing();
    std::vector<std::string> missing; // parent folders, innermost first
    // Collects the folders still to be made. For "/A/B/Song" on a drive without "/A" this gives
    // "/A/B" and then "/A"; the loop below walks backwards so that "/A" is added before "/A/B".
    for (std::string parent = ParentOf(path); parent != "/" && FindFile(parent) == nullptr;
         parent = ParentOf(parent))
        missing.push_back(parent);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        drive_.push_back(File{*folder, kFolder, 0, {}, 0, {}});
    const bool song = kind == kStereoSong || kind == kMultitrackSong;
    drive_.push_back(File{path, kind, song ? 180 : 0, {}, kind == kStereoSong ? 2 : 24, {}});
    outcome.accepted = true;
    NoteListingChange(before, outcome);
    return outcome;
}

// Removes a file, or a folder with all that is below it. path must not refer to a string inside
// drive_, because it is still read while and after the files are moved.
Outcome RecorderBehaviour::RemoveFile(const std::string& path)
{
    Outcome outcome;
    if (FindFile(path) == nullptr)
    {
        outcome.reason = "no such file";
        return outcome;
    }
    const std::vector<Entry> before = Listing();
    // The added slash limits the prefix test to what is inside the folder: removing "/Stereo"
    // takes "/Stereo/Song A" but would leave "/Stereo 2".
    const std::string under = path + "/";
    const auto removed = [&](const File& file) { return file.path == path || file.path.rfind(under, 0) == 0; };
    drive_.erase(std::remove_if(drive_.begin(), drive_.end(), removed), drive_.end());
    if (currentFolder_ == path || currentFolder_.rfind(under, 0) == 0)
        currentFolder_ = ParentOf(path); // the open folder went: its nearest remaining folder
    outcome.accepted = true;
    NoteListingChange(before, outcome);
    return outcome;
}

// The stored values of one input, without the meters, in rising order of number.
std::vector<Report> RecorderBehaviour::AllValues(int input) const
{
    std::vector<Report> reports;
    for (const auto& [number, report] : values_)
        if (InputOfNumber(number) == input && (number & 0xFF00) != kMeterBase)
            reports.push_back(report);
    return reports;
}

// Goes by rows_ and so includes numbers that have no stored value, such as the transport keys and
// the meters.
std::vector<Report> RecorderBehaviour::AllParameters(int input) const
{
    std::vector<Report> parameters;
    for (const auto& [number, row] : rows_)
    {
        if (InputOfNumber(number) != input)
            continue;
        Report parameter = ValueOf(number);
        parameter.number = number;
        parameter.kind = row.kind;
        parameters.push_back(parameter);
    }
    return parameters;
}

// The time must not run backwards between calls, as the differences are unsigned. Calls may be
// irregular: whole seconds that were missed are made up here.
std::vector<Report> RecorderBehaviour::Tick(uint64_t nowMilliseconds)
{
    std::vector<Report> out;
    if (lastSecond_ == 0)
        lastSecond_ = nowMilliseconds;
    const bool running = transportState_ == 4 || transportState_ == 6;
    bool secondPassed = false;
    while (nowMilliseconds - lastSecond_ >= 1000)
    {
        // Adding 1000 instead of taking the present time keeps the remainder: from 1000 to 3500
        // two seconds pass, lastSecond_ becomes 3000 and 500 ms count towards the next.
        lastSecond_ += 1000;
        ++clockSeconds_;
        secondPassed = true;
        // The position stops at the song's end while the transport state stays as it is, so a take
        // goes on counting its seconds beyond that.
        if (running && position_ < loaded_.length)
        {
            ++position_;
            ReportPosition(out);
        }
        if (transportState_ == 3 || transportState_ == 6)
            CountRecordingSecond(out);
    }
    if (secondPassed)
        SetText(kClock, ClockText(), out); // once, however many seconds passed
    if (pendingOperation_ && pendingOperation_->first != 0 && nowMilliseconds >= pendingOperation_->first)
    {
        values_[kStatusOperation].text = Decimal(pendingOperation_->second);
        out.push_back(ValueOf(kStatusOperation));
        pendingOperation_.reset();
    }
    // The interval is cut to whole milliseconds, so 30 Hz gives 33. Setting lastMeters_ to the
    // present time means that a late call sends one round and does not catch up on missed ones.
    if (options_.meterHz > 0 && nowMilliseconds - lastMeters_ >= static_cast<uint64_t>(1000 / options_.meterHz))
    {
        lastMeters_ = nowMilliseconds;
        ++meterPhase_;
        for (int ch = 0; ch < kChannels; ++ch)
        {
            // A slow wave per channel, below full scale: levels, never an overflow.
            const double phase = static_cast<double>(meterPhase_) * 0.05 + ch * 0.4;
            // The level swings between 5000 and 35000, which fits uint16_t. Neighbouring channels
            // are 0.4 radians apart, so they do not move together.
            auto level = static_cast<uint16_t>(20000.0 + 15000.0 * std::sin(phase));
            const auto index = static_cast<size_t>(ch);
            if (heldMeters_[index] >= 0)
            {
                level = static_cast<uint16_t>(heldMeters_[index]);
                // A held value is noted for TakeFirstHeldMeterReports the first time it goes out;
                // the flag keeps later rounds from noting it again until HoldMeter clears it.
                if (!heldMeterSent_[index])
                    firstHeldReports_.emplace_back(ch, heldMeters_[index]);
                heldMeterSent_[index] = true;
            }
            out.push_back(Modifier(static_cast<uint16_t>(kMeterBase + ch), level));
        }
    }
    return out;
}

void RecorderBehaviour::CountRecordingSecond(std::vector<Report>& out)
{
    ++recordedSeconds_;
    values_[kStatusRecordedSeconds].text = Decimal(recordedSeconds_);
    out.push_back(ValueOf(kStatusRecordedSeconds));
    // A minute is used up at 60, 120 and so on within one take. minutesLeft_ stops at 0 while the
    // seconds keep counting.
    if (recordedSeconds_ % 60 != 0 || minutesLeft_ == 0)
        return;
    --minutesLeft_;
    values_[kStatusMinutesLeft].text = Decimal(minutesLeft_);
    out.push_back(ValueOf(kStatusMinutesLeft));
}

// Reports a value without the checks of Handle, so numbers that refuse commands work too. The
// transport state, the position and the other working state do not follow the new value. An
// unknown number gives no report.
std::optional<Report> RecorderBehaviour::ApplyScriptedReport(uint16_t number, const std::string& valueText)
{
    const Row* row = FindRow(number);
    if (row == nullptr)
        return std::nullopt;
    Report report{number, row->kind, 0, {}};
    if (row->kind == Kind::Text)
        report.text = valueText;
    else
        report.value = static_cast<uint16_t>(std::clamp<long long>(LeadingInteger(valueText), 0, 0xFFFF));
    // Numbers without a stored value, such as the meters, are reported but not kept, so they do
    // not turn up in AllValues.
    if (values_.count(number) != 0)
        values_[number] = report;
    return report;
}

bool RecorderBehaviour::HoldMeter(const std::string& channelText, const std::string& valueText)
{
    const long long channel = LeadingInteger(channelText);
    const bool freed = valueText == "auto";
    const long long value = LeadingInteger(valueText);
    // The digits are checked here because LeadingInteger would read "abc" as 0 and hold the meter
    // at silence. The channel text gets the same test below.
    const bool numeric = !valueText.empty() && valueText.find_first_not_of("0123456789") == std::string::npos;
    if (channelText.empty() || channelText.find_first_not_of("0123456789") != std::string::npos
        || channel >= kChannels || (!freed && (!numeric || value > 0xFFFF)))
        return false;
    const auto index = static_cast<size_t>(channel);
    // -1 marks a free meter that follows the wave again. Clearing the flag makes the next meter
    // round note the new value, even if it equals the former one.
    heldMeters_[index] = freed ? -1 : static_cast<int>(value);
    heldMeterSent_[index] = false;
    return true;
}

std::vector<std::pair<int, int>> RecorderBehaviour::TakeFirstHeldMeterReports()
{
    // The swap empties the member, so a noted pair is handed out once.
    std::vector<std::pair<int, int>> taken;
    taken.swap(firstHeldReports_);
    return taken;
}

// The whole text is read before anything is assigned, so one bad item leaves the old list in
// place. Markers may go up to 0xFFFFFF and tracks from 0 to 23, with at most 256 items; an empty
// text gives an empty list. The result is the number of the list that changed.
std::optional<uint16_t> RecorderBehaviour::ReplaceSongList(const std::string& verb, const std::string& items)
{
    const bool markers = verb == "markers";
    if (!markers && verb != "tracks")
        return std::nullopt;
    std::vector<int> values;
    std::stringstream parts(items);
    std::string part;
    while (std::getline(parts, part, ','))
    {
        const bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        const long long value = digits ? LeadingInteger(part) : -1;
        if (value < 0 || value > (markers ? 0xFFFFFF : kChannels - 1) || values.size() == 256)
            return std::nullopt;
        values.push_back(static_cast<int>(value));
    }
    if (markers)
        loaded_.markers = values;
    else
        scriptedTracks_ = values;
    return markers ? uint16_t{0xF00B} : uint16_t{0xF00A};
}

// Answers come straight from the options; other property numbers give no value.
std::optional<std::string> RecorderBehaviour::GetProperty(uint16_t property) const
{
    switch (property)
    {
        case 261: return options_.ipAddress;
        case 5: return options_.macAddress;
        case 257: return options_.firmware;
        case 0xFF88: return options_.syncStatus;
        default: return std::nullopt;
    }
}

} // namespace RecorderStandIn
