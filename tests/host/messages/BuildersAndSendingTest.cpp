/*
 * Tests the functions that append internal-control messages to a container and those that send a
 * finished message through the host. Tables pair each builder with the head flags, message code
 * and body bytes it must produce, and shared loops run them against a fake host and a fake address
 * list. Builders leave sending to the caller, so their results are read from the container with
 * Record, while the send tests look at what the host stored in its sent list. Other cases force a
 * refusal by the address list, by flow control or by a full container and check that no message is
 * added.
 */
#include "host/messages/AppMessageSending.h"
#include "host/messages/InternalControlBuilders.h"

#include "host/core/ObjectRef.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/InternalControlPayloads.h"
#include "net/wire/ContainerBuilders.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::FakeAddressList;
using test::FakeMessageHost;
using test::Hex;
using test::Record;
using test::SentContainer;

const QVNS::Endpoint kSender(14, 9, 0x1234, 0, 3);
const QVNS::Endpoint kPeer(14, 1, 7, 0, 2);

// Supplies the parameter that the report and request builders embed. In a body it becomes 0100
// 0400 10f0 0000: the endpoint, the kind, then 0xF010 and 0, each as a little-endian 16-bit value.
QVNS::ParameterID Reference()
{
    QVNS::ParameterID parameter;
    parameter.kind = 4;
    parameter.endpoint = 1;
    parameter.SetParameter(0xF010, 0);
    return parameter;
}

// --- Builders over an address list --------------------------------------------------------

struct ListBuilderCase
{
    // Shown in the failure trace. The leading number is the message number that opens the body, so
    // 201 (0xC9) appears there as c900.
    const char* name;
    std::function<bool(QVG::CQVContainerMessage&, FakeMessageHost&, FakeAddressList&)> build;
    // The builder must add 0x3700 to these bits, so 0x44 gives the head flags 0x3744.
    uint16_t lowBits;  // the list's head bits: 0x44 sources, 0x84 destinations
    bool flagged;      // only the entries that asked for values
    bool throughFlow;  // offered to flow control
    uint32_t code;
    const char* body;
};

// Arguments wider than their field lose the high part: the clock value 0x1A5 is written as the
// single byte a5, and the command 0x102 as 02. The 77 of the clock command fills four bytes,
// 4d000000. Body strings may contain spaces to mark the fields.
const ListBuilderCase kListBuilders[] = {
    {"70 ready acknowledgement",
     [](auto& c, auto& h, auto& l) { return AppendReadyAcknowledgement(c, kSender, h, l); }, 0x44, false, false,
     0x10003788, "4600"},
    {"192 input notice", [](auto& c, auto& h, auto& l) { return AppendInputNotice(c, kSender, h, l); }, 0x44, true,
     true, 0x100037C8, "c000"},
    {"201 selector list changed",
     [](auto& c, auto& h, auto& l) { return AppendSelectorListChanged(c, kSender, h, l, 3, 9); }, 0x44, true, true,
     0x100037C8, "c900 0300 0900"},
    {"200 index list changed", [](auto& c, auto& h, auto& l) { return AppendIndexListChanged(c, kSender, h, l, 3); },
     0x44, true, true, 0x100037C8, "c800 0300"},
    {"129 refresh request", [](auto& c, auto& h, auto& l) { return AppendRefreshRequest(c, kSender, h, l); }, 0x84,
     false, true, 0x10003748, "8100"},
    {"131 clock value", [](auto& c, auto& h, auto& l) { return AppendClockValue(c, kSender, h, l, 0x1A5); }, 0x84,
     false, true, 0x10003748, "8300 a5"},
    {"132 clock command",
     [](auto& c, auto& h, auto& l) { return AppendClockCommand(c, kSender, h, l, 0x102, 0, 77); }, 0x84, false, true,
     0x10003748, "8400 02 00 4d000000"},
    {"2 clock format", [](auto& c, auto& h, auto& l) { return AppendClockFormat(c, kSender, h, l, 0x0304, 5); },
     0x84, false, false, 0x10003708, "0200 0403 05"},
};

