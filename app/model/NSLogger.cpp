/*
 * Works out the dated log path and the session banner, then leaves opening, trimming and writing
 * to the JUCE file logger it derives from. The default constructor gathers the name and folders
 * and delegates to the explicit one, so both build the path the same way. LogTimestamped uses no
 * NSLogger object: it formats one line and passes it to whichever logger is current.
 */
#include "app/model/NSLogger.h"

#include <juce_events/juce_events.h>

namespace
{

const char* const kDefaultApplicationName = "Zorvane";

juce::String RunningApplicationName()
{
    // Null when no application object exists, as in a console program; the fallback name then also
    // names the log folder.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationName();
    return kDefaultApplicationName;
}

juce::String MakeBanner()
{
    return "====================\r\nNEW SESSION: " + FormatLogClock(juce::Time::getCurrentTime())
           + "\r\n====================\r\n";
}

} // namespace

juce::String FormatLogClock(const juce::Time& localTime)
{
    return juce::String(localTime.getHours()) + ":" + juce::String(localTime.getMinutes()).paddedLeft('0', 2)
           + ":" + juce::String(localTime.getSeconds()).paddedLeft('0', 2);
}

juce::File NSLogger::GetDefaultStateFolder()
{
    const juce::String fromEnvironment = juce::SystemStats::getEnvironmentVariable("XDG_STATE_HOME", {});
    if (juce::File::isAbsolutePath(fromEnvironment))
        return juce::File(fromEnvironment);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/state");
}

juce::File NSLogger::GetDailyFile(const juce::String& applicationName, const juce::File& stateFolder,
                                  const juce::Time& localDate)
{
    // 5 March 2024 gives "20240305.txt". The constructor picks the file once, so a run that passes
    // midnight stays in the file of its first day.
    return stateFolder.getChildFile(applicationName).getChildFile("Log").getChildFile(
        localDate.formatted("%Y%m%d") + ".txt");
}

NSLogger::NSLogger()
    : NSLogger(RunningApplicationName(), GetDefaultStateFolder(),
               juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory))
{
}

NSLogger::NSLogger(const juce::String& applicationName, const juce::File& stateFolder,
                   const juce::File& userDataFolder)
    : juce::FileLogger(GetDailyFile(applicationName, stateFolder, juce::Time::getCurrentTime()), MakeBanner(),
                       kMaximumInitialFileSize)
{
    // A file the profile kept from older versions; its absence is no error.
    userDataFolder.getChildFile(applicationName).getChildFile("Log").getChildFile("perfCounters.txt").deleteFile();
}

void LogTimestamped(const juce::String& message)
{
    // The clock text stops at whole seconds; the counter separates lines within one, as in
    // "9:05:07:81234.567> text".
    juce::Logger::writeToLog(FormatLogClock(juce::Time::getCurrentTime()) + ":"
                             + juce::String(juce::Time::getMillisecondCounterHiRes(), 3) + "> " + message);
}
