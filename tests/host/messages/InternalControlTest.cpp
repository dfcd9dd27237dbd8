/*
 * Checks that internal control messages turn into the right bytes, come back from them unchanged,
 * refuse damaged bodies and are routed to the right receiver. Tables drive the tests: a row builds
 * or decodes a message, and test::Append shows the code and body it would have inside a container.
 * Bodies are hex texts with the low byte of a number first. The tests that make messages use a
 * FakeObjectCore of their own, and ControlRef::Adopt takes over the one reference a new message is
 * born with, so a message is gone when its row ends.
 */
#include "host/messages/AppInternalControlMessage.h"

#include "host/core/ObjectRef.h"
#include "host/messages/InternalControlPayloads.h"
#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::FakeObjectCore;
using test::Hex;
using ControlRef = QVNS::ObjectRef<CAppInternalControlMessage>;

/** Kind selector, input 1, parameter 0xD000, the whole parameter. */
QVNS::ParameterID TransportParameter()
{
    // These values must stay in step with kReference, which spells out the same parameter as
    // bytes. The reference tests compare one against the other, so a change here alone breaks
    // them.
    QVNS::ParameterID parameter;
    parameter.kind = 2;
    parameter.endpoint = 1;
    parameter.SetParameter(0xD000, QVNS::ParameterID::kWholeParameter);
    return parameter;
}

// TransportParameter in its 8-byte wire form, four words with the low byte first: endpoint 1, kind
// 2, parameter 0xD000 and 0xFFFF for the whole parameter. The endpoint comes before the kind,
// unlike the order in which the function sets them.
constexpr const char* kReference = "0100 0200 00d0 ffff";

// Puts the 8 reference bytes between a head and the remaining fields. The blanks in the arguments
// are only for reading, because Hex skips them; "4a00 " with an empty rest gives a body of 10
// bytes.
std::string WithReference(const std::string& head, const std::string& rest)
{
    return head + kReference + rest;
}

// One message with the code and body it must produce. A body starts with the sub code as a byte
// followed by a zero byte, so 68 begins "4400"; the fields set by fill come after these two.
struct SubCodeCase
{
    const char* name;
    uint8_t subCode;
    bool returnDirection;
    std::function<void(CAppInternalControlMessage&)> fill;
    uint32_t code;
    std::string body;
    bool oneShortAccepted; // a body one byte short still decodes (trailing word left out)
};

// For sub codes whose body is the two-byte head alone, such as 6 or 241.
void NoFill(CAppInternalControlMessage&) {}

