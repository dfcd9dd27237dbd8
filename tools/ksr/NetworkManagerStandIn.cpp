#include "tools/ksr/NetworkManagerStandIn.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/platform/PosixCall.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"

#include "net/platform/Clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace KsrStandIn
{
namespace
{

constexpr int kPollMilliseconds = 50;
constexpr int kMaxAcceptsPerRound = 16;
constexpr int kMaxDatagramsPerRound = 32;
constexpr int kMaxReadsPerRound = 8;
constexpr size_t kReadChunkBytes = 1500;
// Frames one read can complete: a read and the parser's tail, in the
// smallest non-empty data frames (12 bytes).
constexpr uint32_t kFramesPerRead = (kReadChunkBytes + QVG::kLinkMaxFrameSize) / 12 + 1;
// What one read can add to what is held for another host, in containers
// and in bytes (payload, frame headers or entry overhead, ping answers).
constexpr size_t kHeldMarginContainers = kFramesPerRead;
constexpr size_t kHeldMarginBytes = 32u << 10;
// Written ahead of what a host has taken (into its socket's buffer, which is
// kept small too): what may still reach it after it stopped the flow.
constexpr size_t kOutputWindowBytes = 32u << 10;
constexpr int kSocketSendBufferBytes = 64 << 10;
// Sent output is moved out of the buffer's front only past this much.
constexpr size_t kOutputCompactBytes = 64u << 10;

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string AddressText(uint32_t hostOrderAddress, uint16_t port)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", hostOrderAddress >> 24, (hostOrderAddress >> 16) & 0xFF,
                  (hostOrderAddress >> 8) & 0xFF, hostOrderAddress & 0xFF, port);
    return text;
}

bool SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags != -1 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

uint32_t Now()
{
    return QVG::GetTimeMilliseconds();
}

sockaddr_in MakeAddress(uint32_t hostOrderAddress, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    address.sin_port = htons(port);
    return address;
}

uint16_t BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int OpenBoundSocket(int type, uint32_t address, uint16_t port)
{
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return -1;
    // Only the listener may take its port again at once after a restart
    // (connections of the last run may linger). A discovery port is never
    // shared: another local process bound beside it would take the requests.
    if (type == SOCK_STREAM)
    {
        const int reuse = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    const sockaddr_in local = MakeAddress(address, port);
    const bool prepared = type == SOCK_STREAM ? PrepareStreamSocket(socket) : SetNonBlocking(socket);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || !prepared)
    {
        close(socket);
        return -1;
    }
    return socket;
}

std::string HostName(uint32_t number)
{
    return "host#" + std::to_string(number);
}

} // namespace

bool PrepareStreamSocket(int socket)
{
    // Nagle would hold a second small frame until the peer's delayed
    // acknowledgement of the first; nothing on the wire changes without it.
    // A small send buffer keeps little on its way to a host that may stop
    // the flow at any moment.
    const int noDelay = 1;
    const int sendBuffer = kSocketSendBufferBytes;
    const int flags = fcntl(socket, F_GETFD, 0);
    return SetNonBlocking(socket) && flags != -1 && fcntl(socket, F_SETFD, flags | FD_CLOEXEC) == 0 &&
           setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) == 0 &&
           setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) == 0;
}

struct NetworkManager::HostSession
{
    int socket = -1;
    uint32_t number = 0;
    std::string peer;
    bool accepted = false;       // its connect request was answered
    bool keepalive = false;      // it said it pings
    bool flowStopped = false;    // it asked us to stop sending data
    bool congested = false;      // it holds the other hosts up
    uint32_t openedAt = 0;       // ms
    uint32_t lastHeard = 0;      // ms: its last frame (or the last round it was not read)
    uint32_t congestedSince = 0; // ms
    QVG::CLinkFrameParser parser;
    std::vector<uint8_t> output; // frames not yet written, from outputStart
    size_t outputStart = 0;
    std::deque<std::vector<uint8_t>> held; // data held while flow-stopped
    size_t heldCost = 0;                   // bytes held, with kHeldEntryOverhead each

