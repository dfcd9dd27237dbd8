/*
 * Turns command-line words into settings and runs a simulated recorder behind one lock.
 * ParseProgramOptions fills the options, and BehaviourOptionsOf hands the recorder its share of
 * them. StandIn then feeds network commands, refresh requests, clock ticks and script lines to the
 * behaviour object, passes the resulting reports and changed lists to the port, and logs what
 * happened. The joined flag decides whether reports go out; the recorder's state moves on either
 * way. StdinLineReader gathers input lines on a thread of its own, and they wait in a queue until
 * TakeLines fetches them.
 */
#include "tools/recorder/RecorderStandIn.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <sstream>

namespace RecorderStandIn
{

namespace
{

// Limits on input from the command line and stdin, so that neither can make the port list or the
// line queue grow without bound.
constexpr size_t kMaximumPorts = 16;
constexpr size_t kMaximumLineLength = 4096;
constexpr size_t kMaximumQueuedLines = 1024;
// Also the longest the reader thread takes to notice that it should stop, and so roughly the
// longest its destructor waits.
constexpr int kPollMilliseconds = 100;
constexpr unsigned long kMaximumBulkSongs = 60000; // a listing holds at most 65535 items

// Reads the whole text as one unsigned number from 0 to maximum. Base 0 lets the prefix choose:
// "0x10" is 16, "010" is octal 8, "10" is ten. Empty text and trailing characters ("12a") fail.
// The value is written even on failure, so callers use it only after true.
bool ReadNumber(const std::string& text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the result around, hence the test of the first
    // character. Overflow shows only in errno, which is why it is cleared before the call.
    return errno == 0 && end != text.c_str() && *end == '\0' && value <= maximum && text[0] != '-';
}

// Replaces ports with the comma-separated list. Port 0, an empty item as in "1,,2", or a
// seventeenth port fails the whole list, and the ports read up to then stay in the vector.
bool ReadPorts(const std::string& text, std::vector<uint16_t>& ports)
{
    ports.clear();
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ','))
    {
        unsigned long port = 0;
        if (ports.size() == kMaximumPorts || !ReadNumber(item, 65535, port) || port == 0)
            return false;
        ports.push_back(static_cast<uint16_t>(port));
    }
    return !ports.empty();
}

/** "g/s/c" with three unsigned numbers. */
bool IsSyncStatus(const std::string& text)
{
    std::stringstream parts(text);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, '/'))
    {
        unsigned long number = 0;
        if (!ReadNumber(part, 0xFFFFFFFFul, number))
            return false;
        ++count;
    }
    return count == 3;
}

/** "0xNNNN=V", appended to values. */
bool ReadStartingValue(const std::string& text, std::vector<std::pair<uint16_t, std::string>>& values)
{
    // Only the first "=" separates, so the value may hold more of them: "0xF060=a=b" gives the
    // text "a=b". The value stays unparsed here, since its form depends on the parameter's kind.
    const size_t equals = text.find('=');
    unsigned long number = 0;
    if (equals == std::string::npos || values.size() == 4096 || !ReadNumber(text.substr(0, equals), 0xFFFF, number))
        return false;
    values.emplace_back(static_cast<uint16_t>(number), text.substr(equals + 1));
    return true;
}

/** "V=TEXT,..." or "TEXT,..." (the value is then the item's position). */
bool ReadOptionItems(const std::string& text, std::vector<ListItem>& items)
{
    items.clear();
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ','))
    {
        const size_t equals = part.find('=');
        // The position counts all items before this one, not the last explicit value: "A,7=B,C"
        // gives A 0, B 7 and C 2. Equal values are not rejected.
        unsigned long value = items.size();
        if (equals != std::string::npos && !ReadNumber(part.substr(0, equals), 0xFFFF, value))
            return false;
        std::string itemText = equals != std::string::npos ? part.substr(equals + 1) : part;
        if (itemText.empty() || items.size() == 256)
            return false;
        items.push_back(ListItem{static_cast<uint16_t>(value), std::move(itemText)});
    }
    return !items.empty();
}

