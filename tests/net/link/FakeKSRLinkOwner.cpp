/*
 * Plays the host for discovery and transport in tests, and supplies loopback sockets and free UDP
 * ports. Calls from the discovery thread are recorded under one mutex or in atomics, then
 * signalled through a condition variable on which WaitFor sleeps between checks. Callbacks and
 * predicates supplied by a test run with that mutex released, so they may call back into the
 * owner.
 */
#include "tests/net/link/FakeKSRLinkOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QVGTest
{

uint32_t FixedAdapterSource::GetAdapters(std::vector<QVG::AdapterPair>& pairs) noexcept
{
    calls_.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    pairs = pairs_;
    return static_cast<uint32_t>(pairs.size());
}

void FixedAdapterSource::SetPairs(std::vector<QVG::AdapterPair> pairs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pairs_ = std::move(pairs);
}

FakeKSRLinkOwner::FakeKSRLinkOwner()
{
    QVMOXI::FindKSRThread::Settings settings;
    settings.adapterSource = &adapters_;
    finder_.SetSettings(settings);
}

FakeKSRLinkOwner::~FakeKSRLinkOwner()
{
    // The flag goes up first, so a run that asks IsBeingDestroyed during the stop already sees the
    // teardown. The stop belongs in this body: the mutex, the condition variable and the records
    // are declared after finder_ and so are destroyed before it, while a running discovery still
    // calls into them.
    destroying_.store(true);
    finder_.Stop();
    transport_.Disconnect();
}

void FakeKSRLinkOwner::PostKSRNotification(uint32_t code, const QVNS::Endpoint& record) noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notifications_.push_back({code, record, std::this_thread::get_id()});
    }
    changed_.notify_all();
}

QVMOXI::KSRSearchOptions FakeKSRLinkOwner::GetKSRSearchOptions() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

void FakeKSRLinkOwner::RestartKSRSearch() noexcept
{
    restarts_.fetch_add(1);
    changed_.notify_all();
    if (restartForwards_.load())
        finder_.RestartSearch();
}

void FakeKSRLinkOwner::RunCoreConnectIfConnecting() noexcept
{
    // Copied under the lock and called outside it, so the procedure may itself use owner methods
    // that lock.
    std::function<void()> connect;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connect = coreConnect_;
    }
    // Counted before the procedure runs: a waiter that sees the new count can't conclude that the
    // procedure has finished.
    coreConnects_.fetch_add(1);
    if (connect)
        connect();
    changed_.notify_all();
}

void FakeKSRLinkOwner::SetSearchOptions(const QVMOXI::KSRSearchOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
}

void FakeKSRLinkOwner::SetCoreConnect(std::function<void()> connect)
{
    std::lock_guard<std::mutex> lock(mutex_);
    coreConnect_ = std::move(connect);
}

std::vector<PostedNotification> FakeKSRLinkOwner::GetNotifications() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
}

size_t FakeKSRLinkOwner::CountNotifications(uint32_t code) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const PostedNotification& notification : notifications_)
        count += notification.code == code ? 1 : 0;
    return count;
}

bool FakeKSRLinkOwner::WaitFor(const std::function<bool()>& predicate,
                               std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        // Predicates call methods such as CountNotifications that lock the same non-recursive
        // mutex, so holding it here would deadlock. The predicate is tested before the deadline,
        // so it gets one check even with a zero timeout.
        lock.unlock();
        if (predicate())
            return true;
        lock.lock();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The short wait covers a signal that arrives while the predicate runs unlocked, and
        // changes that signal nothing, such as discovery turning idle.
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
}

uint32_t LoopbackAddress()
{
    return htonl(INADDR_LOOPBACK);
}

namespace
{

bool IsUdpPortFree(uint32_t port)
{
    // Port 0 must be refused here, because binding to it asks the system for some port and would
    // succeed.
    if (port == 0 || port > 0xFFFF)
        return false;
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(probe);
    return free;
}

uint16_t SystemChosenUdpPort()
{
    // Binding to port 0 lets the system pick, and getsockname reads the pick back. A failure
    // returns 0, which FreeReplyPortBase counts as a missed attempt.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof local;
    uint16_t port = 0;
    if (::bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0)
        port = ntohs(local.sin_port);
    ::close(probe);
    return port;
}

} // namespace

sockaddr_in LoopbackEndpoint(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

FullLoopbackListener::FullLoopbackListener()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = LoopbackEndpoint(0);
    socklen_t size = sizeof local;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return;
    port_ = ntohs(local.sin_port);
    // Connect until one connect stays unanswered: the queue is then full, and
    // the kernel drops further handshakes instead of completing them.
    for (int i = 0; i < 16 && !full_; ++i)
    {
        // Non-blocking, so connect returns at once and the poll below decides whether it was
        // answered.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers_.push_back(filler);
        const sockaddr_in target = LoopbackEndpoint(port_);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        pollfd writable{filler, POLLOUT, 0};
        // Poll returns 0 when 300 ms pass without an answer, which means the queue is full. A
        // completed handshake makes the socket writable, and the loop adds another filler, up to
        // 16.
        full_ = ::poll(&writable, 1, 300) == 0;
    }
}

FullLoopbackListener::~FullLoopbackListener()
{
    for (int filler : fillers_)
        ::close(filler);
    ::close(listener_);
}

uint16_t FreeReplyPortBase(uint16_t step, uint16_t count)
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const uint32_t base = SystemChosenUdpPort();
        // Computed in 32 bits so that the sum can't wrap: base 65000 with step 29 and count 20
        // gives 65580, above 65535, and is dropped for another attempt.
        bool free = base != 0 && base + static_cast<uint32_t>(step) * count <= 0xFFFF;
        for (uint32_t i = 0; free && i < count; ++i)
            free = IsUdpPortFree(base + step * i);
        if (free)
            return static_cast<uint16_t>(base);
    }
    return 0;
}

} // namespace QVGTest
