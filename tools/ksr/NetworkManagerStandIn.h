#pragma once

#include "net/link/LinkFrame.h"
#include "tools/ksr/LinkManagementAnswers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
    uint32_t maxHosts = 64;
};

/** Writes one log line (no trailing newline). Called on the thread that runs
    the stand-in. */
using LogFunction = std::function<void(const std::string& line)>;

/** A stand-in for the network manager (KSR), for running and testing the host
    stack on one machine: it answers "KSRSRCH" discovery datagrams with
    "KSRINFO", accepts hosts' TCP links, plays the manager's side of the link
    framing (connect exchange, ping answers, flow control) and relays every
    container a host sends to the other connected hosts. It logs one line for
    each frame it receives or sends.

    Single-threaded: Open on any thread, then Run on one thread until the stop
    flag is set or the time limit passes. */
class NetworkManager
{
public:
    NetworkManager(Options options, LogFunction log);
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    /** Binds the discovery sockets and the TCP listener. False (with a log
        line saying why) when one cannot be bound. */
    bool Open();

    /** Serves until stop is set or the time limit passes; every wait is
        bounded (at most 50 ms), so a set flag is seen promptly. Closes every
        socket before returning. */
    void Run(const std::atomic<bool>& stop);

    /** The ports actually bound (after Open), in the order of the options. */
    std::vector<uint16_t> GetDiscoveryPorts() const;
    uint16_t GetTcpPort() const;

    /** Hosts whose connect request was accepted (Run's thread). */
    uint32_t GetConnectedHostCount() const;

    /** Whether ping frames are answered (default true); a stand-in that
        stops answering looks like a manager gone silent. Any thread. */
    void SetAnswerPings(bool answer) { answerPings_.store(answer); }

private:
    struct HostSession;

    void ServeDiscovery(int socket);
    void AcceptHosts();
    void ReadHost(HostSession& host);
    void HandleFrame(HostSession& host, const QVG::LinkFrameView& frame);
    /** To every other accepted host, or with only to exactly those hosts. */
    void RelayContainer(const HostSession& sender, const uint8_t* bytes, uint16_t length,
                        const std::vector<uint32_t>* only = nullptr);
    /** A container from a host: the link-management answers, then the relay. */
    void RouteContainer(HostSession& host, const uint8_t* bytes, uint16_t length);
    void SendAnswers(const std::vector<Outgoing>& answers);
    std::vector<uint32_t> AcceptedHosts() const;
    void SendFrame(HostSession& host, uint16_t type, const uint8_t* payload, uint16_t length);
    void FlushOutput(HostSession& host);
    void CloseHost(HostSession& host, const char* reason);
    void CloseAll();
    void Log(const std::string& line) const;

    Options options_;
    LogFunction log_;
    std::vector<int> discoverySockets_;
    int listener_ = -1;
    uint32_t nextHostNumber_ = 1;
    std::vector<std::unique_ptr<HostSession>> hosts_;
    LinkManagementAnswers answers_;
    std::atomic<bool> answerPings_{true};
};

/** A one-line description of a container (family, flags, source, destination
    count and message codes), for the log; "unparsed container" when its
    header or messages do not parse. */
std::string DescribeContainer(const uint8_t* bytes, uint32_t length);

/** A one-line name of a frame type, e.g. "data" or "connect request". */
const char* FrameTypeName(uint16_t type);

} // namespace KsrStandIn