    size_t PendingOutput() const { return output.size() - outputStart; }
    size_t PendingBytes() const { return PendingOutput() + heldCost; }
};

const char* FrameTypeName(uint16_t type)
{
    using namespace QVG::LinkFrameType;
    switch (type)
    {
    case kConnectAccepted: return "connect accepted";
    case kPingAnswer: return "ping answer";
    case kManagerData: return "data";
    case kEnterBootloader: return "enter bootloader";
    case kInformationRequest: return "information request";
    case kAcknowledgement: return "acknowledgement";
    case kConnectRequest: return "connect request";
    case kDisconnect: return "disconnect";
    case kPing: return "ping";
    case kHostData: return "data";
    case kEnterBootloaderAnswer: return "bootloader answer";
    case kFlowControl: return "flow control";
    case kInformationReply: return "information reply";
    default: return "unknown";
    }
}

std::string DescribeContainer(const uint8_t* bytes, uint32_t length)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    QVG::CQVContainerMessage container;
    if (!blob || !blob.Get()->SetBytes(bytes, length) || !container.ParseHeader(blob))
        return "unparsed container";
    std::string text = "family " + Hex(container.GetFamily(), 2) + " flags " + Hex(container.GetFlags(), 4);
    text += " destinations " + std::to_string(container.GetDestinations().GetCount());
    const bool parsed = container.ParseMessages();
    text += " messages";
    for (const QVG::CQVMessage_Generic* message = container.GetMessages().GetFirst(); message != nullptr;
         message = message->GetNext())
        text += " " + Hex(message->GetCode(), 8);
    if (!parsed)
        text += " (rest unparsed)";
    return text;
}

NetworkManager::NetworkManager(Options options, LogFunction log) : options_(std::move(options)), log_(std::move(log))
{
    // The senders stop being read one read's worth below the bounds.
    options_.maxHeldContainers = std::max<uint32_t>(options_.maxHeldContainers, 2 * kHeldMarginContainers);
    options_.maxHeldBytes = std::max(options_.maxHeldBytes, 2 * kHeldMarginBytes);
}

NetworkManager::~NetworkManager()
{
    CloseAll();
}

bool NetworkManager::Open()
{
    CloseAll();
    for (uint16_t port : options_.discoveryPorts)
    {
        const int socket = OpenBoundSocket(SOCK_DGRAM, options_.address, port);
        if (socket == -1)
        {
            Log(LineKind::kError,
                "cannot bind discovery port " + AddressText(options_.address, port) + ": " + std::strerror(errno));
            CloseAll();
            return false;
        }
        discoverySockets_.push_back(socket);
    }
    listener_ = OpenBoundSocket(SOCK_STREAM, options_.address, options_.tcpPort);
    if (listener_ == -1 || listen(listener_, 16) != 0)
    {
        Log(LineKind::kError,
            "cannot listen on " + AddressText(options_.address, options_.tcpPort) + ": " + std::strerror(errno));
        CloseAll();
        return false;
    }
    answers_.SetTransportAddress(options_.address, GetTcpPort());
    std::string ports;
    for (uint16_t port : GetDiscoveryPorts())
        ports += (ports.empty() ? "" : ",") + std::to_string(port);
    Log(LineKind::kConnection,
        "listening: discovery UDP " + ports + ", link TCP " + AddressText(options_.address, GetTcpPort()));
    return true;
}

std::vector<uint16_t> NetworkManager::GetDiscoveryPorts() const
{
    std::vector<uint16_t> ports;
    for (int socket : discoverySockets_)
        ports.push_back(BoundPort(socket));
    return ports;
}

uint16_t NetworkManager::GetTcpPort() const
{
    return listener_ == -1 ? 0 : BoundPort(listener_);
}

uint32_t NetworkManager::GetConnectedHostCount() const
{
    uint32_t count = 0;
    for (const auto& host : hosts_)
        count += host->accepted && host->socket != -1 ? 1 : 0;
    return count;
}

Counters NetworkManager::GetCounters() const
{
    std::lock_guard<std::mutex> lock(countersMutex_);
    return counters_;
}

