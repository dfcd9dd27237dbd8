#pragma once

#include "net/link/IKSRLinkOwner.h"
#include "net/platform/PosixIPHelper.h"
#include "net/platform/PosixThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace QVG
{
class CPosixUDPSocket;
}

namespace QVMOXI
{

/** Discovery of the network manager (KSR) on the "FindKSRThread": each run
    sends "KSRSRCH" to the manager's UDP ports, first on the loopback address,
    then as a directed broadcast on each adapter (or on the configured address
    and mask), collects "KSRINFO" replies for a while per pass, keeps the best
    acceptable manager and asks the owner's transport to connect to it. A run
    that found nothing repeats after the period; a run that found a manager
    ends the thread.

    Every reply is reported with notification 31 (kNotificationHostKSRFound);
    each run begins with notification 30. Both are posted through the owner,
    which takes the core lock for them.

    Threads: Start, StartIfIdle, RestartSearch and Stop on any thread that
    holds no lock the run needs (the run takes the core lock to post its
    notifications and to run the core's connect procedure): Stop waits for
    the run. The result getters on any thread. Lock order: startMutex_ and
    pauseMutex_ are leaves, and no owner or transport call is made under
    either (the whole list: LOCK_ORDER.md). */
class FindKSRThread final : public QVG::IThreadNotificationHandler
{
  public:
    static constexpr uint32_t kPeriodMilliseconds = 1000;
    static constexpr uint32_t kCollectMilliseconds = 1000;
    static constexpr uint32_t kPauseAfterRequestMilliseconds = 10;
    static constexpr uint32_t kPauseAfterPollMilliseconds = 2;
    static constexpr uint32_t kReplyBufferSize = 256;
    static constexpr uint16_t kReplyPortBase = 58000;
    static constexpr uint16_t kReplyPortStep = 29;
    static constexpr uint16_t kReplyPortCount = 20;
    /** In search mode 2 an adapter pass takes only managers above this type word. */
    static constexpr uint16_t kAdapterPassTypeWordAbove = 0x9000;

    /** Where and how long discovery searches. The defaults are the
        protocol's; tests move ports, times and the adapter list. */
    struct Settings
    {
        Settings();
        /** The manager's UDP ports, in sending order. */
        std::vector<uint16_t> managerPorts;
        /** Reply-port candidates: base + step * i for i below count; a
            candidate above 65535 is skipped. */
        uint16_t replyPortBase = kReplyPortBase;
        uint16_t replyPortStep = kReplyPortStep;
        uint16_t replyPortCount = kReplyPortCount;
        /** The target of the loopback pass (network byte order; 127.0.0.1). */
        uint32_t loopbackAddress = 0;
        uint32_t collectMilliseconds = kCollectMilliseconds;
        uint32_t periodMilliseconds = kPeriodMilliseconds;
        /** The adapter list (not owned; it must outlive the object); null:
            the system's (QVG::CPosixIPHelper). */
        QVG::IAdapterSource* adapterSource = nullptr;
    };

    /** An idle thread and no result. The owner outlives the object. */
    explicit FindKSRThread(IKSRLinkOwner& owner);
    /** Stops the thread (bounded) without waiting for more than its run. */
    ~FindKSRThread() override;
    FindKSRThread(const FindKSRThread&) = delete;
    FindKSRThread& operator=(const FindKSRThread&) = delete;

    /** Replaces the settings. Only while the thread is idle (asserted). */
    void SetSettings(const Settings& settings);
    const Settings& GetSettings() const noexcept { return settings_; }

    /** Configures the thread (this handler, "FindKSRThread", the owner's
        thread manager, normal priority, no wake event), clears the result,
        sets the period and starts it. The host calls it once it is created.
        False when the thread could not be started. */
    bool Start() noexcept;
    /** When the thread is idle: clears the result, sets the period and
        starts it. True when it was started. */
    bool StartIfIdle() noexcept;
    /** The body of the host's RestartKSRSearch: nothing while the thread is
        not idle; otherwise disconnects the owner's transport (which waits
        for its reading thread) and, when the thread is still idle, clears the
        result, sets the period and starts it. */
    void RestartSearch() noexcept;
    /** Asks a run in progress to end early (its pauses and its collecting
        end, so does a TCP connect it waits in) and waits for the thread to
        end. From the thread itself it only asks. */
    void Stop() noexcept;

    /** Whether the thread is idle (neither starting nor running nor ending). */
    bool IsIdle() const noexcept;

    /** One discovery run on the calling thread (the thread's step; tests
        call it directly). */
    void RunOnce() noexcept;

    /** The chosen manager: IPv4 address in network byte order (0: none),
        its TCP port and the best score so far. Any thread. */
    uint32_t GetChosenAddress() const noexcept { return chosenAddress_.load(); }
    uint16_t GetChosenPort() const noexcept { return chosenPort_.load(); }
    uint16_t GetBestScore() const noexcept { return bestScore_.load(); }
    /** Forgets the chosen manager (the transport does it when it
        disconnects). Any thread. */
    void ClearResult() noexcept;

    QVG::CThread& GetThread() noexcept { return thread_; }

    /** Discovery thread: one run (RunOnce). */
    void OnThreadTimeout() override;
    /** The stopping thread: ends the run's pauses, its collecting and a TCP
        connect it waits in. */
    void OnThreadStopRequest() override;
    /** Discovery thread: the thread is ending; it reads idle from now on. */
    void OnThreadStop() override;

  private:
    /** One pass: where the request goes from and to. */
    struct Pass
    {
        uint32_t localAddress = 0;  // network byte order; 0: any (the loopback pass)
        uint32_t targetAddress = 0; // network byte order
        bool isLoopback = false;
    };

    std::vector<Pass> BuildPasses(const KSRSearchOptions& options); // may throw bad_alloc
    void RunPass(const Pass& pass, uint32_t passIndex, const KSRSearchOptions& options) noexcept;
    bool BindReplySocket(QVG::CPosixUDPSocket& socket, uint32_t localAddress, uint16_t& port) noexcept;
    void Collect(QVG::CPosixUDPSocket& replies, uint32_t startTime, uint32_t passIndex,
                 const KSRSearchOptions& options) noexcept;
    void Examine(const uint8_t* bytes, uint32_t length, uint32_t sender, uint32_t passIndex,
                 const KSRSearchOptions& options) noexcept;
    /** Waits the time, or less once a stop was asked for. */
    void Pause(uint32_t milliseconds) noexcept;
    bool IsAborted() const noexcept { return abort_.load(); }
    bool StartLocked() noexcept;

    IKSRLinkOwner& owner_;
    Settings settings_;
    QVG::CPosixIPHelper systemAdapters_;

    std::atomic<uint32_t> chosenAddress_{0};
    std::atomic<uint16_t> chosenPort_{0};
    std::atomic<uint16_t> bestScore_{0};

    std::mutex startMutex_;             // makes the idle check and the start one step
    std::atomic<bool> launched_{false}; // set by a start, cleared when the thread ends

    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    std::atomic<bool> abort_{false}; // a stop was asked for; the run ends early

    QVG::CPosixThread thread_; // last: destroyed first, while the rest still exists
};

} // namespace QVMOXI
