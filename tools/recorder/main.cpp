// recorder-standin: a recorder of the Morvik family for running the remote
// control on one machine. A host of our stack seeks the network manager at
// one address (127.0.0.1 by default, never a broadcast) and declares the
// recorder with its inputs #0-#4. Stdin lines script reports; it stops on
// SIGINT/SIGTERM, "quit" or after --time-limit seconds.

#include "tools/ksr/BoundedLogWriter.h"
#include "tools/recorder/HostRecorderPort.h"
#include "tools/recorder/RecorderStandIn.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace
{

std::atomic<bool> stopRequested{false};

void OnStopSignal(int)
{
    stopRequested.store(true);
}

constexpr auto kLoopStep = std::chrono::milliseconds(5);

} // namespace

int main(int argc, char** argv)
{
    RecorderStandIn::ProgramOptions options;
    std::string error;
    const RecorderStandIn::ParseResult parsed = RecorderStandIn::ParseProgramOptions(argc, argv, options, error);
    if (parsed != RecorderStandIn::ParseResult::kRun)
    {
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        std::puts(RecorderStandIn::UsageText());
        return parsed == RecorderStandIn::ParseResult::kHelp ? 0 : 2;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);

    KsrStandIn::BoundedLogWriter writer(STDOUT_FILENO);
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [started] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    const auto log = [&writer, &elapsed](const std::string& line) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%10.3f  ", static_cast<double>(elapsed()) / 1000.0);
        writer.Write(stamp + line);
    };

    RecorderStandIn::HostRecorderPort port(options, log);
    RecorderStandIn::StandIn standIn(RecorderStandIn::BehaviourOptionsOf(options), port, log);
    RecorderStandIn::ApplyStartingValues(standIn, options, log);
    if (!port.Open(standIn))
        return 1;
    RecorderStandIn::StdinLineReader script(STDIN_FILENO);
    bool quit = false;
    while (!quit && !stopRequested.load()
           && (options.timeLimitMilliseconds == 0 || elapsed() < options.timeLimitMilliseconds))
    {
        for (const RecorderStandIn::HostRecorderPort::Arrival& arrival : port.TakeArrivals())
            standIn.OnCommand(arrival.command, arrival.source, elapsed());
        for (const std::string& line : script.TakeLines())
            quit = quit || standIn.RunScriptLine(line, elapsed()) == RecorderStandIn::StandIn::ScriptResult::kQuit;
        standIn.Tick(elapsed());
        std::this_thread::sleep_for(kLoopStep);
    }
    log("stopping");
    return 0;
}
