#pragma once

#include <atomic>
#include <cstdint>

namespace QVG
{

/** Duration statistics in microseconds (count, total, minimum, maximum,
    last), fed either by Start/Stop around a measured span or by AddSample.
    Diagnostic only: every field is an atomic word, so any thread may update
    and read them without tearing; under contention the figures need not be
    exact. A start time of 0 means that no measurement is running. */
class CTimingStatistics
{
  public:
    static constexpr uint64_t kNoMinimum = 0x7FFFFFFFFFFFFFFFull;

    /** A copy of the figures, for reports. */
    struct Snapshot
    {
        uint64_t start;
        uint64_t previousStart;
        uint64_t total;
        uint32_t count;
        uint64_t minimum;
        uint64_t maximum;
        uint64_t last;
    };

    /** All figures cleared, previous start and last duration 0. */
    CTimingStatistics() noexcept;
    CTimingStatistics(const CTimingStatistics&) = delete;
    CTimingStatistics& operator=(const CTimingStatistics&) = delete;

    /** Start, total, count and maximum 0, minimum kNoMinimum; the previous
        start and the last duration keep their values. */
    void Reset() noexcept;

    /** Starts a measurement at now (GetTimeMicroseconds) unless one is
        running: the earliest start wins. */
    void Start() noexcept;

    /** Ends the running measurement and records its duration (count,
        total, minimum, maximum, last; previous start = start; start = 0).
        Without a running measurement nothing changes and the result is 0.
        Gives the duration in microseconds. */
    uint64_t Stop() noexcept;

    /** Records one duration as Stop does, without touching the start fields. */
    void AddSample(uint64_t duration) noexcept;

    bool IsRunning() const noexcept { return start_.load() != 0; }
    uint64_t GetStart() const noexcept { return start_.load(); }
    uint64_t GetPreviousStart() const noexcept { return previousStart_.load(); }
    uint64_t GetTotal() const noexcept { return total_.load(); }
    uint32_t GetCount() const noexcept { return count_.load(); }
    uint64_t GetMinimum() const noexcept { return minimum_.load(); }
    uint64_t GetMaximum() const noexcept { return maximum_.load(); }
    uint64_t GetLast() const noexcept { return last_.load(); }
    Snapshot GetSnapshot() const noexcept;

  private:
    std::atomic<uint64_t> start_{0};
    std::atomic<uint64_t> previousStart_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint32_t> count_{0};
    std::atomic<uint64_t> minimum_{kNoMinimum};
    std::atomic<uint64_t> maximum_{0};
    std::atomic<uint64_t> last_{0};
};

} // namespace QVG
