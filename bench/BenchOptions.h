#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace Bench
