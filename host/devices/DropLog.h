#pragma once

#include <cstdint>

namespace QVMOXI
{

/** One diagnostic line for a received message that was dropped (what, the
    addressed object ID), at most one line a second; the lines held back
    are counted into the next one. Under the core lock. */
void LogDroppedMessage(const char* what, uint16_t objectID) noexcept;

/** Forgets the last line, so that the next one is written at once (a fresh host). */
void ResetDroppedMessageLog() noexcept;

} // namespace QVMOXI
