/*
 * Turns the arguments and one environment variable into two flags; the first unknown argument ends
 * the parse, and flags set before it stay set.
 */
#include "app/shell/ProgramOptions.h"

bool ProgramOptions::Parse(const juce::StringArray& arguments)
{
    softwareRenderer = juce::SystemStats::getEnvironmentVariable("MORVIK_SOFTWARE_RENDERER", {}) == "1";
    for (const auto& argument : arguments)
    {
        if (argument == "--software-renderer")
            softwareRenderer = true;
        else if (argument == "--loopback-only")
            loopbackOnly = true;
        else
            return false;
    }
    return true;
}
