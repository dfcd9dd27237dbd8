#pragma once

#include "host/core/ITimer.h"
#include "net/types/QVList.h"

#include <cstdint>

namespace QVG
{
class CNamedMutex;
class CTimingStatistics;
} // namespace QVG

namespace QVMOXI
{

class IMOXIObjectCore;

/** One global-timer registration: a phase mask and its handler (the key). */
class CGlobalTimerItem : public QVG::QVListItem<CGlobalTimerItem>
{
  public:
    CGlobalTimerItem(uint32_t mask, QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept
        : mask_(mask), handler_(handler)
    {
    }

    /** Only the low 16 bits take part. */
    uint32_t GetMask() const noexcept { return mask_; }
    void SetMask(uint32_t mask) noexcept { mask_ = mask; }
    QVNS::IMOXI_GlobalTimer_NotificationHandler* GetHandler() const noexcept { return handler_; }

  private:
    friend class CGlobalTimer;

    uint32_t mask_;
    QVNS::IMOXI_GlobalTimer_NotificationHandler* const handler_;
    bool removed_ = false; // unregistered while the handlers were being called
};

/** Calls its registered handlers when the phase of the network clock
    crosses fixed boundaries within a 20-second cycle, so that devices all
    over the network act on the same beat. Owns its items. Every operation
    runs under the core lock (asserted); Tick on the timer thread.

    Phase word: 0x18 the 5-second quarter (0, 8, 16, 24); 0x04 the second
    second of each 2 s; 0x02 the second half of each second; 0x01 250 to
    500 ms into each half second. Edge marks added to the changed bits:
    0x2000 when 0x02 has just cleared (a second begins), 0x4000 when it has
    just been set. */
class CGlobalTimer : public QVG::QVList<CGlobalTimerItem>
{
  public:
    static constexpr uint64_t kCycleLength = 20000000;     ///< µs
    static constexpr uint32_t kShortestInterval = 50;      ///< ms between two ticks
    static constexpr uint32_t kPhaseQuarterMask = 0x18;
    static constexpr uint32_t kPhaseOddSecond = 0x04;
    static constexpr uint32_t kPhaseSecondHalf = 0x02;
    static constexpr uint32_t kPhaseSecondQuarter = 0x01;
    static constexpr uint32_t kEdgeSecondBegins = 0x2000;
    static constexpr uint32_t kEdgeHalfSecond = 0x4000;
    static constexpr uint16_t kInitialPhase = 0x4000;

    /** core: host interface and the application-call probe; coreLock: the
        lock every call holds; tickProbe (may be null) times each tick. None
        is owned. */
    CGlobalTimer(IMOXIObjectCore& core, const QVG::CNamedMutex& coreLock,
                 QVG::CTimingStatistics* tickProbe = nullptr) noexcept;
    CGlobalTimer(const CGlobalTimer&) = delete;
    CGlobalTimer& operator=(const CGlobalTimer&) = delete;
    /** DeleteAll. */
    ~CGlobalTimer();

    /** The item of handler gets mask; without one a new item is appended.
        False when memory fails or handler is null. */
    bool Register(uint32_t mask, QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept;
    /** Unlinks and deletes the item of handler. False when there is none. */
    bool Unregister(QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) noexcept;
    /** Deletes every item. */
    void DeleteAll() noexcept;

    /** One tick at now (ms) with the network time (µs): at most every 50 ms,
        computes the phase word and calls each handler whose mask shares a
        bit with the changed bits. Gives the changed bits (0 when nothing
        changed or it was too early). */
    uint32_t Tick(uint32_t now, uint64_t networkTime) noexcept;

    /** The phase word of a time d µs into the cycle (d below 20 s). */
    static uint16_t ComputePhase(uint64_t offsetInCycle) noexcept;

    uint64_t GetCycleStart() const noexcept { return cycleStart_; }
    uint16_t GetPreviousPhase() const noexcept { return previousPhase_; }

  private:
    CGlobalTimerItem* Find(const QVNS::IMOXI_GlobalTimer_NotificationHandler* handler) const noexcept;
    void MoveCycle(uint64_t networkTime) noexcept;
    void CallHandlers(uint64_t networkTime, uint32_t changed) noexcept;
    void DeleteRemoved() noexcept;

    uint32_t lastTick_ = 0;
    uint64_t cycleStart_ = 0;
    IMOXIObjectCore& core_;
    const QVG::CNamedMutex& coreLock_;
    QVG::CTimingStatistics* const tickProbe_;
    uint16_t previousPhase_ = kInitialPhase;
    bool calling_ = false; // items unregistered meanwhile are deleted after the walk
};

} // namespace QVMOXI