/** Applies one "--name value" option; false when the value is bad. */
bool ApplyOption(const std::string& name, const std::string& value, ProgramOptions& options)
{
    unsigned long number = 0;
    if (name == "--manager")
    {
        in_addr address{};
        if (inet_pton(AF_INET, value.c_str(), &address) != 1)
            return false;
        // inet_pton delivers network byte order; the address is kept in host order, so whoever
        // fills a socket address from it must convert it back.
        options.managerAddress = ntohl(address.s_addr);
        return true;
    }
    if (name == "--discovery-ports")
        return ReadPorts(value, options.discoveryPorts);
    if (name == "--clock-options" || name == "--footswitch-options")
        return ReadOptionItems(value,
                               name == "--clock-options" ? options.clockOptions : options.footswitchOptions);
    // Each branch tests name and value together. A known name with a bad value therefore matches
    // no branch and ends in the final else, the same as an unknown name. ReadNumber runs only
    // after its name has matched, so sharing number between the branches is harmless.
    if (name == "--model" && ReadNumber(value, 4, number) && (number == 1 || number == 3 || number == 4))
        options.model = static_cast<int>(number);
    else if (name == "--number" && ReadNumber(value, 0xFFFFFFFFul, number))
        options.number = static_cast<uint32_t>(number);
    else if (name == "--name" && !value.empty())
        options.name = value;
    else if (name == "--sync" && IsSyncStatus(value))
        options.syncStatus = value;
    else if (name == "--meter-hz" && ReadNumber(value, 1000, number))
        options.meterHz = static_cast<int>(number);
    else if (name == "--minutes-left" && ReadNumber(value, 0x7FFFFFFF, number))
        options.minutesLeft = static_cast<int>(number);
    else if (name == "--format-ms" && ReadNumber(value, 600000, number))
        options.formatMilliseconds = static_cast<uint32_t>(number);
    else if (name == "--bulk" && ReadNumber(value, kMaximumBulkSongs, number))
        options.bulkSongs = static_cast<int>(number);
    else if (name == "--value")
        return ReadStartingValue(value, options.values);
    else if (name == "--firmware" && !value.empty())
        options.firmware = value;
    else if (name == "--time-limit" && ReadNumber(value, 7 * 24 * 3600, number))
        options.timeLimitMilliseconds = static_cast<uint32_t>(number * 1000);
    else
        return false;
    return true;
}

// Blank text must be caught first, because the length below is computed from two found positions.
// Carriage returns count as blanks, so lines with CRLF endings work too.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

// Reads the arguments left to right and stops at the first bad one or at a help request; options
// before that point are already applied. A repeated option overwrites its earlier value, except
// --value, which adds to a list.
ParseResult ParseProgramOptions(int argc, const char* const* argv, ProgramOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h")
            return ParseResult::kHelp;
        // Flags are handled before the check for a following word because they take none, so one
        // may stand last on the command line.
        if (name == "--format-fails" || name == "--madi")
        {
            (name == "--madi" ? options.madi : options.formatFails) = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            error = name + " needs a value";
            return ParseResult::kBad;
        }
        // The next word is taken as the value whatever it looks like: "--name --madi" names the
        // device "--madi" and does not switch MADI on.
        const std::string value = argv[++i];
        if (!ApplyOption(name, value, options))
        {
            error = "bad option: " + name + " " + value;
            return ParseResult::kBad;
        }
    }
    return ParseResult::kRun;
}