void NetworkManager::Run(const std::atomic<bool>& stop)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto limit = std::chrono::milliseconds(options_.timeLimitMilliseconds);
    lastCountersLog_ = Now();
    std::vector<pollfd> descriptors;
    while (!stop.load() && (options_.timeLimitMilliseconds == 0 || Clock::now() - started < limit))
    {
        const uint32_t now = Now();
        DropLateAndSilentHosts(now);
        if (now - lastCountersLog_ >= options_.counterIntervalMilliseconds)
            LogCounters(false);

        descriptors.clear();
        for (int socket : discoverySockets_)
            descriptors.push_back({socket, POLLIN, 0});
        descriptors.push_back({listener_, POLLIN, 0});
        for (const auto& host : hosts_)
        {
            // A host that is not read is not silent: we are not listening.
            const bool readable = MayRead(*host);
            if (!readable)
                host->lastHeard = now;
            const short events = static_cast<short>((readable ? POLLIN : 0) | (host->PendingOutput() > 0 ? POLLOUT : 0));
            // A negative descriptor is skipped, hang-ups included: a paused
            // host's hang-up is handled once it is read again.
            descriptors.push_back({events == 0 ? -1 : host->socket, events, 0});
        }
        const int ready = poll(descriptors.data(), descriptors.size(), kPollMilliseconds);
        SendAnswers(answers_.Tick(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            Clock::now() - started).count()),
                                  AcceptedHosts()));
        if (ready <= 0)
            continue;

        size_t index = 0;
        for (int socket : discoverySockets_)
            if (descriptors[index++].revents & POLLIN)
                ServeDiscovery(socket);
        if (descriptors[index++].revents & POLLIN)
            AcceptHosts();
        // Sessions accepted in this round have no entry yet; sessions closed
        // in this round are removed only after the walk.
        const size_t polledHosts = descriptors.size() - index;
        for (size_t i = 0; i < polledHosts && i < hosts_.size(); ++i)
        {
            HostSession& host = *hosts_[i];
            const short events = descriptors[index + i].revents;
            if (host.socket != -1 && (events & POLLOUT))
                FlushOutput(host);
            if (host.socket != -1 && (events & (POLLIN | POLLHUP | POLLERR)))
                ReadHost(host);
        }
        for (size_t i = hosts_.size(); i-- > 0;)
            if (hosts_[i]->socket == -1)
                hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Log(LineKind::kConnection, stop.load() ? "stopping" : "time limit reached, stopping");
    LogCounters(true);
    CloseAll();
}

void NetworkManager::DropLateAndSilentHosts(uint32_t now)
{
    for (auto& host : hosts_)
    {
        if (host->socket == -1)
            continue;
        if (!host->accepted && now - host->openedAt > options_.connectExchangeMilliseconds)
            CloseHost(*host, "no connect request within " + std::to_string(options_.connectExchangeMilliseconds) + " ms");
        else if (host->accepted && host->keepalive && now - host->lastHeard > options_.silenceMilliseconds)
            CloseHost(*host, "silent for more than " + std::to_string(options_.silenceMilliseconds) + " ms");
        else if (host->congested && now - host->congestedSince > options_.stallMilliseconds)
            CloseHost(*host, "held the other hosts up for more than " + std::to_string(options_.stallMilliseconds) +
                                 " ms",
                      LineKind::kError);
    }
}

bool NetworkManager::MayRead(const HostSession& host) const
{
    // Anything read from a host may have to be relayed to every other one,
    // so while another host cannot take more, this one waits.
    return congestedHosts_ == 0 || (congestedHosts_ == 1 && host.congested);
}

void NetworkManager::UpdateCongestion(HostSession& host)
{
    // Held data stays within its bounds: at most one read's worth arrives
    // after the senders stopped being read.
    const size_t countHigh = options_.maxHeldContainers - kHeldMarginContainers;
    const size_t bytesHigh = options_.maxHeldBytes - kHeldMarginBytes;
    const bool high = host.held.size() >= countHigh || host.PendingBytes() >= bytesHigh;
    const bool low = host.held.size() <= countHigh / 2 && host.PendingBytes() <= bytesHigh / 2;
    const bool congested = host.socket != -1 && host.accepted && (high || (host.congested && !low));
    if (congested == host.congested)
        return;
    host.congested = congested;
    if (congested)
    {
        ++congestedHosts_;
        host.congestedSince = Now();
        std::lock_guard<std::mutex> lock(countersMutex_);
        ++counters_.sendersPaused;
    }
    else
        --congestedHosts_;
}

