#include "tools/ksr/NetworkManagerStandIn.h"

#include "net/link/DiscoveryDatagrams.h"
#include "net/platform/PosixCall.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/CQVContainerMessageBlob.h"
#include "net/wire/CQVMessage_Generic.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace KsrStandIn
{
namespace
{

// A host that stops reading must not make the stand-in hold its relayed
// containers without bound: past this much unsent output the host is dropped.
constexpr size_t kMaxPendingOutput = 1u << 20;
// Also the longest an idle loop takes to notice the stop flag or the time limit, and the grain of
// the clock samples sent by Tick.
constexpr int kPollMilliseconds = 50;
// This cap and the next keep a burst on one socket from holding up the hosts; what is left over is
// still readable at the next poll.
constexpr int kMaxAcceptsPerRound = 16;
constexpr int kMaxDatagramsPerRound = 32;

// Pads with zeros to at least digits places: 0x42 with 4 digits gives 0x0042. Eight digits with
// the prefix take 10 characters, well within the buffer.
std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Takes the address in host byte order, highest byte first: 0x7F000001 splits into 127, 0, 0 and
// 1. The longest result has 21 characters.
std::string AddressText(uint32_t hostOrderAddress, uint16_t port)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", hostOrderAddress >> 24, (hostOrderAddress >> 16) & 0xFF,
                  (hostOrderAddress >> 8) & 0xFF, hostOrderAddress & 0xFF, port);
    return text;
}

bool SetNonBlocking(int socket)
{
    // The present flags are read first and kept, since F_SETFL replaces the whole set.
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags != -1 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in MakeAddress(uint32_t hostOrderAddress, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    address.sin_port = htons(port);
    return address;
}

// Asks the kernel instead of the options, so a socket bound to port 0 reports the port it was
// really given. Gives 0 when the query fails.
uint16_t BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Gives a bound, non-blocking socket owned by the caller, or -1 with nothing left open.
// Non-blocking mode is needed because the serving loops read until no more is waiting.
int OpenBoundSocket(int type, uint32_t address, uint16_t port)
{
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return -1;
    const int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in local = MakeAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || !SetNonBlocking(socket))
    {
        close(socket);
        return -1;
    }
    return socket;
}

} // namespace

// Held through unique_ptr in hosts_, so a reference to a session stays valid when the vector
// grows.
struct NetworkManager::HostSession
{
    // -1 means closed and waiting to be erased; code that walks hosts_ has to test for it.
    int socket = -1;
    // The name answers_ knows this session by.
    uint32_t number = 0;
    std::string peer;
    bool accepted = false;       // its connect request was answered
    bool flowStopped = false;    // it asked us to stop sending data
    QVG::CLinkFrameParser parser;
    std::vector<uint8_t> output; // frames not yet written
    std::vector<std::vector<uint8_t>> heldData; // data held while flow-stopped
    // Sum of the sizes in heldData, kept so that the limit can be tested without adding them up
    // each time.
    size_t heldBytes = 0;
};

// Both data types share the name "data"; the rx or tx in the log line tells the direction.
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

// For the log. A bad header gives a fixed text, while a failure among the messages still lists the
// codes read up to that point.
std::string DescribeContainer(const uint8_t* bytes, uint32_t length)
{
    QVG::BlobRef blob = QVG::CQVContainerMessageBlob::Create();
    QVG::CQVContainerMessage container;
    if (!blob || !blob.Get()->SetBytes(bytes, length) || !container.ParseHeader(blob))
        return "unparsed container";
    std::string text = "family " + Hex(container.GetFamily(), 2) + " flags " + Hex(container.GetFlags(), 4);
    text += " destinations " + std::to_string(container.GetDestinations().GetCount());
    // The result is kept instead of returning at once, so that the codes can be printed first and
    // the failure noted after them.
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
}

NetworkManager::~NetworkManager()
{
    // Closing writes log lines, so whatever log_ refers to must still exist when this object is
    // destroyed.
    CloseAll();
}