TEST(InternalControlBuildersTest, ListBuildersAddressThroughTheListAndAppendOneMessage)
{
    for (const ListBuilderCase& c : kListBuilders)
    {
        SCOPED_TRACE(c.name);
        // A new host, list and container for each case keep the flow-check count and the message
        // count from carrying over.
        FakeMessageHost host;
        FakeAddressList list(c.lowBits);
        QVG::CQVContainerMessage container;
        ASSERT_TRUE(c.build(container, host, list));
        const SentContainer built = Record(container);
        EXPECT_EQ(built.flags, 0x3700 | c.lowBits);
        EXPECT_EQ(built.groupMask, host.groupMask);
        EXPECT_EQ(built.source, kSender);
        ASSERT_EQ(built.destinations.size(), 1u);
        // The test sets no destination itself, so the peer has to come from the address list.
        EXPECT_EQ(built.destinations[0], kPeer);
        EXPECT_EQ(list.lastFlagged, c.flagged);
        EXPECT_EQ(host.flowChecks, c.throughFlow ? 1 : 0);
        ASSERT_EQ(built.codes.size(), 1u);
        EXPECT_EQ(built.codes[0], c.code);
        EXPECT_EQ(built.bodies[0], Hex(c.body));
        EXPECT_TRUE(host.sent.empty()); // the caller sends
    }
}

// Runs every list builder against every answer of the address list, 8 times 5 combinations. Both
// "done" answers let the message in, the other three keep the container empty, and a full list is
// the one answer that also raises a warning, naming the sender.
TEST(InternalControlBuildersTest, ListAnswersDecideWhetherTheMessageIsBuilt)
{
    struct Answer
    {
        QVNS::Result result;
        bool added;
        bool warned;
    };
    const Answer answers[] = {{QVNS::kResultDone, true, false},
                              {QVNS::kResultDoneUnconfirmed, true, false},
                              {QVNS::kResultListFull, false, true},
                              {QVNS::kResultNoDestination, false, false},
                              {QVNS::kResultOutOfMemory, false, false}};
    for (const ListBuilderCase& c : kListBuilders)
    {
        for (const Answer& answer : answers)
        {
            SCOPED_TRACE(testing::Message() << c.name << " answer " << answer.result);
            FakeMessageHost host;
            FakeAddressList list(c.lowBits);
            list.result = answer.result;
            QVG::CQVContainerMessage container;
            EXPECT_EQ(c.build(container, host, list), answer.added);
            EXPECT_EQ(container.GetMessages().GetFirst() != nullptr, answer.added);
            // An assertion that ends the test on a mismatch, because the element read below exists
            // only if the count is right.
            ASSERT_EQ(host.warnings.size(), answer.warned ? 1u : 0u);
            if (answer.warned)
            {
                EXPECT_EQ(host.warnings[0], kSender);
            }
        }
    }
}

// Going over the window still lets the message in, while stopped and refused keep it out. The host
// is asked exactly once whatever it answers, so a builder must not retry.
TEST(InternalControlBuildersTest, FlowControlAnswersDecideTheResult)
{
    struct Answer
    {
        QVNS::Result result;
        bool added;
    };
    const Answer answers[] = {{QVNS::kFlowWithinWindow, true},
                              {QVNS::kFlowOverWindow, true},
                              {QVNS::kFlowStopped, false},
                              {QVNS::kFlowRefused, false}};
    for (const Answer& answer : answers)
    {
        SCOPED_TRACE(answer.result);
        FakeMessageHost host;
        host.flowResult = answer.result;
        QVG::CQVContainerMessage container;
        // The report builders take no sender and no address list, so the container's head has to
        // be set up before they are called.
        test::PrepareContainer(container, 0x3744);
        const QVNS::UTF8String text("4");
        EXPECT_EQ(AppendTextValueReport(container, host, Reference(), &text, 0x0020), answer.added);
        EXPECT_EQ(host.flowChecks, 1);
    }
}

