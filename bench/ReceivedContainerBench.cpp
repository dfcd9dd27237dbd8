// The received-container path through the network-manager stand-in: one
// host floods addressed containers to another host's own device; the stand-in
// routes them by the declared device; the receiving host's protocol thread
// polls and dispatches them. Prints containers per second, losses, the flow
// stop cycles and the send-to-dispatch latency (median and p99).
//
// Run by hand: build/bench/received_container_bench [containers]

#include "host/core/ComputerMOXI.h"
#include "net/platform/MachineIdentifier.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMControlMessages.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr uint16_t kSignalCode = 0x7B01;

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

/** A desktop host that notes when each benchmark container reaches its
    dispatch and follows the manager's flow stop (the flooding side). */
class BenchHost final : public QVMOXI::CComputerMOXI
{
  public:
    BenchHost(const QVMOXI::ComputerMOXISettings& settings, std::vector<int64_t>* arrivals)
        : CComputerMOXI(settings), arrivals_(arrivals)
    {
    }

    // Runs on the receiving host's protocol thread, as its own handling does. Nothing here
    // allocates, because the stamps go into slots that main sized beforehand, and each message
    // still reaches the base class at the end.
    void OnPortMessage(QVMOXI::PortRoute route, const QVG::CQVContainerMessage& container,
                       QVG::CQVMessage_Generic& message) noexcept override
    {
        if (route == QVMOXI::PortRoute::LMFlowControl)
        {
            if (const auto* flow = dynamic_cast<const QVG::CQVMessage_LM_TransportFlowControl*>(&message))
            {
                const bool stop = flow->GetFlowFlag() != 0;
                // exchange() returns the previous state, so repeated stops count once until a go
                // arrives: stop, stop, go, stop makes two stop cycles.
                if (stop && !stopped.exchange(true))
                    stops.fetch_add(1);
                if (!stop)
                    stopped.store(false);
            }
        }
        const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(&message);
        if (arrivals_ != nullptr && signal != nullptr && signal->GetSignalCode() == kSignalCode)
        {
            // The sequence number travels as two 16-bit halves, low half first: 70000 is sent as
            // 4464 and 1, and read back as 4464 + 65536.
            const uint32_t sequence = signal->GetValue(0) | (static_cast<uint32_t>(signal->GetValue(1)) << 16);
            // A zero slot means "not arrived yet". Only the first arrival is stamped and counted,
            // so a duplicate changes neither the latency nor the total, and a number beyond the
            // vector is ignored.
            if (sequence < arrivals_->size() && (*arrivals_)[sequence] == 0)
            {
                (*arrivals_)[sequence] = Clock::now().time_since_epoch().count();
                // Raised after the stamp is written, so a thread that sees the new count also sees
                // the stamp that belongs to it.
                received.fetch_add(1);
            }
        }
        // Called last, so the base class's own work is not part of the measured latency.
        CComputerMOXI::OnPortMessage(route, container, message);
    }

    // Written on the protocol thread by the flow messages and polled by RunPhase's send loop,
    // hence atomic.
    std::atomic<bool> stopped{false};
    std::atomic<uint32_t> stops{0};
    std::atomic<uint32_t> received{0};

  private:
    // Null for the flooder, which then records no arrivals. Otherwise the vector belongs to main,
    // must outlive the host and must not be resized while the host runs.
    std::vector<int64_t>* const arrivals_;
};

// Returns null when the host could not be initialised. Otherwise the caller owns a reference and
// gives it back with Release(). The host is handed the address of adapters, so that object must
// live as long as the host.
BenchHost* MakeHost(const std::vector<uint16_t>& ports, QVG::IAdapterSource& adapters, std::vector<int64_t>* arrivals)
{
    QVMOXI::ComputerMOXISettings settings;
    settings.discovery.managerPorts = ports;
    settings.discovery.collectMilliseconds = 200;
    settings.discovery.periodMilliseconds = 100;
    settings.discovery.adapterSource = &adapters;
    auto* host = new BenchHost(settings, arrivals);
    return QVMOXI::InitializeOrDiscard(host) != nullptr ? host : nullptr;
}

bool WaitConnected(BenchHost& a, BenchHost& b)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(a.IsConnected() && b.IsConnected()))
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past the first quiet period
    return true;
}

