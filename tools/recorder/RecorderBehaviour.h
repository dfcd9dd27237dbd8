#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace RecorderStandIn
{

/** Parameter kinds as the wire names them. */
enum class Kind : uint16_t
{
    Modifier = 1,
    Selector = 2,
    Text = 4,
};

/** A value the recorder reports (or announces as a changed list). */
struct Report
{
    uint16_t number = 0;
    Kind kind = Kind::Text;
    uint16_t value = 0;
    std::string text;
};

/** One item of a selector parameter's option list. */
struct ListItem
{
    uint16_t value = 0;
    std::string text;
};

/** A command as it reaches one of the recorder's inputs #0-#4. */
struct Command
{
    int input = 0;
    uint16_t number = 0;
    Kind kind = Kind::Selector;
    uint16_t value = 0;
    std::string text;
};

/** What the recorder did with a command. */
struct Outcome
{
    bool accepted = false;
    std::string reason; // why it was rejected
    std::vector<Report> reports;
    std::vector<uint16_t> changedLists; // option lists to announce as changed
};

/** How the recorder behaves, with no network in it: commands in, reports
    out, on a clock the caller drives. Its own parameter table: nothing here
    comes from the application's model, so a fault cannot pass on both sides.
    Not thread-safe: one caller (the stand-in's protocol step). */
class RecorderBehaviour
{
  public:
    struct Options
    {
        int model = 1;                 // 1, 3 or 4
        std::string syncStatus = "0/0/0"; // property 0xFF88
        int meterHz = 30;              // 0: no meter reports
        std::string ipAddress = "127.0.0.1";
        std::string macAddress = "02:00:00:00:00:0e";
        std::string firmware = "4016";
        int minutesLeft = 600;         // 0xF022 at start
        uint32_t formatMilliseconds = 1000; // a format's run
        bool formatFails = false;      // a format ends with 0xF050 2, not 3
        bool madi = false;             // MADI settings 0xB300-0xB332
        int bulkSongs = 0;             // songs added in the folder "/Bulk"
        std::vector<ListItem> clockOptions;      // items of 0xB000; empty: the usual four
        std::vector<ListItem> footswitchOptions; // items of 0xB001; empty: the usual four
        int64_t clockStartSeconds = 0; // the recorder clock at start; 0: the system's time
    };

    explicit RecorderBehaviour(const Options& options);

    /** Takes a command at time now (ms): stores, answers, or rejects it with
        the reason (unknown number, wrong kind, wrong input). */
    Outcome Handle(const Command& command, uint64_t nowMilliseconds);

    /** Every value the parameters of one input report (a resend request). */
    std::vector<Report> AllValues(int input) const;
    /** Every parameter of one input, commands and meters included, with
        its kind (and its value where it has one). */
    std::vector<Report> AllParameters(int input) const;

    /** What time brings: the running position each second, a pending
        operation's end, the meters at their rate. */
    std::vector<Report> Tick(uint64_t nowMilliseconds);

    /** A scripted report: the number's kind from the table, the value or
        text from the words ("report 0xF060 1A,2B", "report 0xE003 65535"),
        kept as the parameter's value. Nothing when the number is not the
        recorder's. */
    std::optional<Report> ApplyScriptedReport(uint16_t number, const std::string& valueText);

    /** Adds a file or folder to the drive (missing parent folders with it):
        kind is an entry kind (0x1000 folder ... 0x7000); rejected with the
        reason for a bad path or kind or a path that exists. changedLists
        names the lists whose listing changed. */
    Outcome AddFile(const std::string& path, uint16_t kind);
    /** Removes a file or folder (and all under it) from the drive, as
        AddFile reports. */
    Outcome RemoveFile(const std::string& path);

    /** The option list of a selector parameter (empty for others). */
    std::vector<ListItem> GetList(uint16_t number) const;

    /** The device properties the recorder answers (261, 5, 257, 0xFF88). */
    std::optional<std::string> GetProperty(uint16_t property) const;

    /** The input a number belongs to by its high byte; -1 for none. */
    static int InputOfNumber(uint16_t number) noexcept;
    /** "input #n, <source>, 0xXXXX, <kind>, <value>" with control characters
        replaced: the stand-in's log line for a command. */
    static std::string DescribeCommand(const Command& command, const std::string& source);
    static const char* KindName(Kind kind) noexcept;
    /** The text with control characters replaced by "?", for log lines. */
    static std::string Printable(const std::string& text);

    /** "meter <ch> <value>" holds a channel's level in the periodic meter
        reports, "meter <ch> auto" frees it; false for a bad channel or value. */
    bool HoldMeter(const std::string& channelText, const std::string& valueText);
    /** The held channels whose value went out for the first time in the last
        Tick, with that value; emptied. */
    std::vector<std::pair<int, int>> TakeFirstHeldMeterReports();
    /** "markers <s,...>" and "tracks <i,...>": replace the loaded song's marker
        list (0xF00B) or track list (0xF00A); the number of the changed list,
        none for bad words. */
    std::optional<uint16_t> ReplaceSongList(const std::string& verb, const std::string& items);

    int GetTransportState() const noexcept { return transportState_; }
    int GetPosition() const noexcept { return position_; }

  private:
    struct PlaylistEntry
    {
        std::string songPath;
        int number1 = 0; // reported as 0xF032 while the item plays
        int number2 = 0; // reported as 0xF033
    };
    /** A folder, song or playlist of the drive, by its full path. */
    struct File
    {
        std::string path;
        uint16_t kind = 0; // 0x1000 folder, 0x2000 stereo, 0x3000 multitrack, 0x5000 playlist, ...
        int length = 0;
        std::vector<int> markers;
        int tracks = 24;
        std::vector<PlaylistEntry> items; // a playlist's songs
    };
    struct Entry
    {
        std::string path;
        uint16_t kind = 0;
        bool operator==(const Entry& other) const { return path == other.path && kind == other.kind; }
    };

    using Handler = void (RecorderBehaviour::*)(const Command&, Outcome&);
    struct Row
    {
        Kind kind;
        bool acceptsCommands;
        Handler handler; // null: stored and reported back
    };

    void BuildTables();
    /** The MADI rows: input, mode, frame, then each block routed to itself. */
    void AddMADIRows();
    const Row* FindRow(uint16_t number) const;
    Report ValueOf(uint16_t number) const;
    void Store(const Command& command);

    void OnTransportKey(const Command& command, Outcome& outcome);
    void OnLocate(const Command& command, Outcome& outcome);
    void OnLoopPoint(const Command& command, Outcome& outcome);
    void OnToggle(const Command& command, Outcome& outcome);
    void OnDateTime(const Command& command, Outcome& outcome);
    void OnOperation(const Command& command, Outcome& outcome);
    void OnAcknowledgeErrors(const Command& command, Outcome& outcome);
    void OnBrowse(const Command& command, Outcome& outcome);
    void OnDelete(const Command& command, Outcome& outcome);
    void OnPlaylistItem(const Command& command, Outcome& outcome);
    void OnExitPlaylist(const Command& command, Outcome& outcome);

    void ReportPosition(std::vector<Report>& out) const;
    /** A second of recording: 0xF021 up, and 0xF022 down each minute. */
    void CountRecordingSecond(std::vector<Report>& out);
    void BuildDrive();
    const File* FindFile(const std::string& path) const;
    /** Loads a song: its texts, 0xF012, the transport state and position. */
    void LoadSong(const File& song, int transportState, std::vector<Report>& out);
    void StartPlaylist(const File& playlist, Outcome& outcome);
    /** Loads item (1-based) of the playlist and reports it as playing. */
    void PlayItem(uint16_t item, int transportState, Outcome& outcome);
    void LeavePlaylist(Outcome& outcome);
    void SetText(uint16_t number, const std::string& text, std::vector<Report>& out);
    std::vector<Entry> Listing() const;
    /** The listing lists when the listing differs from before. */
    void NoteListingChange(const std::vector<Entry>& before, Outcome& outcome) const;
    std::string ClockText() const;

    Options options_;
    std::map<uint16_t, Row> rows_;
    std::map<uint16_t, Report> values_;             // the last value of every parameter
    std::map<uint16_t, std::vector<ListItem>> lists_;

    int transportState_ = 0;
    int position_ = 0;
    int recordedSeconds_ = 0; // 0xF021 while recording
    uint64_t operationMilliseconds_ = 0; // the pending operation's run
    int minutesLeft_ = 0;     // 0xF022
    uint64_t lastSecond_ = 0;
    uint64_t lastMeters_ = 0;
    uint64_t meterPhase_ = 0;
    std::optional<std::pair<uint64_t, int>> pendingOperation_; // (due time, final status)

    std::vector<File> drive_; // in listing order
    std::string currentFolder_ = "/";
    File loaded_;             // the current song, kept when its file goes
    bool playlistMode_ = false;
    std::string playlistName_;
    std::vector<PlaylistEntry> playlist_;
    int64_t clockSeconds_ = 0; // the recorder clock, seconds since 1970
    // Scripted meters: a held value per channel (-1: the wave), and whether
    // it went out since it was set.
    std::vector<int> heldMeters_ = std::vector<int>(24, -1);
    std::vector<bool> heldMeterSent_ = std::vector<bool>(24, false);
    std::vector<std::pair<int, int>> firstHeldReports_;
    std::optional<std::vector<int>> scriptedTracks_; // replaces the loaded song's track count
};

} // namespace RecorderStandIn
