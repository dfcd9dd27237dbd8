#include "net/types/Contract.h"

#include <cstdio>
#include <cstdlib>

namespace QVG
{

void ContractFailed(const char* expression, const char* file, int line) noexcept
{
    // Not through the log facility: its sink may be what broke, and the
    // process ends here anyway.
    std::fprintf(stderr, "Contract failed: %s (%s:%d)\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace QVG