// Three reports share one container, and each must append behind the previous one without touching
// the head, which keeps the prepared 0x3744.
TEST(InternalControlBuildersTest, ValueReportsGoIntoThePreparedContainer)
{
    FakeMessageHost host;
    QVG::CQVContainerMessage container;
    test::PrepareContainer(container, 0x3744);
    const QVNS::UTF8String item("abc");
    const QVNS::UTF8String text("4");
    ASSERT_TRUE(AppendModifierValueReport(container, host, Reference(), QVNS::Value(0x1234, false), nullptr, 0x60));
    ASSERT_TRUE(AppendSelectorValueReport(container, host, Reference(), 3, &item, 0x4000, 5));
    ASSERT_TRUE(AppendTextValueReport(container, host, Reference(), &text, 0x20));
    const SentContainer built = Record(container);
    EXPECT_EQ(built.flags, 0x3744);
    ASSERT_EQ(built.codes.size(), 3u);
    for (uint32_t code : built.codes)
        EXPECT_EQ(code, 0x100037C8u);
    const std::string reference = "0100 0400 10f0 0000";
    EXPECT_EQ(built.bodies[0], Hex("c100 " + reference + " 6000 3412 0000 0000 0000 0000 0000 0000 0000"));
    // The text is stored as its length 3, then 616263 without a terminator. That ends at offset
    // 19, so one 00 byte brings the last 16-bit value to offset 20.
    EXPECT_EQ(built.bodies[1], Hex("c200 " + reference + " 0040 0300 0300 616263 00 0500"));
    // The text is the last field here, so no pad byte follows although the body ends at the odd
    // length 15.
    EXPECT_EQ(built.bodies[2], Hex("c300 " + reference + " 2000 0100 34"));
}

// --- Builders to one endpoint ------------------------------------------------------------------

struct OneBuilderCase
{
    const char* name;
    std::function<bool(QVG::CQVContainerMessage&, FakeMessageHost&, const QVNS::Endpoint&)> build;
    // The complete head flags, unlike the low bits in the list table, because no address list
    // contributes to them.
    uint16_t flags;
    bool throughFlow;
    uint32_t code;
    std::string body;
};

// The last two entries use 0x37C4 and skip flow control; the others use 0x3784 and pass through
// it. Numbers 131 and 132 also occur in the list table, but there with code 0x10003748 instead of
// 0x100037C8, so the message number alone does not determine the code. The relay takes no argument
// for its fourth byte and writes 01.
const OneBuilderCase kOneBuilders[] = {
    {"74 parameter path reply",
     [](auto& c, auto& h, const auto& to) {
         return AppendParameterPathReply(c, kSender, h, to, Reference(), QVNS::UTF8String("x"));
     },
     0x3784, true, 0x10003788, "4a00 0100 0400 10f0 0000 0100 78"},
    {"136 value request",
     [](auto& c, auto& h, const auto& to) { return AppendParameterValueRequest(c, kSender, h, to, Reference()); },
     0x3784, true, 0x10003748, "8800 0100 0400 10f0 0000"},
    {"135 path request",
     [](auto& c, auto& h, const auto& to) { return AppendParameterPathRequest(c, kSender, h, to, Reference()); },
     0x3784, true, 0x10003748, "8700 0100 0400 10f0 0000"},
    {"132 relay", [](auto& c, auto& h, const auto& to) { return AppendClockCommandRelay(c, kSender, h, to, 6, 9); },
     0x3784, true, 0x100037C8, "8400 06 01 09000000"},
    {"131 reply", [](auto& c, auto& h, const auto& to) { return AppendClockValueReply(c, kSender, h, to, 0x42); },
     0x3784, true, 0x100037C8, "8300 42"},
    {"69 clock rate", [](auto& c, auto& h, const auto& to) { return AppendClockRate(c, kSender, h, to, 48); }, 0x37C4,
     false, 0x10003788, "4500 30"},
    {"6 disconnect notice",
     [](auto& c, auto& h, const auto& to) { return AppendDisconnectNotice(c, kSender, h, to); }, 0x37C4, false,
     0x10003708, "0600"},
};

