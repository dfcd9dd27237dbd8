// Value-report latency between two hosts through the network-manager
// stand-in on 127.0.0.1: host A's five outputs connect to host B's inputs
// #0-#4; after the five HelloReturns B sets N text values, round robin over
// its inputs, each sent at once and stamped at the setter; A's output
// handler stamps its arrival. The last line:
//   reports <arrived>/<sent> median_us <m> p99_us <p> per_s <r>
// Exit 0 only when every report arrived.
//
//   report-latency [--reports N]   (default 10000)

#include "bench/BenchOptions.h"
#include "bench/TwoHostBench.h"
#include "host/core/ComputerMOXI.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/IInput.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/IParameter.h"
#include "net/platform/MachineIdentifier.h"
#include "net/platform/PosixIPHelper.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Bench::Clock;
using Bench::MakeHost;
using Bench::NoAdapters;
using Bench::NowMicros;
using Bench::WaitFor;
// The arrays in Run have one slot per connection, and report i uses connection i % 5, so report 7
// goes to input 2 and report 10 returns to input 0.
constexpr int kConnections = 5;
constexpr uint16_t kTextNumber = 0xF010;

/** A's handler on every output: the HelloReturns and each report's arrival
    (protocol thread of A); the main thread reads under the mutex. */
class Arrivals final : public QVNS::IOutput_NotificationHandler
{
  public:
    // One slot per report, indexed by its sequence number. Zero means that the report has not
    // arrived, so a real stamp must be nonzero.
    explicit Arrivals(size_t count) : times_(count, 0) {}
    // Only code 3 is counted. The counter is atomic because the main thread polls it without
    // taking the mutex.
    void OnDestinationChange(QVNS::IOutput*, const QVNS::Endpoint*, uint16_t code) override
    {
        if (code == 3)
            connected_.fetch_add(1);
    }
    void OnTextValue(QVNS::IOutput*, const QVNS::Endpoint*, const QVNS::ParameterID*, const char* text,
                     uint16_t) override
    {
        // The stamp is taken before the parse and the lock, so waiting for the main thread to
        // leave the mutex adds nothing to the measured latency.
        const int64_t now = NowMicros();
        // The text is the decimal sequence number that Run sent. A null text becomes
        // times_.size(), which is one past the last slot and fails the range check below.
        const unsigned long sequence = text != nullptr ? std::strtoul(text, nullptr, 10) : times_.size();
        std::lock_guard<std::mutex> lock(mutex_);
        // The first arrival wins. A repeated report changes neither its stamp nor arrived_, so
        // arrived_ is the number of distinct reports and cannot exceed the count that Run waits
        // for.
        if (sequence < times_.size() && times_[sequence] == 0)
        {
            times_[sequence] = now;
            ++arrived_;
        }
    }
    int Connected() const { return connected_.load(); }
    size_t Arrived()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    // Returns a copy made under the lock, so Run can go through it while late reports may still be
    // coming in.
    std::vector<int64_t> Times()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

  private:
    std::atomic<int> connected_{0};
    std::mutex mutex_;
    std::vector<int64_t> times_;
    size_t arrived_ = 0;
};