void NetworkManager::ServeDiscovery(int socket)
{
    for (int round = 0; round < kMaxDatagramsPerRound; ++round)
    {
        uint8_t datagram[256];
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC gives the datagram's real length: a longer one is not
        // answered from its cut prefix.
        const ssize_t received = QVG::RetryOnInterrupt([&] {
            return recvfrom(socket, datagram, sizeof datagram, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender),
                            &senderSize);
        });
        if (received < 0)
            return;
        const uint32_t senderAddress = ntohl(sender.sin_addr.s_addr);
        const std::string from = AddressText(senderAddress, ntohs(sender.sin_port));
        uint16_t replyPort = 0;
        if (static_cast<size_t>(received) > sizeof datagram)
        {
            {
                std::lock_guard<std::mutex> lock(countersMutex_);
                ++counters_.datagramsTruncated;
            }
            if (WantsFrameLine())
                Log(LineKind::kFrame, "discovery: ignored a datagram of " + std::to_string(received) +
                                          " bytes (longer than " + std::to_string(sizeof datagram) + ") from " + from);
            continue;
        }
        if (!QVG::ParseSearchRequest(datagram, static_cast<uint32_t>(received), replyPort))
        {
            {
                std::lock_guard<std::mutex> lock(countersMutex_);
                ++counters_.datagramsIgnored;
            }
            if (WantsFrameLine())
                Log(LineKind::kFrame, "discovery: ignored " + std::to_string(received) + " bytes from " + from);
            continue;
        }
        QVG::ManagerInfo info;
        info.score = options_.score;
        info.tcpPort = GetTcpPort();
        info.typeWord = options_.typeWord;
        info.hostLimit = options_.hostLimit;
        info.hostCount = static_cast<uint16_t>(GetConnectedHostCount());
        info.kind = QVG::kManagerKind;
        uint8_t reply[QVG::kManagerInfoSize];
        QVG::EncodeManagerInfo(info, reply);
        const sockaddr_in target = MakeAddress(senderAddress, replyPort);
        const ssize_t sent = sendto(socket, reply, sizeof reply, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
        {
            std::lock_guard<std::mutex> lock(countersMutex_);
            ++counters_.datagramsAnswered;
        }
        if (WantsFrameLine())
            Log(LineKind::kFrame, "discovery: KSRSRCH from " + from + ", KSRINFO to port " + std::to_string(replyPort) +
                                      (sent == static_cast<ssize_t>(sizeof reply) ? "" : " failed"));
    }
}

void NetworkManager::AcceptHosts()
{
    for (int round = 0; round < kMaxAcceptsPerRound; ++round)
    {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int socket = QVG::RetryOnInterrupt(
            [&] { return accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC); });
        if (socket == -1)
            return;
        if (!PrepareStreamSocket(socket))
        {
            Log(LineKind::kError, std::string("refused a connection: ") + std::strerror(errno));
            close(socket);
            continue;
        }
        // Connections that have not connected yet cannot shut hosts out:
        // there are at most as many of them as hosts, and the oldest makes
        // room for a new one.
        HostSession* oldestWaiting = nullptr;
        uint32_t waiting = 0;
        for (auto& host : hosts_)
        {
            if (host->socket == -1 || host->accepted)
                continue;
            ++waiting;
            if (oldestWaiting == nullptr)
                oldestWaiting = host.get();
        }
        if (waiting >= options_.maxHosts && oldestWaiting != nullptr)
            CloseHost(*oldestWaiting, "made room for a new connection before its connect request");
        auto host = std::make_unique<HostSession>();
        host->socket = socket;
        host->number = nextHostNumber_++;
        host->peer = AddressText(ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
        host->openedAt = Now();
        host->lastHeard = host->openedAt;
        Log(LineKind::kConnection, HostName(host->number) + " connected from " + host->peer);
        hosts_.push_back(std::move(host));
        connectionCount_.fetch_add(1);
    }
}

