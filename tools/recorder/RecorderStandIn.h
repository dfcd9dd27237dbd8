#pragma once

#include "tools/recorder/RecorderBehaviour.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace RecorderStandIn
{

/** The recorder-standin program's options. */
struct ProgramOptions
{
    uint32_t managerAddress = 0x7F000001;  // host byte order; loopback only by default
    std::vector<uint16_t> discoveryPorts;  // empty: the host's own list
    int model = 1;                         // 1, 3 or 4
    uint32_t number = 1;                   // device number
    std::string name = "Morvikon";
    std::string syncStatus = "0/0/0";      // "group/slave/count"
    int meterHz = 30;                      // 0: no meters
    uint32_t timeLimitMilliseconds = 0;    // 0: until a signal or "quit"
    int minutesLeft = 600;                 // recording time left, 0xF022
    std::string firmware = "4016";         // property 257
    uint32_t formatMilliseconds = 1000;    // a format's run
    bool formatFails = false;              // formats end failed (0xF050 2)
    bool madi = false;                     // MADI settings 0xB300-0xB332
    int bulkSongs = 0;                     // --bulk: songs in "/Bulk"
    std::vector<ListItem> clockOptions;    // --clock-options: items of 0xB000
    std::vector<ListItem> footswitchOptions; // --footswitch-options: items of 0xB001
    /** Starting values (--value 0xNNNN=V, repeatable), in their order. */
    std::vector<std::pair<uint16_t, std::string>> values;
};

enum class ParseResult
{
    kRun,
    kHelp,
    kBad,
};

/** Reads the command line; kBad names the offending option in error. */
ParseResult ParseProgramOptions(int argc, const char* const* argv, ProgramOptions& options, std::string& error);
/** The --help text. */
const char* UsageText() noexcept;
/** The behaviour's options as the program's options give them. */
RecorderBehaviour::Options BehaviourOptionsOf(const ProgramOptions& options);

/** The recorder's network side as the stand-in uses it: a device of maker
    14 with inputs #0-#4 on some host. Called with the stand-in's lock held,
    from the stand-in's loop or a host callback. */
class RecorderPort
{
  public:
    virtual ~RecorderPort() = default;
    /** Declares the device (again); false when it could not. */
    virtual bool Join() = 0;
    /** Withdraws the device. */
    virtual void Leave() = 0;
    /** Each report to the sources connected to its number's input. */
    virtual void SendReports(const std::vector<Report>& reports) = 0;
    /** A selector parameter's option list changed: items is the new list,
        what a listing request reads from now on; announce tells the
        sources of the change too. */
    virtual void PublishList(uint16_t number, const std::vector<ListItem>& items, bool announce) = 0;
};

/** The recorder stand-in's engine: the behaviour behind a port, one log
    line per command, the stdin script and the clock. Every entry point takes
    the engine's lock, so host callbacks and the program's loop may call it
    from any thread. */
class StandIn
{
  public:
    using LogSink = std::function<void(const std::string&)>;

    /** port and the sink outlive the engine. */
    StandIn(const RecorderBehaviour::Options& options, RecorderPort& port, LogSink log);

    /** A command that reached an input from source (its text form): logged,
        answered with its reports, or logged "rejected" with the reason and
        left unanswered. */
    void OnCommand(const Command& command, const std::string& source, uint64_t nowMilliseconds);
    /** A source asked the input to resend every value. */
    void OnRefreshRequest(int input);
    /** What time brings (positions, operations, meters), while joined. */
    void Tick(uint64_t nowMilliseconds);

    enum class ScriptResult
    {
        kContinue,
        kQuit,
    };
    /** One stdin line: "report 0xNNNN <value>", "file add PATH KIND",
        "file remove PATH" (either after "quiet": the changed listing is only
        published, not announced, so a refresh shows it), "leave", "join", "quit", "meter CH VALUE" (held in the
        meter reports, logged with the monotonic time it first goes out;
        "auto" frees it), "markers S,..." and "tracks I,..." (the loaded
        song's lists, announced as changed); blank lines and "#" comments are
        skipped, others are logged. */
    ScriptResult RunScriptLine(const std::string& line, uint64_t nowMilliseconds);

    /** Sets a parameter's value before the port reports anything; false
        for a number the recorder does not have. */
    bool SetStartingValue(uint16_t number, const std::string& value);

    bool IsJoined() const;
    /** The behaviour's answers, for the port's list and property queries. */
    std::vector<ListItem> GetList(uint16_t number) const;
    std::optional<std::string> GetProperty(uint16_t property) const;
    /** Every value of an input's parameters (what a resend reports). */
    std::vector<Report> AllValues(int input) const;
    /** Every parameter of an input, commands and meters included (the
        port's parameter table). */
    std::vector<Report> AllParameters(int input) const;

  private:
    void Send(const std::vector<Report>& reports);
    /** Publishes each changed list; announces it too while joined, unless quiet. */
    void Publish(const std::vector<uint16_t>& lists, bool quiet = false);
    /** "add PATH KIND" or "remove PATH" after "file". */
    void RunFileLine(const std::string& words, bool quiet);
    /** "meter", "markers" or "tracks" with the rest of the line in words. */
    void RunListLine(const std::string& verb, std::stringstream& words);

    mutable std::mutex mutex_;
    RecorderBehaviour behaviour_;
    RecorderPort& port_;
    LogSink log_;
    bool joined_ = true;
};

/** Sets the options' starting values (--value) on standIn, before its port
    opens; each number it has no parameter for is logged. */
void ApplyStartingValues(StandIn& standIn, const ProgramOptions& options, const StandIn::LogSink& log);

/** Reads stdin's lines on a thread of its own (polling, so that Stop ends
    it within 100 ms); lines are taken by the program's loop. */
class StdinLineReader
{
  public:
    /** fd: the descriptor to read (stdin). */
    explicit StdinLineReader(int fd);
    /** Stops and joins the thread. */
    ~StdinLineReader();
    StdinLineReader(const StdinLineReader&) = delete;
    StdinLineReader& operator=(const StdinLineReader&) = delete;

    /** The lines read so far, oldest first; emptied. */
    std::vector<std::string> TakeLines();
    /** True once the input ended. */
    bool IsAtEnd() const noexcept { return atEnd_.load(); }

  private:
    void Run();

    const int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> atEnd_{false};
    std::mutex mutex_;
    std::deque<std::string> lines_;
    std::thread thread_;
};

} // namespace RecorderStandIn
