#include "net/platform/PosixTCPIPSocket.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

/** True once the thread sleeps in the kernel (state S in its stat line), at
    most 2 s. */
bool WaitUntilSleeping(pid_t thread)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    const auto deadline = Clock::now() + 2s;
    while (Clock::now() < deadline)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        const size_t name = line.rfind(')');
        if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

/** Waits at most limit for a call running on its own thread. When it is
    still blocked, runs unblock (so that the test never hangs), waits for the
    call and gives false. */
template <typename Result, typename Unblock>
bool ReadyWithin(std::future<Result>& call, std::chrono::milliseconds limit, Unblock unblock)
{
    if (call.wait_for(limit) == std::future_status::ready)
        return true;
    unblock();
    call.wait();
    return false;
}

/** Runs work on a thread of its own; when it has not finished within the
    limit, closes the socket it is blocked on and gives false. */
template <typename Work>
bool FinishesWithin(std::chrono::milliseconds limit, QVG::ITCPIPSocket& blockedOn, Work work)
{
    std::future<void> done = std::async(std::launch::async, work);
    return ReadyWithin(done, limit, [&] { blockedOn.Close(); });
}

/** Starts call on a thread of its own and gives its future once that thread
    sleeps in the kernel (at most 2 s), so that what follows meets a blocked
    call. */
template <typename Call>
auto StartBlocked(Call call) -> std::future<decltype(call())>
{
    auto thread = std::make_shared<std::atomic<pid_t>>(0);
    auto future = std::async(std::launch::async, [thread, call] {
        *thread = ::gettid();
        return call();
    });
    const auto deadline = Clock::now() + 2s;
    while (*thread == 0 && Clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilSleeping(*thread)) << "the call did not block";
    return future;
}

size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

/** A listener on 127.0.0.1 at a free port, a client connected to it and the
    accepted connection. */
struct LoopbackConnection
{
    std::unique_ptr<QVG::CPosixTCPIPSocket> listener = std::make_unique<QVG::CPosixTCPIPSocket>();
    std::unique_ptr<QVG::CPosixTCPIPSocket> client = std::make_unique<QVG::CPosixTCPIPSocket>();
    std::unique_ptr<QVG::ITCPIPSocket> server;

    bool Open()
    {
        if (!listener->BindAddress(kLoopback, 0) || !listener->Listen())
            return false;
        client->SetConnectTimeout(2000);
        // The kernel completes the handshake before Accept, so this does not block.
        if (!client->Connect(kLoopback, listener->GetLocalPort()))
            return false;
        server = listener->Accept();
        return server != nullptr;
    }
};

/** A plain listening socket with a chosen backlog and receive buffer, for
    peers that our own class does not offer (full backlog, tiny window). */
class RawListener
{
public:
    RawListener(int backlog, int receiveBuffer)
    {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = kLoopback;
        socklen_t length = sizeof local;
        ok_ = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
           && ::listen(descriptor_, backlog) == 0
           && ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &length) == 0;
        port_ = ntohs(local.sin_port);
    }
    ~RawListener()
    {
        for (int connection : connections_)
            ::close(connection);
        ::close(descriptor_);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    bool Ok() const { return ok_; }
    uint16_t Port() const { return port_; }
    /** Accepts one pending connection, waiting at most 2 s; -1 on failure. */
    int Accept()
    {
        pollfd readable{descriptor_, POLLIN, 0};
        if (::poll(&readable, 1, 2000) != 1)
            return -1;
        const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection != -1)
            connections_.push_back(connection);
        return connection;
    }
    /** Adds a plain client whose connect completed within 300 ms; false when
        it did not (the listener's queue is full). */
    bool AddCompletedClient()
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connections_.push_back(client);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = kLoopback;
        peer.sin_port = htons(port_);
        if (::connect(client, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
            return true;
        pollfd writable{client, POLLOUT, 0};
        int error = -1;
        socklen_t length = sizeof error;
        return ::poll(&writable, 1, 300) == 1 && ::getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &length) == 0
            && error == 0;
    }

private:
    int descriptor_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
    std::vector<int> connections_;
};

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

/** Receives until count bytes arrived or a result other than done; at most
    count + 16 calls (each gives at least one byte or fails). */
QVNS::Result ReceiveAll(QVG::ITCPIPSocket& socket, uint32_t chunk, size_t count, std::vector<uint8_t>& received)
{
    std::vector<uint8_t> buffer(chunk);
    for (size_t calls = 0; calls < count + 16; ++calls)
    {
        uint32_t length = 0xFFFF;
        const QVNS::Result result = socket.Receive(buffer.data(), chunk, length);
        if (result != QVNS::kResultSocketDone)
        {
            EXPECT_EQ(length, 0u) << "a failed receive gives no length";
            return result;
        }
        EXPECT_LE(length, chunk);
        received.insert(received.end(), buffer.begin(), buffer.begin() + length);
        if (received.size() >= count)
            return result;
    }
    return QVNS::kResultSocketDone;
}

