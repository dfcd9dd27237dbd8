// One-way floods from host A to host B through the network-manager stand-in,
// each host built from the link classes (transport, framing, message link),
// and the same flood through a raw TCP relay that only copies bytes, in the
// same run. Every container is numbered; B counts lost and reordered ones.
// Prints containers per second for both and their ratio.
//
//   link_flood_bench [--seconds N]   (default 10 per flood)

#include "bench/BenchOptions.h"
#include "net/link/CQVXMessageLinkMOXI.h"
#include "net/link/FindKSRThread.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/LinkFrame.h"
#include "net/link/TransportThread.h"
#include "net/platform/NamedEvent.h"
#include "net/platform/ThreadManager.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

uint32_t LoopbackAddress()
{
    // Already in network byte order, so it goes into sin_addr unchanged. The port is passed in
    // host order and converted separately.
    return htonl(INADDR_LOOPBACK);
}

/** Counts numbered containers as they arrive. */
struct Tally
{
    // Atomic because the receiving thread raises it while the flooding thread polls it in
    // AwaitDrain.
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> reordered{0};
    uint64_t next = 0; // receiving thread only

    void Take(const uint8_t* bytes, uint32_t length)
    {
        // Too short to hold a number: neither counter moves.
        if (length < 8)
            return;
        uint64_t number = 0;
        std::memcpy(&number, bytes, sizeof number);
        // Arrivals 0, 1, 3, 2 move next to 1, 2 and 4; then 2 < 4 counts as reordered and next
        // stays 4. A repeated number lands here too. Gaps aren't counted here: loss comes from the
        // totals in FloodResult.
        if (number < next)
            reordered.fetch_add(1);
        else
            next = number + 1;
        // Raised last, so a thread that sees the full total also sees every reordering counted
        // before it.
        received.fetch_add(1);
    }
};

void Number(std::vector<uint8_t>& bytes, uint64_t number)
{
    // Overwrites the first 8 bytes in host byte order, which Take reads back in the same process.
    // The vector must hold at least 8 bytes.
    std::memcpy(bytes.data(), &number, sizeof number);
}

/** A host as the integration tests wire it, without discovery: transport,
    message link and a thread that plays the protocol thread (ticks the link
    every pass, drains what arrived). */
class Host : public QVMOXI::IKSRLinkOwner, public QVG::IMessageLinkMOXINotificationHandler
{
  public:
    // With a null tally, as for the sending host, arrivals are still drained but not counted.
    explicit Host(Tally* tally) : tally_(tally)
    {
        transport_.Configure();
        // A constructor can't return the outcome, so it is kept for Connect, which refuses when
        // setup failed.
        setUp_ = link_.Setup(&wake_, transport_.GetCallbacks(), 1) == QVNS::kResultLinkDone;
        link_.SetOwner(this);
        // Started last, because the thread uses link_ and wake_ at once.
        pump_ = std::thread([this] { Pump(); });
    }
    ~Host() override
    {
        // Raised before anything is torn down, so link code that asks IsBeingDestroyed gets the
        // right answer throughout.
        destroying_.store(true);
        stop_.store(true);
        // Signalled after stop_ is set, so the pump wakes, sees the flag and leaves without
        // sitting out its wait. It is joined before the disconnects, so no Tick or Receive from it
        // overlaps them.
        wake_.Signal();
        pump_.join();
        (void)link_.Disconnect();
        transport_.Disconnect();
    }

    bool Connect(uint16_t port)
    {
        return setUp_ && transport_.Connect(LoopbackAddress(), port) && link_.Connect() == QVNS::kResultLinkDone;
    }

    bool Send(const std::vector<uint8_t>& bytes)
    {
        // Created on the first send and refilled for later ones. Nothing locks it, so one thread
        // at a time may send.
        if (!blob_)
            blob_ = QVG::CQVContainerMessageBlob::Create();
        return blob_ && blob_.Get()->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) &&
               link_.Send(*blob_.Get()) == QVNS::kResultLinkDone;
    }

    uint32_t GetLosses() const { return losses_.load(); }
    uint32_t GetFlowStops() { return link_.GetFlowStopCount(); }
    uint32_t GetStalledSendWaits() const { return transport_.GetStalledSendWaits(); }

    void PostKSRNotification(uint32_t, const QVNS::Endpoint&) noexcept override {}
    QVMOXI::KSRSearchOptions GetKSRSearchOptions() noexcept override { return {}; }
    void RestartKSRSearch() noexcept override {}
    void RunCoreConnectIfConnecting() noexcept override {}
    bool IsBeingDestroyed() const noexcept override { return destroying_.load(); }
    QVG::CThreadManager* GetThreadManager() noexcept override { return &threads_; }
    QVMOXI::TransportThread& GetTransportThread() noexcept override { return transport_; }
    QVMOXI::FindKSRThread& GetFindKSRThread() noexcept override { return finder_; }
    void OnLinkLost(QVG::IMessageLinkMOXI*) noexcept override { losses_.fetch_add(1); }

  private:
    void Pump()
    {
        // The wait's result is dropped: signal or timeout, the pass ticks the link and then
        // empties it, since one wake may stand for several arrivals. stop_ is looked at again only
        // once Receive has nothing more to give.
        while (!stop_.load())
        {
            (void)wake_.Wait(40);
            link_.Tick();
            QVG::BlobRef blob;
            while (link_.Receive(blob) == QVNS::kResultLinkDone)
                if (tally_ != nullptr)
                    tally_->Take(blob.Get()->GetBytes(), blob.Get()->GetSize());
        }
    }

    // Not owned; must outlive the host, whose pump writes to it until the destructor joins it.
    Tally* tally_;
    QVG::CThreadManager threads_;
    // Takes a reference to a Host still under construction. threads_ is declared earlier, so it
    // exists before this member and goes away after it.
    QVMOXI::TransportThread transport_{*this};
    QVMOXI::FindKSRThread finder_{*this};
    QVG::CNamedEvent wake_{"MOXICore"};
    QVG::CQVXMessageLinkMOXI link_;
    QVG::BlobRef blob_;
    bool setUp_ = false;
    std::atomic<uint32_t> losses_{0};
    std::atomic<bool> destroying_{false};
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