void NetworkManager::ReadHost(HostSession& host)
{
    for (int round = 0; round < kMaxReadsPerRound && host.socket != -1 && MayRead(host); ++round)
    {
        uint8_t chunk[kReadChunkBytes];
        const ssize_t received = QVG::RetryOnInterrupt([&] { return recv(host.socket, chunk, sizeof chunk, 0); });
        if (received == 0)
            return CloseHost(host, "closed by the host");
        if (received < 0)
        {
            if (!QVG::IsWouldBlock(errno))
                CloseHost(host, std::strerror(errno), LineKind::kError);
            return;
        }
        host.parser.Feed(chunk, static_cast<uint32_t>(received), [&](const QVG::LinkFrameView& frame) {
            if (host.socket != -1)
                HandleFrame(host, frame);
        });
        FlushEveryHost();
        if (static_cast<size_t>(received) < sizeof chunk)
            return;
    }
}

void NetworkManager::HandleFrame(HostSession& host, const QVG::LinkFrameView& frame)
{
    using namespace QVG::LinkFrameType;
    host.lastHeard = Now();
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        ++counters_.framesReceived;
    }
    if (WantsFrameLine())
    {
        std::string line = HostName(host.number) + " rx " + FrameTypeName(frame.type);
        if (frame.type == kHostData)
            line += " " + std::to_string(frame.length) + " bytes: " + DescribeContainer(frame.payload, frame.length);
        else if (frame.length > 0)
            line += " [" + Hex(frame.payload[0], 2) + "]";
        Log(LineKind::kFrame, line);
    }

    switch (frame.type)
    {
    case kConnectRequest:
        OnConnectRequest(host, frame);
        break;
    case kPing:
        if (answerPings_.load())
            SendFrame(host, kPingAnswer, nullptr, 0);
        break;
    case kHostData:
        if (frame.length == 0)
        {
            // A container is never empty; holding empty frames would cost
            // memory without carrying anything.
            std::lock_guard<std::mutex> lock(countersMutex_);
            ++counters_.emptyDataRefused;
        }
        else if (host.accepted)
            RouteContainer(host, frame.payload, frame.length);
        break;
    case kFlowControl:
        OnFlowControl(host, frame);
        break;
    case kDisconnect:
        CloseHost(host, "disconnect frame");
        break;
    default:
        break; // bootloader answers and information replies are only logged
    }
}

void NetworkManager::OnConnectRequest(HostSession& host, const QVG::LinkFrameView& frame)
{
    if (!host.accepted && GetConnectedHostCount() >= options_.maxHosts)
        return CloseHost(host, "refused: " + std::to_string(options_.maxHosts) + " hosts connected");
    if (!host.accepted)
        Log(LineKind::kConnection, HostName(host.number) + " completed the connect exchange");
    host.accepted = true;
    host.keepalive = frame.length >= 1 && frame.payload[0] != 0;
    if (host.flowStopped)
        OnFlowControl(host, QVG::LinkFrameView{QVG::LinkFrameType::kFlowControl, &QVG::kLinkFlowGoOn, 1});
    SendFrame(host, QVG::LinkFrameType::kConnectAccepted, nullptr, 0);
}

void NetworkManager::OnFlowControl(HostSession& host, const QVG::LinkFrameView& frame)
{
    if (frame.length < 1)
        return;
    // The other hosts are not told: while this one holds them up they are
    // not read, and TCP pushes back on them (UpdateCongestion).
    host.flowStopped = frame.payload[0] == QVG::kLinkFlowStop;
    FlushOutput(host); // on go-on, releases what was held
}