const char* UsageText() noexcept
{
    return "usage: recorder-standin [options]\n"
           "  --manager A             IPv4 address of the network manager (default 127.0.0.1)\n"
           "  --discovery-ports P,..  UDP ports the manager answers on (default: the host's)\n"
           "  --model 1|3|4           model code (default 1)\n"
           "  --number N              device number (default 1)\n"
           "  --name S                device name (default Morvikon)\n"
           "  --sync g/s/c            synchronisation status, property 0xFF88 (default 0/0/0)\n"
           "  --meter-hz N            meter reports per second, 0 = none (default 30)\n"
           "  --minutes-left N        recording time left in minutes, 0xF022 (default 600)\n"
           "  --firmware TEXT         firmware version, property 257 (default 4016)\n"
           "  --format-ms N           how long a format runs (default 1000)\n"
           "  --format-fails          formats end failed (0xF050 2)\n"
           "  --value 0xNNNN=V        a parameter's starting value (repeatable)\n"
           "  --madi                  the MADI settings 0xB300-0xB332 (block i routed to i)\n"
           "  --bulk N                N more songs, in the folder /Bulk (at most 60000)\n"
           "  --clock-options V=T,..  the items of 0xB000 (a bare text takes its position as value)\n"
           "  --footswitch-options .. the items of 0xB001, as --clock-options\n"
           "  --time-limit S          stop after S seconds (default: run until a signal or quit)\n"
           "  --help                  this text\n"
           "stdin: report 0xNNNN <value> | [quiet] file add PATH KIND | [quiet] file remove PATH\n"
           "       | leave | join | quit | meter CH VALUE|auto | markers S,.. | tracks I,..";
}

// Copies field by field, so a new option has no effect on the recorder until it is added here as
// well. The IP address, the MAC address and the clock start are not set and keep the defaults of
// RecorderBehaviour::Options.
RecorderBehaviour::Options BehaviourOptionsOf(const ProgramOptions& options)
{
    RecorderBehaviour::Options behaviour;
    behaviour.model = options.model;
    behaviour.syncStatus = options.syncStatus;
    behaviour.meterHz = options.meterHz;
    behaviour.minutesLeft = options.minutesLeft;
    behaviour.firmware = options.firmware;
    behaviour.formatMilliseconds = options.formatMilliseconds;
    behaviour.formatFails = options.formatFails;
    behaviour.madi = options.madi;
    behaviour.bulkSongs = options.bulkSongs;
    behaviour.clockOptions = options.clockOptions;
    behaviour.footswitchOptions = options.footswitchOptions;
    return behaviour;
}

// StandIn --------------------------------------------------------------------------

StandIn::StandIn(const RecorderBehaviour::Options& options, RecorderPort& port, LogSink log)
    : behaviour_(options), port_(port), log_(std::move(log))
{
}

// Runs one network command. The mutex stays held while the log sink and the port are called, here
// and in the other entry points. It is not recursive, so neither of them may call a locking method
// of this object on the same thread.
void StandIn::OnCommand(const Command& command, const std::string& source, uint64_t nowMilliseconds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string line = RecorderBehaviour::DescribeCommand(command, source);
    const Outcome outcome = behaviour_.Handle(command, nowMilliseconds);
    // A rejected command only leaves a log line with the reason; nothing is sent or published for
    // it.
    if (!outcome.accepted)
    {
        log_(line + " rejected: " + outcome.reason);
        return;
    }
    log_(line);
    Send(outcome.reports);
    Publish(outcome.changedLists);
}

// Hands each changed list to the port in full, even when quiet or not joined; only the last
// argument differs then. Like Send and the two Run...Line helpers, it takes no lock and relies on
// the caller holding the mutex.
void StandIn::Publish(const std::vector<uint16_t>& lists, bool quiet)
{
    for (uint16_t number : lists)
        port_.PublishList(number, behaviour_.GetList(number), joined_ && !quiet);
}

// Carries out "add PATH KIND" or "remove PATH" on the drive. For "add /My Songs/A 0x2000" the verb
// is "add", the last word gives the kind 0x2000 and the path is "/My Songs/A".
void StandIn::RunFileLine(const std::string& words, bool quiet)
{
    const std::string verb = words.substr(0, words.find(' '));
    const std::string rest = verb.size() < words.size() ? Trimmed(words.substr(verb.size())) : std::string();
    std::string path = rest;
    Outcome outcome;
    // This reason survives when the verb is unknown or an add has no readable kind, as no call
    // then replaces the outcome. The log line shows the whole remaining text as the path in that
    // case.
    outcome.reason = "not understood";
    if (verb == "add")
    {
        // The kind is the last word: paths may hold spaces.
        const size_t space = rest.find_last_of(' ');
        unsigned long kind = 0;
        if (space != std::string::npos && ReadNumber(rest.substr(space + 1), 0xFFFF, kind))
        {
            path = Trimmed(rest.substr(0, space));
            outcome = behaviour_.AddFile(path, static_cast<uint16_t>(kind));
        }
    }
    else if (verb == "remove")
        outcome = behaviour_.RemoveFile(path);
    // Verb and path come straight from the script, so control characters are replaced before they
    // reach the log.
    const std::string line = "script: file " + RecorderBehaviour::Printable(verb) + " \""
                             + RecorderBehaviour::Printable(path) + "\"";
    if (!outcome.accepted)
        log_(line + " rejected: " + outcome.reason);
    else
        log_(line + (quiet ? ", unannounced" : ""));
    if (outcome.accepted)
        Publish(outcome.changedLists, quiet);
}

