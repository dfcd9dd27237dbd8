// The adapter passes of discovery with the system's own adapter list, inside
// network namespaces that the test creates: nothing is ever broadcast on
// this machine's adapters.
//
// A forked child enters a new namespace (the host's), creates a veth pair
// there and forks a grandchild that enters a second namespace (the
// manager's), which receives the pair's other end. The grandchild runs the
// stand-in listening on every address of its namespace; the child runs
// discovery with every default (ports, reply ports, times, getifaddrs) and
// reports what it found through a pipe. Both namespaces and the pair vanish
// with the processes; the grandchild dies with the child, the child with
// the test.

#include "net/link/DiscoveryDatagrams.h"
#include "net/link/FindKSRThread.h"
#include "net/link/IKSRLinkOwner.h"
#include "net/link/TransportThread.h"
#include "tests/net/link/FakeKSRLinkOwner.h"
#include "tools/ksr/NetworkManagerStandIn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace QVGTest
{
namespace
{

using namespace std::chrono_literals;

constexpr const char* kHostAddress = "10.201.7.1";
constexpr const char* kManagerAddress = "10.201.7.2";
constexpr const char* kSecondLoopbackAddress = "10.201.8.1";
constexpr int kSkipExit = 77;
constexpr int kChildSeconds = 40;
const long long kStandInPorts = static_cast<long long>(KsrStandIn::Options().discoveryPorts.size());

const char* FindIpTool()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0)
            return path;
    return nullptr;
}

bool Run(const std::string& command)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

bool WriteAll(int descriptor, const std::string& text)
{
    return ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

/** One byte from the pipe within the time-out; 0 on failure. */
char ReadByte(int descriptor, int timeoutMilliseconds)
{
    pollfd readable{descriptor, POLLIN, 0};
    char byte = 0;
    if (::poll(&readable, 1, timeoutMilliseconds) != 1 || ::read(descriptor, &byte, 1) != 1)
        return 0;
    return byte;
}

/** The manager's namespace: receives its end of the pair, brings it up and
    serves until killed (the stand-in's own time limit bounds it too). */
[[noreturn]] void RunManager(const char* ip, uint16_t typeWord, int toHost, int fromHost)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::unshare(CLONE_NEWNET) != 0)
        ::_exit(kSkipExit);
    WriteAll(toHost, "u");
    if (ReadByte(fromHost, 10000) != 'g')
        ::_exit(2);
    const std::string tool = ip;
    if (!Run(tool + " link set lo up") || !Run(tool + " addr add " + kManagerAddress + "/24 dev mrvk0") ||
        !Run(tool + " link set mrvk0 up"))
        ::_exit(3);
    KsrStandIn::Options options;
    options.address = 0; // every address of this namespace: directed broadcasts arrive
    options.typeWord = typeWord;
    options.timeLimitMilliseconds = kChildSeconds * 1000;
    KsrStandIn::NetworkManager manager(options, nullptr);
    if (!manager.Open())
        ::_exit(4);
    WriteAll(toHost, "r");
    std::atomic<bool> stop{false};
    manager.Run(stop);
    ::_exit(0);
}

/** Waits until a TCP connect to the manager succeeds (the pair is up). */
bool ManagerReachable(uint32_t address, uint16_t port)
{
    return TestSupport::WaitUntil(
        [&]
        {
            QVG::CPosixTCPIPSocket probe;
            probe.SetConnectTimeout(200);
            return probe.Connect(address, port);
        },
        10s);
}

