#pragma once

#include "net/link/FindKSRThread.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/TransportThread.h"
#include "net/platform/PosixIPHelper.h"
#include "net/platform/ThreadManager.h"
#include "tests/support/WaitUntil.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace QVGTest
{

/** A notification that discovery posted. */
struct PostedNotification
{
    uint32_t code = 0;
    QVNS::Endpoint record;
    std::thread::id thread;
};

/** An adapter list of the test's own (never the machine's). */
class FixedAdapterSource : public QVG::IAdapterSource
{
  public:
    uint32_t GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept override;
    void SetPairs(std::vector<QVG::AdapterPair> pairs);
    uint32_t GetCallCount() const { return calls_.load(); }

  private:
    std::mutex mutex_;
    std::vector<QVG::AdapterPair> pairs_;
    std::atomic<uint32_t> calls_{0};
};

/** The host's side of discovery and transport, as a test needs it: owns a
    thread manager, a transport and a discovery (destroyed in that order's
    reverse), records notifications and the owner calls, and runs a
    test-supplied core connect procedure. Thread-safe. */
class FakeKSRLinkOwner : public QVMOXI::IKSRLinkOwner
{
  public:
    /** A discovery that searches only loopback: no adapters of the machine. */
    FakeKSRLinkOwner();
    /** Stops discovery and disconnects the transport, as the host does. */
    ~FakeKSRLinkOwner() override;

    void PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept override;
    QVMOXI::KSRSearchOptions GetKSRSearchOptions() noexcept override;
    void RestartKSRSearch() noexcept override;
    void RunCoreConnectIfConnecting() noexcept override;
    bool IsBeingDestroyed() const noexcept override { return destroying_.load(); }
    QVG::CThreadManager* GetThreadManager() noexcept override { return &threads_; }
    QVMOXI::TransportThread& GetTransportThread() noexcept override { return transport_; }
    QVMOXI::FindKSRThread& GetFindKSRThread() noexcept override { return finder_; }

    void SetSearchOptions(const QVMOXI::KSRSearchOptions& options);
    /** Runs on every RunCoreConnectIfConnecting (null: nothing). */
    void SetCoreConnect(std::function<void()> connect);
    /** Whether RestartKSRSearch goes on to discovery's RestartSearch (default true). */
    void SetRestartForwards(bool forwards) { restartForwards_.store(forwards); }
    void SetBeingDestroyed(bool destroying) { destroying_.store(destroying); }

    std::vector<PostedNotification> GetNotifications() const;
    size_t CountNotifications(uint32_t code) const;
    uint32_t GetRestartCount() const { return restarts_.load(); }
    uint32_t GetCoreConnectCount() const { return coreConnects_.load(); }

    /** Waits until predicate holds (re-checked on each notification and at
        least every 10 ms), at most timeout. */
    bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const;

    FixedAdapterSource& GetAdapters() { return adapters_; }

  private:
    QVG::CThreadManager threads_;
    FixedAdapterSource adapters_;
    QVMOXI::TransportThread transport_{*this};
    QVMOXI::FindKSRThread finder_{*this}; // after the transport: destroyed first

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<PostedNotification> notifications_;
    QVMOXI::KSRSearchOptions options_;
    std::function<void()> coreConnect_;
    std::atomic<uint32_t> restarts_{0};
    std::atomic<uint32_t> coreConnects_{0};
    std::atomic<bool> restartForwards_{true};
    std::atomic<bool> destroying_{false};
};

/** A listener on 127.0.0.1 whose accept queue is full: a connect to it gets
    no answer and waits out its time-out. */
class FullLoopbackListener
{
  public:
    FullLoopbackListener();
    ~FullLoopbackListener();
    FullLoopbackListener(const FullLoopbackListener&) = delete;
    FullLoopbackListener& operator=(const FullLoopbackListener&) = delete;
    /** False when the queue could not be filled (then connects complete). */
    bool IsFull() const { return full_; }
    uint16_t GetPort() const { return port_; }

  private:
    int listener_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

/** 127.0.0.1:port. */
sockaddr_in LoopbackEndpoint(uint16_t port);

using TestSupport::WaitUntil;

/** 127.0.0.1 in network byte order. */
uint32_t LoopbackAddress();

/** A UDP port base with count candidates at step that are free right now
    (ports chosen by the system, so parallel tests do not collide). */
uint16_t FreeReplyPortBase(uint16_t step, uint16_t count);

} // namespace QVGTest
