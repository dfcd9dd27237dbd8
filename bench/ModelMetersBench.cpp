// The model's meter path and its idle cost, in one process on 127.0.0.1: the
// recorder stand-in sends 24 meters at 30 Hz through the network-manager
// stand-in and the model's host to a Morvik::MetersListener. Each report is
// stamped (steady clock) where the recorder hands it to its host and where
// OnMeterLevel hears it. Then the meters stop and the model, still linked
// to the recorder, idles. Prints:
//   meters <arrived>/<sent> median_us <m> p99_us <p> per_s <r>
//   cpu_per_report_us <process> (every thread: both stand-ins and the model)
//   idle_cpu_percent model <m> process <p> over <s> s (goal: model under 0.5)
// Exit 0 when every meter report arrived.
//
//   model-meters-bench [--seconds N] [--idle-seconds N]   (defaults 10 and 60)

#include "app/model/MeterLaw.h"
#include "app/model/Morvik.h"
#include "bench/TwoHostBench.h"
#include "tools/recorder/HostRecorderPort.h"
#include "tools/recorder/RecorderStandIn.h"

#include <juce_events/juce_events.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace
{

using Bench::Clock;
using Bench::NowMicros;
constexpr int kChannels = Morvik::kChannelCount;
constexpr uint16_t kFirstMeter = 0xE000;

/** Each meter report as it was sent: its time and the level the model will show. */
class SentMeters
{
  public:
    void Note(int channel, int level, int64_t micros)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_[static_cast<size_t>(channel)].push_back({micros, level});
        ++sent_;
    }
    /** The latency of an arrival: the oldest report of the channel with that
        level (reports sent before it and lost are skipped); -1 for none. */
    int64_t Match(int channel, int level, int64_t micros)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::deque<Sent>& queue = pending_[static_cast<size_t>(channel)];
        while (!queue.empty())
        {
            const Sent sent = queue.front();
            queue.pop_front();
            if (sent.level == level)
                return micros - sent.micros;
        }
        return -1;
    }
    unsigned long Count()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

  private:
    struct Sent
    {
        int64_t micros;
        int level;
    };
    std::mutex mutex_;
    std::array<std::deque<Sent>, kChannels> pending_;
    unsigned long sent_ = 0;
};

/** The recorder's port with a stamp on each meter report; drops the meters
    while they are off. Called on the recorder's loop thread. */
class StampingPort final : public RecorderStandIn::RecorderPort
{
  public:
    StampingPort(RecorderStandIn::HostRecorderPort& port, SentMeters& sent) : port_(port), sent_(sent)
    {
        meterLaw_ = MakeMeterLaw();
    }
    bool Join() override { return port_.Join(); }
    void Leave() override { port_.Leave(); }
    void SendReports(const std::vector<RecorderStandIn::Report>& reports) override
    {
        std::vector<RecorderStandIn::Report> kept;
        kept.reserve(reports.size());
        for (const RecorderStandIn::Report& report : reports)
        {
            const int channel = report.number - kFirstMeter;
            if (channel < 0 || channel >= kChannels)
                kept.push_back(report);
            else if (metersOn.load())
            {
                // Stamped just before the host takes it; sent with the rest of the tick.
                sent_.Note(channel, meterLaw_.Map(report.value), NowMicros());
                kept.push_back(report);
            }
        }
        port_.SendReports(kept);
    }
    void PublishList(uint16_t number, const std::vector<RecorderStandIn::ListItem>& items, bool announce) override
    {
        port_.PublishList(number, items, announce);
    }

    std::atomic<bool> metersOn{false};

  private:
    RecorderStandIn::HostRecorderPort& port_;
    SentMeters& sent_;
    PiecewiseLinearMap meterLaw_;
};

/** The latency of each arrival (protocol thread of the model's host). */
class MeterArrivals final : public Morvik::MetersListener
{
  public:
    explicit MeterArrivals(SentMeters& sent) : sent_(sent) {}
    void OnMeterLevel(int channel, int level, bool) override
    {
        const int64_t latency = sent_.Match(channel, level, NowMicros());
        if (latency < 0)
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        latencies_.push_back(latency);
    }
    std::vector<int64_t> Latencies()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return latencies_;
    }
    size_t Count()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return latencies_.size();
    }

  private:
    SentMeters& sent_;
    std::mutex mutex_;
    std::vector<int64_t> latencies_;
};

