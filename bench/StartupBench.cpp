// Start-up time of the program: from exec to its main window's first painted
// frame, less the 100 ms start-up tick, per renderer, on an X server of its
// own in a network namespace with only loopback (needs root).
//   startup-bench [--runs N]     (default 10 per renderer)
// Last line: "startup median_ms <m> p90_ms <p> runs <n>".
#include "bench/BenchOptions.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double kStartTickMs = 100.0;
constexpr int kLimitMs = 20000;

/** Milliseconds from exec to the "First frame painted" line; negative on failure. */
double TimeOneStart(bool software)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1.0;
    // mkdtemp replaces the X characters in place, so this must be a writable array. Each start
    // gets a new, empty home, and nothing saved by one run can speed up or slow down the next.
    char home[] = "/tmp/startup-bench-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return -1.0;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        // Both output streams go into the pipe, so the parent finds the marker line whichever
        // stream it is written to.
        dup2(pipeFds[1], STDERR_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        setenv("HOME", home, 1);
        setenv("XDG_STATE_HOME", home, 1);
        const char* program = MORVIK_PROGRAM;
        if (software)
            execl(program, program, "--loopback-only", "--software-renderer", static_cast<char*>(nullptr));
        else
            execl(program, program, "--loopback-only", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves the stdio buffers copied from the parent
        // unflushed; the parent then sees the pipe close and returns a negative time.
        _exit(127);
    }
    // The parent must close its own write end, or read would never report end of file after the
    // child has exited.
    close(pipeFds[1]);
    std::string output;
    double elapsed = -1.0;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        // The output is accumulated because the marker can be split between two reads. The time is
        // taken before the search, so searching a long output is not counted.
        output.append(buffer, static_cast<size_t>(n));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (output.find("First frame painted") != std::string::npos)
        {
            elapsed = ms;
            break;
        }
        if (ms > kLimitMs)
            break;
    }
    kill(child, SIGTERM);
    int status = 0;
    // Reaps the child and makes sure that it has ended before its home directory is removed.
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    std::string cleanup = std::string("rm -rf ") + home;
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", home);
    // A failure stays negative; otherwise the fixed tick is taken off, so 350 ms measured becomes
    // 250 ms.
    return elapsed < 0 ? elapsed : elapsed - kStartTickMs;
}

// Nearest rank on a sorted copy. With ten values, p = 0.9 gives 0.9 * 9 + 0.5 = 8.6, so index 8,
// the ninth smallest. The values must not be empty, which both callers check first.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long runs = 10;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "startup-bench", "--runs", 10, 1000, runs, exitCode))
        return exitCode;
    // Outside the namespace the program only starts itself again inside it, handing on the number
    // of runs; the measuring below happens in that inner run.
    if (!Bench::IsInLoopbackNamespace())
        return Bench::RunInLoopbackNamespace(argv[0], "--runs", runs, MORVIK_XVFB_RUNNER);
    std::vector<double> all;
    for (const bool software : {true, false})
    {
        std::vector<double> times;
        for (unsigned long i = 0; i < runs; ++i)
        {
            const double ms = TimeOneStart(software);
            // Failed starts are left out, so the printed number of runs can be lower than the
            // number asked for.
            if (ms >= 0)
                times.push_back(ms);
        }
        if (times.empty())
        {
            std::printf("%s: no start reached its first frame\n", software ? "software" : "opengl");
            continue;
        }
        std::printf("%s median_ms %.1f p90_ms %.1f runs %zu\n", software ? "software" : "opengl",
                    Percentile(times, 0.5), Percentile(times, 0.9), times.size());
        // The last line pools the times of both renderers. If one of them never painted a frame,
        // it covers the other alone, and the exit code is 1 only when both failed.
        all.insert(all.end(), times.begin(), times.end());
    }
    if (all.empty())
        return 1;
    std::printf("startup median_ms %.1f p90_ms %.1f runs %zu\n", Percentile(all, 0.5), Percentile(all, 0.9),
                all.size());
    return 0;
}
