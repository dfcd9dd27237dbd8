#include "net/platform/Log.h"

#include "net/types/Contract.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace QVG
{
namespace
{

constexpr int kLineCapacity = 1024;

void WriteToStandardOutput(const char* line, void*)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

struct LogState
{
    std::mutex mutex;
    LogSink sink = &WriteToStandardOutput;
    void* context = nullptr;
};

LogState& State()
{
    static LogState state; // lives until exit: threads may log during static destruction
    return state;
}

// Set while this thread's sink runs: a sink that logged would wait for the
// log lock it holds.
thread_local bool tInSink = false;

} // namespace

void LogV(const char* format, va_list arguments) noexcept
{
    MORVIK_ASSERT(!tInSink);
    char line[kLineCapacity];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    if (length < 0)
        return;
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    tInSink = true;
    state.sink(line, state.context);
    tInSink = false;
}

void Log(const char* format, ...) noexcept
{
    va_list arguments;
    va_start(arguments, format);
    LogV(format, arguments);
    va_end(arguments);
}

void ContractFailed(const char* expression, const char* file, int line) noexcept
{
    char text[kLineCapacity];
    std::snprintf(text, sizeof text, "Contract failed: %s (%s:%d)\n", expression, file, line);
    // The crash report always reaches the standard error; an installed sink
    // hears it too, unless the broken contract is inside a sink.
    LogState& state = State();
    if (!tInSink && state.mutex.try_lock())
    {
        if (state.sink != &WriteToStandardOutput)
            state.sink(text, state.context);
        state.mutex.unlock();
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    std::abort();
}

void SetLogSink(LogSink sink, void* context) noexcept
{
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = sink != nullptr ? sink : &WriteToStandardOutput;
    state.context = sink != nullptr ? context : nullptr;
}

} // namespace QVG