/** Connects, sends count reports and writes the result line; the exit code. */
int Run(QVNS::IMOXI& hostA, QVNS::IMOXI& hostB, unsigned long count, std::string& line)
{
    QVNS::ILocalDevice* deviceB = hostB.CreateLocalDevice(1, 0x5151, false, false, 0, "Fixture");
    QVNS::ILocalDevice* deviceA = hostA.CreateLocalDevice(2, 0x5252, false, false, 0, "Remote");
    if (deviceA == nullptr || deviceB == nullptr)
        return 1;
    Arrivals arrivals(count);
    std::array<QVNS::IInput*, kConnections> inputs{};
    std::array<QVNS::IParameter*, kConnections> texts{};
    std::array<QVNS::IOutput*, kConnections> outputs{};
    for (int n = 0; n < kConnections; ++n)
    {
        inputs[n] = deviceB->GetBaseLocalDevice()->CreateInput(0x05000000, "In", QVNS::SectionID());
        outputs[n] = deviceA->GetBaseLocalDevice()->CreateOutput(0x05000000, "Out", QVNS::SectionID());
        if (inputs[n] == nullptr || outputs[n] == nullptr)
            return 1;
        texts[n] = inputs[n]->CreateTextParameter("State", kTextNumber, nullptr, 0, 0, 0);
        if (texts[n] == nullptr)
            return 1;
        outputs[n]->AddNotificationHandler(&arrivals);
    }
    // The results of both starts are dropped; the wait below decides whether the hosts came up,
    // within 20 seconds.
    static_cast<void>(hostA.Start());
    static_cast<void>(hostB.Start());
    if (!WaitFor([&] { return hostA.IsConnected() && hostB.IsConnected(); }, std::chrono::seconds(20)))
    {
        std::fprintf(stderr, "the hosts did not connect\n");
        return 1;
    }
    const QVNS::DeviceID idB = deviceB->GetBaseLocalDevice()->GetDeviceID();
    for (int n = 0; n < kConnections; ++n)
        static_cast<void>(outputs[n]->AddDestination(QVNS::Endpoint(idB, inputs[n]->GetID())));
    // Sending must not begin before all five connections are counted, or the set-up time of a
    // connection would mix with the report latencies.
    if (!WaitFor([&] { return arrivals.Connected() >= kConnections; }, std::chrono::seconds(10)))
    {
        std::fprintf(stderr, "the HelloReturns did not arrive\n");
        return 1;
    }
    std::vector<int64_t> sent(count, 0);
    for (unsigned long i = 0; i < count; ++i)
    {
        const std::string text = std::to_string(i);
        const int n = static_cast<int>(i % kConnections);
        // Stamped before the setter, so a latency covers setting the value, sending it and the way
        // to A's handler. Both stamps come from NowMicros in one process and can be subtracted
        // directly.
        sent[i] = NowMicros();
        static_cast<void>(texts[n]->SetTextValue(0, text.c_str(), 0));
        inputs[n]->SendChangedParameterValues();
    }
    // A timeout is not an error here: reports still missing after 20 seconds are left out below
    // and show up in the exit code.
    static_cast<void>(WaitFor([&] { return arrivals.Arrived() >= count; }, std::chrono::seconds(20)));
    const std::vector<int64_t> arrived = arrivals.Times();
    std::vector<int64_t> latencies;
    // Needs a count of at least 1, since front() is read here and again for the duration.
    int64_t last = sent.front();
    for (unsigned long i = 0; i < count; ++i)
    {
        if (arrived[i] == 0)
            continue;
        latencies.push_back(arrived[i] - sent[i]);
        // The maximum is kept because reports on different connections need not arrive in sequence
        // order.
        last = std::max(last, arrived[i]);
    }
    // The handler is a local of this function, so the outputs must let go of it before it is
    // destroyed.
    for (QVNS::IOutput* output : outputs)
        output->RemoveNotificationHandler(&arrivals);
    // Time from the first send to the last arrival: 2,500,000 microseconds give 2.5 s. If nothing
    // arrived, last still equals the first send, and the minimum of 1 microsecond keeps the
    // duration above zero.
    const double seconds = static_cast<double>(std::max<int64_t>(last - sent.front(), 1)) / 1e6;
    line = Bench::LatencyLine("reports", latencies, count, seconds);
    hostA.Stop();
    hostB.Stop();
    // Exit code 2 means that reports were lost, while 1 stands for a failed set-up earlier in this
    // function.
    return latencies.size() == count ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long count = 0;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "report-latency", "--reports", 10000, 10000000, count, exitCode))
        return exitCode;
    // The first argument is a result line without latencies. Run assigns its own line only near
    // its end, so a run that returns early leaves the string it was given unchanged.
    return Bench::RunTwoHosts(Bench::LatencyLine("reports", {}, count, 1.0),
                              [count](QVNS::IMOXI& hostA, QVNS::IMOXI& hostB, std::string& line)
                              { return Run(hostA, hostB, count, line); });
}