// The early returns fill this by position, as in {0, 0, 0, 0, false, "..."}, so the field order
// has to stay.
struct FloodResult
{
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t reordered = 0;
    // From the first send to the end of the drain, not just the sending time.
    double seconds = 0;
    bool ok = true;
    std::string note;

    // Sent 1000 and received 998 gives 2. More received than sent gives 0, where the unsigned
    // subtraction would wrap.
    uint64_t Lost() const { return sent > received ? sent - received : 0; }
    double PerSecond() const { return seconds > 0 ? static_cast<double>(received) / seconds : 0; }
};

/** Waits until the tally has everything sent, or 15 s without progress. */
void AwaitDrain(const Tally& tally, uint64_t sent)
{
    uint64_t seen = tally.received.load();
    auto lastProgress = Clock::now();
    // Each arrival noticed restarts the 15 s, so a slow drain may take far longer in total. With
    // nothing sent it returns at once.
    while (tally.received.load() < sent && Clock::now() - lastProgress < 15s)
    {
        std::this_thread::sleep_for(5ms);
        if (tally.received.load() != seen)
        {
            seen = tally.received.load();
            lastProgress = Clock::now();
        }
    }
}

FloodResult FloodThroughStandIn(size_t size, std::chrono::milliseconds duration)
{
    FloodResult result;
    KsrStandIn::Options options;
    options.discoveryPorts = {0};
    // Port 0 leaves the choice to the system; the hosts ask the manager for the real port once it
    // is open.
    options.tcpPort = 0;
    options.quiet = true;
    KsrStandIn::NetworkManager manager(options, nullptr);
    if (!manager.Open())
        return {0, 0, 0, 0, false, "the stand-in did not open"};
    // The runner holds this by reference, so it is joined before the function returns.
    std::atomic<bool> stop{false};
    std::thread runner([&] { manager.Run(stop); });
    {
        // Declared before the hosts, so it is destroyed after B's pump has ended. The enclosing
        // block also makes both hosts disconnect while the manager is still running.
        Tally tally;
        Host a(nullptr);
        Host b(&tally);
        if (!a.Connect(manager.GetTcpPort()) || !b.Connect(manager.GetTcpPort()))
            result = {0, 0, 0, 0, false, "a host did not connect"};
        else
        {
            std::vector<uint8_t> container(size, 0x5A);
            const auto started = Clock::now();
            while (Clock::now() - started < duration)
            {
                // sent grows only after a successful send, so the accepted containers are numbered
                // 0 to sent - 1 without gaps.
                Number(container, result.sent);
                if (!a.Send(container))
                {
                    // A failed send ends the flood, but what was sent before it is still drained
                    // and reported.
                    result.ok = false;
                    result.note = "a send failed after " + std::to_string(result.sent);
                    break;
                }
                ++result.sent;
            }
            AwaitDrain(tally, result.sent);
            // Taken after the drain, so the rate covers delivery to B and not just how fast A can
            // hand containers over.
            result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            result.received = tally.received.load();
            result.reordered = tally.reordered.load();
            const KsrStandIn::Counters counters = manager.GetCounters();
            char note[256];
            std::snprintf(note, sizeof note,
                          "flow stops by B %u, senders paused %llu, stalled send waits of A %u, link losses %u/%u",
                          b.GetFlowStops(), static_cast<unsigned long long>(counters.sendersPaused),
                          a.GetStalledSendWaits(), a.GetLosses(), b.GetLosses());
            // Added to a send failure's note, if there is one, instead of replacing it.
            result.note += (result.note.empty() ? "" : "; ") + std::string(note);
        }
    }
    stop.store(true);
    runner.join();
    return result;
}

// Returns a connected socket that the caller must close, or -1.
int ConnectRaw(uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = LoopbackAddress();
    target.sin_port = htons(port);
    const int noDelay = 1;
    // Turns off Nagle's algorithm, so small frames aren't held back to be merged with later ones.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    {
        close(socket);
        return -1;
    }
    return socket;
}

