#pragma once

#include <juce_core/juce_core.h>

/** Captures what the framework's logger is given while it exists. One at a
    time; the logged-from thread may differ from the test's. */
class LogLines : public juce::Logger
{
public:
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }

    /** A copy of the lines logged so far. */
    juce::StringArray Get() const
    {
        const juce::ScopedLock hold(lock);
        return lines;
    }

    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock hold(lock);
        lines.add(message);
    }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};
