/*
 * Sends real datagrams over the loopback interface and checks results, lengths, sender addresses
 * and the life of the socket. Receivers do not block and are bound to a port the system picks, so
 * tests need no fixed port and can poll with a deadline. A finished receive and an empty queue
 * share one result code, and only an untouched length tells them apart. The polling helper relies
 * on this by presetting the length before each call.
 */
#include "net/platform/PosixUDPSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Addresses are passed in network byte order, while ports are passed in host order.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Larger than any UDP datagram, so it cannot be mistaken for a received length.
constexpr uint32_t kUntouched = 0xFFFFFFFF;

/** Polls the non-blocking socket for at most 2 s until ReceiveFrom gives
    something other than "nothing waiting"; length reads kUntouched when the
    call wrote no length. */
QVNS::Result ReceiveWithin2s(QVG::CPosixUDPSocket& socket, uint8_t* buffer, uint32_t size, uint32_t& length,
                             uint32_t& address, uint16_t& port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;)
    {
        // Preset again in each round, because the test below for "nothing waiting" depends on the
        // call leaving these values alone.
        length = kUntouched;
        address = kUntouched;
        const QVNS::Result result = socket.ReceiveFrom(buffer, size, length, address, port);
        // Done with an untouched length means that the queue was empty, so polling goes on. An
        // empty datagram would set the length to 0 and count as an arrival. At the deadline the
        // result is still Done, so callers must check the length too.
        if (result != QVNS::kResultSocketDone || length != kUntouched
            || std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::yield();
    }
}

/** A non-blocking receiver bound to 127.0.0.1 at a free port. */
std::unique_ptr<QVG::CPosixUDPSocket> LoopbackReceiver()
{
    auto receiver = std::make_unique<QVG::CPosixUDPSocket>();
    // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
    EXPECT_TRUE(receiver->OpenLoopback());
    // Port 0 lets the system choose a free port, which GetLocalPort then reports to the senders.
    EXPECT_TRUE(receiver->Bind(kLoopback, 0));
    EXPECT_NE(receiver->GetLocalPort(), 0);
    return receiver;
}

TEST(PosixUDPSocket, SocketUsersAreCountedUntilTheLastIsDestroyed)
{
    // Counts are compared with this starting value, so sockets that exist elsewhere in the process
    // do not matter.
    const uint32_t base = QVG::CPosixSockets::UserCount();
    auto first = std::make_unique<QVG::CPosixUDPSocket>();
    auto second = std::make_unique<QVG::CPosixUDPSocket>();
    // Creating the objects is enough to be counted; neither has opened a socket.
    EXPECT_EQ(QVG::CPosixSockets::UserCount(), base + 2);
    first.reset();
    EXPECT_EQ(QVG::CPosixSockets::UserCount(), base + 1);
    EXPECT_TRUE(QVG::CPosixSockets::IsStarted());
    second.reset();
    EXPECT_EQ(QVG::CPosixSockets::UserCount(), base);
}

TEST(PosixUDPSocket, NothingWaitingGivesDoneAndLeavesTheOutputsUntouched)
{
    auto receiver = LoopbackReceiver();
    std::array<uint8_t, 16> buffer{};
    // Three different values, so that a write to any of the outputs, or a mix-up between them,
    // would show.
    uint32_t length = 77;
    uint32_t address = 88;
    uint16_t port = 99;
    EXPECT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), length, address, port), QVNS::kResultSocketDone);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(address, 88u);
    EXPECT_EQ(port, 99);
}

TEST(PosixUDPSocket, WithoutASocketSendAndReceiveSayNoSocket)
{
    QVG::CPosixUDPSocket socket;
    uint8_t byte = 0;
    uint32_t length = 0, address = 0;
    uint16_t port = 0;
    EXPECT_EQ(socket.SendTo(&byte, 1, 9), QVNS::kResultSocketNoSocket);
    EXPECT_EQ(socket.ReceiveFrom(&byte, 1, length, address, port), QVNS::kResultSocketNoSocket);
    // Bind does not open a socket by itself; one of the open calls must come first.
    EXPECT_FALSE(socket.Bind(kLoopback, 0));
}