void NetworkManager::RouteContainer(HostSession& host, const uint8_t* bytes, uint16_t length)
{
    const Verdict verdict = answers_.OnContainer(host.number, bytes, length, AcceptedHosts());
    if (!answers_.GetLastNote().empty() && WantsFrameLine())
        Log(LineKind::kFrame, HostName(host.number) + ":" + answers_.GetLastNote());
    SendAnswers(verdict.answers);
    if (verdict.relayToAll)
        RelayContainer(host, bytes, length);
    else if (!verdict.relayTo.empty())
        RelayContainer(host, bytes, length, &verdict.relayTo);
    else if (verdict.undeliverable)
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        ++counters_.containersUnrouted;
    }
}

void NetworkManager::SendAnswers(const std::vector<Outgoing>& answers)
{
    for (const Outgoing& answer : answers)
    {
        for (const auto& host : hosts_)
        {
            if (host->number == answer.host && host->accepted && host->socket != -1 && !answer.container.empty())
                SendFrame(*host, QVG::LinkFrameType::kManagerData, answer.container.data(),
                          static_cast<uint16_t>(answer.container.size()));
        }
    }
}

std::vector<uint32_t> NetworkManager::AcceptedHosts() const
{
    std::vector<uint32_t> numbers;
    for (const auto& host : hosts_)
        if (host->accepted && host->socket != -1)
            numbers.push_back(host->number);
    return numbers;
}

void NetworkManager::RelayContainer(const HostSession& sender, const uint8_t* bytes, uint16_t length,
                                    const std::vector<uint32_t>* only)
{
    for (const auto& host : hosts_)
    {
        const bool chosen = only != nullptr ? std::find(only->begin(), only->end(), host->number) != only->end()
                                            : host.get() != &sender;
        if (!chosen || !host->accepted || host->socket == -1)
            continue;
        const size_t cost = length + kHeldEntryOverhead;
        if (host->held.size() >= options_.maxHeldContainers || host->PendingBytes() + cost > options_.maxHeldBytes)
        {
            // Senders stop being read well before this; a host that gets
            // here anyway is dropped, never a container silently.
            CloseHost(*host, "more data held for it than its bound", LineKind::kError);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(countersMutex_);
            ++counters_.containersRelayed;
        }
        // Only a little goes ahead of what the host has taken: whatever is
        // already on its way when it stops the flow still reaches it, and
        // its receive queue must have room for that.
        host->held.emplace_back(bytes, bytes + length);
        host->heldCost += cost;
        {
            std::lock_guard<std::mutex> lock(countersMutex_);
            if (host->held.size() > counters_.mostHeld)
                counters_.mostHeld = host->held.size();
        }
        // Written once the whole read is handled (ReadHost): fewer, larger writes.
        ReleaseHeld(*host);
        UpdateCongestion(*host);
    }
}

bool NetworkManager::SendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length)
{
    if (!AppendFrame(host, type, payload, length))
        return false;
    FlushOutput(host);
    return true;
}

bool NetworkManager::AppendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length)
{
    uint8_t frame[QVG::kLinkMaxFrameSize];
    const uint32_t size = QVG::EncodeLinkFrame(type, payload, length, frame, sizeof frame);
    if (size == 0 || host.socket == -1)
        return false;
    if (host.PendingBytes() + size > options_.maxHeldBytes)
    {
        CloseHost(host, "not reading its link", LineKind::kError);
        return false;
    }
    host.output.insert(host.output.end(), frame, frame + size);
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        ++counters_.framesSent;
    }
    if (WantsFrameLine())
        Log(LineKind::kFrame, HostName(host.number) + " tx " + FrameTypeName(type) +
                                  (type == QVG::LinkFrameType::kManagerData ? " " + std::to_string(length) + " bytes"
                                                                            : std::string()));
    return true;
}

void NetworkManager::WriteOutput(HostSession& host)
{
    while (host.PendingOutput() > 0 && host.socket != -1)
    {
        const ssize_t sent = QVG::RetryOnInterrupt([&] {
            return send(host.socket, host.output.data() + host.outputStart, host.PendingOutput(), MSG_NOSIGNAL);
        });
        if (sent < 0)
        {
            if (!QVG::IsWouldBlock(errno))
                CloseHost(host, std::strerror(errno), LineKind::kError);
            break;
        }
        host.outputStart += static_cast<size_t>(sent);
    }
    if (host.PendingOutput() == 0)
    {
        host.output.clear();
        host.outputStart = 0;
    }
    else if (host.outputStart >= kOutputCompactBytes)
    {
        host.output.erase(host.output.begin(), host.output.begin() + static_cast<std::ptrdiff_t>(host.outputStart));
        host.outputStart = 0;
    }
}