// All or nothing: any failure closes what was already opened. Calling it again drops the current
// hosts and sockets first.
bool NetworkManager::Open()
{
    CloseAll();
    for (uint16_t port : options_.discoveryPorts)
    {
        const int socket = OpenBoundSocket(SOCK_DGRAM, options_.address, port);
        if (socket == -1)
        {
            Log("cannot bind discovery port " + AddressText(options_.address, port) + ": " + std::strerror(errno));
            CloseAll();
            return false;
        }
        discoverySockets_.push_back(socket);
    }
    listener_ = OpenBoundSocket(SOCK_STREAM, options_.address, options_.tcpPort);
    if (listener_ == -1 || listen(listener_, 16) != 0)
    {
        Log("cannot listen on " + AddressText(options_.address, options_.tcpPort) + ": " + std::strerror(errno));
        CloseAll();
        return false;
    }
    // Done once the listener is bound, because GetTcpPort reads the real port from the socket and
    // hosts are told this port.
    answers_.SetTransportAddress(options_.address, GetTcpPort());
    std::string ports;
    for (uint16_t port : GetDiscoveryPorts())
        ports += (ports.empty() ? "" : ",") + std::to_string(port);
    Log("listening: discovery UDP " + ports + ", link TCP " + AddressText(options_.address, GetTcpPort()));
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

// Counts hosts whose connect request was answered; a bare TCP connection does not count. Discovery
// replies report this number.
uint32_t NetworkManager::GetConnectedHostCount() const
{
    uint32_t count = 0;
    for (const auto& host : hosts_)
        count += host->accepted ? 1 : 0;
    return count;
}

void NetworkManager::Run(const std::atomic<bool>& stop)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto limit = std::chrono::milliseconds(options_.timeLimitMilliseconds);
    // A time limit of 0 means no limit.
    while (!stop.load() && (options_.timeLimitMilliseconds == 0 || Clock::now() - started < limit))
    {
        // Rebuilt each round in a fixed order: discovery sockets, listener, hosts. The walk below
        // finds each entry by that position alone.
        std::vector<pollfd> descriptors;
        for (int socket : discoverySockets_)
            descriptors.push_back({socket, POLLIN, 0});
        descriptors.push_back({listener_, POLLIN, 0});
        // POLLOUT is asked for while output is waiting; asked for always, it would make poll
        // return at once for every idle host. A session already closed has descriptor -1, which
        // poll ignores.
        for (const auto& host : hosts_)
            descriptors.push_back({host->socket, static_cast<short>(POLLIN | (host->output.empty() ? 0 : POLLOUT)), 0});
        const int ready = poll(descriptors.data(), descriptors.size(), kPollMilliseconds);
        // Runs before the check for ready descriptors, so the clock samples keep going when no
        // traffic arrives.
        SendAnswers(answers_.Tick(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            Clock::now() - started).count()),
                                  AcceptedHosts()));
        // Covers both a timeout and a failed or interrupted poll; the revents hold nothing to act
        // on.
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
            // Flushing can close the host, which is why the socket is tested again before reading.
            if (host.socket != -1 && (events & POLLOUT))
                FlushOutput(host);
            // Hang-ups and errors are sent through ReadHost too, where recv yields the remaining
            // data first and then the end or the error.
            if (host.socket != -1 && (events & (POLLIN | POLLHUP | POLLERR)))
                ReadHost(host);
        }
        // Goes backwards so that an erase shifts just the entries already visited: with 1 and 2
        // closed out of four, 2 is erased first and index 1 still means the same session.
        for (size_t i = hosts_.size(); i-- > 0;)
            if (hosts_[i]->socket == -1)
                hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Log(stop.load() ? "stopping" : "time limit reached, stopping");
    CloseAll();
}