/** The recorder stand-in in this process, on a loop of its own. */
class Recorder
{
  public:
    Recorder(const std::vector<uint16_t>& managerPorts, SentMeters& sent)
    {
        options_.discoveryPorts = managerPorts;
        options_.number = 0x71;
        options_.name = "Bench";
        options_.meterHz = 30;
        const auto drop = [](const std::string&) {};
        host_ = std::make_unique<RecorderStandIn::HostRecorderPort>(options_, drop);
        port_ = std::make_unique<StampingPort>(*host_, sent);
        standIn_ = std::make_unique<RecorderStandIn::StandIn>(RecorderStandIn::BehaviourOptionsOf(options_),
                                                              *port_, drop);
        if (host_->Open(*standIn_))
            loop_ = std::thread([this] { Run(); });
    }
    ~Recorder()
    {
        stop_.store(true);
        if (loop_.joinable())
            loop_.join();
        standIn_.reset();
        host_.reset();
    }
    bool IsRunning() const { return loop_.joinable(); }
    StampingPort& Port() { return *port_; }

  private:
    /** One step per meter period (30 Hz), so that the recorder's meters
        leave at their rate without a faster poll. */
    void Run()
    {
        const auto started = Clock::now();
        const auto period = std::chrono::microseconds(33334);
        for (int64_t step = 1; step < 100000 && !stop_.load(); ++step)
        {
            std::this_thread::sleep_until(started + step * period);
            // The step's own time: a late wake-up still sends that period's meters.
            const auto now = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(step * period).count());
            for (const auto& arrival : host_->TakeArrivals())
                standIn_->OnCommand(arrival.command, arrival.source, now);
            standIn_->Tick(now);
        }
    }

    RecorderStandIn::ProgramOptions options_;
    std::unique_ptr<RecorderStandIn::HostRecorderPort> host_;
    std::unique_ptr<StampingPort> port_;
    std::unique_ptr<RecorderStandIn::StandIn> standIn_;
    std::atomic<bool> stop_{false};
    std::thread loop_;
};

/** The threads of this process. */
std::set<long> ThreadIDs()
{
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        for (int n = 0; n < 100000; ++n)
        {
            const dirent* entry = readdir(tasks);
            if (entry == nullptr)
                break;
            if (entry->d_name[0] != '.')
                ids.insert(std::strtol(entry->d_name, nullptr, 10));
        }
        closedir(tasks);
    }
    return ids;
}

