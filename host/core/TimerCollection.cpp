#include "host/core/TimerCollection.h"

#include "host/core/IMOXIObjectCore.h"
#include "host/core/ObjectRef.h"
#include "net/platform/Clock.h"
#include "net/platform/Log.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/TimingStatistics.h"
#include "net/types/Contract.h"

#include <new>

namespace QVMOXI
{

namespace
{

/** Whether a (wrapping) millisecond time lies before another. */
bool IsBefore(uint32_t time, uint32_t other) noexcept
{
    return static_cast<int32_t>(time - other) < 0;
}

} // namespace

CTimer::CTimer(CTimerCollection& collection, QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept
    : CMOXIObject(kObjectKind, &collection.GetCore()), collection_(collection), handler_(handler)
{
}

void CTimer::Start(uint32_t period, bool oneShot)
{
    QVG::CNamedMutexLock lock(collection_.GetCoreLock());
    const uint32_t now = QVG::GetTimeMilliseconds();
    period_ = period;
    oneShot_ = oneShot;
    running_ = true;
    nextDue_ = now + period;
    collection_.LookAtTimersFrom(now);
}

void CTimer::StartTempo(uint16_t beatsPerMinute, bool oneShot)
{
    // 0 beats per minute has no period: the timer stops.
    if (beatsPerMinute == 0)
    {
        Stop();
        return;
    }
    Start(60000u / beatsPerMinute, oneShot);
}

void CTimer::Stop()
{
    QVG::CNamedMutexLock lock(collection_.GetCoreLock());
    running_ = false;
}

bool CTimer::IsRunning()
{
    QVG::CNamedMutexLock lock(collection_.GetCoreLock());
    return running_;
}

bool CTimer::Fire() noexcept
{
    MORVIK_ASSERT(collection_.GetCoreLock().IsHeldByCurrentThread());
    const uint32_t tickTime = collection_.GetTickTime();
    if (!running_ || IsBefore(tickTime, nextDue_))
        return running_;
    if (oneShot_)
        running_ = false;
    if (handler_ != nullptr)
    {
        QVG::CTimingStatistics& probe = collection_.GetCore().GetApplicationCallProbe();
        probe.Start();
        try
        {
            handler_->OnMOXI_Timer(collection_.GetCore().GetMOXIInterface(), this,
                                   collection_.GetTickNetworkTime());
        }
        catch (...)
        {
            QVG::Log("A timer handler threw\n");
        }
        probe.Stop();
    }
    // The period counts from the tick the timer fired on, not from its
    // previous due time.
    nextDue_ = tickTime + period_;
    return running_;
}

void CTimer::Cleanup()
{
    handler_ = nullptr;
}

CTimerCollection::CTimerCollection(IMOXIObjectCore& core, QVG::CNamedMutex& coreLock) noexcept
    : core_(core), coreLock_(coreLock)
{
}

CTimerCollection::~CTimerCollection()
{
    QVG::CNamedMutexLock lock(coreLock_);
    DeleteAll();
}

QVNS::ITimer* CTimerCollection::CreateTimer(QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    CTimer* timer = new (std::nothrow) CTimer(*this, handler);
    if (timer == nullptr)
        return nullptr;
    if (!timer->Register(CTimer::kReleaseLevel))
    {
        timer->Release(); // the creation reference: deletes it
        return nullptr;
    }
    Append(timer);
    timer->inCollection_ = true;
    return timer;
}

CTimer* CTimerCollection::Find(const QVNS::ITimer* timer) const noexcept
{
    for (CTimer* candidate = GetFirst(); candidate != nullptr; candidate = candidate->GetNext())
        if (static_cast<const QVNS::ITimer*>(candidate) == timer)
            return candidate;
    return nullptr;
}

bool CTimerCollection::DeleteTimer(QVNS::ITimer* timer) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    CTimer* found = timer != nullptr ? Find(timer) : nullptr;
    if (found == nullptr)
        return false;
    found->running_ = false;
    Remove(found);
    found->inCollection_ = false;
    found->Release(); // the creation reference; a tick's hold keeps it meanwhile
    return true;
}

void CTimerCollection::DeleteAll() noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    while (CTimer* timer = GetFirst())
        static_cast<void>(DeleteTimer(timer));
}

uint32_t CTimerCollection::Tick(uint32_t now, uint64_t networkTime) noexcept
{
    MORVIK_ASSERT(coreLock_.IsHeldByCurrentThread());
    if (IsBefore(now, nextDue_))
        return nextDue_ - now;
    tickTime_ = now;
    tickNetworkTime_ = networkTime;
    nextDue_ = now + kLongestWait;
    // The current and the next timer are held, so that a handler may delete
    // its own timer (or the next one) during the walk.
    QVNS::ObjectRef<CTimer> current = QVNS::ObjectRef<CTimer>::Share(GetFirst());
    while (current)
    {
        QVNS::ObjectRef<CTimer> next = QVNS::ObjectRef<CTimer>::Share(current->GetNext());
        if (current->running_ && current->Fire() && IsBefore(current->nextDue_, nextDue_))
            nextDue_ = current->nextDue_;
        if (next && !next->inCollection_)
        {
            // A handler deleted the next timer and cut the walk short: the
            // timers behind it get their turn on the next tick, at once.
            nextDue_ = now;
            break;
        }
        current = std::move(next);
    }
    return IsBefore(nextDue_, now) ? 0 : nextDue_ - now;
}

} // namespace QVMOXI
