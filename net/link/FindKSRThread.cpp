#include "net/link/FindKSRThread.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/link/TransportThread.h"
#include "net/platform/Clock.h"
#include "net/platform/PosixUDPSocket.h"
#include "net/platform/Log.h"
#include "net/types/Contract.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <iterator>

// Lock order: startMutex_ and pauseMutex_ are leaves; neither is held while
// the owner or the transport is called (the owner takes the core lock).
// The whole lock order of the system: LOCK_ORDER.md at the repository root.

namespace QVMOXI
{

FindKSRThread::Settings::Settings()
    : managerPorts(std::begin(QVG::kManagerDiscoveryPorts), std::end(QVG::kManagerDiscoveryPorts)),
      loopbackAddress(htonl(INADDR_LOOPBACK))
{
}

FindKSRThread::FindKSRThread(IKSRLinkOwner& owner) : owner_(owner) {}

FindKSRThread::~FindKSRThread()
{
    // The owner stops discovery first, while its transport still exists;
    // this only catches a thread left running.
    if (thread_.IsRunning())
        Stop();
}

void FindKSRThread::SetSettings(const Settings& settings)
{
    MORVIK_ASSERT(IsIdle());
    settings_ = settings;
}

bool FindKSRThread::Start() noexcept
{
    if (!IsIdle())
        Stop();
    std::lock_guard<std::mutex> lock(startMutex_);
    thread_.ConfigurePeriodic(this, false, "FindKSRThread", owner_.GetThreadManager());
    return StartLocked();
}

bool FindKSRThread::StartIfIdle() noexcept
{
    std::lock_guard<std::mutex> lock(startMutex_);
    return IsIdle() && StartLocked();
}

bool FindKSRThread::StartLocked() noexcept
{
    ClearResult();
    thread_.SetPeriod(settings_.periodMilliseconds);
    abort_.store(false);
    // Marked before the thread exists: until it runs its state still reads
    // idle, and a second start in that window must not stop it again.
    launched_.store(true);
    if (thread_.Start())
        return true;
    launched_.store(false);
    return false;
}

void FindKSRThread::RestartSearch() noexcept
{
    if (!IsIdle())
        return;
    owner_.GetTransportThread().Disconnect();
    (void)StartIfIdle();
}

void FindKSRThread::Stop() noexcept
{
    // Also joins a thread that ended by itself; OnThreadStopRequest ends the
    // run's waits early.
    thread_.Stop();
}

bool FindKSRThread::IsIdle() const noexcept
{
    // A started thread reads idle until it runs; one whose procedure is over
    // is idle whatever the flag says.
    return thread_.GetState() == QVG::CThread::kStateIdle && !(launched_.load() && thread_.IsRunning());
}

void FindKSRThread::ClearResult() noexcept
{
    chosenAddress_.store(0);
    chosenPort_.store(0);
    bestScore_.store(0);
}

void FindKSRThread::OnThreadTimeout()
{
    RunOnce();
}

void FindKSRThread::OnThreadStopRequest()
{
    {
        std::lock_guard<std::mutex> lock(pauseMutex_);
        abort_.store(true);
    }
    pauseWake_.notify_all();
    // A TCP connect made from the run would otherwise hold the stop for up
    // to its whole time-out.
    owner_.GetTransportThread().CancelConnect();
}

void FindKSRThread::OnThreadStop()
{
    launched_.store(false);
}

void FindKSRThread::RunOnce() noexcept
{
    try
    {
        owner_.PostKSRNotification(kNotificationKSRSearchStarted, QVNS::kNullEndpoint);
        const KSRSearchOptions options = owner_.GetKSRSearchOptions();
        const std::vector<Pass> passes = BuildPasses(options);
        bestScore_.store(0);
        chosenAddress_.store(0);
        chosenPort_.store(0);
        for (uint32_t index = 0; index < passes.size() && !IsAborted(); ++index)
        {
            RunPass(passes[index], index, options);
            if (chosenAddress_.load() != 0)
                break;
        }
    }
    catch (...)
    {
        QVG::Log("FindKSRThread : out of memory during a search\n");
    }
    const uint32_t address = chosenAddress_.load();
    if (address == 0)
        return; // the next run follows after the period
    if (!owner_.IsBeingDestroyed() && !IsAborted())
        (void)owner_.GetTransportThread().Connect(address, chosenPort_.load(), &abort_);
    thread_.RequestStopIfRunning();
}

std::vector<FindKSRThread::Pass> FindKSRThread::BuildPasses(const KSRSearchOptions& options)
{
    std::vector<Pass> passes;
    passes.push_back({settings_.loopbackAddress, settings_.loopbackAddress, true});
    if (options.address != 0)
    {
        passes.push_back({options.address, options.address | ~options.mask, false});
        return passes;
    }
    std::vector<QVG::AdapterPair> adapters;
    QVG::IAdapterSource& source = settings_.adapterSource != nullptr
                                      ? *settings_.adapterSource
                                      : static_cast<QVG::IAdapterSource&>(systemAdapters_);
    source.GetAdapters(adapters);
    for (const QVG::AdapterPair& adapter : adapters)
        passes.push_back({adapter.address, adapter.address | ~adapter.mask, false});
    return passes;
}

void FindKSRThread::RunPass(const Pass& pass, uint32_t passIndex, const KSRSearchOptions& options) noexcept
{
    QVG::CPosixUDPSocket sender;
    bool haveSender = false;
    if (pass.isLoopback)
        haveSender = sender.Open(pass.targetAddress, true);
    else
    {
        // A failed broadcast enable is printed by the socket and the pass goes
        // on; so does a failed bind (the system then picks the source).
        haveSender = sender.InitializeToBroadcast(pass.targetAddress);
        if (haveSender)
            (void)sender.Bind(pass.localAddress, 0);
    }

    // Each pass listens on its own address: the loopback pass on 127.0.0.1
    // only, so that no manager but one on this computer can answer it (the
    // type word is not checked in that pass).
    QVG::CPosixUDPSocket replies;
    uint16_t replyPort = 0;
    if (!BindReplySocket(replies, pass.localAddress, replyPort))
        return;

    uint8_t request[QVG::kSearchRequestSize];
    QVG::EncodeSearchRequest(replyPort, request);
    const uint32_t startTime = QVG::GetTimeMilliseconds();
    for (uint16_t port : settings_.managerPorts)
    {
        if (haveSender)
            (void)sender.SendTo(request, sizeof request, port);
        Pause(kPauseAfterRequestMilliseconds);
    }
    Collect(replies, startTime, passIndex, options);
}

bool FindKSRThread::BindReplySocket(QVG::CPosixUDPSocket& socket, uint32_t localAddress,
                                    uint16_t& port) noexcept
{
    if (!socket.Open(localAddress, true))
        return false;
    for (uint32_t attempt = 0; attempt < settings_.replyPortCount; ++attempt)
    {
        const uint32_t candidate = settings_.replyPortBase + settings_.replyPortStep * attempt;
        if (candidate > 0xFFFF)
            break;
        if (socket.Bind(localAddress, static_cast<uint16_t>(candidate)))
        {
            port = static_cast<uint16_t>(candidate);
            return true;
        }
    }
    return false;
}

void FindKSRThread::Collect(QVG::CPosixUDPSocket& replies, uint32_t startTime, uint32_t passIndex,
                            const KSRSearchOptions& options) noexcept
{
    while (QVG::GetTimeMilliseconds() - startTime < settings_.collectMilliseconds && !IsAborted())
    {
        uint8_t datagram[kReplyBufferSize];
        uint32_t length = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (replies.ReceiveFrom(datagram, sizeof datagram, length, sender, senderPort) !=
            QVNS::kResultSocketDone)
            continue; // an error (an oversized datagram among them): poll again at once
        // Nothing waiting leaves the length at 0, as does an empty datagram.
        if (length > 0)
            Examine(datagram, length, sender, passIndex, options);
        Pause(kPauseAfterPollMilliseconds);
    }
}

void FindKSRThread::Examine(const uint8_t* bytes, uint32_t length, uint32_t sender, uint32_t passIndex,
                            const KSRSearchOptions& options) noexcept
{
    QVG::ManagerInfo info;
    if (!QVG::ParseManagerInfo(bytes, length, info))
        return;
    // Every reply is reported, accepted or not, in the shape of an endpoint:
    // B host count, M type word, D the sender's address (network byte order),
    // m score, endpoint number the host limit.
    const QVNS::Endpoint record(info.hostCount, info.typeWord, sender, info.score, info.hostLimit);
    owner_.PostKSRNotification(kNotificationHostKSRFound, record);

    bool accepted = info.kind == QVG::kManagerKind &&
                    (info.hostLimit == 0 || info.hostCount < info.hostLimit) &&
                    info.score > bestScore_.load();
    // The type word counts only beyond the loopback pass: a manager on this
    // computer is taken whatever its type.
    if (accepted && options.mode == KSRSearchOptions::kModeDefault && passIndex >= 1)
        accepted = info.typeWord > kAdapterPassTypeWordAbove;
    if (!accepted)
        return;
    chosenAddress_.store(sender);
    chosenPort_.store(info.tcpPort);
    bestScore_.store(info.score);
}

void FindKSRThread::Pause(uint32_t milliseconds) noexcept
{
    std::unique_lock<std::mutex> lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return abort_.load(); });
}

} // namespace QVMOXI