TEST(InternalControlBuildersTest, OneEndpointBuildersReplaceTheDestinations)
{
    for (const OneBuilderCase& c : kOneBuilders)
    {
        SCOPED_TRACE(c.name);
        FakeMessageHost host;
        QVG::CQVContainerMessage container;
        // The container starts without a destination, so the peer checked below can only come from
        // the endpoint argument.
        ASSERT_TRUE(c.build(container, host, kPeer));
        const SentContainer built = Record(container);
        EXPECT_EQ(built.flags, c.flags);
        EXPECT_EQ(built.groupMask, host.groupMask);
        EXPECT_EQ(built.source, kSender);
        ASSERT_EQ(built.destinations.size(), 1u);
        EXPECT_EQ(built.destinations[0], kPeer);
        EXPECT_EQ(host.flowChecks, c.throughFlow ? 1 : 0);
        ASSERT_EQ(built.codes.size(), 1u);
        EXPECT_EQ(built.codes[0], c.code);
        EXPECT_EQ(built.bodies[0], Hex(c.body));
    }
}

/** A container so full that one more destination reaches its limit. */
void FillContainer(QVG::CQVContainerMessage& container)
{
    test::PrepareContainer(container);
    // Fills nearly all the space that is left. The subtraction of 16 needs at least that much
    // room, or the unsigned value would wrap. The closing assertion is what settles the state the
    // tests rely on: at most 12 bytes may remain. The ASSERT macros return from the enclosing
    // function, so this helper has to return void.
    const uint32_t room = QVG::CQVContainerMessage::kMaxSize - container.ComputeSize();
    ASSERT_NE(QVG::AddAPPGeneric(container, 8, static_cast<uint16_t>(room - 16), false, false), nullptr);
    ASSERT_GE(container.ComputeSize() + 12, QVG::CQVContainerMessage::kMaxSize);
}

TEST(InternalControlBuildersTest, ABuilderWhoseDestinationCannotBeSetAddsNothing)
{
    for (const OneBuilderCase& c : kOneBuilders)
    {
        SCOPED_TRACE(c.name);
        FakeMessageHost host;
        QVG::CQVContainerMessage container;
        FillContainer(container);
        const uint16_t before = container.GetMessageCount();
        EXPECT_FALSE(c.build(container, host, kPeer));
        EXPECT_EQ(container.GetMessageCount(), before);
        // Zero checks fix the order of steps: the destination is set first, and a failure there
        // ends the builder before flow control is asked or a message is added.
        EXPECT_EQ(host.flowChecks, 0);
    }
}

// An endpoint counts as null by its device part, so (0, 0, 0, 0, 4) qualifies despite its last
// number 4. In that case the destination set earlier stays, and both notices go into the same
// container.
TEST(InternalControlBuildersTest, ServiceNoticesToANullDeviceKeepTheCallersDestinations)
{
    FakeMessageHost host;
    QVG::CQVContainerMessage container;
    ASSERT_EQ(container.SetDestinationEndpoint(kPeer), QVNS::kResultDone);
    ASSERT_TRUE(AppendDisconnectNotice(container, kSender, host, QVNS::Endpoint(0, 0, 0, 0, 4)));
    ASSERT_TRUE(AppendClockRate(container, kSender, host, QVNS::kNullEndpoint, 1));
    const SentContainer built = Record(container);
    ASSERT_EQ(built.destinations.size(), 1u);
    EXPECT_EQ(built.destinations[0], kPeer);
    EXPECT_EQ(built.codes.size(), 2u);
}

