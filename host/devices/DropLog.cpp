/*
 * Limits drop diagnostics to one line per interval; the state is shared by all callers, so a drop
 * for one object also holds back lines about others.
 */
#include "host/devices/DropLog.h"

#include "net/platform/Clock.h"
#include "net/platform/Log.h"

namespace QVMOXI
{

namespace
{
constexpr uint32_t kIntervalMilliseconds = 1000;
bool logged = false;
uint32_t lastLine = 0;
uint32_t heldBack = 0;
} // namespace

void LogDroppedMessage(const char* what, uint16_t objectID) noexcept
{
    const uint32_t now = QVG::GetTimeMilliseconds();
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps past
    // zero.
    if (logged && now - lastLine < kIntervalMilliseconds)
    {
        ++heldBack;
        return;
    }
    QVG::Log("LocalDevice: dropped %s for object 0x%04x (%u more held back)\n", what,
             static_cast<unsigned>(objectID), static_cast<unsigned>(heldBack));
    logged = true;
    lastLine = now;
    heldBack = 0;
}

void ResetDroppedMessageLog() noexcept
{
    logged = false;
    heldBack = 0;
}

} // namespace QVMOXI