// The identity is copied out under the host's lock, so the caller can use it after the lock is
// gone.
QVNS::DeviceID OwnDevice(BenchHost& host)
{
    host.Lock();
    const QVNS::DeviceID identity = host.GetDeviceManager().GetOwnDeviceID();
    host.Unlock();
    return identity;
}

// Takes its own copy, so sorting leaves the caller's latencies in sequence order. Input is in
// nanoseconds, the result in milliseconds.
double Percentile(std::vector<int64_t> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With 2000 values a fraction of 0.5 picks index 1000. A fraction of 1.0 would give 2000, one
    // past the end, so it is capped to 1999, the maximum.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return static_cast<double>(values[index]) / 1e6;
}

struct PhaseResult
{
    uint32_t refused = 0;
    uint32_t received = 0;
    // From the start of the phase to the last dispatch; sendSeconds covers the send loop alone.
    double seconds = 0;
    double sendSeconds = 0;
    // In nanoseconds, with entries only for containers that arrived.
    std::vector<int64_t> latencies;
};

/** Sends count containers from flooder to receiver's own device, gapMicros
    apart (0: as fast as the link takes them), holding back while the
    manager asks the flooder to stop; waits (bounded) for them to arrive. */
PhaseResult RunPhase(BenchHost& flooder, BenchHost& receiver, std::vector<int64_t>& arrivals, uint32_t count,
                     uint32_t gapMicros)
{
    PhaseResult result;
    // Each phase numbers its containers from 0, so stamps left from the phase before would make
    // the receiver ignore the new arrivals. The vector must hold at least count entries.
    std::fill(arrivals.begin(), arrivals.end(), 0);
    receiver.received.store(0);
    std::vector<int64_t> sent(count, 0);
    const QVNS::DeviceID from = OwnDevice(flooder);
    const QVNS::DeviceID to = OwnDevice(receiver);
    const auto begin = Clock::now();
    for (uint32_t sequence = 0; sequence < count; ++sequence)
    {
        // The limit applies to each container anew: if the stop lasts longer than 10 s, this
        // container is sent regardless, so a missing go cannot hang the run.
        const auto waitLimit = Clock::now() + std::chrono::seconds(10);
        while (flooder.stopped.load() && Clock::now() < waitLimit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Wake-up times are counted from begin, not from the previous send, so delays do not add
        // up: at a gap of 1000, container 500 is due 500 ms after begin. The 64-bit product keeps
        // long runs from wrapping.
        if (gapMicros != 0)
            std::this_thread::sleep_until(begin + std::chrono::microseconds(static_cast<uint64_t>(gapMicros) * sequence));
        QVG::CQVContainerMessage container;
        flooder.Lock();
        const bool built = QVG::AddSMSignalTo(container, 0, from, to, kSignalCode, static_cast<uint16_t>(sequence),
                                              static_cast<uint16_t>(sequence >> 16), 0, 0, nullptr,
                                              QVNS::kNullEndpoint) != nullptr;
        // Stamped once the container is built and the lock is held, so neither is part of the
        // latency; the time inside SendContainer is.
        sent[sequence] = Clock::now().time_since_epoch().count();
        // A container that could not be built is never sent and counts as refused too.
        result.refused += built && flooder.SendContainer(container, false) ? 0 : 1;
        flooder.Unlock();
    }
    const auto sentAll = Clock::now();
    const auto deadline = sentAll + std::chrono::seconds(20);
    // Refused containers never arrive, so they are added here; without them a single refusal would
    // cost the whole 20 s.
    while (receiver.received.load() + result.refused < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t last = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Refused or lost: it has no arrival time, so it must not enter the latencies.
        if (arrivals[i] == 0)
            continue;
        result.latencies.push_back(arrivals[i] - sent[i]);
        if (getenv("BENCH_DEBUG") != nullptr && arrivals[i] - sent[i] > 20000000)
            std::printf("slow %u %.1f ms\n", i, static_cast<double>(arrivals[i] - sent[i]) / 1e6);
        last = std::max(last, arrivals[i]);
    }
    result.received = receiver.received.load();
    result.seconds = static_cast<double>(last - begin.time_since_epoch().count()) / 1e9;
    result.sendSeconds = std::chrono::duration<double>(sentAll - begin).count();
    return result;
}

void Print(const char* name, uint32_t count, const PhaseResult& result)
{
    // Lost is what was neither refused nor dispatched: of 100000 sent, 40 refused and 99950
    // dispatched leave 10 lost.
    std::printf("%s: sent %u, refused by the link %u, dispatched %u, lost %u\n", name, count, result.refused,
                result.received, count - result.refused - result.received);
    std::printf("%s: %.0f containers/s over %.3f s (sending took %.3f s)\n", name,
                result.seconds > 0 ? result.received / result.seconds : 0.0, result.seconds, result.sendSeconds);
    std::printf("%s: latency send->dispatch median %.3f ms, p99 %.3f ms, max %.3f ms\n", name,
                Percentile(result.latencies, 0.5), Percentile(result.latencies, 0.99),
                Percentile(result.latencies, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    const uint32_t floodCount = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const uint32_t pacedCount = 2000;
    const uint32_t pacedGapMicros = 1000;
    // The final 0 keeps a value already set in the environment. This comes before any thread
    // starts, since setenv must not run beside threads that read the environment.
    setenv(QVG::kMachineIDFolderVariable, "/tmp", 0);

    KsrStandIn::Options options;
    // Port 0 lets the system choose a free port, so the hosts are given the real ports from
    // GetDiscoveryPorts() after Open().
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
    // The thread uses standIn and stopStandIn by reference, so it has to be joined before either
    // goes out of scope.
    std::thread serving([&] { standIn.Run(stopStandIn); });

    NoAdapters adapters;
    // Sized once for the larger phase, as both share it: an argument of 500 still gives 2000 slots
    // for the paced phase.
    std::vector<int64_t> arrivals(std::max(floodCount, pacedCount), 0);
    BenchHost* flooder = MakeHost(standIn.GetDiscoveryPorts(), adapters, nullptr);
    BenchHost* receiver = MakeHost(standIn.GetDiscoveryPorts(), adapters, &arrivals);
    // 1 stays when the hosts could not be made or connected; 2 means containers were lost.
    int status = 1;
    if (flooder != nullptr && receiver != nullptr)
    {
        static_cast<void>(flooder->Start());
        static_cast<void>(receiver->Start());
        if (WaitConnected(*flooder, *receiver))
        {
            const PhaseResult flood = RunPhase(*flooder, *receiver, arrivals, floodCount, 0);
            Print("flood", floodCount, flood);
            std::printf("flood: flow stops from the manager %u, link stop frames of the receiver %u, "
                        "highest receive queue %u\n",
                        flooder->stops.load(), receiver->GetLink()->GetFlowStopCount(),
                        receiver->GetLink()->GetHighestQueueLength());
            // Clears what the flood left behind, so the longest times printed below belong to the
            // paced phase alone.
            for (auto probe : {QVMOXI::CMOXICore::kProbeWholeStep, QVMOXI::CMOXICore::kProbeDispatch})
                receiver->GetProbe(probe).Reset();
            receiver->GetCoreLock().GetStatistics().Reset();
            receiver->GetWakeEvent().GetStatistics().Reset();
            const PhaseResult paced = RunPhase(*flooder, *receiver, arrivals, pacedCount, pacedGapMicros);
            Print("paced 1/ms", pacedCount, paced);
            if (getenv("BENCH_DEBUG") != nullptr)
            {
                using Core = QVMOXI::CMOXICore;
                std::printf("receiver longest: step %llu, dispatch %llu, lock wait %llu, wake latency %llu (us)\n",
                            static_cast<unsigned long long>(receiver->GetProbe(Core::kProbeWholeStep).GetMaximum()),
                            static_cast<unsigned long long>(receiver->GetProbe(Core::kProbeDispatch).GetMaximum()),
                            static_cast<unsigned long long>(receiver->GetCoreLock().GetStatistics().GetMaximum()),
                            static_cast<unsigned long long>(receiver->GetWakeEvent().GetStatistics().GetMaximum()));
            }
            // Refusals do not fail the run, since the sender knew of them; only containers that
            // were accepted and never dispatched do.
            const bool whole = flood.received + flood.refused == floodCount && paced.received + paced.refused == pacedCount;
            status = whole ? 0 : 2;
        }
        else
        {
            std::fprintf(stderr, "the hosts did not connect\n");
        }
    }
    if (flooder != nullptr)
        flooder->Release();
    if (receiver != nullptr)
        receiver->Release();
    stopStandIn.store(true);
    serving.join();
    return status;
}