// This builder has no destination parameter. It writes flags and source into the head but must
// keep the destination that the caller has set before.
TEST(InternalControlBuildersTest, ClockSyncWritesTheHeadOverTheCallersDestinations)
{
    FakeMessageHost host;
    QVG::CQVContainerMessage container;
    ASSERT_EQ(container.SetDestinationEndpoint(kPeer), QVNS::kResultDone);
    ASSERT_TRUE(AppendClockSync(container, kSender, host, 1, 48 * 24, 7));
    const SentContainer built = Record(container);
    EXPECT_EQ(built.flags, 0x3784);
    EXPECT_EQ(built.source, kSender);
    ASSERT_EQ(built.destinations.size(), 1u);
    // 48 * 24 is 1152, or 0x0480, which is stored as 8004 between the 1 and the 7.
    EXPECT_EQ(built.bodies.at(0), Hex("8500 0100 8004 0700"));
}

// --- Send operations ---------------------------------------------------------------------------

TEST(AppMessageSendingTest, HelloAndHelloReturnTravelInAServiceContainerToOneEndpoint)
{
    FakeMessageHost host;
    ASSERT_TRUE(SendHello(host, kSender, kPeer, true));
    // The answer passes the two endpoints in the opposite order. Its value 0x00200011 is stored
    // from offset 4 as 11002000, after two zero bytes that follow the message number 71 (0x47).
    ASSERT_TRUE(SendHelloReturn(host, kPeer, kSender, 0x00200011));
    ASSERT_EQ(host.sent.size(), 2u);

    const SentContainer& hello = host.sent[0];
    EXPECT_EQ(hello.flags, 0x37C4);
    EXPECT_EQ(hello.groupMask, host.groupMask);
    EXPECT_EQ(hello.source, kSender);
    ASSERT_EQ(hello.destinations.size(), 1u);
    EXPECT_EQ(hello.destinations[0], kPeer);
    EXPECT_EQ(hello.codes.at(0), 0x10003708u);
    EXPECT_EQ(hello.bodies.at(0), Hex("0000 01"));

    const SentContainer& answer = host.sent[1];
    EXPECT_EQ(answer.codes.at(0), 0x10003788u);
    EXPECT_EQ(answer.bodies.at(0), Hex("4700 0000 11002000 00000000"));
}

// One block goes out four times. Each body must end in its bytes efbe, so a send may not use up or
// alter the writer, and what comes before them is the header of the message concerned.
TEST(AppMessageSendingTest, BlockPayloadsCarryTheWritersBytes)
{
    FakeMessageHost host;
    CAppPayloadWriter block;
    ASSERT_TRUE(block.WriteU16(0xBEEF));
    const QVNS::DeviceID from(14, 9, 0x1234, 0);
    const QVNS::DeviceID to(14, 1, 7, 0);
    ASSERT_TRUE(SendMOXIInfoPayload(host, 0x8001, 5, from, to, &block));
    ASSERT_TRUE(SendSmartConnectSourcePayload(host, 2, from, to, &block));
    ASSERT_TRUE(SendSmartConnectTargetRequest(host, 7, to, &block));
    ASSERT_TRUE(SendSmartConnectTargetReply(host, to, kSender, 129, 7, &block));
    ASSERT_EQ(host.sent.size(), 4u);

    EXPECT_EQ(host.sent[0].flags, 0x37C4);
    EXPECT_EQ(host.sent[0].codes.at(0), 0x1000370Au);
    EXPECT_EQ(host.sent[0].bodies.at(0), Hex("1000 0180 0500 efbe"));
    // Device addresses become endpoints with number 0 on both sides.
    EXPECT_EQ(host.sent[0].source, QVNS::Endpoint(from, 0));
    EXPECT_EQ(host.sent[0].destinations.at(0), QVNS::Endpoint(to, 0));

    EXPECT_EQ(host.sent[1].flags, 0x3784);
    EXPECT_EQ(host.sent[1].bodies.at(0), Hex("6000 0200 efbe"));

    // The request takes no sender argument, so the host's own device is used as the source.
    EXPECT_EQ(host.sent[2].source, host.ownDevice);
    EXPECT_EQ(host.sent[2].bodies.at(0), Hex("6100 0000 0700 efbe"));

    const SentContainer& reply = host.sent[3];
    EXPECT_EQ(reply.flags, 0x3784);
    EXPECT_EQ(reply.codes.at(0), 0x10023708u);
    // The session number 7 travels as the reply value beside the message instead of in its body.
    // The code 0x10023708 has the bit 0x20000 set, which the plain 0x10003708 of the disconnect
    // notice lacks.
    EXPECT_EQ(reply.replyValues.at(0), 7);
    EXPECT_EQ(reply.source, kSender);
    EXPECT_EQ(reply.bodies.at(0), Hex("6100 8100 efbe")); // status 129 has bit 7: no session field
}

