#pragma once

#include <cstdint>

namespace QVG
{
class CNamedMutex;
class CQVMessage_LM_GlobalSynchronizedClock;
} // namespace QVG

namespace QVMOXI
{

class IMOXIObjectCore;
class NotificationManager_MOXI;

/** The network's synchronised time: turns the network manager's clock
    samples into an offset from the local microsecond clock and gives a
    network time that never runs backwards between resets. Before the first
    sample the network time is the local time.

    A member of the host core, which injects its lock (every call must hold
    it; asserted), its notification manager (notification 19) and itself
    (the host interface passed with the notification). None is owned. */
class CNetworkClock
{
  public:
    /** Offsets closer than this (µs) to the current one move it a quarter
        of the way; farther ones move it half way. */
    static constexpr int64_t kSmoothingThreshold = 500;

    /** Flag 1 (the first sample sets the offset exactly), offset 0. */
    CNetworkClock(const QVG::CNamedMutex& coreLock, NotificationManager_MOXI& notifications,
                  IMOXIObjectCore& core) noexcept;
    CNetworkClock(const CNetworkClock&) = delete;
    CNetworkClock& operator=(const CNetworkClock&) = delete;

    /** Takes one sample (from the port): a sample with its reset flag, or
        any sample while the stored flag is set, starts afresh (offset and
        last time returned 0); then the offset moves towards the sample's.
        A reset sample posts notification 19 (queued). Core lock. */
    void Apply(const QVG::CQVMessage_LM_GlobalSynchronizedClock& sample) noexcept;

    /** Network time in µs: local time + offset, never below the last value
        returned. Core lock. */
    uint64_t GetTimeUs() noexcept;
    /** GetTimeUs / 1000, truncated to 32 bits. Core lock. */
    uint32_t GetTimeMs() noexcept;

    /** The host (re)connected to a network manager: the next sample starts
        afresh, as at construction, so a manager whose clock is behind the
        previous one's does not freeze the network time until the local
        clock catches up. Until that sample the time runs on unchanged.
        Core lock. */
    void Reset() noexcept;

    /** The stored flag (the last sample's first flag byte; 1 at start). */
    bool GetFlag() const noexcept { return flag_; }
    /** The last sample's 32-bit value. */
    uint32_t GetValue() const noexcept { return value_; }
    /** network time - local time in µs; 0: none. */
    int64_t GetOffset() const noexcept { return offset_; }
    uint64_t GetLastSampleLocalTime() const noexcept { return sampleLocal_; }
    uint64_t GetLastSampleNetworkTime() const noexcept { return sampleRemote_; }

  private:
    const QVG::CNamedMutex& coreLock_;
    NotificationManager_MOXI& notifications_;
    IMOXIObjectCore& core_;
    uint32_t value_ = 0;
    bool flag_ = true;
    uint64_t lastReturned_ = 0;
    uint64_t sampleLocal_ = 0;
    uint64_t sampleRemote_ = 0;
    int64_t offset_ = 0;
};

} // namespace QVMOXI
