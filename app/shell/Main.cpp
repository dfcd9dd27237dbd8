// The program entry: options and the display are checked before the
// framework starts; then the application runs the message loop.
#include "app/shell/MorvikonRemoteApplication.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

// At file scope because the framework's creation hook is a plain function pointer without
// arguments: main() fills it, CreateApplication() reads it.
ProgramOptions programOptions;

juce::JUCEApplicationBase* CreateApplication()
{
    return new MorvikonRemoteApplication(programOptions);
}

// Runs in signal context, so what it calls must be async-signal-safe.
void OnTerminate(int)
{
    MorvikonRemoteApplication::RequestTermination();
}

bool DisplayOpens()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    if (!programOptions.Parse(arguments))
    {
        std::fputs(ProgramOptions::kUsage, stderr);
        // Exit code 2 means bad options, 1 a display that does not open.
        return 2;
    }
    if (!DisplayOpens())
    {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "morvikon-remote: cannot open the X display \"%s\"\n", name != nullptr ? name : "");
        return 1;
    }
    // Handler and hook must be set before the framework's main(), which creates the application
    // through createInstance and returns when the message loop ends.
    std::signal(SIGTERM, OnTerminate);
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