TEST(PosixTCPIPSocket, ConnectsOverLoopbackAndCarriesBytesBothWays)
{
    LoopbackConnection link;
    ASSERT_TRUE(link.Open());
    auto* accepted = dynamic_cast<QVG::CPosixTCPIPSocket*>(link.server.get());
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->GetPeerAddress(), kLoopback);
    EXPECT_EQ(accepted->GetPeerPort(), link.client->GetLocalPort());

    const std::vector<uint8_t> request{0x55, 0xAA, 0x01, 0x02, 0x03};
    const std::vector<uint8_t> reply{0xCC, 0x33};
    std::vector<uint8_t> atServer, atClient;
    ASSERT_EQ(link.client->Send(request.data(), static_cast<uint32_t>(request.size())), QVNS::kResultSocketDone);
    ASSERT_TRUE(FinishesWithin(5000ms, *link.server, [&] {
        EXPECT_EQ(ReceiveAll(*link.server, 1500, request.size(), atServer), QVNS::kResultSocketDone);
    }));
    ASSERT_EQ(link.server->Send(reply.data(), static_cast<uint32_t>(reply.size())), QVNS::kResultSocketDone);
    ASSERT_TRUE(FinishesWithin(5000ms, *link.client, [&] {
        EXPECT_EQ(ReceiveAll(*link.client, 1500, reply.size(), atClient), QVNS::kResultSocketDone);
    }));
    EXPECT_EQ(atServer, request);
    EXPECT_EQ(atClient, reply);
}

TEST(PosixTCPIPSocket, APeerThatClosesMidReadGivesItsBytesThenAnError)
{
    LoopbackConnection link;
    ASSERT_TRUE(link.Open());
    const std::vector<uint8_t> sent = Pattern(3000);
    ASSERT_EQ(link.server->Send(sent.data(), static_cast<uint32_t>(sent.size())), QVNS::kResultSocketDone);
    link.server.reset();  // closes after the bytes, while the client is still reading

    std::vector<uint8_t> received;
    QVNS::Result last = QVNS::kResultSocketDone;
    ASSERT_TRUE(FinishesWithin(5000ms, *link.client, [&] {
        // Ask for more than was sent: the reader must run into the close.
        last = ReceiveAll(*link.client, 1000, sent.size() + 1, received);
    }));
    EXPECT_EQ(last, QVNS::kResultSocketError);
    EXPECT_EQ(received, sent);

    uint8_t byte = 0;
    uint32_t length = 9;
    EXPECT_EQ(link.client->Receive(&byte, 1, length), QVNS::kResultSocketError) << "after the peer closed";
    EXPECT_EQ(length, 0u);
}

TEST(PosixTCPIPSocket, CloseFromAnotherThreadEndsABlockedReceivePromptly)
{
    LoopbackConnection link;
    ASSERT_TRUE(link.Open());
    uint32_t length = 0xFFFF;
    QVG::CPosixTCPIPSocket& client = *link.client;
    std::future<QVNS::Result> reader = StartBlocked([&client, &length] {
        uint8_t buffer[1500];
        return client.Receive(buffer, sizeof buffer, length);
    });
    const size_t descriptorsBefore = OpenDescriptors();

    const auto closed = Clock::now();
    client.Close();
    ASSERT_TRUE(ReadyWithin(reader, 2000ms, [&] { link.server.reset(); })) << "the blocked reader was not woken";
    EXPECT_LT(Clock::now() - closed, 1s);
    EXPECT_EQ(reader.get(), QVNS::kResultSocketError);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore - 1) << "the descriptor is closed once the reader left";

    // The shutdown reached the peer as an orderly close.
    std::vector<uint8_t> received;
    ASSERT_TRUE(FinishesWithin(2000ms, *link.server,
                               [&] { EXPECT_EQ(ReceiveAll(*link.server, 100, 1, received), QVNS::kResultSocketError); }));
}

TEST(PosixTCPIPSocket, CloseFromAnotherThreadEndsABlockedAccept)
{
    QVG::CPosixTCPIPSocket listener;
    ASSERT_TRUE(listener.BindAddress(kLoopback, 0));
    ASSERT_TRUE(listener.Listen());
    const uint16_t port = listener.GetLocalPort();
    std::future<std::unique_ptr<QVG::ITCPIPSocket>> accepting = StartBlocked([&listener] { return listener.Accept(); });
    listener.Close();
    ASSERT_TRUE(ReadyWithin(accepting, 2000ms, [port] {
        QVG::CPosixTCPIPSocket wake;
        wake.SetConnectTimeout(1000);
        (void)wake.Connect(kLoopback, port);
    }));
    EXPECT_EQ(accepting.get(), nullptr);
}

