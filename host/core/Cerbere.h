#pragma once

#include <array>
#include <cstdint>

namespace QVG
{
class CTaskManager;
class CTrashCan;
} // namespace QVG

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_Generic;
} // namespace QVG

namespace QVMOXI
{

class CMOXICore;
class CWarningSender;

/** The host's health watchdog: the traffic counters of the local devices'
    endpoints and, every 2 s, a look for a registry or task list that keeps
    growing (missing releases, missing replies) and for tasks that have
    waited for their reply more than 60 s. What it finds goes out as health
    warnings. A member of the core; every call under the core lock, on the
    protocol thread (Check) or wherever the counting endpoint runs. */
class CCerbere
{
  public:
    static constexpr uint32_t kCheckInterval = 2000;
    /** The growth in a row that raises a growth warning (once per run). */
    static constexpr uint16_t kGrowthLimit = 12;
    /** A task that has waited longer than this (ms) since its last send is reported. */
    static constexpr uint32_t kTaskWaitLimit = 60000;

    /** The traffic counters. */
    enum Counter : uint8_t
    {
        kMessagesSent,     ///< messages appended by output and pipe sends
        kBytesSent,        ///< their bytes
        kMessagesReceived, ///< application messages received by inputs and pipes
        kMessagesTaken,    ///< internal-control messages taken by inputs and pipes
        kCounterCount
    };

    /** registry, tasks and warnings outlive the watchdog. */
    CCerbere(QVG::CTrashCan& registry, QVG::CTaskManager& tasks, CWarningSender& warnings) noexcept
        : registry_(registry), tasks_(tasks), warnings_(warnings)
    {
    }
    CCerbere(const CCerbere&) = delete;
    CCerbere& operator=(const CCerbere&) = delete;

    /** The check at now (ms): nothing within 2 s of the last one. */
    void Check(uint32_t now) noexcept;

    /** The code of the diagnostic query's request and of its answer. */
    static constexpr uint16_t kTimingQueryCode = 1;
    static constexpr uint16_t kTimingAnswerCode = 0x8001;

    /** A peer's diagnostic query (APP 10 carrying the MOXI information
        payload): code 1 is answered to its source with the host's times and
        counters; an answer (bit 15) is dropped, since this host asks
        nobody; anything else, or a payload that does not decode, is
        ignored. Protocol thread, core lock. */
    void AnswerTimingQuery(CMOXICore& core, const QVG::CQVContainerMessage& container,
                           const QVG::CQVMessage_Generic& message) noexcept;

    void Count(Counter counter, uint64_t amount) noexcept { counters_[counter] += amount; }
    uint64_t GetCounter(Counter counter) const noexcept { return counters_[counter]; }
    uint16_t GetRegistryGrowth() const noexcept { return registryGrowth_; }
    uint16_t GetTaskGrowth() const noexcept { return taskGrowth_; }

  private:
    /** One growth counter step; true when it reaches the limit now. */
    static bool Grew(uint32_t count, uint32_t& last, uint16_t& growth) noexcept;
    void CheckWaitingTasks(uint32_t now) noexcept;

    QVG::CTrashCan& registry_;
    QVG::CTaskManager& tasks_;
    CWarningSender& warnings_;
    std::array<uint64_t, kCounterCount> counters_{};
    uint16_t registryGrowth_ = 0;
    uint32_t lastRegistryCount_ = 0;
    uint16_t taskGrowth_ = 0;
    uint32_t lastTaskCount_ = 0;
    uint32_t lastCheck_ = 0;
};

} // namespace QVMOXI
