/*
 * Turns the network clock into a phase word and calls the handlers whose mask matches the bits
 * that changed since the previous tick. Tick moves the 20-second cycle to the current time,
 * computes the phase, compares it with the stored one and hands the difference to CallHandlers.
 * Handlers may register or unregister during that walk: calling_ makes removal a mark only, and
 * DeleteRemoved frees the marked items once the walk is over.
 */
#include "host/core/GlobalTimer.h"

#include "host/core/IMOXIObjectCore.h"
#include "net/platform/Log.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/TimingStatistics.h"
#include "net/types/Contract.h"

#include <new>

namespace QVMOXI
{

namespace
{

constexpr uint64_t kQuarter = 5000000;      // µs
constexpr uint64_t kTwoSeconds = 2000000;
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kHalfSecond = 500000;
constexpr uint64_t kQuarterSecond = 250000;

} // namespace

CGlobalTimer::CGlobalTimer(IMOXIObjectCore& core, const QVG::CNamedMutex& coreLock,
                           QVG::CTimingStatistics* tickProbe) noexcept
    : core_(core), coreLock_(coreLock), tickProbe_(tickProbe)
{
}

CGlobalTimer::~CGlobalTimer()
{
    while (CGlobalTimerItem* item = RemoveFirst())
        delete item;
}

// Marked items are skipped, so a handler that unregisters and registers again during a walk gets a
// new item instead of one about to be deleted.
CGlobalTimerItem* CGlobalTimer::Find(const QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) const noexcept
{
    for (CGlobalTimerItem* item = GetFirst(); item != nullptr; item = item->GetNext())
        if (item->GetHandler() == handler && !item->removed_)
            return item;
    return nullptr;
}

bool CGlobalTimer::Register(uint32_t mask, QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (handler == nullptr)
        return false;
    if (CGlobalTimerItem* item = Find(handler))
    {
        item->SetMask(mask);
        return true;
    }
    CGlobalTimerItem* item = new (std::nothrow) CGlobalTimerItem(mask, handler);
    if (item == nullptr)
        return false;
    Append(item);
    return true;
}

bool CGlobalTimer::Unregister(QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    CGlobalTimerItem* item = Find(handler);
    if (item == nullptr)
        return false;
    if (calling_)
    {
        item->removed_ = true; // the walk may stand on it; deleted after it
        return true;
    }
    Remove(item);
    delete item;
    return true;
}

void CGlobalTimer::DeleteAll() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    for (CGlobalTimerItem* item = GetFirst(); item != nullptr; item = item->GetNext())
        item->removed_ = true;
    if (!calling_)
        DeleteRemoved();
}

void CGlobalTimer::DeleteRemoved() noexcept
{
    CGlobalTimerItem* item = GetFirst();
    while (item != nullptr)
    {
        CGlobalTimerItem* next = item->GetNext();
        if (item->removed_)
        {
            Remove(item);
            delete item;
        }
        item = next;
    }
}

uint16_t CGlobalTimer::ComputePhase(uint64_t offsetInCycle) noexcept
{
    uint16_t phase = 0;
    if (offsetInCycle >= 3 * kQuarter)
        phase = 24;
    else if (offsetInCycle >= 2 * kQuarter)
        phase = 16;
    else if (offsetInCycle >= kQuarter)
        phase = 8;
    // Twenty seconds is a multiple of two, so the finer bits run on evenly across cycles. For
    // 7800000 the quarter gives 8; the remainder 1800000 sets 0x04, the 800000 left sets 0x02 and
    // the 300000 left sets 0x01, making 0x0F.
    uint64_t d = offsetInCycle % kTwoSeconds;
    if (d >= kSecond)
    {
        phase |= kPhaseOddSecond;
        d -= kSecond;
    }
    if (d >= kHalfSecond)
    {
        phase |= kPhaseSecondHalf;
        d -= kHalfSecond;
    }
    if (d >= kQuarterSecond)
        phase |= kPhaseSecondQuarter;
    return phase;
}

void CGlobalTimer::MoveCycle(uint64_t networkTime) noexcept
{
    const auto inCycle = [this, networkTime] {
        return networkTime >= cycleStart_ && networkTime - cycleStart_ < kCycleLength;
    };
    if (inCycle())
        return;
    // The next cycle is tried first; a larger jump, or a clock set back, realigns to a multiple of
    // 20 s. From 40000000, a time of 95000000 fails the step to 60000000 and gives 80000000.
    cycleStart_ += kCycleLength;
    if (!inCycle())
        cycleStart_ = networkTime - networkTime % kCycleLength;
}

uint32_t CGlobalTimer::Tick(uint32_t now, uint64_t networkTime) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (now - lastTick_ < kShortestInterval)
        return 0;
    lastTick_ = now;
    if (tickProbe_ != nullptr)
        tickProbe_->Start();
    MoveCycle(networkTime);
    const uint16_t phase = ComputePhase(networkTime - cycleStart_);
    // XOR reports bits that changed, not bits that are set. From 0.9 s to 1.0 s the phase goes
    // from 0x03 to 0x04, so changed is 0x07, and the cleared 0x02 adds 0x2000. The first tick
    // always differs, since kInitialPhase holds a bit that ComputePhase does not produce.
    uint32_t changed = static_cast<uint32_t>(previousPhase_ ^ phase);
    if ((changed & kPhaseSecondHalf) != 0)
        changed |= (phase & kPhaseSecondHalf) != 0 ? kEdgeHalfSecond : kEdgeSecondBegins;
    if (changed != 0)
        CallHandlers(networkTime, changed);
    previousPhase_ = phase;
    if (tickProbe_ != nullptr)
        tickProbe_->Stop();
    return changed;
}

void CGlobalTimer::CallHandlers(uint64_t networkTime, uint32_t changed) noexcept
{
    calling_ = true;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    for (CGlobalTimerItem* item = GetFirst(); item != nullptr; item = item->GetNext())
    {
        const uint32_t bits = changed & item->GetMask() & 0xFFFF;
        if (item->removed_ || bits == 0)
            continue;
        probe.Start();
        // An escaping exception would end the process, as this method is noexcept; caught here,
        // the remaining handlers still run.
        try
        {
            item->GetHandler()->OnMOXI_GlobalTimer(core_.GetMOXIInterface(), networkTime, bits);
        }
        catch (...)
        {
            QVG::Log("A global-timer handler threw\n");
        }
        probe.Stop();
    }
    calling_ = false;
    DeleteRemoved();
}

} // namespace QVMOXI