TEST(PosixTCPIPSocket, ConnectGivesUpAfterItsTimeoutWhenTheListenerNeverAccepts)
{
    RawListener listener(0, 0);
    ASSERT_TRUE(listener.Ok());
    // Fill the accept queue: once it is full the kernel drops further SYNs.
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i)
        full = !listener.AddCompletedClient();
    ASSERT_TRUE(full) << "the listener's queue never filled";

    QVG::CPosixTCPIPSocket socket;
    EXPECT_EQ(socket.GetConnectTimeout(), QVG::CPosixTCPIPSocket::kDefaultConnectTimeoutMilliseconds);
    socket.SetConnectTimeout(300);
    const auto started = Clock::now();
    EXPECT_FALSE(socket.Connect(kLoopback, listener.Port()));
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 3s);

    // A long connect wait ends as soon as another thread closes the socket
    // (and otherwise after its own 8 s, so the test stays bounded).
    QVG::CPosixTCPIPSocket patient;
    patient.SetConnectTimeout(8000);
    std::future<bool> connecting = StartBlocked([&patient, &listener] { return patient.Connect(kLoopback, listener.Port()); });
    const auto closed = Clock::now();
    patient.Close();
    connecting.wait_for(3s);
    EXPECT_LT(Clock::now() - closed, 2s) << "Close did not end the connect wait";
    EXPECT_FALSE(connecting.get());
}

TEST(PosixTCPIPSocket, ConnectToAClosedPortFailsAtOnce)
{
    uint16_t port = 0;
    {
        QVG::CPosixTCPIPSocket probe;
        ASSERT_TRUE(probe.BindAddress(kLoopback, 0));
        port = probe.GetLocalPort();
    }
    QVG::CPosixTCPIPSocket socket;
    const auto started = Clock::now();
    EXPECT_FALSE(socket.Connect(kLoopback, port));
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_FALSE(QVG::CPosixTCPIPSocket().ConnectText("127.0.0.300", port));
    EXPECT_FALSE(QVG::CPosixTCPIPSocket().ConnectText(nullptr, port));
}

TEST(PosixTCPIPSocket, ALargeSendIntoASmallWindowDeliversEveryByte)
{
    // A 1500-byte send buffer (ConnectText) against a peer with a tiny receive
    // window that reads in small pieces: the send meets a full buffer again
    // and again, and must still put out the whole block, in order.
    RawListener listener(4, 2048);
    ASSERT_TRUE(listener.Ok());
    QVG::CPosixTCPIPSocket client;
    client.SetConnectTimeout(2000);
    ASSERT_TRUE(client.ConnectText("127.0.0.1", listener.Port()));
    const int peer = listener.Accept();
    ASSERT_NE(peer, -1);

    const std::vector<uint8_t> block = Pattern(1 << 20);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t buffer[512];
        const auto deadline = Clock::now() + 30s;
        while (received.size() < block.size() && Clock::now() < deadline)
        {
            pollfd readable{peer, POLLIN, 0};
            if (::poll(&readable, 1, 100) != 1)
                continue;
            const ssize_t count = ::recv(peer, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received.insert(received.end(), buffer, buffer + count);
        }
    });
    const QVNS::Result result = client.Send(block.data(), static_cast<uint32_t>(block.size()));
    // The orderly close after the block ends the reader once it has read
    // everything that was sent.
    client.Close();
    reader.join();
    EXPECT_EQ(result, QVNS::kResultSocketDone);
    EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size() << " bytes";
}

TEST(PosixTCPIPSocket, ASendThatMakesNoProgressFailsAfterTheTimeout)
{
    for (const bool viaText : {false, true})
    {
        SCOPED_TRACE(viaText ? "non-blocking socket (ConnectText)" : "blocking socket (Connect)");
        RawListener listener(4, 2048);  // accepts, but never reads
        ASSERT_TRUE(listener.Ok());
        QVG::CPosixTCPIPSocket client;
        client.SetConnectTimeout(2000);
        ASSERT_TRUE(viaText ? client.ConnectText("127.0.0.1", listener.Port())
                            : client.Connect(kLoopback, listener.Port()));
        ASSERT_NE(listener.Accept(), -1);
        client.SetTimeout(200000);  // 200 ms

        const std::vector<uint8_t> block = Pattern(16 << 20);
        const auto started = Clock::now();
        EXPECT_EQ(client.Send(block.data(), static_cast<uint32_t>(block.size())), QVNS::kResultSocketError);
        EXPECT_LT(Clock::now() - started, 5s);
    }
}

