#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace Bench
{

/** The benchmarks' one option, "name N": the number, or the fallback when
    absent or outside 1..maximum. False (usage printed, exitCode set: 0 for
    --help, 2 otherwise) for anything else on the command line. */
inline bool ParseNumberOption(int argc, char** argv, const char* program, const char* name,
                              unsigned long fallback, unsigned long maximum, unsigned long& value, int& exitCode)
{
    value = fallback;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], name) == 0 && i + 1 < argc)
            value = std::strtoul(argv[++i], nullptr, 10);
        else
        {
            std::printf("usage: %s [%s N]\n", program, name);
            exitCode = std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
            return false;
        }
    }
    if (value == 0 || value > maximum)
        value = fallback;
    return true;
}

/** True inside the loopback-only namespace RunInLoopbackNamespace made. */
inline bool IsInLoopbackNamespace()
{
    return std::getenv("MORVIK_BENCH_INNER") != nullptr;
}

/** Runs this program again as `argv0 name value` inside a network namespace
    holding only loopback (brought up) and on the X server of `xvfbRunner`;
    returns only when that could not start (needs root), with exit code 1. */
inline int RunInLoopbackNamespace(const char* argv0, const char* name, unsigned long value, const char* xvfbRunner)
{
    setenv("MORVIK_BENCH_INNER", "1", 1);
    const std::string valueText = std::to_string(value);
    const std::string script = std::string("ip link set lo up && exec \"") + xvfbRunner + "\" \"$0\" " + name
                               + " \"$1\"";
    execlp("unshare", "unshare", "--net", "sh", "-c", script.c_str(), argv0, valueText.c_str(),
           static_cast<char*>(nullptr));
    std::perror("unshare (the bench needs root for its network namespace)");
    return 1;
}

} // namespace Bench