void NetworkManager::ServeDiscovery(int socket)
{
    for (int round = 0; round < kMaxDatagramsPerRound; ++round)
    {
        // A longer datagram is cut to 256 bytes by recvfrom.
        uint8_t datagram[256];
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received = QVG::RetryOnInterrupt([&] {
            return recvfrom(socket, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        });
        // Normally means that the queue is empty, which ends the round.
        if (received < 0)
            return;
        const uint32_t senderAddress = ntohl(sender.sin_addr.s_addr);
        uint16_t replyPort = 0;
        if (!QVG::ParseSearchRequest(datagram, static_cast<uint32_t>(received), replyPort))
        {
            Log("discovery: ignored " + std::to_string(received) + " bytes from " +
                AddressText(senderAddress, ntohs(sender.sin_port)));
            continue;
        }
        // Filled anew for each request, so the host count is the current one.
        QVG::ManagerInfo info;
        info.score = options_.score;
        info.tcpPort = GetTcpPort();
        info.typeWord = options_.typeWord;
        info.hostLimit = options_.hostLimit;
        info.hostCount = static_cast<uint16_t>(GetConnectedHostCount());
        info.kind = QVG::kManagerKind;
        uint8_t reply[QVG::kManagerInfoSize];
        QVG::EncodeManagerInfo(info, reply);
        // The reply goes to the sender's address but to the port named in the request: a request
        // sent from port 40000 that names 50000 is answered at 50000.
        const sockaddr_in target = MakeAddress(senderAddress, replyPort);
        const ssize_t sent = sendto(socket, reply, sizeof reply, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
        Log("discovery: KSRSRCH from " + AddressText(senderAddress, ntohs(sender.sin_port)) + ", KSRINFO to port " +
            std::to_string(replyPort) + (sent == static_cast<ssize_t>(sizeof reply) ? "" : " failed"));
    }
}

void NetworkManager::AcceptHosts()
{
    for (int round = 0; round < kMaxAcceptsPerRound; ++round)
    {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        // The listener is non-blocking, so -1 also tells that no connection is waiting.
        const int socket = QVG::RetryOnInterrupt(
            [&] { return accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC); });
        if (socket == -1)
            return;
        // The connection is accepted and then closed, which takes it off the backlog. Sessions
        // closed but not yet erased still count towards the limit.
        if (hosts_.size() >= options_.maxHosts || !SetNonBlocking(socket))
        {
            Log("refused a host: " + std::to_string(hosts_.size()) + " connected");
            close(socket);
            continue;
        }
        const int noDelay = 1; // frames go out as written, as the hosts send theirs
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        auto host = std::make_unique<HostSession>();
        host->socket = socket;
        // A host that reconnects gets a new number, so answers_ does not confuse it with its
        // earlier session.
        host->number = nextHostNumber_++;
        host->peer = AddressText(ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
        Log("host#" + std::to_string(host->number) + " connected from " + host->peer);
        hosts_.push_back(std::move(host));
    }
}

void NetworkManager::ReadHost(HostSession& host)
{
    uint8_t chunk[1500];
    // One read per round keeps a busy host from holding up the others; poll reports the socket
    // again while data remains.
    const ssize_t received = QVG::RetryOnInterrupt([&] { return recv(host.socket, chunk, sizeof chunk, 0); });
    if (received == 0)
        return CloseHost(host, "closed by the host");
    if (received < 0)
    {
        // With nothing to read the session stays as it is; any other error ends it.
        if (!QVG::IsWouldBlock(errno))
            CloseHost(host, std::strerror(errno));
        return;
    }
    // A chunk can hold several frames or a part of one. The socket test drops frames that follow a
    // disconnect in the same chunk; the session object itself still exists then, as erasing waits
    // for the end of the round.
    host.parser.Feed(chunk, static_cast<uint32_t>(received), [&](const QVG::LinkFrameView& frame) {
        if (host.socket != -1)
            HandleFrame(host, frame);
    });
}

void NetworkManager::HandleFrame(HostSession& host, const QVG::LinkFrameView& frame)
{
    using namespace QVG::LinkFrameType;
    std::string line = "host#" + std::to_string(host.number) + " rx " + FrameTypeName(frame.type);
    if (frame.type == kHostData)
        line += " " + std::to_string(frame.length) + " bytes: " + DescribeContainer(frame.payload, frame.length);
    else if (frame.length > 0)
        line += " [" + Hex(frame.payload[0], 2) + "]";
    Log(line);

    switch (frame.type)
    {
    case kConnectRequest:
        // From here on the host receives relayed containers and answers, and its own data frames
        // are routed.
        host.accepted = true;
        host.flowStopped = false;
        SendFrame(host, kConnectAccepted, nullptr, 0);
        break;
    case kPing:
        // Pings are answered before the connect request as well; accepted is not asked for here.
        if (answerPings_.load())
            SendFrame(host, kPingAnswer, nullptr, 0);
        break;
    case kHostData:
        // Data sent before the connect request is logged but goes nowhere.
        if (host.accepted)
            RouteContainer(host, frame.payload, frame.length);
        break;
    case kFlowControl:
        // The length test guards the read of the first payload byte; an empty flow-control frame
        // changes nothing.
        if (frame.length >= 1)
        {
            host.flowStopped = frame.payload[0] == QVG::kLinkFlowStop;
            SendAnswers(answers_.OnHostFlowControl(host.number, host.flowStopped, AcceptedHosts()));
            if (!host.flowStopped)
            {
                // Moved out and the count reset before sending, then sent in the order received.
                // Should a send close the host, the remaining calls return at once on the -1
                // socket.
                auto held = std::move(host.heldData);
                host.heldData.clear();
                host.heldBytes = 0;
                for (const auto& container : held)
                    SendFrame(host, kManagerData, container.data(), static_cast<uint16_t>(container.size()));
            }
        }
        break;
    case kDisconnect:
        CloseHost(host, "disconnect frame");
        break;
    default:
        break; // bootloader answers and information replies are only logged
    }
}

// With only null, each accepted host but the sender gets the container. With a list, membership
// alone decides, so the sender is served too when it is listed.
void NetworkManager::RelayContainer(const HostSession& sender, const uint8_t* bytes, uint16_t length,
                                    const std::vector<uint32_t>* only)
{
    for (const auto& host : hosts_)
    {
        const bool chosen = only != nullptr ? std::find(only->begin(), only->end(), host->number) != only->end()
                                            : host.get() != &sender;
        if (!chosen || !host->accepted || host->socket == -1)
            continue;
        if (!host->flowStopped)
        {
            SendFrame(*host, QVG::LinkFrameType::kManagerData, bytes, length);
            continue;
        }
        // With 1048000 bytes held, a container of 1000 would pass the limit of 1048576, so the
        // host is closed instead. Closing does not erase from hosts_, so this loop can go on.
        if (host->heldBytes + length > kMaxPendingOutput)
        {
            CloseHost(*host, "flow stopped too long");
            continue;
        }
        // Copied, because bytes belong to the caller and the container may wait long after this
        // call.
        host->heldData.emplace_back(bytes, bytes + length);
        host->heldBytes += length;
    }
}

void NetworkManager::SendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length)
{
    uint8_t frame[QVG::kLinkMaxFrameSize];
    const uint32_t size = QVG::EncodeLinkFrame(type, payload, length, frame, sizeof frame);
    // A size of 0 from the encoder means there is no frame to send.
    if (size == 0 || host.socket == -1)
        return;
    // Tested before the append, so output does not grow past the limit and no partial frame is
    // queued.
    if (host.output.size() + size > kMaxPendingOutput)
        return CloseHost(host, "not reading its link");
    // Appended behind what is still unsent, which keeps the frames whole and in order.
    host.output.insert(host.output.end(), frame, frame + size);
    Log("host#" + std::to_string(host.number) + " tx " + FrameTypeName(type) +
        (type == QVG::LinkFrameType::kManagerData ? " " + std::to_string(length) + " bytes" : std::string()));
    // Tried at once to save a poll round; what the socket does not take waits for POLLOUT.
    FlushOutput(host);
}

void NetworkManager::FlushOutput(HostSession& host)
{
    while (!host.output.empty() && host.socket != -1)
    {
        // MSG_NOSIGNAL turns a write to a closed link into an error return; without it SIGPIPE
        // would by default end the process.
        const ssize_t sent = QVG::RetryOnInterrupt(
            [&] { return send(host.socket, host.output.data(), host.output.size(), MSG_NOSIGNAL); });
        if (sent < 0)
        {
            // A full socket buffer leaves the rest in output, and the next poll then asks for
            // POLLOUT.
            if (!QVG::IsWouldBlock(errno))
                CloseHost(host, std::strerror(errno));
            return;
        }
        // A send may take just a part: of 3000 bytes with 1400 taken, 1600 stay and are tried
        // again.
        host.output.erase(host.output.begin(), host.output.begin() + sent);
    }
}

void NetworkManager::CloseHost(HostSession& host, const char* reason)
{
    // Makes repeated calls harmless and ends the recursion: the notices sent below can close
    // another host, which sends notices of its own.
    if (host.socket == -1)
        return;
    close(host.socket);
    // Marked closed before the notices go out, so AcceptedHosts leaves this host out and
    // SendAnswers skips it.
    host.socket = -1;
    host.accepted = false;
    Log("host#" + std::to_string(host.number) + " gone: " + reason);
    // Withdraws the host's devices and tells the hosts that remain, which may fill or close their
    // links in turn.
    SendAnswers(answers_.OnHostGone(host.number, AcceptedHosts()));
}

void NetworkManager::CloseAll()
{
    // Hosts still open hear of the devices of those closed before them. The vector is cleared
    // after the loop, since CloseHost walks it as well.
    for (auto& host : hosts_)
        CloseHost(*host, "stand-in stopped");
    hosts_.clear();
    for (int socket : discoverySockets_)
        close(socket);
    discoverySockets_.clear();
    if (listener_ != -1)
        close(listener_);
    listener_ = -1;
}

void NetworkManager::Log(const std::string& line) const
{
    // Calling an empty std::function would throw, so an absent log function is tolerated here.
    if (log_)
        log_(line);
}

// --- Link management and routing (LinkManagementAnswers) ---------------------

void NetworkManager::RouteContainer(HostSession& host, const uint8_t* bytes, uint16_t length)
{
    const Verdict verdict = answers_.OnContainer(host.number, bytes, length, AcceptedHosts());
    if (!answers_.GetLastNote().empty())
        Log("host#" + std::to_string(host.number) + ":" + answers_.GetLastNote());
    SendAnswers(verdict.answers);
    // Answers have gone out by now. A verdict with neither field set sends nothing further: the
    // container was answered, dropped or undeliverable.
    if (verdict.relayToAll)
        RelayContainer(host, bytes, length);
    else if (!verdict.relayTo.empty())
        RelayContainer(host, bytes, length, &verdict.relayTo);
}

void NetworkManager::SendAnswers(const std::vector<Outgoing>& answers)
{
    for (const Outgoing& answer : answers)
    {
        for (const auto& host : hosts_)
        {
            // Looked up by number at the moment of sending, because the host may have closed since
            // the answer was made. An empty container marks one that could not be built.
            if (host->number == answer.host && host->accepted && host->socket != -1 && !answer.container.empty())
                SendFrame(*host, QVG::LinkFrameType::kManagerData, answer.container.data(),
                          static_cast<uint16_t>(answer.container.size()));
        }
    }
}

// A snapshot by value, so closing hosts while it is in use does not disturb it; SendAnswers checks
// each host again.
std::vector<uint32_t> NetworkManager::AcceptedHosts() const
{
    std::vector<uint32_t> numbers;
    for (const auto& host : hosts_)
    {
        if (host->accepted && host->socket != -1)
            numbers.push_back(host->number);
    }
    return numbers;
}

} // namespace KsrStandIn