// The expected codes follow a pattern: 0x10003708, plus 0x80 with the return mark, plus 0x40 from
// sub code 129 upwards, plus 1 from 240 upwards. So 193 with the return mark gives 0x100037C8. The
// same setters feed fields of different width and order: value B of sub code 2 is one byte (7
// becomes 07), while 133 writes three words.
const SubCodeCase kSubCodeCases[] = {
    {"2 clock format", 2, false, [](auto& m) { m.SetValues(0x0102, 7, 0); }, 0x10003708, "0200 0201 07", false},
    {"6 disconnect notice", 6, false, NoFill, 0x10003708, "0600", false},
    {"68 flow acknowledgement", 68, false, [](auto& m) { m.SetValues(100000, 0, 0x1234); }, 0x10003708,
     "4400 3412 a0860100", false},
    {"69 clock rate", 69, true, [](auto& m) { m.SetValues(0x30, 0, 0); }, 0x10003788, "4500 30", false},
    {"70 ready acknowledgement", 70, true, NoFill, 0x10003788, "4600", false},
    {"74 parameter path", 74, true,
     [](auto& m) {
         // The reference goes first, then the text as a length word and its bytes without a
         // terminator: "a/b" becomes 0300 612f62.
         m.SetParameter(TransportParameter());
         m.SetText("a/b");
     },
     0x10003788, WithReference("4a00 ", " 0300 612f62"), false},
    {"129 refresh request", 129, false, NoFill, 0x10003748, "8100", false},
    {"131 clock value", 131, false, [](auto& m) { m.SetValues(0xFF, 0, 0); }, 0x10003748, "8300 ff", false},
    {"132 clock command", 132, false,
     [](auto& m) {
         // The order on the wire differs from the setter's: value C as one byte (05), the relay
         // flag as one byte (01), then value A as four bytes (44332211).
         m.SetValues(0x11223344, 0, 5);
         m.SetRelayFlag(true);
     },
     0x10003748, "8400 05 01 44332211", false},
    {"133 clock sync", 133, false, [](auto& m) { m.SetValues(1, 2, 3); }, 0x10003748, "8500 0100 0200 0300", false},
    {"134 unknown", 134, false, NoFill, 0x10003748, "8600", false},
    {"135 path request", 135, false, [](auto& m) { m.SetParameter(TransportParameter()); }, 0x10003748,
     WithReference("8700 ", ""), false},
    {"136 value request", 136, false, [](auto& m) { m.SetParameter(TransportParameter()); }, 0x10003748,
     WithReference("8800 ", ""), false},
    {"192 input notice", 192, true, NoFill, 0x100037C8, "c000", false},
    {"193 empty text is 28 bytes", 193, true,
     [](auto& m) {
         // The 28 bytes are 2 of head, 8 of reference, the word 0x0060, the value word 0x1234, the
         // word 0x0800 that stands for the true passed to Value, 8 zero bytes, a text length of 0
         // and the trailing word.
         m.SetParameter(TransportParameter());
         m.SetValues(0x0060, 0, 0);
         m.SetValue(QVNS::Value(0x1234, true));
     },
     0x100037C8, WithReference("c100 ", " 6000 3412 0008 0000 0000 0000 0000 0000 0000"), true},
    {"193 one-byte text is 30 bytes", 193, true,
     [](auto& m) {
         // With false the word after 0x1234 is 0. The one-byte text is followed by a zero byte
         // before the trailing word, which an empty text does not have, so one character adds two
         // bytes: 28 becomes 30.
         m.SetParameter(TransportParameter());
         m.SetValues(0x0060, 0, 0);
         m.SetValue(QVNS::Value(0x1234, false));
         m.SetText("x");
     },
     0x100037C8, WithReference("c100 ", " 6000 3412 0000 0000 0000 0000 0000 0100 78 00 0000"), true},
    {"194 three-byte text is 22 bytes", 194, true,
     [](auto& m) {
         // Value B (0x4000) is written before value A (3). Then come the text length 3, "abc", a
         // zero byte and the item index 5 as the trailing word, the only part of this body that
         // may be left out.
         m.SetParameter(TransportParameter());
         m.SetValues(3, 0x4000, 1);
         m.SetItemIndex(5);
         m.SetText("abc");
     },
     0x100037C8, WithReference("c200 ", " 0040 0300 0300 616263 00 0500"), true},
    {"195 text value report", 195, true,
     [](auto& m) {
         // Unlike 193 and 194 this layout ends with the text itself. There is no trailing word to
         // lose, so one missing byte makes the length wrong and the body is refused.
         m.SetParameter(TransportParameter());
         m.SetValues(0x0020, 0, 0);
         m.SetText("4");
     },
     0x100037C8, WithReference("c300 ", " 2000 0100 34"), false},
    {"200 index list changed", 200, true, [](auto& m) { m.SetValues(7, 0, 0); }, 0x100037C8, "c800 0700", false},
    {"201 selector list changed", 201, true, [](auto& m) { m.SetValues(7, 12, 0); }, 0x100037C8, "c900 0700 0c00",
     false},
    {"240 display state", 240, false, [](auto& m) { m.SetValues(1, 2, 3); }, 0x10003749, "f000 0100 0200 0300", false},
    {"241 display refresh", 241, false, NoFill, 0x10003749, "f100", false},
    {"242 display event", 242, false,
     [](auto& m) {
         m.SetValues(1, 2, 0);
         m.SetText("hi");
     },
     0x10003749, "f200 0100 0200 0200 6869", false},
    {"243 display parameters", 243, false, [](auto& m) { m.SetValues(1, 2, 3); }, 0x10003749, "f300 0100 0200 03",
     false},
    {"244 display update", 244, false,
     [](auto& m) {
         m.SetValues(1, 0, 0);
         m.SetText("hi");
     },
     0x10003749, "f400 0100 0200 6869", false},
};

