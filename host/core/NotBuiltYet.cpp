/*
 * Counts each call to an unbuilt operation and logs each operation name once, using a
 * mutex-guarded set of names already reported.
 */
#include "host/core/NotBuiltYet.h"

#include "net/platform/Log.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace QVMOXI
{

namespace
{

std::atomic<uint32_t> g_calls{0};

} // namespace

void ReportNotBuiltYet(const char* operation) noexcept
{
    ++g_calls;
    static std::mutex mutex;
    static std::set<std::string> reported;
    // Inserting may throw for lack of memory; caught here because an exception leaving a noexcept
    // function ends the program.
    try
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(operation != nullptr ? operation : "").second)
            return;
    }
    catch (const std::exception& error)
    {
        QVG::Log("not built yet: %s (%s)\n", operation != nullptr ? operation : "", error.what());
        return;
    }
    QVG::Log("not built yet: %s\n", operation != nullptr ? operation : "");
}

uint32_t GetNotBuiltYetCount() noexcept
{
    return g_calls.load();
}

} // namespace QVMOXI
