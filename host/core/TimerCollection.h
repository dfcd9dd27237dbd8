#pragma once

#include "host/core/ITimer.h"
#include "host/core/MOXIObject.h"
#include "net/types/QVList.h"

#include <cstdint>

namespace QVG
{
class CNamedMutex;
}

namespace QVMOXI
{

class CTimerCollection;

/** One application timer: a host object (kind 8, release level 1 in the
    object registry) in its collection's list. Its ITimer operations take
    the core lock. Its final release forgets the handler. */
class CTimer final : public CMOXIObject, public QVNS::ITimer, public QVG::QVListItem<CTimer>
{
  public:
    static constexpr uint16_t kObjectKind = 8;
    static constexpr uint32_t kReleaseLevel = 1;

    /** For collection, calling handler (not owned; may be null). One-shot,
        not running. */
    CTimer(CTimerCollection& collection, QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept;

    // QVNS::ITimer (any thread; core lock taken)
    void Start(uint32_t period, bool oneShot) override;
    void StartTempo(uint16_t beatsPerMinute, bool oneShot) override;
    void Stop() override;
    bool IsRunning() override;

    /** Calls the handler when running and due at the collection's tick
        time: a one-shot timer stops first; then the next due time is the
        tick time + period. Gives whether it is still running. Timer thread,
        core lock. */
    bool Fire() noexcept;

    uint32_t GetPeriod() const noexcept { return period_; }
    uint32_t GetNextDue() const noexcept { return nextDue_; }
    bool IsOneShot() const noexcept { return oneShot_; }
    bool IsInCollection() const noexcept { return inCollection_; }

  protected:
    void Cleanup() override;

  private:
    friend class CTimerCollection;

    CTimerCollection& collection_;
    QVNS::IMOXI_Timer_NotificationHandler* handler_;
    uint32_t period_ = 0;
    uint32_t nextDue_ = 0;
    bool oneShot_ = true;
    bool running_ = false;
    bool inCollection_ = false;
};

/** The application timers of one host, ticked by the timer thread. Owns one
    (creation) reference on each timer in its list. Every operation runs
    under the core lock (asserted). */
class CTimerCollection : public QVG::QVList<CTimer>
{
  public:
    /** The collection looks at its timers at least this often (ms). */
    static constexpr uint32_t kLongestWait = 40;

    /** core: the host core (object registry, host interface, probe);
        coreLock: the lock every call holds, which the timers' own
        operations take. Neither is owned. */
    CTimerCollection(IMOXIObjectCore& core, QVG::CNamedMutex& coreLock) noexcept;
    CTimerCollection(const CTimerCollection&) = delete;
    CTimerCollection& operator=(const CTimerCollection&) = delete;
    /** DeleteAll. */
    ~CTimerCollection();

    /** A new timer registered in the object registry and appended; its
        ITimer, holding the creation reference. Null when memory or the
        registration fails. */
    QVNS::ITimer* CreateTimer(QVNS::IMOXI_Timer_NotificationHandler* handler) noexcept;
    /** Stops timer, unlinks it and releases the creation reference. False,
        nothing changed, when it is not in this collection. */
    bool DeleteTimer(QVNS::ITimer* timer) noexcept;
    /** DeleteTimer for every timer (the timer thread's end, the core's
        reset). */
    void DeleteAll() noexcept;

    /** One tick at now (ms) with the network time (µs): when due, fires the
        running timers and gives the ms until the next due one (at most 40);
        before that, the ms until it. */
    uint32_t Tick(uint32_t now, uint64_t networkTime) noexcept;

    /** Makes the next tick look at the timers (a timer was started at now). */
    void LookAtTimersFrom(uint32_t now) noexcept { nextDue_ = now; }
    uint32_t GetNextDue() const noexcept { return nextDue_; }
    /** Time (ms) and network time (µs) of the tick in progress or last. */
    uint32_t GetTickTime() const noexcept { return tickTime_; }
    uint64_t GetTickNetworkTime() const noexcept { return tickNetworkTime_; }
    IMOXIObjectCore& GetCore() const noexcept { return core_; }
    QVG::CNamedMutex& GetCoreLock() const noexcept { return coreLock_; }

  private:
    CTimer* Find(const QVNS::ITimer* timer) const noexcept;

    IMOXIObjectCore& core_;
    QVG::CNamedMutex& coreLock_;
    uint32_t nextDue_ = 0;
    uint32_t tickTime_ = 0;
    uint64_t tickNetworkTime_ = 0;
};

} // namespace QVMOXI