TEST(PosixTCPIPSocket, SendWhileWaitsForRoomAsLongAsItIsToldToAndThenDelivers)
{
    RawListener listener(4, 2048);  // accepts, and reads only when told
    ASSERT_TRUE(listener.Ok());
    QVG::CPosixTCPIPSocket client;
    client.SetConnectTimeout(2000);
    ASSERT_TRUE(client.Connect(kLoopback, listener.Port()));
    const int server = listener.Accept();
    ASSERT_NE(server, -1);
    client.SetTimeout(20000);  // 20 ms per wait

    // Far more than the two buffers hold: the send must wait several times.
    const std::vector<uint8_t> block = Pattern(4 << 20);
    std::atomic<uint32_t> asked{0};
    std::future<QVNS::Result> sending = std::async(std::launch::async, [&] {
        return client.SendWhile(block.data(), static_cast<uint32_t>(block.size()), [&] {
            asked.fetch_add(1);
            return true;
        });
    });
    // Stalled past several time-outs: a plain Send would have failed by now.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return asked.load() >= 5; }, 5s));
    ASSERT_EQ(sending.wait_for(0ms), std::future_status::timeout) << "the send gave up while told to wait";

    std::vector<uint8_t> received;
    const auto readDeadline = Clock::now() + 10s;
    while (received.size() < block.size() && Clock::now() < readDeadline)
    {
        uint8_t chunk[65536];
        pollfd readable{server, POLLIN, 0};
        if (::poll(&readable, 1, 100) != 1)
            continue;
        const ssize_t count = ::recv(server, chunk, sizeof chunk, 0);
        if (count <= 0)
            break;
        received.insert(received.end(), chunk, chunk + count);
    }
    ASSERT_EQ(sending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(sending.get(), QVNS::kResultSocketDone);
    EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size() << " bytes";
}

TEST(PosixTCPIPSocket, SendWhileFailsOnceTheWaitingIsOver)
{
    RawListener listener(4, 2048);  // accepts, but never reads
    ASSERT_TRUE(listener.Ok());
    QVG::CPosixTCPIPSocket client;
    client.SetConnectTimeout(2000);
    ASSERT_TRUE(client.Connect(kLoopback, listener.Port()));
    ASSERT_NE(listener.Accept(), -1);
    client.SetTimeout(20000);
    const std::vector<uint8_t> block = Pattern(16 << 20);
    uint32_t asked = 0;
    EXPECT_EQ(client.SendWhile(block.data(), static_cast<uint32_t>(block.size()), [&] { return ++asked < 3; }),
              QVNS::kResultSocketError);
    EXPECT_EQ(asked, 3u);
}

TEST(PosixTCPIPSocket, ConnectTurnsTheNagleDelayOff)
{
    for (const bool viaText : {false, true})
    {
        SCOPED_TRACE(viaText ? "ConnectText" : "Connect");
        LoopbackConnection link;
        ASSERT_TRUE(link.listener->BindAddress(kLoopback, 0) && link.listener->Listen());
        QVG::CPosixTCPIPSocket client;
        EXPECT_FALSE(client.IsNoDelay()) << "a new socket keeps the system's default";
        ASSERT_TRUE(viaText ? client.ConnectText("127.0.0.1", link.listener->GetLocalPort())
                            : client.Connect(kLoopback, link.listener->GetLocalPort()));
        EXPECT_TRUE(client.IsNoDelay());
        client.Close();
        EXPECT_FALSE(client.IsNoDelay());
    }
}

TEST(PosixTCPIPSocket, EveryOperationFailsOnceClosed)
{
    QVG::CPosixTCPIPSocket socket;
    ASSERT_TRUE(socket.IsOpen());
    socket.Close();
    socket.Close();
    uint8_t byte = 1;
    uint32_t length = 5;
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_FALSE(socket.Bind(0));
    EXPECT_FALSE(socket.Listen());
    EXPECT_EQ(socket.Accept(), nullptr);
    EXPECT_FALSE(socket.Connect(kLoopback, 9));
    EXPECT_FALSE(socket.ConnectText("127.0.0.1", 9));
    EXPECT_EQ(socket.Send(&byte, 1), QVNS::kResultSocketError);
    EXPECT_EQ(socket.Receive(&byte, 1, length), QVNS::kResultSocketError);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(socket.GetLocalPort(), 0);
}

TEST(PosixTCPIPSocket, SocketsReleaseTheirDescriptors)
{
    const size_t before = OpenDescriptors();
    {
        LoopbackConnection link;
        ASSERT_TRUE(link.Open());
        EXPECT_EQ(OpenDescriptors(), before + 3);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