void StandIn::RunListLine(const std::string& verb, std::stringstream& words)
{
    std::string first;
    std::string second;
    // Words end at blanks, so a list must be written without spaces: of "1, 2" only "1," would be
    // passed on. A missing word stays an empty string, and the behaviour object judges it.
    words >> first >> second;
    if (verb == "meter")
    {
        // Nothing is sent here: a held level goes out with the periodic meter reports of a later
        // Tick.
        const bool held = behaviour_.HoldMeter(first, second);
        log_("script: meter " + RecorderBehaviour::Printable(first) + " " + RecorderBehaviour::Printable(second)
             + (held ? "" : " rejected: not a channel and value"));
        return;
    }
    const std::optional<uint16_t> list = behaviour_.ReplaceSongList(verb, first);
    if (!list.has_value())
    {
        log_("script: " + verb + " rejected: not a list of numbers");
        return;
    }
    log_("script: " + verb + " replaced");
    Publish({*list});
}

void StandIn::OnRefreshRequest(int input)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    Send(behaviour_.AllValues(input));
}

// The behaviour's clock advances even while off the network, so position, pending operations and
// meters carry on and only their reports are dropped.
void StandIn::Tick(uint64_t nowMilliseconds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<Report> reports = behaviour_.Tick(nowMilliseconds);
    Send(reports);
    // Must follow the behaviour's Tick, which collects these entries; taking them empties the
    // collection, so each held value is logged once.
    for (const auto& [channel, value] : behaviour_.TakeFirstHeldMeterReports())
    {
        timespec now{};
        // The monotonic clock does not jump when the system time is set, so the stamp can be
        // compared with others taken from that clock on the same machine. The nanoseconds are
        // padded to nine digits: 12 s and 5 ns print as 12.000000005.
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[96];
        std::snprintf(line, sizeof line, "meter %d %d first sent at %lld.%09ld", channel, value,
                      static_cast<long long>(now.tv_sec), now.tv_nsec);
        log_(line);
    }
}

// The one gate for outgoing reports: they are discarded, not queued, while the recorder is off the
// network. A later join does not make up for them; a refresh request fetches the current values.
void StandIn::Send(const std::vector<Report>& reports)
{
    if (joined_ && !reports.empty())
        port_.SendReports(reports);
}

