// ksr-standin: a network manager for running the host stack on one machine.
// Answers discovery on loopback by default and relays containers between the
// hosts that connect. Stops on SIGINT/SIGTERM or after --time-limit seconds.

#include "tools/ksr/BoundedLogWriter.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{

// Shared between the signal handler and the serving loop, which gets it by reference from main and
// polls it.
std::atomic<bool> stopRequested{false};

// The handler only stores a flag, because very little else may be done inside a signal handler;
// logging and closing sockets are left to the normal flow after Run notices it.
void OnStopSignal(int)
{
    stopRequested.store(true);
}

// The defaults in this text are typed by hand, so a change to the initial values in Options has to
// be repeated here.
void PrintUsage()
{
    std::puts("usage: ksr-standin [options]\n"
              "  --address A             IPv4 address to listen on (default 127.0.0.1)\n"
              "  --discovery-ports P,..  UDP ports answering KSRSRCH (default 42857,51682,52345,65123)\n"
              "  --tcp-port P            TCP port of the link (default 42860)\n"
              "  --score N               score announced in KSRINFO (default 100)\n"
              "  --type-word N           type word announced (default 0x9100)\n"
              "  --host-limit N          host limit announced, 0 = none (default 0)\n"
              "  --time-limit S          stop after S seconds (default: run until a signal)\n"
              "  --quiet                 log only connections, errors and counters\n"
              "  --help                  this text");
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so 0x9100 works and 010 means 8.
// errno is cleared first because strtoul sets it on overflow but does not reset it on success.
// Empty text fails on end == text, trailing characters fail on *end, and "-1" wraps to a huge
// value that the maximum rejects.
bool ParseNumber(const char* text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && value <= maximum;
}

// Takes 1 to 16 ports. "42857,0" gives two entries, while "42857," fails because the item after
// the comma is empty. A seventeenth item ends the loop and returns false. The defaults are cleared
// first, so a given list replaces them; on failure ports may hold a partial list.
bool ParsePorts(const char* text, std::vector<uint16_t>& ports)
{
    ports.clear();
    std::string list(text);
    size_t start = 0;
    while (start <= list.size() && ports.size() < 16)
    {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned long port = 0;
        if (!ParseNumber(item.c_str(), 65535, port))
            return false;
        ports.push_back(static_cast<uint16_t>(port));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
    return false;
}

enum class Parsed
{
    kRun,
    kHelp,
    kBad,
};

Parsed ParseOptions(int argc, char** argv, KsrStandIn::Options& options)
{
    // Arguments are handled in order and parsing stops at the first help or bad option; a repeated
    // option overwrites its earlier value. Options without a value must be tested before the
    // argument that follows is consumed as one.
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h")
            return Parsed::kHelp;
        if (name == "--quiet")
        {
            options.quiet = true;
            continue;
        }
        if (i + 1 >= argc)
            return Parsed::kBad;
        const char* value = argv[++i];
        unsigned long number = 0;
        if (name == "--address")
        {
            in_addr address{};
            if (inet_pton(AF_INET, value, &address) != 1)
                return Parsed::kBad;
            options.address = ntohl(address.s_addr);
        }
        else if (name == "--discovery-ports")
        {
            if (!ParsePorts(value, options.discoveryPorts))
                return Parsed::kBad;
        }
        else if (name == "--tcp-port" && ParseNumber(value, 65535, number))
            options.tcpPort = static_cast<uint16_t>(number);
        else if (name == "--score" && ParseNumber(value, 65535, number))
            options.score = static_cast<uint16_t>(number);
        else if (name == "--type-word" && ParseNumber(value, 65535, number))
            options.typeWord = static_cast<uint16_t>(number);
        else if (name == "--host-limit" && ParseNumber(value, 65535, number))
            options.hostLimit = static_cast<uint16_t>(number);
        else if (name == "--time-limit" && ParseNumber(value, 7 * 24 * 3600, number))
            options.timeLimitMilliseconds = static_cast<uint32_t>(number * 1000);
        else
            return Parsed::kBad;
    }
    return Parsed::kRun;
}

} // namespace

int main(int argc, char** argv)
{
    KsrStandIn::Options options;
    const Parsed parsed = ParseOptions(argc, argv, options);
    if (parsed != Parsed::kRun)
    {
        PrintUsage();
        // Exit status 0 is for requested help, 2 for a bad command line, and 1 further down for a
        // failed Open.
        return parsed == Parsed::kHelp ? 0 : 2;
    }
    // Installed before Open, so that a stop signal during start-up is kept in the flag and ends
    // Run. SIGPIPE is ignored so that writing to a closed socket or pipe returns an error instead
    // of ending the process.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // The log goes out on a thread of its own: an output nobody reads (a
    // full pipe) costs log lines, never the serving of hosts.
    KsrStandIn::BoundedLogWriter writer(STDOUT_FILENO);
    // The steady clock keeps the stamps from jumping when the system time is changed. The callback
    // refers to writer, which is declared before manager and so is destroyed after it.
    const auto started = std::chrono::steady_clock::now();
    KsrStandIn::NetworkManager manager(options, [started, &writer](const std::string& line) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        char stamp[32];
        // Elapsed milliseconds are printed as seconds in a column ten wide: 12345 ms becomes "
        // 12.345  ".
        std::snprintf(stamp, sizeof stamp, "%10.3f  ", static_cast<double>(elapsed.count()) / 1000.0);
        writer.Write(stamp + line);
    });
    if (!manager.Open())
        return 1;
    manager.Run(stopRequested);
    return 0;
}
