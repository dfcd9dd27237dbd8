// The shared-display server and client on one host, fed through the port
// as their peers on the network would feed them: discovery, the state sent
// during ConnectClient, the display traffic both ways, strangers kept out,
// and handler sets that survive handlers removing themselves.

#include "host/devices/SharedDisplayDevices.h"
#include "host/messages/AppInternalControlMessage.h"
#include "net/wire/AppMessages.h"
#include "net/wire/SMControlMessages.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QVMOXI
{
namespace test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using QVNS::DeviceID;
using QVNS::Endpoint;

// The peers exist just as addresses: tests put them into containers as source or destination and
// no device object stands behind them. The logs print the device number in decimal, so 0x31 shows
// up as 49 in the expected lines.
constexpr DeviceID kRemoteClient(14, 9, 0x31, 0);
constexpr DeviceID kRemoteServer(14, 9, 0x32, 0);
constexpr DeviceID kStranger(14, 9, 0x33, 0);
// Number of the pipe that both the server and the client device are expected to have; display
// messages go to it and come from it on either side.
constexpr uint16_t kPipe = 0xFFFE;

// Turns a null text into a visible word, so that a log line can tell a null pointer from an empty
// string. The tests rely on this to pin that an empty text on the wire reaches the handler as
// null.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

/** Records the server's calls; may remove a handler (itself too) when called. */
class ServerLog final : public QVNS::ISharedDisplayLocalDevice_DisplayHandler
{
  public:
    // The lines go into a list owned by the caller, so several logs can share one list and the
    // test sees the order of calls across handlers. The name is a prefix that tells them apart,
    // for example "second discovery 49".
    explicit ServerLog(std::vector<std::string>& lines, const char* name) : lines_(lines), name_(name) {}
    void OnDisplayDiscovery(QVNS::ISharedDisplayLocalDevice* device, const Endpoint* sender) override
    {
        Note(device, "discovery " + std::to_string(sender->id.device));
    }
    void OnClientDisconnected(QVNS::ISharedDisplayLocalDevice* device) override { Note(device, "client gone"); }
    void OnRefreshRequest(QVNS::ISharedDisplayLocalDevice* device) override { Note(device, "refresh"); }
    void OnDisplayEvent(QVNS::ISharedDisplayLocalDevice* device, uint16_t a, uint16_t b, const char* text) override
    {
        Note(device, "event " + std::to_string(a) + " " + std::to_string(b) + " " + Text(text));
    }
    void OnDisplayParameters(QVNS::ISharedDisplayLocalDevice* device, uint16_t a, uint16_t b, uint8_t c) override
    {
        Note(device, "parameters " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    // Not owned. While it is set, each recorded call asks the device to remove this handler from
    // inside the callback, that is, while the device is still calling its handlers.
    QVNS::ISharedDisplayLocalDevice_DisplayHandler* removeOnCall = nullptr;

  private:
    void Note(QVNS::ISharedDisplayLocalDevice* device, const std::string& line)
    {
        // The line is recorded before the removal, so a handler that removes itself still leaves a
        // trace of the call in which it did so.
        lines_.push_back(name_ + line);
        if (removeOnCall != nullptr)
            device->RemoveDisplayHandler(removeOnCall);
    }
    std::vector<std::string>& lines_;
    std::string name_;
};

// Client-side counterpart of the server's log. It owns its list, since the tests register a single
// client handler, and it ignores the device argument.
class ClientLog final : public QVNS::ISharedDisplayClientLocalDevice_DisplayHandler
{
  public:
    void OnDisplayState(QVNS::ISharedDisplayClientLocalDevice*, uint16_t a, uint16_t b, uint16_t c) override
    {
        lines.push_back("state " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void OnServerDisconnected(QVNS::ISharedDisplayClientLocalDevice*) override { lines.push_back("server gone"); }
    void OnDisplayUpdate(QVNS::ISharedDisplayClientLocalDevice*, uint16_t value, const char* text) override
    {
        lines.push_back("update " + std::to_string(value) + " " + Text(text));
    }
    std::vector<std::string> lines;
};

// Puts a server and a client device on one core, but they are not connected to each other: each
// test plays the remote end, feeding packets in through the link and reading the answers back from
// link.sent.
class SharedDisplayTest : public CoreFixture
{
  protected:
    void SetUp() override
    {
        // The base set-up has to come first because the lines below use core, and the host is
        // connected before the two devices are created.
        CoreFixture::SetUp();
        ConnectHost();
        server = core->CreateSharedDisplayLocalDevice(5, 0x40, false, 0, 0, "Wall");
        client = core->CreateSharedDisplayClientLocalDevice(6, 0x41, false, 0, 0, "Panel");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use both
        // pointers without checking them again.
        ASSERT_TRUE(server != nullptr && client != nullptr);
        server->AddDisplayHandler(&serverLog);
        client->AddDisplayHandler(&clientLog);
    }
    /** A display message built by make from source to the local device's pipe, through the port. */
    void Deliver(const Endpoint& source, const DeviceID& to, CAppInternalControlMessage* message)
    {
        // The assertions here return from this helper alone, so a test carries on after a failed
        // delivery and then fails on its log. They are also the reason the helper returns void.
        ASSERT_NE(message, nullptr);
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSource(source);
        ASSERT_EQ(container.SetDestinationEndpoint(Endpoint(to, kPipe)), QVNS::kResultDone);
        uint16_t size = 0;
        ASSERT_TRUE(message->AppendToContainer(container, size));
        // The caller hands over its reference with the message: once the content has been appended
        // to the container the message is released here, which is why tests can pass a freshly
        // created one inline.
        message->Release();
        link.Deliver(container);
        // Runs the core's event handling before returning, so the caller can check the handler
        // logs straight after the call.
        EventStep();
    }
    /** The shared-display bodies (APP 9) sent from index first on, with their destinations. */
    std::vector<std::pair<Endpoint, Bytes>> SentDisplay(size_t first)
    {
        // Walks every message of each container, not just the first, so a display body that
        // travels behind another message is found too. Packets that do not parse are skipped.
        std::vector<std::pair<Endpoint, Bytes>> found;
        for (size_t i = first; i < link.sent.size(); ++i)
        {
            QVG::CQVContainerMessage container;
            if (!link.ParseSent(i, container))
                continue;
            for (const QVG::CQVMessage_Generic* m = container.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
            {
                const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(m);
                // The low six bits of the code hold the APP number; the upper bits are masked off
                // so that they do not affect the match.
                if (app == nullptr || (app->GetCode() & 0x3F) != 9)
                    continue;
                // A container without destinations yields a default endpoint, so it cannot be
                // mistaken for one sent to a particular peer. Of several destinations the first is
                // reported.
                const Endpoint to =
                    container.GetDestinations().GetCount() != 0 ? container.GetDestinations().GetAt(0) : Endpoint();
                // The body is copied because the container that holds it is gone after this round
                // of the loop.
                found.push_back({to, Bytes(app->GetBody(), app->GetBody() + app->GetBodyLength())});
            }
        }
        return found;
    }
    /** The first sub-code of each sent display body. */
    std::vector<uint8_t> SentSubCodes(size_t first)
    {
        // One code per body, in sending order; an empty body counts as 0, so the length of the
        // list still equals the number of bodies.
        std::vector<uint8_t> codes;
        for (const auto& sent : SentDisplay(first))
            codes.push_back(sent.second.empty() ? 0 : sent.second[0]);
        return codes;
    }
    // Feeds a system signal in as if the given device had sent it, using the core's own group
    // mask, and lets the core handle it before returning.
    void Signal(uint16_t code, const DeviceID& from)
    {
        QVG::CQVContainerMessage container;
        ASSERT_NE(QVG::AddSMSignal(container, core->GetGroupMask(), from, code, 0, 0, 0, 0, nullptr, Endpoint()),
                  nullptr);
        link.Deliver(container);
        EventStep();
    }

    QVNS::ISharedDisplayLocalDevice* server = nullptr;
    QVNS::ISharedDisplayClientLocalDevice* client = nullptr;
    // Declared ahead of serverLog, which keeps a reference to it. Tests clear it between steps so
    // that each comparison covers one step.
    std::vector<std::string> serverLines;
    ServerLog serverLog{serverLines, ""};
    ClientLog clientLog;
};

TEST_F(SharedDisplayTest, KindsFlagsAndPipes)
{
    // Each device returns itself from the accessor of its own kind and null from the other, so a
    // caller can find out the kind without a cast.
    EXPECT_EQ(server->GetSharedDisplayLocalDevice(), server);
    EXPECT_EQ(server->GetSharedDisplayClientLocalDevice(), nullptr);
    EXPECT_EQ(client->GetSharedDisplayClientLocalDevice(), client);
    EXPECT_EQ(client->GetLocalDevice(), nullptr);
    // This flag bit tells the two kinds apart: set on the server, clear on the client.
    EXPECT_NE(server->GetDeviceFlags() & 0x01000000u, 0u);
    EXPECT_EQ(client->GetDeviceFlags() & 0x01000000u, 0u);
    ASSERT_EQ(client->GetPipeCount(), 1);
    EXPECT_NE(client->GetPipe(kPipe), nullptr);
    EXPECT_NE(server->GetPipe(kPipe), nullptr);
    QVNS::ISharedDisplayLocalDevice* sub = server->CreateSubSharedDisplayLocalDevice(1, false, 0, "Corner");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParentDeviceID(), server->GetDeviceID());
}

TEST_F(SharedDisplayTest, OnlyTheDiscoverySignalReachesTheServer)
{
    // The neighbouring code goes first and is not checked on its own; the exact comparison below
    // would show an extra line if it reached the handler.
    Signal(0x2021, kRemoteClient);
    Signal(0x2020, kRemoteClient);
    EXPECT_EQ(serverLines, (std::vector<std::string>{"discovery 49"}));

    // Marks where the new packets start, so what was sent while connecting is not counted.
    const size_t before = link.sent.size();
    client->DiscoverDisplays();
    RunFor(200); // the broadcast leaves through the rate-limited queue
    bool sent = false;
    for (size_t i = before; i < link.sent.size(); ++i)
    {
        QVG::CQVContainerMessage container;
        if (!link.ParseSent(i, container))
            continue;
        const auto* signal = dynamic_cast<const QVG::CQVMessage_SM_Signal*>(container.GetMessages().GetFirst());
        // Other packets may leave in the same span, so one match anywhere is enough. An empty
        // destination list is what makes the signal a broadcast.
        sent = sent || (signal != nullptr && signal->GetSignalCode() == 0x2020 &&
                        container.GetSource().id == client->GetDeviceID() &&
                        container.GetDestinations().GetCount() == 0);
    }
    EXPECT_TRUE(sent);
}

TEST_F(SharedDisplayTest, ConnectClientSendsItsStateOnceDuringTheCall)
{
    const size_t before = link.sent.size();
    // No event step follows this call, so whatever is found in link.sent was sent before it
    // returned.
    server->ConnectClient(kRemoteClient, 1, 2, 3);
    const auto sent = SentDisplay(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, Endpoint(kRemoteClient, kPipe));
    // Sub-code 240 and a zero byte, then the three values as 16-bit numbers, low byte first: 1, 2,
    // 3 become 1 0 2 0 3 0.
    EXPECT_EQ(sent[0].second, (Bytes{240, 0, 1, 0, 2, 0, 3, 0}));
    // The state leaves first, the pipe's Hello (APP 8, sub-code 0) after it.
    std::vector<int> order;
    for (size_t i = before; i < link.sent.size(); ++i)
    {
        QVG::CQVContainerMessage container;
        if (!link.ParseSent(i, container))
            continue;
        const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(container.GetMessages().GetFirst());
        // Packs APP number and sub-code into one number: 9 and 240 give 9240, 8 and 0 give 8000.
        // Empty bodies are left out because the first byte is read.
        if (app != nullptr && app->GetBodyLength() != 0)
            order.push_back((app->GetCode() & 0x3F) * 1000 + app->GetBody()[0]);
    }
    EXPECT_EQ(order, (std::vector<int>{9240, 8000}));

    // The client's device lost and found again: the pipe reconnects, no second state.
    const size_t later = link.sent.size();
    {
        // The device manager is called directly here instead of through the port, so the test
        // takes the core lock itself. The inner scope gives it back before the results are read.
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        static_cast<void>(core->GetDeviceManager().OnRemoteDeviceLost(kRemoteClient));
        core->GetDeviceManager().OnRemoteDeviceHeard(kRemoteClient, false);
    }
    EXPECT_TRUE(SentDisplay(later).empty());
    EXPECT_EQ(serverLines, (std::vector<std::string>{"client gone"}));

    // A second client replaces the first, who is told.
    serverLines.clear();
    server->ConnectClient(DeviceID(14, 9, 0x35, 0), 4, 5, 6);
    EXPECT_EQ(serverLines, (std::vector<std::string>{"client gone"}));
    // Counted from before the reconnect, not from the second call: a single 240 across both steps
    // shows that just the new client got a state.
    ASSERT_EQ(SentSubCodes(later), (std::vector<uint8_t>{240}));
}

TEST_F(SharedDisplayTest, TheServerTakesDisplayMessagesFromItsClientOnly)
{
    // Connecting first tells the server who its client is; the messages below are judged against
    // that.
    server->ConnectClient(kRemoteClient, 1, 2, 3);
    const Endpoint from(kRemoteClient, kPipe);
    const DeviceID to = server->GetDeviceID();
    Deliver(from, to, CreateDisplayRefreshMessage(core));
    Deliver(from, to, CreateDisplayEventMessage(core, 7, 8, "tap"));
    // An empty text is delivered as a null pointer, hence "(null)" in the expected line.
    Deliver(from, to, CreateDisplayEventMessage(core, 9, 10, ""));
    Deliver(from, to, CreateDisplayParametersMessage(core, 11, 12, 13));
    // Well formed and from the right peer, but of the kind a server sends; it must leave no line
    // in the log.
    Deliver(from, to, CreateDisplayUpdateMessage(core, 1, "not for a server"));
    // Taken before the stranger's message, so a reaction to it would be counted along with the
    // update and break the size check below.
    const size_t before = link.sent.size();
    Deliver(Endpoint(kStranger, kPipe), to, CreateDisplayEventMessage(core, 1, 1, "fake"));
    EXPECT_EQ(serverLines, (std::vector<std::string>{"refresh", "event 7 8 tap", "event 9 10 (null)",
                                                     "parameters 11 12 13"}));
    // The stranger is out of the pipe: updates reach the client alone.
    server->SendDisplayUpdate(42, "now");
    const auto sent = SentDisplay(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, Endpoint(kRemoteClient, kPipe));
    EXPECT_EQ(sent[0].second[0], 244);
}

TEST_F(SharedDisplayTest, TheClientLearnsItsServerFromTheFirstMessageAndKeepsIt)
{
    const Endpoint from(kRemoteServer, kPipe);
    const DeviceID to = client->GetDeviceID();
    // Nothing names a server beforehand: this first message makes its sender the client's server,
    // and the stranger further down is refused for that reason.
    Deliver(from, to, CreateDisplayStateMessage(core, 1, 2, 3));
    Deliver(from, to, CreateDisplayUpdateMessage(core, 5, "hello"));
    Deliver(from, to, CreateDisplayUpdateMessage(core, 6, ""));
    Deliver(Endpoint(kStranger, kPipe), to, CreateDisplayUpdateMessage(core, 7, "fake"));
    Deliver(from, to, CreateDisplayEventMessage(core, 1, 1, "not for a client"));
    EXPECT_EQ(clientLog.lines, (std::vector<std::string>{"state 1 2 3", "update 5 hello", "update 6 (null)"}));
    // The state's second and third values are kept on the device; the first is checked through the
    // handler alone.
    EXPECT_EQ(client->GetDisplayValue0(), 2);
    EXPECT_EQ(client->GetDisplayValue1(), 3);

    const size_t before = link.sent.size();
    client->RequestRefresh();
    client->SendDisplayEvent(3, 4, "tap");
    client->SendDisplayParameters(5, 6, 7);
    // Refresh, event and parameters have the sub-codes 241, 242 and 243, and they leave in the
    // order of the calls.
    EXPECT_EQ(SentSubCodes(before), (std::vector<uint8_t>{241, 242, 243}));
    for (const auto& sent : SentDisplay(before))
        EXPECT_EQ(sent.first, from);
    // The first two parameters that were sent are kept as well, in values of their own, so the 2
    // and 3 from the server's state are not what is read here.
    EXPECT_EQ(client->GetDisplayValue2(), 5);
    EXPECT_EQ(client->GetDisplayValue3(), 6);

    client->Disconnect();
    EXPECT_EQ(clientLog.lines.back(), "server gone");
}

TEST_F(SharedDisplayTest, ParametersAreKeptEvenWhenNothingCanBeSent)
{
    const size_t before = link.sent.size();
    client->SendDisplayParameters(5, 6, 7); // no server yet
    EXPECT_EQ(client->GetDisplayValue2(), 5);
    EXPECT_EQ(client->GetDisplayValue3(), 6);
    EXPECT_TRUE(SentDisplay(before).empty());
}

// Handlers are called in the order they were added. The first logs and drops itself, the second
// logs and drops the third, so one signal gives two lines and leaves the second alone in the set.
TEST_F(SharedDisplayTest, AHandlerMayRemoveItselfOrAnotherDuringItsCall)
{
    ServerLog second(serverLines, "second ");
    ServerLog third(serverLines, "third ");
    server->AddDisplayHandler(&second);
    server->AddDisplayHandler(&third);
    serverLog.removeOnCall = &serverLog; // itself: the others are still called
    second.removeOnCall = &third;        // a later one: it is not called
    Signal(0x2020, kRemoteClient);
    EXPECT_EQ(serverLines, (std::vector<std::string>{"discovery 49", "second discovery 49"}));
    serverLines.clear();
    // The third handler is already gone, so the second stops removing and just records the next
    // call.
    second.removeOnCall = nullptr;
    Signal(0x2020, kRemoteClient);
    EXPECT_EQ(serverLines, (std::vector<std::string>{"second discovery 49"}));
    // Also takes out the second handler, a local object, before it goes out of scope at the end of
    // the test.
    server->AddDisplayHandler(nullptr); // empties the set
    serverLines.clear();
    Signal(0x2020, kRemoteClient);
    EXPECT_TRUE(serverLines.empty());
}

} // namespace
} // namespace test
} // namespace QVMOXI