// A null destination does not stop the send: the container still goes out, with an empty
// destination list and the reply value 0x55 attached.
TEST(AppMessageSendingTest, AReplyToTheNullDestinationListsNone)
{
    FakeMessageHost host;
    auto hello = QVNS::ObjectRef<AppIntCtrlMsgPayload_Hello>::Adopt(new AppIntCtrlMsgPayload_Hello(&host.core, false));
    ASSERT_TRUE(SendReply(host, *hello, kSender, QVNS::kNullEndpoint, 0x55));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_TRUE(host.sent[0].destinations.empty());
    EXPECT_EQ(host.sent[0].replyValues.at(0), 0x55);
    EXPECT_EQ(host.sent[0].bodies.at(0), Hex("0000 00"));
}

// Three attempts fail for different reasons, and the single check at the end proves that none of
// them reached the host. A caller can therefore take false to mean that nothing was sent.
TEST(AppMessageSendingTest, WhatCannotBeWrittenIsNotSent)
{
    FakeMessageHost host;
    // A typed kind travels only through its output's container.
    auto selector = QVNS::ObjectRef<CAppSelectorMessage>::Adopt(CreateSelectorMessage(&host.core));
    EXPECT_FALSE(SendToEndpoint(host, *selector, kAppNumberSelector, 0xC0, kSender, kPeer));
    // A plain internal-control message has no payload writer either.
    auto plain = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(
        new CAppInternalControlMessage(&host.core, false, ControlCode::kRefreshRequest));
    EXPECT_FALSE(SendToEndpoint(host, *plain, kAppNumberInternalControl, 0xC0, kSender, kPeer));
    // A block too big for any container.
    CAppPayloadWriter block;
    // 800 values make 1600 bytes, well within the writer's own 16-bit limit, so the writes succeed
    // and the failure belongs to the send.
    for (int i = 0; i < 800; ++i)
        ASSERT_TRUE(block.WriteU16(static_cast<uint16_t>(i)));
    EXPECT_FALSE(SendSmartConnectSourcePayload(host, 0, QVNS::DeviceID(1, 2, 3, 0), QVNS::DeviceID(1, 2, 4, 0),
                                               &block));
    EXPECT_TRUE(host.sent.empty());
}

TEST(AppMessageSendingTest, SendInContainerUsesTheCallersContainer)
{
    FakeMessageHost host;
    QVG::CQVContainerMessage container;
    // The destination has to be set before the call, because SendInContainer takes a sender but no
    // receiver.
    ASSERT_EQ(container.SetDestinationEndpoint(kPeer), QVNS::kResultDone);
    auto hello = QVNS::ObjectRef<AppIntCtrlMsgPayload_Hello>::Adopt(new AppIntCtrlMsgPayload_Hello(&host.core, true));
    ASSERT_TRUE(SendInContainer(host, *hello, kAppNumberInternalControl, kSendBitsService, kSender, container));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].flags, 0x37C4);
    // The message remains in the container after the send, so a caller who wants to reuse it has
    // to allow for what is already there.
    EXPECT_EQ(container.GetMessageCount(), 1); // still the caller's
}

} // namespace
} // namespace QVMOXI