bool WriteAll(int socket, const uint8_t* bytes, size_t length)
{
    while (length > 0)
    {
        // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return, where SIGPIPE would end the process.
        const ssize_t count = send(socket, bytes, length, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        bytes += count;
        length -= static_cast<size_t>(count);
    }
    return true;
}

/** The same flood, framed the same way, through a relay that copies bytes
    from the first connection it accepts to the second. */
FloodResult FloodThroughRawRelay(size_t size, std::chrono::milliseconds duration)
{
    FloodResult result;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = LoopbackAddress();
    socklen_t localSize = sizeof local;
    // sin_port is still zero, so bind picks a free port and getsockname writes it back into local.
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 2) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return {0, 0, 0, 0, false, "the relay did not open"};
    const uint16_t port = ntohs(local.sin_port);
    // connect completes against the listen backlog before accept is called, so one thread can do
    // both. Accepting right after each connect is what pairs from with sender and to with
    // receiver.
    const int sender = ConnectRaw(port);
    const int from = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int receiver = ConnectRaw(port);
    const int to = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (sender < 0 || from < 0 || receiver < 0 || to < 0)
        return {0, 0, 0, 0, false, "the relay did not connect"};
    std::thread relay([&] {
        uint8_t chunk[1500];
        for (;;)
        {
            const ssize_t count = recv(from, chunk, sizeof chunk, 0);
            if (count <= 0 || !WriteAll(to, chunk, static_cast<size_t>(count)))
                break;
        }
        // Passes the end of the stream on: recv in the reading thread returns 0 only after this.
        shutdown(to, SHUT_WR);
    });
    Tally tally;
    std::thread reading([&] {
        // Kept across reads, because a frame can begin in one chunk and end in the next.
        QVG::CLinkFrameParser parser;
        uint8_t chunk[1500];
        for (;;)
        {
            const ssize_t count = recv(receiver, chunk, sizeof chunk, 0);
            if (count <= 0)
                break;
            parser.Feed(chunk, static_cast<uint32_t>(count),
                        [&](const QVG::LinkFrameView& frame) { tally.Take(frame.payload, frame.length); });
        }
    });
    std::vector<uint8_t> container(size, 0x5A);
    uint8_t frame[QVG::kLinkMaxFrameSize];
    const auto started = Clock::now();
    while (Clock::now() - started < duration)
    {
        Number(container, result.sent);
        // Framing is done inside the timed loop, so its cost counts towards the raw figure as
        // well.
        const uint32_t frameSize = QVG::EncodeLinkFrame(QVG::LinkFrameType::kManagerData, container.data(),
                                                        static_cast<uint32_t>(size), frame, sizeof frame);
        if (!WriteAll(sender, frame, frameSize))
        {
            result.ok = false;
            break;
        }
        ++result.sent;
    }
    // Closes only the sending direction: bytes in flight still arrive, then the relay sees the end
    // of the stream.
    shutdown(sender, SHUT_WR);
    AwaitDrain(tally, result.sent);
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Joined first, since the relay's shutdown is what lets the reading thread finish. The sockets
    // are closed only when neither thread uses them.
    relay.join();
    reading.join();
    result.received = tally.received.load();
    result.reordered = tally.reordered.load();
    for (int socket : {sender, from, receiver, to})
        close(socket);
    return result;
}

void Print(const char* path, size_t size, const FloodResult& r)
{
    // MB/s counts container bytes without framing: 100000 containers/s of 1420 bytes print as
    // 142.0.
    std::printf("  %-10s %4zu bytes: sent %9llu  received %9llu  lost %6llu  reordered %6llu  %10.0f containers/s  "
                "%7.1f MB/s%s%s\n",
                path, size, static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.received),
                static_cast<unsigned long long>(r.Lost()), static_cast<unsigned long long>(r.reordered),
                r.PerSecond(), r.PerSecond() * static_cast<double>(size) / 1e6, r.note.empty() ? "" : "\n      ",
                r.note.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long seconds = 0;
    int exitCode = 0;
    if (!Bench::ParseNumberOption(argc, argv, "link_flood_bench", "--seconds", 10, 3600, seconds, exitCode))
        return exitCode;
    const std::chrono::milliseconds duration(seconds * 1000);
    std::printf("one-way floods A -> B, %lu s each, loopback\n", seconds);
    bool clean = true;
    for (const size_t size : {size_t{100}, size_t{1420}})
    {
        // The floods run one after the other, so they don't compete for the processor.
        const FloodResult link = FloodThroughStandIn(size, duration);
        const FloodResult raw = FloodThroughRawRelay(size, duration);
        Print("stand-in", size, link);
        Print("raw relay", size, raw);
        std::printf("  ratio stand-in / raw relay (containers/s): %.3f\n",
                    raw.PerSecond() > 0 ? link.PerSecond() / raw.PerSecond() : 0.0);
        // Loss and reordering fail the run only on the link path; the raw relay just has to
        // complete. One bad size is enough for exit code 1, but the remaining size still runs.
        clean = clean && link.ok && raw.ok && link.Lost() == 0 && link.reordered == 0;
    }
    return clean ? 0 : 1;
}
