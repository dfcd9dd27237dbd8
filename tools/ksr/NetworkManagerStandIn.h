#pragma once

#include "net/link/LinkFrame.h"
#include "tools/ksr/LinkManagementAnswers.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KsrStandIn
{

/** What the stand-in answers and where it listens. Addresses are IPv4 in
    host byte order; a port of 0 takes any free port (tests do that). */
struct Options
{
    uint32_t address = 0x7F000001;                                 // 127.0.0.1
    std::vector<uint16_t> discoveryPorts{42857, 51682, 52345, 65123};
    uint16_t tcpPort = 42860;
    uint16_t score = 100;
    uint16_t typeWord = 0x9100;                                    // above 0x9000: acceptable on every pass
    uint16_t hostLimit = 0;                                        // 0: no limit
    uint32_t timeLimitMilliseconds = 0;                            // 0: run until stopped
    /** Hosts that completed the connect exchange; further connect requests
        are refused. */
    uint32_t maxHosts = 64;
    /** A connection that has sent no connect request by then is dropped. */
    uint32_t connectExchangeMilliseconds = 5000;
    /** A host that asked for keepalive and sent no frame for longer (a ping
        interval and its answer time-out) is dropped. */
    uint32_t silenceMilliseconds = 3001;
    /** A receiver that has held every other host's sending up for longer is
        dropped: a healthy host catches up within milliseconds. */
    uint32_t stallMilliseconds = 2000;
    /** Containers held for one host (while it has stopped the flow, or
        reads slower than they come), bounded by count, and everything held
        or waiting to be written for it, bounded by bytes (each held container with kHeldEntryOverhead on
        top). One read's worth below either bound the other hosts are no
        longer read, so TCP pushes back on them; they are read again below
        half of that. Raised to at least twice one read's worth. */
    uint32_t maxHeldContainers = 4096;
    size_t maxHeldBytes = 4u << 20;
    /** Log only connections, errors and the counters. */
    bool quiet = false;
    /** Per-frame lines per second; the rest are only counted. */
    uint32_t frameLinesPerSecond = 20;
    /** How often the counters are logged (when they changed). */
    uint32_t counterIntervalMilliseconds = 10000;
};

/** The memory a held container costs besides its bytes (its vector and the
    allocator's share). */
constexpr size_t kHeldEntryOverhead = 64;

/** What the stand-in has done, for the counters line and for tests. */
struct Counters
{
    uint64_t framesReceived = 0;
    uint64_t framesSent = 0;
    uint64_t containersRelayed = 0;    // one per receiving host
    uint64_t containersUnrouted = 0;   // addressed to devices no host declared
    uint64_t emptyDataRefused = 0;
    uint64_t datagramsAnswered = 0;
    uint64_t datagramsIgnored = 0;     // not a search request
    uint64_t datagramsTruncated = 0;   // longer than the buffer: ignored
    uint64_t sendersPaused = 0;        // times the other hosts stopped being read
    uint64_t mostHeld = 0;             // the most containers held for one host at once
    uint64_t frameLinesSuppressed = 0; // per-frame lines only counted
};

/** Writes one log line (no trailing newline). Called on the thread that runs
    the stand-in; it must not block (see BoundedLogWriter). */
using LogFunction = std::function<void(const std::string& line)>;

/** A stand-in for the network manager (KSR), for running and testing the host
    stack on one machine: it answers "KSRSRCH" discovery datagrams with
    "KSRINFO", accepts hosts' TCP links, plays the manager's side of the link
    framing (connect exchange, ping answers, flow control), gives the
    manager's link-management answers (LinkManagementAnswers) and relays the
    containers a host sends to the hosts that declared their destinations
    (or, without destinations, to every other connected host), in order and
    without loss: while a receiver cannot take more, the senders are not
    read, so TCP pushes back on them. It logs connections and errors, per-frame lines
    at a bounded rate, and counters.

    Single-threaded: Open on any thread, then Run on one thread until the stop
    flag is set or the time limit passes. Session times read QVG's
    millisecond clock, so tests can drive them. */
class NetworkManager
{
public:
    NetworkManager(Options options, LogFunction log);
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    /** Binds the discovery sockets (not shared with any other socket) and
        the TCP listener. False (with a log line saying why) when one cannot
        be bound. */
    bool Open();

    /** Serves until stop is set or the time limit passes; every wait is
        bounded (at most 50 ms), so a set flag is seen promptly. Closes every
        socket before returning. */
    void Run(const std::atomic<bool>& stop);

    /** The ports actually bound (after Open), in the order of the options. */
    std::vector<uint16_t> GetDiscoveryPorts() const;
    uint16_t GetTcpPort() const;

    /** Hosts whose connect request was accepted (Run's thread, or after Run). */
    uint32_t GetConnectedHostCount() const;
    /** Every open TCP connection, connected or not (Run's thread). */
    uint32_t GetConnectionCount() const { return connectionCount_.load(); }
    /** A copy of the counters. Any thread. */
    Counters GetCounters() const;

    /** Whether ping frames are answered (default true); a stand-in that
        stops answering looks like a manager gone silent. Any thread. */
    void SetAnswerPings(bool answer) { answerPings_.store(answer); }

private:
    struct HostSession;
    enum class LineKind
    {
        kConnection, // connections, the listener, counters: always logged
        kError,      // always logged, marked "error: "
        kFrame,      // per frame or datagram: rate-limited, none when quiet
    };

    void ServeDiscovery(int socket);
    void AcceptHosts();
    void ReadHost(HostSession& host);
    void HandleFrame(HostSession& host, const QVG::LinkFrameView& frame);
    void OnConnectRequest(HostSession& host, const QVG::LinkFrameView& frame);
    void OnFlowControl(HostSession& host, const QVG::LinkFrameView& frame);
    /** A container from a host: the link-management answers, then the relay. */
    void RouteContainer(HostSession& host, const uint8_t* bytes, uint16_t length);
    /** To every other accepted host, or with only to exactly those hosts. */
    void RelayContainer(const HostSession& sender, const uint8_t* bytes, uint16_t length,
                        const std::vector<uint32_t>* only = nullptr);
    /** Each answer as a data frame to its host, when that host is connected. */
    void SendAnswers(const std::vector<Outgoing>& answers);
    /** The numbers of the hosts that completed the connect exchange. */
    std::vector<uint32_t> AcceptedHosts() const;
    /** Queues a frame and writes what the socket takes. */
    bool SendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length);
    /** Queues a frame; false (the host dropped) past the byte bound. */
    bool AppendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length);
    /** Writes queued frames until the socket takes no more. */
    void WriteOutput(HostSession& host);
    /** Moves held containers to the output while the flow runs and the
        output is short; whether any moved. */
    bool ReleaseHeld(HostSession& host);
    /** Writes, and releases held containers while the flow runs. */
    void FlushOutput(HostSession& host);
    void FlushEveryHost();
    void UpdateCongestion(HostSession& host);
    bool MayRead(const HostSession& host) const;
    void DropLateAndSilentHosts(uint32_t now);
    void CloseHost(HostSession& host, const std::string& reason, LineKind kind = LineKind::kConnection);
    void CloseAll();
    bool WantsFrameLine();
    void Log(LineKind kind, const std::string& line);
    void LogCounters(bool always);

    Options options_;
    LogFunction log_;
    std::vector<int> discoverySockets_;
    int listener_ = -1;
    uint32_t nextHostNumber_ = 1;
    std::vector<std::unique_ptr<HostSession>> hosts_;
    uint32_t congestedHosts_ = 0; // accepted hosts that hold the others up
    std::atomic<uint32_t> connectionCount_{0};

    mutable std::mutex countersMutex_;
    Counters counters_;                  // guarded by countersMutex_
    Counters loggedCounters_;            // Run's thread: as last logged
    uint32_t lastCountersLog_ = 0;       // ms
    uint32_t frameLineSecond_ = 0;       // ms at the start of the current second
    uint32_t frameLinesThisSecond_ = 0;

    LinkManagementAnswers answers_;
    std::atomic<bool> answerPings_{true};
};

/** A one-line description of a container (family, flags, source, destination
    count and message codes), for the log; "unparsed container" when its
    header or messages do not parse. */
std::string DescribeContainer(const uint8_t* bytes, uint32_t length);

/** A one-line name of a frame type, e.g. "data" or "connect request". */
const char* FrameTypeName(uint16_t type);

/** Puts an accepted or listening TCP socket in the stand-in's mode:
    non-blocking, close-on-exec, without the Nagle delay and with a small
    send buffer. True on success. */
bool PrepareStreamSocket(int socket);

} // namespace KsrStandIn