// Runs each row in both directions. Comparing the second serialisation with the same bytes shows
// that decoding loses no field, without naming the fields of each sub code here.
TEST(InternalControlTest, EverySubCodeHasItsLayoutMarksAndSizeAndDecodesBack)
{
    FakeObjectCore core;
    for (const SubCodeCase& c : kSubCodeCases)
    {
        SCOPED_TRACE(c.name);
        ControlRef message(ControlRef::Adopt(new CAppInternalControlMessage(&core, c.returnDirection, c.subCode)));
        c.fill(*message);
        const test::AppendedMessage appended = test::Append(*message);
        const Bytes expected = Hex(c.body);
        EXPECT_EQ(appended.code, c.code);
        EXPECT_EQ(appended.body, expected);

        // Received again (with the code's marks), the fields serialise to the same bytes.
        const bool flow = (c.code & 0x40) != 0;
        // The decoder gets the two marks separately from the body. The flow mark is bit 0x40 of
        // the code: set in 0x10003748, clear in 0x10003708.
        ControlRef decoded = ControlRef::Adopt(
            DecodeInternalControlPayload(&core, expected.data(), expected.data() + expected.size(), c.returnDirection,
                                         flow));
        // The lines below use the message, so a refused body has to end the test here.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->GetSubCode(), c.subCode);
        // The body size is remembered only for a message received with the flow mark: "8100"
        // reports 2, "0600" reports 0.
        EXPECT_EQ(decoded->GetReceivedSize(), flow ? expected.size() : 0u);
        EXPECT_EQ(decoded->GetReleaseLevel(), kMessageReleaseLevel);
        EXPECT_EQ(decoded->GetRefCount(), 1);
        EXPECT_EQ(test::Append(*decoded).body, expected);

        // One byte short: refused, except where only the optional trailing word is cut.
        ControlRef shortened = ControlRef::Adopt(DecodeInternalControlPayload(
            &core, expected.data(), expected.data() + expected.size() - 1, c.returnDirection, flow));
        // For a row that is only a head, the shortened body is a single byte and must be refused
        // as well. Rows 193 and 194 lose half of their trailing word and are still accepted, as if
        // it were absent.
        EXPECT_EQ(static_cast<bool>(shortened), c.oneShortAccepted);
    }
}

