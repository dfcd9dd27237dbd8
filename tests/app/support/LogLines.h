#pragma once

#include <juce_core/juce_core.h>

/** Hands `message` to `logger` (may be null) as the framework would. */
inline void PassToLogger(juce::Logger* logger, const juce::String& message)
{
    struct Access : juce::Logger
    {
        static void Pass(juce::Logger& to, const juce::String& text) { (to.*(&Access::logMessage))(text); }
    };
    if (logger != nullptr)
        Access::Pass(*logger, message);
}

/** Captures what the framework's logger is given while it exists, and passes
    it on to the logger it replaced (restored at the end). The logged-from
    thread may differ from the test's. */
class LogLines : public juce::Logger
{
public:
    LogLines() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(previous); }

    /** A copy of the lines logged so far. */
    juce::StringArray Get() const
    {
        const juce::ScopedLock hold(lock);
        return lines;
    }

    void logMessage(const juce::String& message) override
    {
        {
            const juce::ScopedLock hold(lock);
            lines.add(message);
        }
        PassToLogger(previous, message);
    }

private:
    juce::Logger* const previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