// Runs one line of the script. Blank lines and lines starting with "#" do nothing, and a line that
// cannot be understood is logged and the script goes on. Only "quit" asks the caller to stop.
StandIn::ScriptResult StandIn::RunScriptLine(const std::string& rawLine, uint64_t)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string line = Trimmed(rawLine);
    if (line.empty() || line[0] == '#')
        return ScriptResult::kContinue;
    std::stringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit")
        return ScriptResult::kQuit;
    // The prefix is taken off before the verb is examined, but only the file commands act on it;
    // with other verbs it changes nothing.
    const bool quiet = verb == "quiet";
    if (quiet)
        words >> verb;
    if (verb == "file")
    {
        std::string rest;
        std::getline(words, rest);
        RunFileLine(Trimmed(rest), quiet);
        return ScriptResult::kContinue;
    }
    if (verb == "leave")
    {
        joined_ = false;
        port_.Leave();
        log_("script: left the network");
        return ScriptResult::kContinue;
    }
    if (verb == "join")
    {
        // A failed join leaves the flag false, so reports stay held back until a later "join"
        // succeeds.
        joined_ = port_.Join();
        log_(joined_ ? "script: joined the network" : "script: could not join");
        return ScriptResult::kContinue;
    }
    if (verb == "meter" || verb == "markers" || verb == "tracks")
    {
        RunListLine(verb, words);
        return ScriptResult::kContinue;
    }
    unsigned long number = 0;
    std::string numberText;
    words >> numberText;
    if (verb == "report" && ReadNumber(numberText, 0xFFFF, number))
    {
        std::string value;
        // The rest of the line is the value, so a text may contain spaces. With "report 0xF060
        // 1A,2B" the number is 0xF060 and the value "1A,2B" once trimmed.
        std::getline(words, value);
        const std::optional<Report> report =
            behaviour_.ApplyScriptedReport(static_cast<uint16_t>(number), Trimmed(value));
        if (!report.has_value())
        {
            log_("script: no parameter " + numberText);
            return ScriptResult::kContinue;
        }
        // The value has already been stored at this point, so a report made while off the network
        // still shows up in later refreshes.
        Send({*report});
        log_("script: reported " + numberText);
        return ScriptResult::kContinue;
    }
    // The raw line travels as the text of a dummy command so that DescribeCommand replaces its
    // control characters.
    log_("script: not understood: " + RecorderBehaviour::DescribeCommand(Command{0, 0, Kind::Text, 0, line}, "stdin"));
    return ScriptResult::kContinue;
}

// Stores a value just as a scripted report does, but sends nothing. False means the number is not
// one of the recorder's.
bool StandIn::SetStartingValue(uint16_t number, const std::string& value)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.ApplyScriptedReport(number, value).has_value();
}

bool StandIn::IsJoined() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return joined_;
}

std::vector<ListItem> StandIn::GetList(uint16_t number) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.GetList(number);
}

std::optional<std::string> StandIn::GetProperty(uint16_t property) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.GetProperty(property);
}

std::vector<Report> StandIn::AllValues(int input) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.AllValues(input);
}

std::vector<Report> StandIn::AllParameters(int input) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.AllParameters(input);
}

// Applies the values in command-line order. An unknown number is logged and skipped, so one wrong
// --value does not prevent the start.
void ApplyStartingValues(StandIn& standIn, const ProgramOptions& options, const StandIn::LogSink& log)
{
    for (const auto& [number, value] : options.values)
        if (!standIn.SetStartingValue(number, value))
            log("no parameter for --value " + value);
}

// StdinLineReader --------------------------------------------------------------------

StdinLineReader::StdinLineReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}

StdinLineReader::~StdinLineReader()
{
    stop_ = true;
    thread_.join(); // within one poll interval
}

// Returns at once with the complete lines so far, oldest first and without their newlines, or with
// an empty vector. Each line is handed out once.
std::vector<std::string> StdinLineReader::TakeLines()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken(lines_.begin(), lines_.end());
    lines_.clear();
    return taken;
}

// Body of the reader thread. It polls with a time-out before each read, because a plain blocking
// read would keep it from seeing stop_ and the destructor would hang in join.
void StdinLineReader::Run()
{
    std::string pending;
    while (!stop_)
    {
        pollfd descriptor{fd_, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, kPollMilliseconds);
        if (ready <= 0)
            continue; // time-out, or a signal
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // poll also returns for a closed pipe, and read then gives 0. End of input and a read
        // error both end the thread; lines already queued can still be taken.
        if (n <= 0)
        {
            atEnd_ = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
        {
            if (buffer[i] != '\n')
            {
                // A line of 5000 characters keeps its first 4096; the rest is skipped up to the
                // newline, and the next line starts afresh.
                if (pending.size() < kMaximumLineLength) // an endless line is cut, not stored
                    pending += buffer[i];
                continue;
            }
            // The lock covers just the shared queue; pending belongs to this thread alone. When
            // 1024 lines are waiting, the newest is dropped and the older ones stay.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (lines_.size() < kMaximumQueuedLines)
                lines_.push_back(pending);
            pending.clear();
        }
    }
}

} // namespace RecorderStandIn
