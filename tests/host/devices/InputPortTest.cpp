/*
 * Feeds whole containers into a local device and checks what its input, output and pipes do with
 * them. A test builds a message, Receive wraps it and delivers it over the fake link, and an event
 * step carries it through the port to the handlers; Sent then returns the containers the host sent
 * in answer. Two fixture fields tie the calls together: mark moves on with each Sent, and source
 * is the sender that the next Receive uses.
 */
#include "host/devices/DropLog.h"
#include "host/devices/IBaseLocalDevice.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/IOutput.h"
#include "host/devices/IPipe.h"
#include "host/devices/Input.h"
#include "host/devices/Parameter.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessage.h"
#include "host/messages/IBaseMessage.h"
#include "tests/host/core/CoreTestSupport.h"
#include "tests/host/messages/MessageTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::Hex;

// Serves both handler interfaces of the input: it records modifier values, source changes and
// messages for the tests to compare, and supplies 2 as the selector's value when the input asks
// for one.
struct ValueHandler final : QVNS::IInput_ParameterNotificationHandler, QVNS::IInput_NotificationHandler
{
    void OnParameterValueWanted(QVNS::IParameter* parameter, uint16_t index) override
    {
        static_cast<void>(parameter->SetSelectorValue(index, 2, 0));
    }
    void OnModifierValueReceived(QVNS::IParameter*, uint16_t value, QVNS::IModifierMessage*) override
    {
        modifierValues.push_back(value);
    }
    void OnSelectorValueReceived(QVNS::IParameter*, const char*, QVNS::ISelectorMessage*) override {}
    void OnTextValueReceived(QVNS::IParameter*, QVNS::ITextMessage*) override {}
    void OnMessage(QVNS::IInput*, QVNS::IBaseMessage*, bool) override { ++messages; }
    void OnSourceChange(QVNS::IInput*, const QVNS::Endpoint*, uint32_t code) override { sourceCodes.push_back(code); }

    std::vector<uint16_t> modifierValues;
    // A source that joins leaves a 0 here and one that has expired leaves a 1, so {0, 1} reads as
    // came and went.
    std::vector<uint32_t> sourceCodes;
    int messages = 0;
};

const QVNS::SelectorItem kItems[] = {{"One", 1}, {"Two", 2}};

/** A host with one local device of inputs; containers come in through the
    fake link and the port, on the driven clock. */
class InputPortTest : public test::CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        ResetDroppedMessageLog();
        QVNS::ILocalDevice* local = core->CreateLocalDevice(1, 0x55, false, false, 0, "Dev");
        ASSERT_NE(local, nullptr);
        device = local->GetBaseLocalDevice();
        input = device->CreateInput(0x05000000, "In", QVNS::SectionID());
        ASSERT_NE(input, nullptr);
        input->AddParameterHandler(&handler);
        input->AddNotificationHandler(&handler);
        items = new CSelectorItemList(core, nullptr, 1, 2, kItems, nullptr);
        ASSERT_NE(input->CreateSelectorParameter("Sel", 0x10, nullptr, items, 0, 0, 0), nullptr);
        ASSERT_NE(input->CreateModifierParameter("Mod", 0x11, nullptr, 0, 0, 0, "", "", "", 0, 0), nullptr);
        // Containers sent while connecting and creating the device lie before this point, which
        // keeps them out of the first Sent.
        mark = link.sent.size();
    }
    void TearDown() override
    {
        // The list was created with the core, so the fixture gives up its reference before the
        // base class tears down.
        items->Release();
        CoreFixture::TearDown();
    }
    /** A container from source to object of the device holding one message; stepped in. */
    void Receive(uint16_t object, CBaseAppMessage* message)
    {
        QVG::CQVContainerMessage container;
        container.SetFlags(0x3784);
        container.SetSource(source);
        ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
        ASSERT_EQ(container.AddDestination(QVNS::Endpoint(device->GetDeviceID(), object)), QVNS::kResultDone);
        uint16_t size = 0;
        ASSERT_TRUE(message->AppendToContainer(container, size));
        message->Release();
        link.Deliver(container);
        EventStep();
    }
    // Returns what was sent since the last call and moves mark to the end, so a call whose result
    // is ignored just clears earlier traffic. Entries that do not parse as a container are passed
    // over.
    std::vector<test::SentContainer> Sent()
    {
        std::vector<test::SentContainer> sent;
        for (; mark < link.sent.size(); ++mark)
        {
            QVG::CQVContainerMessage container;
            if (link.ParseSent(mark, container))
                sent.push_back(test::Record(container));
        }
        return sent;
    }
    // Builds a control message about one parameter, named by kind and number together. The caller
    // owns it until Receive releases it.
    CAppInternalControlMessage* Request(uint8_t subCode, uint16_t kind, uint16_t number)
    {
        auto* message = new CAppInternalControlMessage(core, false, subCode);
        QVNS::ParameterID reference;
        reference.kind = kind;
        reference.endpoint = 0;
        reference.SetParameter(number, 0);
        message->SetParameter(reference);
        return message;
    }

    QVNS::IBaseLocalDevice* device = nullptr;
    QVNS::IInput* input = nullptr;
    CSelectorItemList* items = nullptr;
    ValueHandler handler;
    size_t mark = 0;
    QVNS::Endpoint source{14, 3, 0x700, 0, 2};
};

