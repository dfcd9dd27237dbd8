/*
 * Turns clock samples from the network into a smoothed offset from the local microsecond clock,
 * and reads network time as local time plus that offset. Apply moves the offset and GetTimeUs adds
 * it, holding the result at the last value handed out, so a falling offset stalls the time instead
 * of turning it back. Reset only sets a flag that the next Apply acts on. All state belongs to the
 * core lock.
 */
#include "host/core/NetworkClock.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/core/MOXINotificationCodes.h"
#include "host/core/NotificationManager_MOXI.h"
#include "net/platform/Clock.h"
#include "net/platform/NamedMutex.h"
#include "net/types/Contract.h"
#include "net/wire/LMMessages.h"

namespace QVMOXI
{

namespace
{

/** a + b in 64 bits, wrapping, as a signed value. */
int64_t WrappingSum(uint64_t a, int64_t b) noexcept
{
    return static_cast<int64_t>(a + static_cast<uint64_t>(b));
}

} // namespace

CNetworkClock::CNetworkClock(const QVG::CNamedMutex& coreLock, NotificationManager_MOXI& notifications,
                             IMOXIObjectCore& core) noexcept
    : coreLock_(coreLock), notifications_(notifications), core_(core)
{
}

void CNetworkClock::Apply(const QVG::CQVMessage_LM_GlobalSynchronizedClock& sample) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    const uint64_t remote = sample.GetNetworkTime();
    const uint64_t local = QVG::GetTimeMicroseconds();
    // flag_ still holds the previous sample's flag here, or the one set at construction or by
    // Reset; this sample's own flag takes effect at the next call.
    if (sample.IsReset() || flag_)
    {
        offset_ = 0;
        lastReturned_ = 0;
    }
    const int64_t fresh = static_cast<int64_t>(remote - local);
    // The manager's bytes may hold any time: the sums wrap in 64 bits (as
    // the network's other hosts compute them) instead of overflowing, and
    // are shifted, not divided, so negative offsets round towards minus
    // infinity.
    const uint64_t delta = static_cast<uint64_t>(fresh) - static_cast<uint64_t>(offset_);
    const uint64_t difference = static_cast<int64_t>(delta) < 0 ? 0 - delta : delta;
    // Offset 0 doubles as "none yet", so the fresh offset is taken whole. Otherwise, from 1000, a
    // fresh 1400 differs by 400 and gives (3000 + 1400) >> 2 = 1100, while a fresh 3000 gives
    // (1000 + 3000) >> 1 = 2000.
    if (offset_ == 0)
        offset_ = fresh;
    else if (difference <= static_cast<uint64_t>(kSmoothingThreshold))
        offset_ = WrappingSum(3 * static_cast<uint64_t>(offset_), fresh) >> 2;
    else
        offset_ = WrappingSum(static_cast<uint64_t>(offset_), fresh) >> 1;
    sampleLocal_ = local;
    sampleRemote_ = remote;
    value_ = sample.GetValue();
    flag_ = sample.GetFlag();
    if (sample.IsReset())
        notifications_.PostNotification(true, core_.GetMOXIInterface(), QVNS::MNT_NetworkClockReset, nullptr);
}

uint64_t CNetworkClock::GetTimeUs() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    uint64_t time = QVG::GetTimeMicroseconds() + static_cast<uint64_t>(offset_);
    if (time < lastReturned_)
        time = lastReturned_;
    lastReturned_ = time;
    return time;
}

// The 32-bit result wraps after about 49.7 days, so compare two readings by unsigned difference.
uint32_t CNetworkClock::GetTimeMs() noexcept
{
    return static_cast<uint32_t>(GetTimeUs() / 1000);
}

void CNetworkClock::Reset() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    flag_ = true;
}

} // namespace QVMOXI
