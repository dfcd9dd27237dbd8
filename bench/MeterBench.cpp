// meter-bench: the application, drawing in software, beside ksr-standin and
// recorder-standin --meter-hz 30, in a network namespace with only loopback
// and on an X server of its own (needs root). For the Meters page, the Mixer
// at 8 channels (1200 x 900) and at 24 (2100 x 900): the CPU of the whole
// process over the run (share of one core, and per frame), frames per second,
// and the latency from a `meter` step's logged send to the end of the first
// paint showing it (median, p99); then the same page repainted whole at 30 Hz.
// Goal: under 15 % of one core in every case.
//   meter-bench [--seconds N]   (default 60 per page; the whole-page run a third)
// Last line: "meter-bench max_cpu_percent <c> goal 15".
#include "app/shell/MorvikonRemoteApplication.h"
#include "bench/BenchOptions.h"
#include "tests/app/support/XErrors.h"
#include "tests/support/ChildProgram.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kChannel = 2;       // shown on every page
constexpr int kStepLimitMs = 5000; // a step that never shows is given up

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void Pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** Runs the loop until `done` or `milliseconds` pass; whether it held. */
bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const double end = MonotonicSeconds() + milliseconds / 1000.0;
    while (!done())
    {
        if (MonotonicSeconds() > end)
            return false;
        Pump(5);
    }
    return true;
}

/** Over the whole window, painting nothing: counts the frames and, at the
    end of each, asks whether the probed meter shows full scale yet. */
class FrameCounter : public juce::Component
{
  public:
    FrameCounter()
    {
        setInterceptsMouseClicks(false, false);
        setOpaque(false);
    }
    void paint(juce::Graphics&) override
    {
        ++frames;
        if (waitingForFull && showsFull && showsFull())
        {
            fullPaintedAt = MonotonicSeconds();
            waitingForFull = false;
        }
    }
    int frames = 0;
    bool waitingForFull = false;
    double fullPaintedAt = 0.0;
    std::function<bool()> showsFull;
};

/** The time of the newest "meter <ch> 65535 first sent at S" line after the
    `seen`-th, or 0. */
double SentTime(const TestSupport::ChildProgram& recorder, size_t seen)
{
    const std::string log = recorder.Log();
    const std::string mark = "meter " + std::to_string(kChannel) + " 65535 first sent at ";
    size_t at = std::string::npos;
    size_t found = 0;
    for (size_t from = log.find(mark); from != std::string::npos; from = log.find(mark, from + 1))
        if (++found > seen)
            at = from;
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + mark.size(), nullptr);
}

struct Result
{
    double cpuPercent = 0.0;
    double cpuPerFrameMs = 0.0;
    double framesPerSecond = 0.0;
    std::vector<double> latencies;
};

class MeterRun
{
  public:
    MeterRun(MorvikonRemoteApplication& application, TestSupport::ChildProgram& recorderProgram)
        : app(application), recorder(recorderProgram)
    {
    }

    /** `seconds` on the shown page with `meter` probed; with `wholePage`
        the page is repainted at 30 Hz as well. */
    Result Run(double seconds, Meter& meter, const LogScale& scale, juce::Component* wholePage)
    {
        auto* content = app.GetMainWindow()->getContentComponent();
        content->addAndMakeVisible(counter);
        counter.setBounds(content->getLocalBounds());
        counter.toFront(false);
        counter.showsFull = [&meter, &scale] { return meter.GetBarY() <= scale.LevelToY(meter, 0) + 1; };
        RepaintTimer repaints(wholePage);
        Result result;
        counter.frames = 0;
        const double cpuStart = CpuSeconds();
        const double start = MonotonicSeconds();
        const double end = start + seconds;
        while (MonotonicSeconds() < end)
        {
            const double latency = OneStep(meter, scale, end);
            if (latency > 0.0)
                result.latencies.push_back(latency * 1000.0);
        }
        const double wall = MonotonicSeconds() - start;
        const double cpu = CpuSeconds() - cpuStart;
        result.cpuPercent = 100.0 * cpu / wall;
        result.framesPerSecond = counter.frames / wall;
        result.cpuPerFrameMs = counter.frames > 0 ? 1000.0 * cpu / counter.frames : 0.0;
        content->removeChildComponent(&counter);
        return result;
    }

  private:
    struct RepaintTimer : juce::Timer
    {
        explicit RepaintTimer(juce::Component* page) : target(page)
        {
            if (target != nullptr)
                startTimerHz(30);
        }
        ~RepaintTimer() override { stopTimer(); }
        void timerCallback() override { target->repaint(); }
        juce::Component* target;
    };

    /** The meter brought down, then a full-scale step: seconds from its send
        to the paint showing it; 0 when it did not show before `end`. */
    double OneStep(Meter& meter, const LogScale& scale, double end)
    {
        recorder.Script("meter " + std::to_string(kChannel) + " 0");
        const int left = static_cast<int>((end - MonotonicSeconds()) * 1000.0);
        const auto empty = [&] { return meter.GetBarY() >= scale.LevelToY(meter, 0) + scale.GetLength() - 1; };
        if (!PumpUntil(empty, std::min(left, kStepLimitMs)))
            return 0.0;
        counter.waitingForFull = true;
        recorder.Script("meter " + std::to_string(kChannel) + " 65535");
        double sent = 0.0;
        PumpUntil([&] {
            if (sent == 0.0)
                sent = SentTime(recorder, stepsSent);
            return sent != 0.0 && !counter.waitingForFull;
        }, kStepLimitMs);
        counter.waitingForFull = false;
        if (sent == 0.0)
            return 0.0;
        ++stepsSent;
        return counter.fullPaintedAt > sent ? counter.fullPaintedAt - sent : 0.0;
    }