TEST_F(InputPortTest, GreetingRequestsAndValuesTravelThroughThePort)
{
    Receive(0, new CAppInternalControlMessage(core, false, ControlCode::kHello)); // a short Hello
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x37C4);
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{source});
    EXPECT_EQ(sent[0].bodies[0], Hex("47 00 00 00 0c 00 04 05 00 00 00 00"));
    EXPECT_EQ(handler.sourceCodes, std::vector<uint32_t>{0});
    EXPECT_EQ(input->GetSourceCount(), 1);

    Receive(0, Request(ControlCode::kValueRequest, CParameter::kKindSelector, 0x10));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x3744);
    ASSERT_EQ(sent[0].bodies.size(), 1u);
    EXPECT_EQ(sent[0].bodies[0][0], ControlCode::kSelectorValueReport);

    Receive(0, CreateModifierMessageWithShortValue(core, 0x11, 0, 0x0123, 0));
    EXPECT_EQ(handler.modifierValues, std::vector<uint16_t>{0x0123});
    // A value that found its parameter goes to the parameter handler and is not counted as a
    // general message as well.
    EXPECT_EQ(handler.messages, 0);
}

TEST_F(InputPortTest, BadInputIsDroppedWithoutAnswer)
{
    TestSupport::LogCapture log;
    // The Hello makes the sender a known source first, so the silence that follows is due to the
    // bad input and not to a stranger. The source count must still be 1 at the end.
    Receive(0, new CAppInternalControlMessage(core, false, ControlCode::kHello));
    Sent();
    struct Case
    {
        const char* name;
        uint16_t object;
        CBaseAppMessage* message;
    };
    // The second case is the subtle one: number 0x10 exists, but as a selector, so asking for it
    // as a modifier finds nothing. The messages are created with the table, and each is used up by
    // its own Receive.
    const Case cases[] = {
        {"136 for a missing parameter", 0, Request(ControlCode::kValueRequest, CParameter::kKindText, 0x99)},
        {"135 for a missing parameter", 0, Request(ControlCode::kPathRequest, CParameter::kKindModifier, 0x10)},
        {"control for an unknown input", 7, new CAppInternalControlMessage(core, false, ControlCode::kRefreshRequest)},
        {"a message for an unknown input", 7, CreateModifierMessageWithShortValue(core, 0x11, 0, 1, 0)},
        {"a message for an unknown pipe", 0x9000, CreateModifierMessageWithShortValue(core, 0x11, 0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Receive(c.object, c.message);
        EXPECT_TRUE(Sent().empty());
    }
    EXPECT_TRUE(handler.modifierValues.empty());
    EXPECT_EQ(handler.messages, 0);
    EXPECT_EQ(input->GetSourceCount(), 1);
    EXPECT_TRUE(log.Contains("dropped"));
}

TEST_F(InputPortTest, MessagesForUnknownObjectsLeaveADropLine)
{
    struct Case
    {
        const char* name;
        uint16_t object;
        CBaseAppMessage* message;
        const char* line;
    };
    // The object number picks the kind of target: 0x4001 is logged as a controller and 0x9000 as a
    // pipe. For the small numbers the flag given to the control message decides: false with 7
    // looks for an input, true with 3 for an output.
    const Case cases[] = {
        {"control for an unknown input", 7,
         new CAppInternalControlMessage(core, false, ControlCode::kRefreshRequest),
         "internal control for an unknown input for object 0x0007"},
        {"control for an unknown output", 3,
         new CAppInternalControlMessage(core, true, ControlCode::kHelloReturn),
         "internal control for an unknown output for object 0x0003"},
        {"control for an unknown controller", 0x4001,
         new CAppInternalControlMessage(core, true, ControlCode::kHelloReturn),
         "internal control for an unknown controller for object 0x4001"},
        {"control for an unknown pipe", 0x9000,
         new CAppInternalControlMessage(core, false, ControlCode::kHello),
         "internal control for an unknown pipe for object 0x9000"},
        {"a message for an unknown input", 7, CreateModifierMessageWithShortValue(core, 0x11, 0, 1, 0),
         "messages for an unknown input for object 0x0007"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, together with a new capture, so the expected line can come from
        // this case's message alone.
        ResetDroppedMessageLog();
        TestSupport::LogCapture log;
        Receive(c.object, c.message);
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(log.Contains(c.line));
    }
    EXPECT_TRUE(handler.modifierValues.empty());
    EXPECT_EQ(handler.messages, 0);
}

TEST_F(InputPortTest, InputsPipesAndOutputsFeedTheWatchdogCounters)
{
    // The first pipe of a device gets id 0xFFFE, the object number that the pipe rows below send
    // to.
    QVNS::IPipe* pipe = device->CreatePipe(0);
    QVNS::IOutput* output = device->CreateOutput(0x00000001, "Out", QVNS::SectionID());
    ASSERT_NE(pipe, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->AddDestination(QVNS::Endpoint{14, 3, 0x900, 0, 0}), QVNS::kResultDone);
    ASSERT_EQ(pipe->Open(QVNS::Endpoint{14, 3, 0x900, 0, 0xFFFE}), 0);
    const CCerbere& watchdog = core->GetCerbere();
    const auto send = [&](auto& endpoint)
    {
        // The created message arrives with one reference; Adopt takes it over without adding
        // another, and it is released when the lambda ends.
        auto message = QVNS::ObjectRef<CAppModifierMessage>::Adopt(
            CreateModifierMessageWithShortValue(core, 1, 0, 2, 0));
        EXPECT_EQ(endpoint.SendMessageEx(message.Get(), true), 0);
    };
    // The three numbers are increases. A Hello counts as taken, a value or text as received, even
    // the value for 0x77, which has no parameter here. The answer that a Hello gets does not show
    // in the sent counter, hence the 0 there.
    const struct
    {
        const char* name;
        std::function<void()> traffic;
        uint64_t sent, received, taken;
    } rows[] = {
        {"an input takes a Hello",
         [&] { Receive(0, new CAppInternalControlMessage(core, false, ControlCode::kHello)); }, 0, 0, 1},
        {"an input receives a value",
         [&] { Receive(0, CreateModifierMessageWithShortValue(core, 0x77, 0, 5, 0)); }, 0, 1, 0},
        {"a pipe takes a Hello",
         [&] { Receive(0xFFFE, new CAppInternalControlMessage(core, false, ControlCode::kHello)); }, 0, 0, 1},
        {"a pipe receives a message", [&] { Receive(0xFFFE, CreateTextMessageWithText(core, 1, 0, "x")); }, 0,
         1, 0},
        {"an output sends", [&] { send(*output); }, 1, 0, 0},
        {"a pipe sends", [&] { send(*pipe); }, 1, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const uint64_t sent = watchdog.GetCounter(CCerbere::kMessagesSent);
        const uint64_t bytes = watchdog.GetCounter(CCerbere::kBytesSent);
        const uint64_t received = watchdog.GetCounter(CCerbere::kMessagesReceived);
        const uint64_t taken = watchdog.GetCounter(CCerbere::kMessagesTaken);
        row.traffic();
        EXPECT_EQ(watchdog.GetCounter(CCerbere::kMessagesSent) - sent, row.sent);
        // The size of a send is left open: the bytes must grow when a message was sent and stay
        // still when none was.
        EXPECT_EQ(watchdog.GetCounter(CCerbere::kBytesSent) - bytes > 0, row.sent != 0)
            << "bytes with every send";
        EXPECT_EQ(watchdog.GetCounter(CCerbere::kMessagesReceived) - received, row.received);
        EXPECT_EQ(watchdog.GetCounter(CCerbere::kMessagesTaken) - taken, row.taken);
    }
}

TEST_F(InputPortTest, ASilentSourceIsGoneAtTheFifthAgeingStep)
{
    Receive(0, new CAppInternalControlMessage(core, false, ControlCode::kHello));
    ASSERT_EQ(input->GetSourceCount(), 1);
    // 4 * 1050 + 100 = 4300 covers four ageing steps with the source still listed; the next 1050
    // reaches 5350 and brings the fifth, which removes it.
    RunFor(4 * 1050 + 100);
    EXPECT_EQ(input->GetSourceCount(), 1);
    RunFor(1050);
    EXPECT_EQ(input->GetSourceCount(), 0);
    EXPECT_EQ(handler.sourceCodes, (std::vector<uint32_t>{0, 1}));
}

struct PeerRecorder final : QVNS::IPipe_NotificationHandler
{
    void OnPeerChange(QVNS::IPipe*, const QVNS::Endpoint* peer, bool present) override
    {
        // One list holds arrivals and departures: an arrival of 0xFFFE is kept as it is, a
        // departure as its complement 0x0001. The cast is needed because ~ works on int and would
        // give a negative value.
        changes.push_back(present ? peer->number : static_cast<uint16_t>(~peer->number));
    }
    void OnReadyToSend(QVNS::IPipe*) override {}
    void OnMessage(QVNS::IPipe*, QVNS::IBaseMessage*) override { ++messages; }
    std::vector<uint16_t> changes;
    int messages = 0;
};

TEST_F(InputPortTest, APipeAnswersAHelloAndRelaysThroughThePort)
{
    QVNS::IPipe* pipe = device->CreatePipe(1);
    ASSERT_NE(pipe, nullptr);
    ASSERT_EQ(pipe->GetID(), 0xFFFE);
    PeerRecorder peers;
    pipe->AddNotificationHandler(&peers);
    const QVNS::Endpoint first{14, 3, 0x700, 0, 0xFFFE};
    const QVNS::Endpoint second{14, 3, 0x800, 0, 0xFFFE};
    ASSERT_EQ(pipe->Open(second), 0);
    Sent();
    // A Hello from a new peer is answered with the pipe's own Hello.
    auto* hello = new CAppInternalControlMessage(core, false, ControlCode::kHello);
    // Built by hand, since Receive would use flags 0x3784 and the fixture's source, while this
    // Hello needs 0x37C4 and the first peer.
    QVG::CQVContainerMessage container;
    container.SetFlags(0x37C4);
    container.SetSource(first);
    ASSERT_EQ(container.ReserveDestinations(1), QVNS::kResultDone);
    ASSERT_EQ(container.AddDestination(QVNS::Endpoint(device->GetDeviceID(), 0xFFFE)), QVNS::kResultDone);
    uint16_t size = 0;
    ASSERT_TRUE(hello->AppendToContainer(container, size));
    hello->Release();
    link.Deliver(container);
    EventStep();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u) << "the table's probe of the new device, then the Hello";
    EXPECT_EQ(sent[0].flags, 0x2384);
    EXPECT_EQ(sent[1].flags, 0x37C4);
    EXPECT_EQ(sent[1].destinations, std::vector<QVNS::Endpoint>{first});
    EXPECT_EQ(sent[1].bodies[0], Hex("00 00 00"));
    // One entry comes from Open and one from the Hello. The two peers share the number 0xFFFE and
    // differ in their device, so the entries look alike; a departure would show as 0x0001.
    EXPECT_EQ(peers.changes, (std::vector<uint16_t>{0xFFFE, 0xFFFE}));
    EXPECT_EQ(pipe->GetPeerCount(), 2);

    // A message from the first peer goes on to the second only (unconfirmed
    // peers: the relay waits for the next flush).
    source = first;
    Receive(0xFFFE, CreateTextMessageWithText(core, 1, 0, "relay"));
    EXPECT_EQ(peers.messages, 1);
    EXPECT_EQ(pipe->Flush(), 0);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The sender is left out of the relay; a pipe that echoed the text would list the first peer
    // here as well.
    EXPECT_EQ(sent[0].destinations, std::vector<QVNS::Endpoint>{second});
}

} // namespace
} // namespace QVMOXI