bool NetworkManager::ReleaseHeld(HostSession& host)
{
    // Held containers go out in order while the flow runs and the output
    // ahead of the host is short.
    bool released = false;
    while (!host.flowStopped && !host.held.empty() && host.PendingOutput() < kOutputWindowBytes &&
           host.socket != -1)
    {
        const std::vector<uint8_t> container = std::move(host.held.front());
        host.held.pop_front();
        host.heldCost -= container.size() + kHeldEntryOverhead;
        released = AppendFrame(host, QVG::LinkFrameType::kManagerData, container.data(),
                               static_cast<uint16_t>(container.size())) ||
                   released;
    }
    return released;
}

void NetworkManager::FlushOutput(HostSession& host)
{
    do
        WriteOutput(host);
    while (host.PendingOutput() < kOutputWindowBytes && ReleaseHeld(host));
    UpdateCongestion(host);
}

void NetworkManager::FlushEveryHost()
{
    for (auto& host : hosts_)
        if (host->socket != -1 && (host->PendingOutput() > 0 || !host->held.empty()))
            FlushOutput(*host);
}

void NetworkManager::CloseHost(HostSession& host, const std::string& reason, LineKind kind)
{
    if (host.socket == -1)
        return;
    close(host.socket);
    host.socket = -1;
    host.accepted = false;
    UpdateCongestion(host);
    host.held.clear();
    host.heldCost = 0;
    host.output.clear();
    host.outputStart = 0;
    connectionCount_.fetch_sub(1);
    Log(kind, HostName(host.number) + " gone: " + reason);
    SendAnswers(answers_.OnHostGone(host.number, AcceptedHosts()));
}

void NetworkManager::CloseAll()
{
    for (auto& host : hosts_)
        CloseHost(*host, "stand-in stopped");
    hosts_.clear();
    congestedHosts_ = 0;
    for (int socket : discoverySockets_)
        close(socket);
    discoverySockets_.clear();
    if (listener_ != -1)
        close(listener_);
    listener_ = -1;
}

bool NetworkManager::WantsFrameLine()
{
    if (options_.quiet)
        return false;
    const uint32_t now = Now();
    if (now - frameLineSecond_ >= 1000)
    {
        frameLineSecond_ = now;
        frameLinesThisSecond_ = 0;
    }
    if (frameLinesThisSecond_ < options_.frameLinesPerSecond)
    {
        ++frameLinesThisSecond_;
        return true;
    }
    std::lock_guard<std::mutex> lock(countersMutex_);
    ++counters_.frameLinesSuppressed;
    return false;
}

void NetworkManager::LogCounters(bool always)
{
    lastCountersLog_ = Now();
    const Counters c = GetCounters();
    if (!always && std::memcmp(&c, &loggedCounters_, sizeof c) == 0)
        return;
    loggedCounters_ = c;
    Log(LineKind::kConnection,
        "counters: frames received " + std::to_string(c.framesReceived) + " sent " + std::to_string(c.framesSent) +
            ", containers relayed " + std::to_string(c.containersRelayed) + " unrouted " +
            std::to_string(c.containersUnrouted) + ", empty data refused " +
            std::to_string(c.emptyDataRefused) + ", senders paused " + std::to_string(c.sendersPaused) +
            ", discovery answered " + std::to_string(c.datagramsAnswered) + " ignored " +
            std::to_string(c.datagramsIgnored) + " truncated " + std::to_string(c.datagramsTruncated) +
            ", frame lines suppressed " + std::to_string(c.frameLinesSuppressed));
}

void NetworkManager::Log(LineKind kind, const std::string& line)
{
    // Per-frame lines were let through by WantsFrameLine; the rest always are.
    if (log_)
        log_(kind == LineKind::kError ? "error: " + line : line);
}

} // namespace KsrStandIn
