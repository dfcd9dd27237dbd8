#pragma once

// What the two-host speed programs share: hosts on loopback only, bounded
// polling and percentiles.

#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/PosixIPHelper.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Bench
{

using Clock = std::chrono::steady_clock;

inline int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

/** No adapter: the hosts search loopback only. */
class NoAdapters final : public QVG::IAdapterSource
{
  public:
    uint32_t GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept override
    {
        pairs.clear();
        return 0;
    }
};

/** A host that finds the stand-in on ports (loopback) and hears every declaration. */
inline QVNS::IMOXI* MakeHost(const std::vector<uint16_t>& ports, QVG::IAdapterSource& adapters)
{
    QVMOXI::ComputerMOXISettings settings;
    settings.discovery.managerPorts = ports;
    settings.discovery.collectMilliseconds = 200;
    settings.discovery.periodMilliseconds = 100;
    settings.discovery.adapterSource = &adapters;
    QVNS::IMOXI* host = QVMOXI::CreateMOXI(settings);
    if (host != nullptr)
        host->SetDeclarationFilter(false, true);
    return host;
}

/** Polls until condition holds or the time is up; true when it held. */
template <class Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline int64_t Percentile(std::vector<int64_t> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

/** The last line of a latency program: "<what> <arrived>/<sent> median_us
    <m> p99_us <p> per_s <r>", rates over `seconds`. */
inline std::string LatencyLine(const char* what, const std::vector<int64_t>& latencies, unsigned long sent,
                               double seconds)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %zu/%lu median_us %lld p99_us %lld per_s %.0f", what, latencies.size(), sent,
                  static_cast<long long>(Percentile(latencies, 0.5)),
                  static_cast<long long>(Percentile(latencies, 0.99)),
                  static_cast<double>(latencies.size()) / seconds);
    return text;
}

/** The network-manager stand-in serving on loopback while run(ports) runs
    (ports: its discovery ports); run's exit code, or 1 when the stand-in
    could not open its ports. */
template <class Run> int WithStandIn(Run run)
{
    setenv(QVG::kMachineIDFolderVariable, "/tmp", 0);
    KsrStandIn::Options options;
    options.discoveryPorts = {0};
    options.tcpPort = 0;
    options.timeLimitMilliseconds = 300000;
    KsrStandIn::NetworkManager standIn(options, nullptr);
    if (!standIn.Open())
    {
        std::fprintf(stderr, "the stand-in could not open its ports\n");
        return 1;
    }
    std::atomic<bool> stopStandIn{false};
    std::thread serving([&] { standIn.Run(stopStandIn); });
    const int status = run(standIn.GetDiscoveryPorts());
    stopStandIn.store(true);
    serving.join();
    return status;
}

/** The network-manager stand-in on loopback and two hosts through it:
    run(hostA, hostB, line) does the measuring and returns the exit code;
    line (its result, or the fallback) is printed last. 1 when the stand-in
    or a host could not start. */
template <class Run> int RunTwoHosts(std::string line, Run run)
{
    const int status = WithStandIn([&](const std::vector<uint16_t>& ports) {
        NoAdapters adapters;
        QVNS::IMOXI* hostA = MakeHost(ports, adapters);
        QVNS::IMOXI* hostB = MakeHost(ports, adapters);
        const int result = hostA != nullptr && hostB != nullptr ? run(*hostA, *hostB, line) : 1;
        if (hostA != nullptr)
            hostA->Release();
        if (hostB != nullptr)
            hostB->Release();
        return result;
    });
    std::printf("%s\n", line.c_str()); // last, after the hosts' own log lines
    return status;
}

} // namespace Bench