    MorvikonRemoteApplication& app;
    TestSupport::ChildProgram& recorder;
    FrameCounter counter;
    size_t stepsSent = 0;
};

void Print(const char* name, const Result& r)
{
    std::printf("%-28s cpu %5.1f %% of a core, %5.2f ms per frame, %5.1f frames/s, latency median %6.1f ms p99 %6.1f "
                "ms (%zu steps)\n",
                name, r.cpuPercent, r.cpuPerFrameMs, r.framesPerSecond, Percentile(r.latencies, 0.5),
                Percentile(r.latencies, 0.99), r.latencies.size());
    std::fflush(stdout);
}

int RunInside(double seconds)
{
    const juce::File work = juce::File::createTempFile("meter-bench");
    (void)work.createDirectory();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(variable, work.getFullPathName().toRawUTF8(), 1);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        IgnoreXErrors();
        TestSupport::ChildProgram manager(MORVIK_KSR, {"--quiet"}, work.getChildFile("ksr.log"));
        TestSupport::ChildProgram recorder(MORVIK_RECORDER, {"--meter-hz", "30"}, work.getChildFile("recorder.log"));
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        ProgramOptions options;
        options.softwareRenderer = true;
        options.loopbackOnly = true;
        auto app = std::make_unique<MorvikonRemoteApplication>(options);
        app->onQuit = [] {};
        app->initialise({});
        MainComponent* main = nullptr;
        const bool selected = PumpUntil([&] {
            main = app->GetMainComponent();
            if (main == nullptr || app->GetMainWindow() == nullptr)
                return false;
            auto& panel = main->GetDevicePanel();
            if (panel.GetNumItems() < 2 || panel.GetItem(0)->device == nullptr)
                return false;
            if (!app->GetModel().IsConnected())
                main->SelectDevice(panel.GetItem(0)->device);
            return app->GetModel().IsConnected() && main->GetLastTransportState() == 0;
        }, 30000);
        if (!selected)
        {
            std::printf("meter-bench: the recorder stand-in was not reached\n%s\n", recorder.Log().c_str());
            status = 1;
        }
        else
        {
            Pump(1000);
            MeterRun bench(*app, recorder);
            double worst = 0.0;
            const auto measure = [&](const char* name, int width, int view, const std::function<Meter&()> meter,
                                     const std::function<const LogScale&()> scale) {
                app->GetMainWindow()->setSize(width, 900);
                main->ShowView(view);
                Pump(1000);
                auto* page = main->GetView(view);
                const Result natural = bench.Run(seconds, meter(), scale(), nullptr);
                Print(name, natural);
                const Result whole = bench.Run(seconds / 3.0, meter(), scale(), page);
                Print((std::string(name) + ", whole page 30 Hz").c_str(), whole);
                worst = std::max({worst, natural.cpuPercent, whole.cpuPercent});
            };
            auto& metering = static_cast<MeteringPanel&>(*main->GetView(MainComponent::kMeters));
            auto& mixer = static_cast<DSPMixerPanel&>(*main->GetView(MainComponent::kMixer));
            auto& fader = mixer.GetViewport().GetStrip(kChannel).GetFader();
            measure("Meters (1200 x 900)", 1200, MainComponent::kMeters,
                    [&]() -> Meter& { return metering.GetBridge().GetMeter(kChannel); },
                    [&]() -> const LogScale& { return metering.GetBridge().GetScale(); });
            measure("Mixer, 8 (1200 x 900)", 1200, MainComponent::kMixer,
                    [&]() -> Meter& { return fader.GetMeter(); }, [&]() -> const LogScale& { return fader.GetScale(); });
            measure("Mixer, 24 (2100 x 900)", 2100, MainComponent::kMixer,
                    [&]() -> Meter& { return fader.GetMeter(); }, [&]() -> const LogScale& { return fader.GetScale(); });
            std::printf("window %d x %d, %d channels per page at the end\n", app->GetMainWindow()->getWidth(),
                        app->GetMainWindow()->getHeight(), mixer.GetViewport().GetChannelsPerPage());
            std::printf("meter-bench max_cpu_percent %.1f goal 15\n", worst);
        }
        app->shutdown();
        app.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
    }
    (void)work.deleteRecursively();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long seconds = 60;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "meter-bench", "--seconds", 60, 3600, seconds, exitCode))
        return exitCode;
    if (!Bench::IsInLoopbackNamespace())
    {
        // The X server wide enough for the 2100 px window.
        setenv("MORVIK_XVFB_SCREEN", "2400x1200x24", 1);
        return Bench::RunInLoopbackNamespace(argv[0], "--seconds", seconds, MORVIK_XVFB_RUNNER);
    }
    return RunInside(static_cast<double>(seconds));
}
