/*
 * Measures elapsed milliseconds from a stored clock reading.
 */
#include "net/platform/Timer.h"

#include "net/platform/Clock.h"

namespace QVG
{

void CTimer::Start() noexcept
{
    if (started_)
        return;
    startMilliseconds_ = GetTimeMilliseconds();
    started_ = true;
}

void CTimer::Reset() noexcept
{
    startMilliseconds_ = 0;
    started_ = false;
}

uint32_t CTimer::GetElapsed() const noexcept
{
    if (!started_)
        return 0;
    // A start at 0xFFFFFFF0 and a reading of 0x10 give 0x20, that is 32 ms.
    return GetTimeMilliseconds() - startMilliseconds_;
}

CAutoStartTimer::CAutoStartTimer() noexcept
{
    Reset();
    Start();
}

} // namespace QVG