/** The host's namespace; writes "key=value" words to the result pipe. */
[[noreturn]] void RunHost(const char* ip, uint16_t typeWord, int result)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(kChildSeconds);
    if (::unshare(CLONE_NEWNET) != 0)
        ::_exit(kSkipExit);
    const std::string tool = ip;
    if (!Run(tool + " link set lo up") || !Run(tool + " link add mrvh0 type veth peer name mrvk0"))
        ::_exit(kSkipExit);

    int toHost[2];
    int fromHost[2];
    if (::pipe2(toHost, O_CLOEXEC) != 0 || ::pipe2(fromHost, O_CLOEXEC) != 0)
        ::_exit(5);
    const pid_t manager = ::fork();
    if (manager == 0)
        RunManager(ip, typeWord, toHost[1], fromHost[0]);
    const auto fail = [manager](int code)
    {
        ::kill(manager, SIGKILL);
        ::waitpid(manager, nullptr, 0);
        ::_exit(code);
    };
    if (manager < 0 || ReadByte(toHost[0], 10000) != 'u')
        fail(6);
    if (!Run(tool + " link set mrvk0 netns " + std::to_string(manager)))
        fail(7);
    WriteAll(fromHost[1], "g");
    if (!Run(tool + " addr add " + kHostAddress + "/24 dev mrvh0") || !Run(tool + " link set mrvh0 up"))
        fail(8);
    if (ReadByte(toHost[0], 10000) != 'r')
        fail(9);
    in_addr managerAddress{};
    ::inet_pton(AF_INET, kManagerAddress, &managerAddress);
    if (!ManagerReachable(managerAddress.s_addr, KsrStandIn::Options().tcpPort))
        fail(10);

    std::string report;
    {
        FakeKSRLinkOwner owner;
        owner.SetRestartForwards(false);
        // Every default: the protocol's ports and times and the system's
        // adapter list, which here holds only mrvh0.
        owner.GetFindKSRThread().SetSettings(QVMOXI::FindKSRThread::Settings());
        owner.GetFindKSRThread().RunOnce();
        const auto posted = owner.GetNotifications();
        uint32_t found = 0;
        uint32_t sender = 0;
        for (const PostedNotification& notification : posted)
            if (notification.code == QVMOXI::kNotificationHostKSRFound)
            {
                ++found;
                sender = notification.record.id.device;
            }
        report = "found=" + std::to_string(found) + " sender=" + std::to_string(sender) +
                 " manager=" + std::to_string(managerAddress.s_addr) +
                 " connected=" + std::to_string(owner.GetTransportThread().IsConnected() ? 1 : 0) +
                 " port=" + std::to_string(owner.GetFindKSRThread().GetChosenPort()) + "\n";
    }
    WriteAll(result, report);
    ::kill(manager, SIGKILL);
    ::waitpid(manager, nullptr, 0);
    ::_exit(0);
}

/** The loopback pass listens on every address: a manager on this computer
    that answers to another of its addresses is found too. In a namespace of
    its own, lo gets a second address; a responder on 127.0.0.1 answers
    there. Writes "found=... port=..." to the result pipe. */
