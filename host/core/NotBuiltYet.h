#pragma once

#include <cstdint>

namespace QVMOXI
{

/** The one path of the operations whose machinery the host does not have
    yet: logs the operation's name (its first call only, so that a polling
    caller cannot flood the log), counts the call and hands back the
    operation's failure value. Any thread. */
void ReportNotBuiltYet(const char* operation) noexcept;

/** Calls so far, over every operation; tests read it. Any thread. */
uint32_t GetNotBuiltYetCount() noexcept;

/** ReportNotBuiltYet, then failure. */
template <class T> T NotBuiltYet(const char* operation, T failure) noexcept
{
    ReportNotBuiltYet(operation);
    return failure;
}

} // namespace QVMOXI
