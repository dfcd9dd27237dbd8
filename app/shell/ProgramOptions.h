#pragma once

#include <juce_core/juce_core.h>

/** The program's command line. */
struct ProgramOptions
{
    /** Engine 0 from the start and after every wake; OpenGL never attached. */
    bool softwareRenderer = false;
    /** Discovery sends only to loopback: nothing is broadcast. */
    bool loopbackOnly = false;

    /** Reads `arguments` (without the program name) and the environment's
        MORVIK_SOFTWARE_RENDERER=1; false for any other option. */
    bool Parse(const juce::StringArray& arguments);

    static constexpr const char* kUsage =
        "usage: morvikon-remote [--software-renderer] [--loopback-only]\n"
        "  --software-renderer  draw without OpenGL (also MORVIK_SOFTWARE_RENDERER=1)\n"
        "  --loopback-only      search the network manager on this computer only\n";
};