// The round trip would not notice two fields swapped in both the writer and the reader, so this
// test reads the decoded values one by one.
TEST(InternalControlTest, DecodedFieldsReadAsTheirSubCodeSays)
{
    FakeObjectCore core;
    struct Case
    {
        const char* name;
        std::string body;
        std::function<void(const CAppInternalControlMessage&)> check;
    };
    const Case cases[] = {
        {"131 is zero-extended", "8300 ff", [](const auto& m) { EXPECT_EQ(m.GetValueA(), 0xFFu); }},
        {"132 command, relay, value", "8400 85 01 44332211",
         [](const auto& m) {
             // The command byte 0x85 has its top bit set and must arrive as 0x85, neither masked
             // nor sign-extended. The relay flag comes from its own byte, 01.
             EXPECT_EQ(m.GetValueC(), 0x85u);
             EXPECT_TRUE(m.GetRelayFlag());
             EXPECT_EQ(m.GetValueA(), 0x11223344u);
         }},
        {"194 without its item index", WithReference("c200 ", " 0040 0300 0300 616263"),
         [](const auto& m) {
             // The body stops after the text. HasItemIndex is what tells a missing index from an
             // index of 0.
             EXPECT_FALSE(m.HasItemIndex());
             EXPECT_EQ(m.GetValueA(), 3u);
             EXPECT_EQ(m.GetValueB(), 0x4000);
             EXPECT_EQ(std::string(m.GetText().GetText()), "abc");
         }},
        {"194 with its item index", WithReference("c200 ", " 0040 0300 0300 616263 00 0500"),
         [](const auto& m) {
             EXPECT_TRUE(m.HasItemIndex());
             EXPECT_EQ(m.GetItemIndex(), 5);
             EXPECT_EQ(m.GetParameter(), TransportParameter());
         }},
        {"195 text", WithReference("c300 ", " 2000 0100 34"),
         [](const auto& m) {
             EXPECT_EQ(m.GetValueA(), 0x20u);
             EXPECT_EQ(std::string(m.GetText().GetText()), "4");
         }},
        {"201 changed item index", "c900 0700 0c00",
         [](const auto& m) {
             EXPECT_EQ(m.GetValueA(), 7u);
             EXPECT_EQ(m.GetValueB(), 12);
         }},
        {"68 amount and window", "4400 3412 a0860100",
         [](const auto& m) {
             EXPECT_EQ(m.GetValueC(), 0x1234u);
             EXPECT_EQ(m.GetValueA(), 100000u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes body = Hex(c.body);
        // Both marks are passed as true for the whole table, even for 68 and 132, which are sent
        // without them. The marks do not change how the fields are read.
        ControlRef message =
            ControlRef::Adopt(DecodeInternalControlPayload(&core, body.data(), body.data() + body.size(), true, true));
        ASSERT_TRUE(message);
        c.check(*message);
    }
}

// The first byte of the body selects the class that is built: 0x00, 0x47, 0x10, 0x60 and 0x61 in
// the accepted rows. The checks use static_cast, which does not test the type, so a row's check
// must name the class that belongs to its first byte.
TEST(InternalControlTest, PayloadClassesAreBuiltByTheirFirstByte)
{
    FakeObjectCore core;
    struct Case
    {
        const char* name;
        const char* body;
        bool accepted;
        std::function<void(CAppInternalControlMessage&)> check;
    };
    const Case cases[] = {
        {"Hello of the head only wants values", "0000", true,
         [](auto& m) { EXPECT_TRUE(static_cast<AppIntCtrlMsgPayload_Hello&>(m).WantsValues()); }},
        {"Hello with flag 0", "0000 00", true,
         [](auto& m) { EXPECT_FALSE(static_cast<AppIntCtrlMsgPayload_Hello&>(m).WantsValues()); }},
        {"Hello with flag 2", "0000 02", true,
         [](auto& m) { EXPECT_TRUE(static_cast<AppIntCtrlMsgPayload_Hello&>(m).WantsValues()); }},
        {"HelloReturn", "4700 0000 78563412 00000000", true,
         [](auto& m) {
             // The value is the four bytes at offset 4, after the head and two more bytes:
             // 78563412 reads as 0x12345678. The next row also has those four bytes, but its body
             // is shorter and the value reads as 0.
             EXPECT_EQ(static_cast<AppIntCtrlMsgPayload_HelloReturn&>(m).GetReturnValue(), 0x12345678u);
             // The decoder is called with the return mark off for this table, so this class sets
             // its direction by itself.
             EXPECT_TRUE(m.IsReturnDirection());
         }},
        {"HelloReturn of 6 bytes reads 0", "4700 0000 7856 3412", true,
         [](auto& m) { EXPECT_EQ(static_cast<AppIntCtrlMsgPayload_HelloReturn&>(m).GetReturnValue(), 0u); }},
        {"MOXI information", "1000 0180 0500 aabb", true,
         [](auto& m) {
             // After the head come two words, 0x8001 and 5, and whatever remains is the block.
             // Both words are required, which is why the next two rows are refused, while the
             // block takes its length from the end of the body.
             auto& info = static_cast<AppIntCtrlMsgPayload_MOXIInfo&>(m);
             EXPECT_EQ(info.GetFirstWord(), 0x8001);
             EXPECT_EQ(info.GetSecondWord(), 5);
             EXPECT_EQ(Bytes(info.GetBlockBytes(), info.GetBlockBytes() + info.GetBlockLength()), Hex("aabb"));
             ASSERT_NE(info.GetReceivedBlock(), nullptr);
             EXPECT_EQ(info.GetReceivedBlock()->ReadU16(), 0xBBAA);
         }},
        {"MOXI information without its second word", "1000 0180", false, nullptr},
        {"MOXI information of one byte", "1000 01", false, nullptr},
        {"smart-connect source", "6000 0200 ccdd", true,
         [](auto& m) {
             auto& source = static_cast<AppIntCtrlMsgPayload_SmartConnect_Source&>(m);
             EXPECT_EQ(source.GetKind(), 2);
             EXPECT_EQ(source.GetBlockLength(), 2);
         }},
        {"smart-connect target without session", "6100 8200 eeff", true,
         [](auto& m) {
             // A status of 0x82 is not followed by a session word: the session reads as 0 and the
             // block starts right after the status. With status 0 in the next row the word 0700 is
             // the session and the block is the single byte left.
             auto& target = static_cast<AppIntCtrlMsgPayload_SmartConnect_Target&>(m);
             EXPECT_EQ(target.GetStatus(), 0x82);
             EXPECT_EQ(target.GetSession(), 0);
             EXPECT_EQ(Bytes(target.GetBlockBytes(), target.GetBlockBytes() + 2), Hex("eeff"));
         }},
        {"smart-connect target with session", "6100 0000 0700 11", true,
         [](auto& m) {
             auto& target = static_cast<AppIntCtrlMsgPayload_SmartConnect_Target&>(m);
             EXPECT_EQ(target.GetSession(), 7);
             EXPECT_EQ(target.GetBlockLength(), 1);
         }},
        {"smart-connect target with a cut session", "6100 0000 07", false, nullptr},
        {"smart-connect source of one byte", "6000 02", false, nullptr},
        {"80 is dropped", "5000 0000", false, nullptr},
        {"one byte", "81", false, nullptr},
        {"nothing", "", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes body = Hex(c.body);
        ControlRef message = ControlRef::Adopt(
            DecodeInternalControlPayload(&core, body.data(), body.data() + body.size(), false, true));
        ASSERT_EQ(static_cast<bool>(message), c.accepted);
        // Refused rows have an empty check, and calling an empty std::function would throw.
        if (!message)
            continue;
        // These classes report 2 whatever the length of their body, even for the 12 bytes of
        // HelloReturn, and they are not flow controlled although the flow mark was passed as true.
        EXPECT_EQ(message->GetReceivedSize(), 2);
        EXPECT_FALSE(message->IsFlowControlled());
        c.check(*message);
    }
}

// Damages a body in two ways: a length word that promises more than is left, such as length 4 with
// the three bytes "abc", and a fixed field cut in the middle. Both must give null instead of a
// partly filled message.
TEST(InternalControlTest, HostileBodiesGiveNothing)
{
    FakeObjectCore core;
    struct Case
    {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"74 text length past the end", WithReference("4a00 ", " ffff 61")},
        {"74 without its text length", WithReference("4a00 ", " 03")},
        {"193 text length 0xFFFF", WithReference("c100 ", " 6000 3412 0008 0000 0000 0000 0000 ffff 00")},
        {"193 without its text", WithReference("c100 ", " 6000 3412 0008 0000 0000 0000 0000")},
        {"194 text one byte short", WithReference("c200 ", " 0040 0300 0400 616263")},
        {"195 text length 2, one byte", WithReference("c300 ", " 2000 0200 34")},
        {"195 reference cut", "c300 0100 0200 00d0 ff"},
        {"242 text overrun", "f200 0100 0200 0900 6869"},
        {"244 without its text", "f400 0100"},
        {"132 value cut", "8400 05 01 443322"},
        {"68 window cut", "4400 3412 a08601"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes body = Hex(c.body);
        // The flow mark must not open a way round the length checks, so a body is tried with and
        // without it.
        for (bool flow : {false, true})
        {
            EXPECT_EQ(DecodeInternalControlPayload(&core, body.data(), body.data() + body.size(), true, flow), nullptr);
        }
    }
    EXPECT_EQ(DecodeInternalControlPayload(&core, nullptr, nullptr, false, false), nullptr);
    // A refused decode must leave no object behind in the core's registry.
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

TEST(InternalControlTest, TheFlowMarkFollowsTheSubCodeAndTheReturnMarkTheReceivedCode)
{
    FakeObjectCore core;
    const Bytes refresh = Hex("8100");
    // Sub code 129 is received with the marks the other way round from how it is sent. It is flow
    // controlled all the same, while the direction and the received size of 0 follow what the
    // caller passed.
    ControlRef message = ControlRef::Adopt(
        DecodeInternalControlPayload(&core, refresh.data(), refresh.data() + refresh.size(), true, false));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->IsFlowControlled());
    EXPECT_TRUE(message->IsReturnDirection());
    EXPECT_EQ(message->GetReceivedSize(), 0);

    const Bytes ack = Hex("4600");
    // The opposite case with sub code 70: the flow mark that was passed does not make it flow
    // controlled, and its return mark stays off although the table above sends it with one.
    message = ControlRef::Adopt(DecodeInternalControlPayload(&core, ack.data(), ack.data() + ack.size(), false, true));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->IsFlowControlled());
    EXPECT_FALSE(message->IsReturnDirection());
}

TEST(InternalControlTest, FactoriesRegisterWithoutTheReturnMark)
{
    FakeObjectCore core;
    struct Case
    {
        const char* name;
        CAppInternalControlMessage* message;
        uint32_t code;
        const char* body;
    };
    // The factories run while the table is being filled, so the rows hold raw pointers with one
    // reference each until the loop adopts them. CreateFlowAcknowledgement takes the window first
    // and the amount second, the reverse of SetValues, and a null text for 244 is written as
    // length 0.
    const Case cases[] = {
        {"68", CreateFlowAcknowledgement(&core, 0x1234, 100000), 0x10003708, "4400 3412 a0860100"},
        {"240", CreateDisplayStateMessage(&core, 1, 2, 3), 0x10003749, "f000 0100 0200 0300"},
        {"241", CreateDisplayRefreshMessage(&core), 0x10003749, "f100"},
        {"242", CreateDisplayEventMessage(&core, 1, 2, "hi"), 0x10003749, "f200 0100 0200 0200 6869"},
        {"243", CreateDisplayParametersMessage(&core, 1, 2, 3), 0x10003749, "f300 0100 0200 03"},
        {"244", CreateDisplayUpdateMessage(&core, 1, nullptr), 0x10003749, "f400 0100 0000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControlRef message = ControlRef::Adopt(c.message);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->GetRefCount(), 1);
        EXPECT_EQ(message->GetReleaseLevel(), kMessageReleaseLevel);
        EXPECT_FALSE(message->IsReturnDirection());
        const test::AppendedMessage appended = test::Append(*message);
        EXPECT_EQ(appended.code, c.code);
        EXPECT_EQ(appended.body, Hex(c.body));
    }
    EXPECT_EQ(CreateFlowAcknowledgement(nullptr, 1, 2), nullptr);
    // The registry is empty again because each adopted message was released at the end of its row,
    // and a null core created nothing.
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

TEST(InternalControlTest, RoutesByEndpointAndDirection)
{
    struct Case
    {
        uint8_t subCode;
        uint16_t endpoint;
        bool returnDirection;
        ControlRoute route;
    };
    // Sub codes 68, 96 and 97 go by the sub code, whatever the endpoint: 96 at 0x8000 would
    // otherwise be a pipe. For the others the rows probe the edges of the ranges: 0x8000 and above
    // is a pipe in both directions, a lower endpoint without the return mark is an input, and with
    // it 0x3FFF is still an output and 0x4000 a controller.
    const Case cases[] = {
        {68, 0x0003, false, ControlRoute::kFlowControl},
        {96, 0x8000, true, ControlRoute::kSmartConnectSource},
        {97, 0x0000, false, ControlRoute::kSmartConnectTarget},
        {129, 0x0000, false, ControlRoute::kInput},
        {129, 0x7FFE, false, ControlRoute::kInput},
        {0, 0x8000, false, ControlRoute::kPipe},
        {70, 0xFFFE, true, ControlRoute::kPipe},
        {193, 0x0004, true, ControlRoute::kOutput},
        {193, 0x3FFF, true, ControlRoute::kOutput},
        {71, 0x4000, true, ControlRoute::kController},
        {74, 0x7FFE, true, ControlRoute::kController},
    };
    for (const Case& c : cases)
    {
        // The sub code is a uint8_t, which a stream would print as a character without the int
        // conversion.
        SCOPED_TRACE(testing::Message() << int(c.subCode) << " " << c.endpoint);
        EXPECT_EQ(RouteInternalControl(c.subCode, c.endpoint, c.returnDirection), c.route);
    }
}

} // namespace
} // namespace QVMOXI