TEST(PosixUDPSocket, ADatagramArrivesWithItsSendersAddressAndPort)
{
    auto receiver = LoopbackReceiver();
    for (const bool broadcastCapable : {false, true})
    {
        SCOPED_TRACE(broadcastCapable ? "broadcast-enabled sender" : "plain sender");
        QVG::CPosixUDPSocket sender;
        // Aimed at loopback only: enabling broadcast must not stop unicast.
        ASSERT_TRUE(broadcastCapable ? sender.InitializeToBroadcast(kLoopback) : sender.Open(kLoopback, false));
        // Gives the sender a known port, so the port reported by the receiver can be compared with
        // it.
        ASSERT_TRUE(sender.Bind(kLoopback, 0));
        const std::array<uint8_t, 12> request{'K', 'S', 'R', 'S', 'R', 'C', 'H', 0x01, 0x50, 0xE2, 0x02, 0x00};
        ASSERT_EQ(sender.SendTo(request.data(), request.size(), receiver->GetLocalPort()), QVNS::kResultSocketDone);

        std::array<uint8_t, 256> buffer{};
        uint32_t length = 0, address = 0;
        uint16_t port = 0;
        ASSERT_EQ(ReceiveWithin2s(*receiver, buffer.data(), buffer.size(), length, address, port),
                  QVNS::kResultSocketDone);
        // Also catches a timeout: the helper then returns Done too, but with kUntouched instead of
        // 12.
        ASSERT_EQ(length, request.size());
        EXPECT_TRUE(std::equal(request.begin(), request.end(), buffer.begin()));
        EXPECT_EQ(address, kLoopback) << "network byte order, as received";
        EXPECT_EQ(port, sender.GetLocalPort()) << "host byte order";
    }
}

TEST(PosixUDPSocket, AnOversizedDatagramIsRefusedWholeAndTheNextOneStillArrives)
{
    auto receiver = LoopbackReceiver();
    QVG::CPosixUDPSocket sender;
    ASSERT_TRUE(sender.OpenLoopback());
    // 300 bytes do not fit the 256-byte buffer used below, while the 7-byte datagram sent after it
    // does.
    const std::vector<uint8_t> big(300, 0xAB);
    const std::vector<uint8_t> small{'K', 'S', 'R', 'I', 'N', 'F', 'O'};
    ASSERT_EQ(sender.SendTo(big.data(), static_cast<uint32_t>(big.size()), receiver->GetLocalPort()),
              QVNS::kResultSocketDone);
    ASSERT_EQ(sender.SendTo(small.data(), static_cast<uint32_t>(small.size()), receiver->GetLocalPort()),
              QVNS::kResultSocketDone);

    std::array<uint8_t, 256> buffer{};
    uint32_t length = 0, address = 0;
    uint16_t port = 0;
    // The datagram is cut by the buffer size, which is reported as an error and not as a 256-byte
    // message.
    EXPECT_EQ(ReceiveWithin2s(*receiver, buffer.data(), buffer.size(), length, address, port),
              QVNS::kResultSocketError);
    EXPECT_EQ(length, kUntouched) << "a cut datagram is not handed on";
    EXPECT_EQ(address, kUntouched);

    // The refused datagram has left the queue. If it stayed there, this call would fail in the
    // same way again.
    ASSERT_EQ(ReceiveWithin2s(*receiver, buffer.data(), buffer.size(), length, address, port),
              QVNS::kResultSocketDone);
    ASSERT_EQ(length, small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), buffer.begin()));
}

TEST(PosixUDPSocket, CloseEndsTheSocketAndOpenAgainWorks)
{
    QVG::CPosixUDPSocket socket;
    ASSERT_TRUE(socket.OpenLoopback());
    ASSERT_TRUE(socket.OpenLoopback()) << "opening again replaces the socket";
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    uint8_t byte = 0;
    EXPECT_EQ(socket.SendTo(&byte, 1, 9), QVNS::kResultSocketNoSocket);
    // Closing a socket that is already closed is allowed, and the object can still be opened
    // afterwards.
    socket.Close();
    ASSERT_TRUE(socket.Open(kLoopback, true));
    EXPECT_TRUE(socket.IsOpen());
}

} // namespace
