// Device-information latency between two hosts through the network-manager
// stand-in on 127.0.0.1: A finds B's device by maker and model, then asks it
// N text properties, one after another, each timed from the request to its
// result on A. The last line:
//   queries <answered>/<sent> median_us <m> p99_us <p> per_s <r>
// Exit 0 only when B was found and every answer was 129 with B's text.
//
//   query-latency [--queries N]   (default 2000)

#include "bench/BenchOptions.h"
#include "bench/TwoHostBench.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "net/platform/MachineIdentifier.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Bench::NowMicros;
constexpr uint16_t kModel = 0x0203;
constexpr uint16_t kProperty = 300;
constexpr const char* kText = "take 7";

/** A's results (protocol thread of A); the main thread waits for each. */
class Results final : public QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler,
                      public QVNS::IRemoteDevice_GetProperty_AsyncReturnHandler
{
  public:
    void OnMOXI_RemoteDevice_Find_Return(QVNS::IAsync*, uint32_t status, QVNS::IRemoteDevice* device,
                                         QVNS::IDeviceEnumerationContext*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status == QVNS::kAsyncStatusFound && device != nullptr)
            found_ = QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(device);
        ++answers_;
        changed_.notify_all();
    }
    void OnRemoteDevice_GetPropertyString_Return(QVNS::IAsync*, uint32_t status, uint16_t code,
                                                 const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        right_ = status == QVNS::kAsyncStatusFound && code == kProperty && text != nullptr &&
                 std::strcmp(text, kText) == 0;
        ++answers_;
        changed_.notify_all();
    }
    void OnRemoteDevice_GetPropertyNumeric_Return(QVNS::IAsync*, uint32_t, uint16_t, uint32_t, uint32_t) override
    {
        Wrong();
    }
    void OnRemoteDevice_GetPropertyBinary_Return(QVNS::IAsync*, uint32_t, uint16_t, QVNS::BaseBinaryData*) override
    {
        Wrong();
    }
    /** Waits (bounded) for the answer after count; true when it came and was right. */
    bool AwaitAnswer(unsigned long count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool came = changed_.wait_for(lock, limit, [&] { return answers_ > count; });
        return came && right_;
    }
    unsigned long Answers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }
    QVNS::ObjectRef<QVNS::IRemoteDevice> Found()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return QVNS::ObjectRef<QVNS::IRemoteDevice>::Share(found_.Get());
    }
    void Forget()
    {
        QVNS::ObjectRef<QVNS::IRemoteDevice> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(gone, found_);
    }

  private:
    void Wrong()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        right_ = false;
        ++answers_;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long answers_ = 0;
    bool right_ = false;
    QVNS::ObjectRef<QVNS::IRemoteDevice> found_;
};

/** Asks by maker and model until A finds the device; the proxy, or empty. */
QVNS::ObjectRef<QVNS::IRemoteDevice> Find(QVNS::IMOXI& hostA, const QVNS::DeviceID& identity, Results& results)
{
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const unsigned long before = results.Answers();
        if (hostA.RemoteDevice_Find(0x03, nullptr, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, identity.maker,
                                    identity.model, 0xFFFF, 0xFFFF, &results, 1) == nullptr)
            return QVNS::ObjectRef<QVNS::IRemoteDevice>();
        static_cast<void>(results.AwaitAnswer(before, std::chrono::seconds(5)));
        QVNS::ObjectRef<QVNS::IRemoteDevice> found = results.Found();
        if (found && found->GetDeviceID() == identity)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the stand-in learns of B's device
    }
    return QVNS::ObjectRef<QVNS::IRemoteDevice>();
}

/** Finds B's device, asks count queries and writes the result line; the exit code. */
int Run(QVNS::IMOXI& hostA, QVNS::IMOXI& hostB, unsigned long count, Results& results, std::string& line)
{
    QVNS::ILocalDevice* deviceB = hostB.CreateLocalDevice(kModel, 0x5151, false, false, 0, "Fixture");
    if (deviceB == nullptr || deviceB->SetPropertyText(kProperty, kText) != 0)
        return 1;
    static_cast<void>(hostA.Start());
    static_cast<void>(hostB.Start());
    if (!Bench::WaitFor([&] { return hostA.IsConnected() && hostB.IsConnected(); }, std::chrono::seconds(20)))
    {
        std::fprintf(stderr, "the hosts did not connect\n");
        return 1;
    }
    QVNS::ObjectRef<QVNS::IRemoteDevice> remote = Find(hostA, deviceB->GetDeviceID(), results);
    results.Forget();
    if (!remote)
    {
        std::fprintf(stderr, "A did not find B's device\n");
        return 1;
    }
    std::vector<int64_t> latencies;
    const int64_t start = NowMicros();
    for (unsigned long i = 0; i < count; ++i)
    {
        const unsigned long before = results.Answers();
        const int64_t sent = NowMicros();
        if (remote->GetProperty(5, kProperty, &results, static_cast<uint32_t>(i)) == nullptr ||
            !results.AwaitAnswer(before, std::chrono::seconds(10)))
            break;
        latencies.push_back(NowMicros() - sent);
    }
    const double seconds = static_cast<double>(std::max<int64_t>(NowMicros() - start, 1)) / 1e6;
    line = Bench::LatencyLine("queries", latencies, count, seconds);
    remote = QVNS::ObjectRef<QVNS::IRemoteDevice>();
    hostA.Stop();
    hostB.Stop();
    return latencies.size() == count ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long count = 0;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "query-latency", "--queries", 2000, 1000000, count, exitCode))
        return exitCode;
    return Bench::RunTwoHosts(Bench::LatencyLine("queries", {}, count, 1.0),
                              [count](QVNS::IMOXI& hostA, QVNS::IMOXI& hostB, std::string& line)
                              {
                                  Results results; // goes before the hosts
                                  const int status = Run(hostA, hostB, count, results, line);
                                  results.Forget();
                                  return status;
                              });
}
