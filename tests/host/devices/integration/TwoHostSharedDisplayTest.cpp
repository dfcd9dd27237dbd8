// Two real hosts through the network-manager stand-in on 127.0.0.1: a
// shared-display client on A finds the server on B, gets its state while B
// connects it, sends events, parameters and a refresh request, receives an
// update, and both sides hear the disconnection.

#include "host/core/MOXICore.h"
#include "host/devices/ISharedDisplay.h"
#include "tests/host/devices/integration/LoopbackHosts.h"
#include "tests/support/StandInRunner.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using namespace std::chrono_literals;
using TestSupport::StandInRunner;
using TestSupport::WaitUntil;

// Building a std::string from a null pointer is undefined, so null becomes a visible word that
// also differs from an empty text.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

/** Lines from a protocol thread, read by the test. */
class Lines
{
  public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Compares whole lines: "update 42" does not match "update 42 now".
    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& each : lines_)
            if (each == line)
                return true;
        return false;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Writes each callback down as one line of text with its arguments, so the test can check content
// and order together by comparing lists of strings.
class ServerApplication final : public QVNS::ISharedDisplayLocalDevice_DisplayHandler
{
  public:
    void OnDisplayDiscovery(QVNS::ISharedDisplayLocalDevice*, const QVNS::Endpoint* sender) override
    {
        {
            // The seeker is stored before the line is added. The test waits for the "discovery"
            // line and then reads Seeker, so in the reverse order it could read an identity not
            // yet set. The inner block frees this mutex before Lines takes its own.
            std::lock_guard<std::mutex> lock(mutex_);
            seeker_ = sender->id;
        }
        lines.Add("discovery");
    }
    void OnClientDisconnected(QVNS::ISharedDisplayLocalDevice*) override { lines.Add("client gone"); }
    void OnRefreshRequest(QVNS::ISharedDisplayLocalDevice*) override { lines.Add("refresh"); }
    void OnDisplayEvent(QVNS::ISharedDisplayLocalDevice*, uint16_t a, uint16_t b, const char* text) override
    {
        lines.Add("event " + std::to_string(a) + " " + std::to_string(b) + " " + Text(text));
    }
    void OnDisplayParameters(QVNS::ISharedDisplayLocalDevice*, uint16_t a, uint16_t b, uint8_t c) override
    {
        // std::to_string writes the 8-bit value as a number, so 9 gives "9" and not a control
        // character.
        lines.Add("parameters " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    QVNS::DeviceID Seeker()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seeker_;
    }
    Lines lines;

  private:
    std::mutex mutex_;
    QVNS::DeviceID seeker_;
};

class ClientApplication final : public QVNS::ISharedDisplayClientLocalDevice_DisplayHandler
{
  public:
    void OnDisplayState(QVNS::ISharedDisplayClientLocalDevice*, uint16_t a, uint16_t b, uint16_t c) override
    {
        lines.Add("state " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void OnServerDisconnected(QVNS::ISharedDisplayClientLocalDevice*) override { lines.Add("server gone"); }
    void OnDisplayUpdate(QVNS::ISharedDisplayClientLocalDevice*, uint16_t value, const char* text) override
    {
        lines.Add("update " + std::to_string(value) + " " + Text(text));
    }
    Lines lines;
};

class TwoHostSharedDisplayTest : public LoopbackHostsTest
{
  protected:
    TwoHostSharedDisplayTest() : LoopbackHostsTest(41) {}
};

TEST_F(TwoHostSharedDisplayTest, AClientOnAFindsTheServerOnBAndTheyTalkUntilOneLeaves)
{
    ClientApplication clientApplication; // outlive the hosts, which may call them until released
    ServerApplication serverApplication;
    StandInRunner standIn({0}, 0);
    QVNS::IMOXI* hostA = CreateHost(standIn.GetDiscoveryPorts(), 0);
    QVNS::IMOXI* hostB = CreateHost(standIn.GetDiscoveryPorts(), 1);
    // Stands before the check below, so that its destructor also runs when only one of the two
    // hosts could be created.
    ReleaseHostsAtEnd release{hostA, hostB};
    ASSERT_TRUE(standIn.IsOpen() && hostA != nullptr && hostB != nullptr);

    QVNS::ISharedDisplayClientLocalDevice* client =
        hostA->CreateSharedDisplayClientLocalDevice(0x0401, 0x71, false, 0, 0, "Panel");
    QVNS::ISharedDisplayLocalDevice* server = hostB->CreateSharedDisplayLocalDevice(0x0402, 0x72, false, 0, 0, "Wall");
    ASSERT_TRUE(client != nullptr && server != nullptr);
    // Both handlers are in place before the hosts start, so no callback can come too early to be
    // recorded.
    client->AddDisplayHandler(&clientApplication);
    server->AddDisplayHandler(&serverApplication);

    static_cast<void>(hostA->Start());
    static_cast<void>(hostB->Start());
    ASSERT_TRUE(WaitUntil([&] { return hostA->IsConnected() && hostB->IsConnected(); }, 20s)) << standIn.GetLog();
    // The broadcast reaches B once both devices are declared: ask until it does.
    ASSERT_TRUE(WaitUntil(
        [&] {
            client->DiscoverDisplays();
            return WaitUntil([&] { return serverApplication.lines.Has("discovery"); }, 1s);
        },
        20s))
        << standIn.GetLog();
    // The server knows the client only through the sender of the broadcast; this identity is what
    // it connects to next.
    ASSERT_EQ(serverApplication.Seeker(), client->GetDeviceID());

    server->ConnectClient(serverApplication.Seeker(), 1, 2, 3);
    ASSERT_TRUE(WaitUntil([&] { return clientApplication.lines.Has("state 1 2 3"); }, 10s)) << standIn.GetLog();
    // The three numbers given to ConnectClient arrive as "state 1 2 3"; the second and third are
    // then held as display values 0 and 1.
    EXPECT_EQ(client->GetDisplayValue0(), 2);
    EXPECT_EQ(client->GetDisplayValue1(), 3);

    client->SendDisplayEvent(7, 8, "tap");
    client->SendDisplayParameters(5, 6, 9);
    client->RequestRefresh();
    // Waiting for the last of the three sends is enough, as they are expected in the order sent;
    // the list compared below checks that order.
    ASSERT_TRUE(WaitUntil([&] { return serverApplication.lines.Has("refresh"); }, 10s));
    server->SendDisplayUpdate(42, "now");
    ASSERT_TRUE(WaitUntil([&] { return clientApplication.lines.Has("update 42 now"); }, 10s));

    // The client leaves by its own call, yet its handler is told "server gone" as well, while the
    // server hears "client gone".
    client->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return serverApplication.lines.Has("client gone"); }, 10s));
    EXPECT_EQ(clientApplication.lines.Get(),
              (std::vector<std::string>{"state 1 2 3", "update 42 now", "server gone"}));
    const std::vector<std::string> heard = serverApplication.lines.Get();
    // Skips the discovery lines, whose number varies. If the event never came, find returns the
    // end, the list is empty and the comparison fails with a readable message.
    const std::vector<std::string> afterDiscovery(std::find(heard.begin(), heard.end(), "event 7 8 tap"), heard.end());
    EXPECT_EQ(afterDiscovery,
              (std::vector<std::string>{"event 7 8 tap", "parameters 5 6 9", "refresh", "client gone"}));
    // The first two numbers of SendDisplayParameters(5, 6, 9) stay readable at the client as
    // values 2 and 3, even after the disconnection.
    EXPECT_EQ(client->GetDisplayValue2(), 5);
    EXPECT_EQ(client->GetDisplayValue3(), 6);
}

} // namespace
} // namespace test
} // namespace QVMOXI