[[noreturn]] void RunLoopbackReplyElsewhere(const char* ip, int result)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(kChildSeconds);
    const std::string tool = ip;
    if (::unshare(CLONE_NEWNET) != 0 || !Run(tool + " link set lo up") ||
        !Run(tool + " addr add " + kSecondLoopbackAddress + "/32 dev lo"))
        ::_exit(kSkipExit);
    const int responder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = LoopbackEndpoint(0);
    socklen_t size = sizeof local;
    if (::bind(responder, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(responder, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        ::_exit(5);
    std::thread answer(
        [responder]
        {
            pollfd readable{responder, POLLIN, 0};
            uint8_t request[64];
            uint16_t replyPort = 0;
            if (::poll(&readable, 1, 10000) != 1)
                return;
            const ssize_t length = ::recv(responder, request, sizeof request, 0);
            if (length <= 0 || !QVG::ParseSearchRequest(request, static_cast<uint32_t>(length), replyPort))
                return;
            QVG::ManagerInfo info;
            info.score = 5;
            info.tcpPort = 4242;
            info.typeWord = 0x9100;
            info.kind = QVG::kManagerKind;
            uint8_t reply[QVG::kManagerInfoSize];
            QVG::EncodeManagerInfo(info, reply);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(replyPort);
            ::inet_pton(AF_INET, kSecondLoopbackAddress, &target.sin_addr);
            ::sendto(responder, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&target),
                     sizeof target);
        });
    std::string report;
    {
        FakeKSRLinkOwner owner;
        QVMOXI::FindKSRThread::Settings settings;
        settings.managerPorts = {ntohs(local.sin_port)};
        settings.collectMilliseconds = 300;
        settings.adapterSource = &owner.GetAdapters(); // none: the loopback pass only
        owner.GetFindKSRThread().SetSettings(settings);
        owner.SetBeingDestroyed(true); // choose, connect nothing
        owner.GetFindKSRThread().RunOnce();
        report = "found=" + std::to_string(owner.CountNotifications(QVMOXI::kNotificationHostKSRFound)) +
                 " port=" + std::to_string(owner.GetFindKSRThread().GetChosenPort()) + "\n";
    }
    answer.join();
    WriteAll(result, report);
    ::_exit(0);
}

/** The value of key in a "key=value ..." report; -1 when missing. */
long long Field(const std::string& report, const std::string& key)
{
    const std::string token = key + "=";
    const size_t at = report.find(token);
    return at == std::string::npos ? -1 : std::atoll(report.c_str() + at + token.size());
}

/** Runs body (which must end the process) in a child; gives the report it
    wrote to the pipe, or sets skipped. */
std::string RunInChild(const std::function<void(const char* ip, int result)>& body, bool& skipped)
{
    skipped = false;
    const char* ip = FindIpTool();
    if (::geteuid() != 0 || ip == nullptr)
    {
        skipped = true;
        return {};
    }
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(result[0]);
        body(ip, result[1]);
        ::_exit(1);
    }
    ::close(result[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds + 5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable{result[0], POLLIN, 0};
        if (::poll(&readable, 1, 200) != 1)
            continue;
        char chunk[256];
        const ssize_t length = ::read(result[0], chunk, sizeof chunk);
        if (length <= 0)
            break; // the child closed the pipe: it has ended
        report.append(chunk, static_cast<size_t>(length));
    }
    ::close(result[0]);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0)
    {
        ::kill(child, SIGKILL); // the grandchild follows (parent-death signal)
        ::waitpid(child, &status, 0);
        return report + " (child killed at the deadline)";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipExit)
        skipped = true;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (child ended with status " + std::to_string(status) + ")";
    return report;
}

TEST(NamespaceDiscovery, FindsAManagerByBroadcastOnAnAdapterAndConnects)
{
    bool skipped = false;
    const std::string report =
        RunInChild([](const char* ip, int result) { RunHost(ip, 0x9100, result); }, skipped);
    if (skipped)
        GTEST_SKIP() << "needs root, the ip tool and veth support";
    // The stand-in answers on each of the manager's ports it listens on;
    // nothing on this namespace's loopback answers.
    EXPECT_EQ(Field(report, "found"), kStandInPorts) << report;
    EXPECT_EQ(Field(report, "sender"), Field(report, "manager")) << report;
    EXPECT_EQ(Field(report, "port"), KsrStandIn::Options().tcpPort) << report;
    EXPECT_EQ(Field(report, "connected"), 1) << report;
}

TEST(NamespaceDiscovery, AdapterPassRefusesTypeWord9000)
{
    bool skipped = false;
    const std::string report =
        RunInChild([](const char* ip, int result) { RunHost(ip, 0x9000, result); }, skipped);
    if (skipped)
        GTEST_SKIP() << "needs root, the ip tool and veth support";
    EXPECT_EQ(Field(report, "found"), kStandInPorts) << report << " (reported, but not chosen)";
    EXPECT_EQ(Field(report, "sender"), Field(report, "manager")) << report;
    EXPECT_EQ(Field(report, "port"), 0) << report;
    EXPECT_EQ(Field(report, "connected"), 0) << report;
}

TEST(NamespaceDiscovery, LoopbackPassIgnoresAReplySentToAnotherLocalAddress)
{
    // The loopback pass's reply socket is bound to 127.0.0.1: a reply aimed
    // at another address of this computer (as one from another machine
    // would be) never reaches it.
    bool skipped = false;
    const std::string report = RunInChild(&RunLoopbackReplyElsewhere, skipped);
    if (skipped)
        GTEST_SKIP() << "needs root and the ip tool";
    EXPECT_EQ(Field(report, "found"), 0) << report;
    EXPECT_EQ(Field(report, "port"), 0) << report;
}

} // namespace
} // namespace QVGTest