/** User and system CPU seconds of each of the given threads that still runs. */
std::map<long, double> ThreadCpuSeconds(const std::set<long>& ids)
{
    std::map<long, double> seconds;
    for (long id : ids)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // After the name: state (field 3) ... utime (14), stime (15).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int n = 3; n <= 15 && fields >> field; ++n)
            if (n == 14 || n == 15)
                ticks += std::strtod(field.c_str(), nullptr);
        seconds[id] = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

std::string ThreadName(long id)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

/** Each thread's share of one core between two readings, and their sum, as a line. */
std::string IdleLine(const std::map<long, double>& before, const std::map<long, double>& after,
                     double seconds, double& total)
{
    std::string line;
    total = 0;
    for (const auto& [id, cpu] : after)
    {
        const auto start = before.find(id);
        const double percent = 100.0 * (cpu - (start != before.end() ? start->second : 0.0)) / seconds;
        total += percent;
        char part[96];
        std::snprintf(part, sizeof part, " %s=%.2f", ThreadName(id).c_str(), percent);
        line += part;
    }
    return line;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/** Runs the message loop until condition holds or the time is up. */
template <class Condition> bool PumpUntil(Condition condition, std::chrono::milliseconds limit)
{
    return Bench::WaitFor(
        [&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            return condition();
        },
        limit);
}

/** Pumps the message loop for the whole time. */
void PumpFor(std::chrono::seconds time)
{
    const auto end = Clock::now() + time;
    for (int n = 0; n < 1000000 && Clock::now() < end; ++n)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}

struct Settings
{
    unsigned long seconds = 10;
    unsigned long idleSeconds = 60;
};

/** The meter phase, a second for the last reports, then the idle phase,
    on the message loop as the program runs it (blocking, no polling); the
    exit code. */
int RunPhases(Morvik& model, StampingPort& port, SentMeters& sent, const std::set<long>& modelThreads,
              const Settings& settings)
{
    PumpFor(std::chrono::seconds(1)); // the selection's refresh settles
    MeterArrivals arrivals(sent);
    model.AddMetersListener(&arrivals);
    int status = 2;
    const double cpuStart = ProcessCpuSeconds();
    const int meterMilliseconds = static_cast<int>(settings.seconds * 1000);
    port.metersOn.store(true);
    juce::Timer::callAfterDelay(meterMilliseconds, [&] { port.metersOn.store(false); });
    std::map<long, double> idleStart;
    double processIdleStart = 0;
    juce::Timer::callAfterDelay(
        meterMilliseconds + 1000,
        [&]
        {
            const double cpu = ProcessCpuSeconds() - cpuStart;
            const unsigned long sentCount = sent.Count();
            const std::vector<int64_t> latencies = arrivals.Latencies();
            std::printf("%s\n", Bench::LatencyLine("meters", latencies, sentCount,
                                                   static_cast<double>(settings.seconds))
                                    .c_str());
            std::printf("cpu_per_report_us %.1f (every thread: both stand-ins and the model)\n",
                        latencies.empty() ? 0.0 : cpu * 1e6 / static_cast<double>(latencies.size()));
            status = latencies.size() == sentCount ? 0 : 2;
            idleStart = ThreadCpuSeconds(modelThreads);
            processIdleStart = ProcessCpuSeconds();
        });
    const auto idleSeconds = static_cast<double>(settings.idleSeconds);
    juce::Timer::callAfterDelay(
        meterMilliseconds + 1000 + static_cast<int>(settings.idleSeconds * 1000),
        [&]
        {
            double modelPercent = 0;
            const std::string threads =
                IdleLine(idleStart, ThreadCpuSeconds(modelThreads), idleSeconds, modelPercent);
            std::printf("idle_cpu_percent model %.3f process %.3f over %lu s (goal: model under 0.5)\n",
                        modelPercent, 100.0 * (ProcessCpuSeconds() - processIdleStart) / idleSeconds,
                        settings.idleSeconds);
            std::printf("idle_model_threads%s\n", threads.c_str());
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    model.RemoveMetersListener(&arrivals);
    return status;
}

/** Links the model to the recorder, measures and prints; the exit code. */
int Measure(const std::vector<uint16_t>& ports, const Settings& settings)
{
    SentMeters sent;
    Recorder recorder(ports, sent);
    if (!recorder.IsRunning())
    {
        std::fprintf(stderr, "the recorder stand-in did not start\n");
        return 1;
    }
    Bench::NoAdapters adapters;
    Morvik model;
    model.SetHostFactory(
        [&]
        {
            QVMOXI::ComputerMOXISettings host;
            host.discovery.managerPorts = ports;
            host.discovery.collectMilliseconds = 200;
            host.discovery.periodMilliseconds = 100;
            host.discovery.adapterSource = &adapters;
            return QVMOXI::CreateMOXI(host);
        });
    const std::set<long> before = ThreadIDs();
    model.StartNetwork();
    std::set<long> modelThreads;
    for (long id : ThreadIDs())
        if (before.count(id) == 0)
            modelThreads.insert(id);
    modelThreads.insert(static_cast<long>(syscall(SYS_gettid))); // the message thread
    int status = 1;
    if (!PumpUntil([&] { return model.deviceList.GetNumDevices() > 0; }, std::chrono::seconds(20)))
        std::fprintf(stderr, "the model did not find the recorder\n");
    else
    {
        model.SelectDevice(model.deviceList.GetDevice(0));
        if (!PumpUntil([&] { return model.IsConnected() && model.IsSelectionSettled(); },
                       std::chrono::seconds(10)))
            std::fprintf(stderr, "the model did not connect to the recorder\n");
        else
            status = 0;
    }
    if (status == 0)
        status = RunPhases(model, recorder.Port(), sent, modelThreads, settings);
    model.StopNetwork();
    return status;
}

/** "--seconds N" and "--idle-seconds N"; false (usage printed) for anything else. */
bool ParseSettings(int argc, char** argv, Settings& settings, int& exitCode)
{
    for (int i = 1; i < argc; ++i)
    {
        unsigned long* target = std::strcmp(argv[i], "--seconds") == 0        ? &settings.seconds
                                : std::strcmp(argv[i], "--idle-seconds") == 0 ? &settings.idleSeconds
                                                                              : nullptr;
        const unsigned long value =
            target != nullptr && i + 1 < argc ? std::strtoul(argv[++i], nullptr, 10) : 0;
        if (value == 0 || value > 3600)
        {
            std::printf("usage: model-meters-bench [--seconds N] [--idle-seconds N]\n");
            exitCode = std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
            return false;
        }
        *target = value;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    int exitCode = 0;
    if (!ParseSettings(argc, argv, settings, exitCode))
        return exitCode;
    return Bench::WithStandIn(
        [&](const std::vector<uint16_t>& ports)
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            return Measure(ports, settings);
        });
}
