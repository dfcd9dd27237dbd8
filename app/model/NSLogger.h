#pragma once

#include <juce_core/juce_core.h>

/** The program's daily log file: <state folder>/<application>/Log/YYYYMMDD.txt,
    trimmed to its last 128 KiB when opened, with a "NEW SESSION" banner per
    run. Also deletes a stale "perfCounters.txt" from the user's
    application-data folder. Never installed as the current logger: only the
    banners go into the file. */
class NSLogger : public juce::FileLogger
{
  public:
    static constexpr juce::int64 kMaximumInitialFileSize = 128 * 1024;

    /** Uses the running application's name ("Zorvane" without one), the
        user's state folder and application-data folder. Message thread. */
    NSLogger();

    /** Explicit application name and folders (tests). */
    NSLogger(const juce::String& applicationName, const juce::File& stateFolder,
             const juce::File& userDataFolder);

    /** $XDG_STATE_HOME, or ~/.local/state when it is unset or not absolute. */
    static juce::File GetDefaultStateFolder();
    /** The daily file for the given local date. */
    static juce::File GetDailyFile(const juce::String& applicationName, const juce::File& stateFolder,
                                   const juce::Time& localDate);

  private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NSLogger)
};

/** The local time as the log lines show it: hours without a leading zero,
    two-digit minutes and seconds, 24-hour clock ("9:05:07"). */
juce::String FormatLogClock(const juce::Time& localTime);

/** "<H:MM:SS>:<high-resolution millisecond counter, 3 decimals>> <message>"
    to the framework's current logger, or the debugger output when none is
    installed. Any thread. */
void LogTimestamped(const juce::String& message);
