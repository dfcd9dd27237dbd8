/*
 * Pins down the byte layout of the SM control messages and the limits of their variable parts.
 * Fixtures pairs makers with hand-written hex; the main test writes a message, parses the hex by
 * its code and writes the result again, so writer and reader are checked against the hex and not
 * just against each other. The other tests feed in altered or cut bytes, try setters and
 * constructors at their length limits, look up codes without marks, and send signals through a
 * whole container.
 */
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/MessageClassTable.h"
#include "net/wire/SMControlMessages.h"

#include "tests/net/wire/SampleFields.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using namespace QVG;
using QVGTest::As;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;
using QVGTest::ParseWholeByCode;
using QVGTest::SampleControllerInfo;
using QVGTest::WrittenBytes;

// Must agree with REQUESTER_HEX below. The four numbers take 2, 2, 4 and 2 bytes, low byte first,
// so 0x12345678 becomes 78 56 34 12. The hex is a macro because it is joined to neighbouring
// string literals.
const QVNS::DeviceID kRequester(0x000E, 0x0001, 0x12345678, 0x0002);
// The requester's 10 bytes as the transaction head carries them.
#define REQUESTER_HEX "0E 00 01 00 78 56 34 12 02 00"

// Hand-computed layouts: each message writes exactly these bytes, and reading
// them back gives a message that writes them again.
struct Fixture
{
    const char* name;
    // Builds a new message per call. Some makers contain EXPECT checks, so they have to be called
    // from inside a running test.
    std::function<std::unique_ptr<CQVMessage_Generic>()> make;
    // The whole message, head and length field included. Bars separate the fields and add no
    // bytes.
    const char* hex;
};

// Takes the endpoint by value, so the caller's endpoint keeps its own flag.
QVNS::Endpoint Disabled(QVNS::Endpoint endpoint)
{
    endpoint.disabled = 1;
    return endpoint;
}

const uint8_t kTwoBytes[2] = {0xAA, 0xBB};

// The list is built on the first call and shared by later ones. No message exists until a maker is
// called.
const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"Remote_Destination, both endpoints disabled: flag byte 3",
         [] {
             // An endpoint takes 12 bytes, and its disabled flag is not among them. The flags
             // share the byte at the end: 1 for the first endpoint plus 2 for the second gives 03.
             // The total is 4 + 2 + 2 + 2 + 12 + 12 + 1 = 35, written as 23 00 in the length
             // field.
             return std::make_unique<CQVMessage_SM_Remote_Destination>(
                 0x0702, 0x0005, Disabled(QVNS::Endpoint(0x000E, 0x0001, 0x11223344, 0x0003, 0x0002)),
                 Disabled(QVNS::Endpoint(0x000E, 0x0002, 0x55667788, 0x0000, 0x0004)));
         },
         "51 23 00 10 | 23 00 | 02 07 | 05 00 | 0E 00 01 00 44 33 22 11 03 00 02 00 |"
         "0E 00 02 00 88 77 66 55 00 00 04 00 | 03"},
        {"Remote_GenericChange: zero word, number, mask, name, allow-renumber last",
         [] { return std::make_unique<CQVMessage_SM_Remote_GenericChange>("ab", 1, 0x00C0FFEE, 0x00000030); },
         "52 23 00 10 | 15 00 | 00 00 | EE FF C0 00 | 30 00 00 00 | 02 00 61 62 | 01"},
        {"B_RecordingControl", [] { return std::make_unique<CQVMessage_SM_B_RecordingControl>(2); },
         "60 23 00 10 | 08 00 | 02 00"},
        {"D_RecordingControl", [] { return std::make_unique<CQVMessage_SM_D_RecordingControl>(5, 0x0021); },
         "61 23 00 10 | 0A 00 | 05 00 | 21 00"},
        {"D_CollectSetupDataRequest: type, zero byte, offset, continuation, maximum",
         [] {
             // The offset and the maximum are both 0x400 but differ in width: 00 04 00 00 is the
             // 4-byte offset, and the closing 00 04 is the 2-byte maximum.
             return std::make_unique<CQVMessage_SM_D_CollectSetupDataRequest>(0x4320, kRequester, 1, 0x00000400, 7, 1024);
         },
         "70 23 04 10 | 1E 00 | 20 43 | " REQUESTER_HEX " | 01 | 00 | 00 04 00 00 | 07 00 00 00 | 00 04"},
        {"D_CollectSetupDataReply: four bytes, length, two offsets, data",
         [] {
             auto reply = std::make_unique<CQVMessage_SM_D_CollectSetupDataReply>(0x4321, kRequester);
             // The next offset is stored as given, not computed: 0x1000 plus 2 bytes would be
             // 0x1002, yet the message carries 0x1005. The last flag is passed after the length
             // but written before it, as the fourth single byte.
             EXPECT_TRUE(reply->SetData(0, 64, 2, 0x00001000, 0x00001005, 2, 1, kTwoBytes));
             return reply;
         },
         "70 23 02 10 | 22 00 | 21 43 | " REQUESTER_HEX " | 00 40 02 01 | 02 00 | 00 10 00 00 | 05 10 00 00 | AA BB"},
        {"D_RestoreSetupDataRequest: length first, type and last flag behind the values",
         [] {
             auto request = std::make_unique<CQVMessage_SM_D_RestoreSetupDataRequest>(0x4322, kRequester);
             // The arguments run type, offset, second value, length, last flag, data. The wire
             // runs length, offset, second value, type, last flag, data, so the two orders must
             // not be mixed up when a field is changed.
             EXPECT_TRUE(request->SetData(3, 0x00002000, 0x0BADF00D, 2, 1, kTwoBytes));
             return request;
         },
         "71 23 04 10 | 20 00 | 22 43 | " REQUESTER_HEX " | 02 00 | 00 20 00 00 | 0D F0 AD 0B | 03 | 01 | AA BB"},
        {"D_RestoreSetupDataReply: padded to 4 behind the head",
         [] {
             auto reply = std::make_unique<CQVMessage_SM_D_RestoreSetupDataReply>(0x4323, kRequester);
             // The order of the setters does not shape the layout. The head ends at byte 18, two
             // zero bytes bring the value to 20, and the status comes last, at 28, although it is
             // set last here and first elsewhere.
             reply->SetValue(0x00002000);
             reply->SetNextOffset(0x00002400);
             reply->SetStatus(7);
             return reply;
         },
         "71 23 02 10 | 1D 00 | 23 43 | " REQUESTER_HEX " | 00 00 | 00 20 00 00 | 00 24 00 00 | 07"},
        {"Signal to a target: number 128, three-letter text, 33 bytes",
         [] {
             // A signal does not carry the endpoint's disabled flag: the text length follows right
             // behind the endpoint's 12 bytes. The size is 28 + 2 + 3 = 33.
             return std::make_unique<CQVMessage_SM_Signal>(true, 0x5201, 1, 2, 3, 4, "abc",
                                                           Disabled(QVNS::Endpoint(0x000E, 0x0001, 0x12345678, 0, 2)));
         },
         "80 23 00 10 | 21 00 | 01 52 | 01 00 02 00 03 00 04 00 | 0E 00 01 00 78 56 34 12 00 00 02 00 | 03 00 61 62 63"},
        {"Signal without target: number 129, empty text, 30 bytes",
         [] { return std::make_unique<CQVMessage_SM_Signal>(false, 0x2203, 9, 0, 0, 0, nullptr, QVNS::Endpoint()); },
         "81 23 00 10 | 1E 00 | 03 22 | 09 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00 | 00 00"},
        {"BinarySignal to a target: number 130",
         [] { return std::make_unique<CQVMessage_SM_BinarySignal>(true, 0x3000, kTwoBytes, 2u); },
         "82 23 00 10 | 0C 00 | 00 30 | 02 00 | AA BB"},
        {"BinarySignal without target: number 131, no data",
         [] { return std::make_unique<CQVMessage_SM_BinarySignal>(false, 0x3001, nullptr, 0u); },
         "83 23 00 10 | 0A 00 | 01 30 | 00 00"},
        {"ServiceDevice", [] { return std::make_unique<CQVMessage_SM_ServiceDevice>(1); }, "90 23 00 10 | 08 00 | 01 00"},
        {"D_AssignController: ControllerInfo with F4 moved behind F7",
         [] { return std::make_unique<CQVMessage_SM_D_AssignController>(0, 0x4001, SampleControllerInfo()); },
         "91 23 00 10 | 26 00 | 00 00 | 01 40 | 0E 00 07 00 04 03 02 01 01 00 09 00 |"
         "11 11 22 22 33 33 55 55 66 66 77 77 44 44 88 88"},
        {"Learn", [] { return std::make_unique<CQVMessage_SM_Learn>(1, 0x4002); }, "92 23 00 10 | 0A 00 | 01 00 | 02 40"},
    };
    return fixtures;
}

TEST(SMControlMessages, WriteAndReadTheirHandComputedLayouts)
{
    for (const Fixture& fixture : Fixtures())
    {
        SCOPED_TRACE(fixture.name);
        const std::vector<uint8_t> expected = HexBytes(fixture.hex);
        const std::unique_ptr<CQVMessage_Generic> message = fixture.make();
        EXPECT_EQ(message->GetSize(), expected.size());
        EXPECT_EQ(WrittenBytes(*message), expected);
        // Reads the hand-written bytes, so a mistake in the writer cannot hide a matching one in
        // the reader.
        const std::unique_ptr<CQVMessage_Generic> parsed = ParseWholeByCode(expected);
        // A failure here ends the whole test, and later fixtures are not tried. Going on would
        // follow a null pointer.
        ASSERT_NE(parsed, nullptr);
        // Applied to a reference to a polymorphic class, typeid names the object's real class and
        // not CQVMessage_Generic.
        const CQVMessage_Generic& parsedMessage = *parsed;
        const CQVMessage_Generic& writtenMessage = *message;
        EXPECT_EQ(typeid(parsedMessage), typeid(writtenMessage)) << "the parser picks the class that wrote it";
        // Needed beside the class check, because a signal class stands for two codes, such as
        // 0x10002380 and 0x10002381.
        EXPECT_EQ(parsed->GetCode(), message->GetCode());
        // Writing the parsed message again shows that the reader kept the values, not just that it
        // accepted the bytes.
        EXPECT_EQ(WrittenBytes(*parsed), expected);
    }
}

TEST(SMControlMessages, RemoteDestinationCarriesEachDisabledFlagInItsOwnBit)
{
    const QVNS::Endpoint a(0x000E, 0x0001, 0x11223344, 0x0003, 0x0002);
    const QVNS::Endpoint b(0x000E, 0x0002, 0x55667788, 0x0000, 0x0004);
    struct Case
    {
        bool aDisabled;
        bool bDisabled;
        // Bit 0 stands for endpoint A and bit 1 for endpoint B, so B alone gives 2.
        uint8_t flagByte;
    };
    for (const Case c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}})
    {
        SCOPED_TRACE(int(c.flagByte));
        QVNS::Endpoint sentA = a;
        QVNS::Endpoint sentB = b;
        sentA.disabled = c.aDisabled ? 1 : 0;
        sentB.disabled = c.bDisabled ? 1 : 0;
        const CQVMessage_SM_Remote_Destination sent(CQVMessage_SM_Remote_Destination::kReplaceDestination, 5, sentA, sentB);
        const std::vector<uint8_t> bytes = WrittenBytes(sent);
        // Byte 34 is the last one: 10 bytes up to and including the object id, then two endpoints
        // of 12.
        EXPECT_EQ(bytes[34], c.flagByte);

        const auto parsed = ParseWholeByCode(bytes);
        const auto* message = As<CQVMessage_SM_Remote_Destination>(parsed);
        ASSERT_NE(message, nullptr);
        // Endpoint equality leaves the disabled flag out: a is enabled, yet it has to equal a
        // parsed endpoint that is disabled. That is why the flags get checks of their own below.
        EXPECT_EQ(message->GetEndpointA(), a);
        EXPECT_EQ(message->GetEndpointB(), b);
        EXPECT_EQ(message->GetEndpointA().disabled != 0, c.aDisabled);
        EXPECT_EQ(message->GetEndpointB().disabled != 0, c.bDisabled);
        EXPECT_EQ(message->GetOperation(), 0x0702);
        EXPECT_EQ(message->GetObjectID(), 5);
    }
}

TEST(SMControlMessages, GenericChangeReadsItsFieldsAndNeedsTheNameAndTheLastByte)
{
    // The fixture's layout with FF as the last byte, which reads as kKeepAllowRenumber.
    const std::vector<uint8_t> bytes = HexBytes("52 23 00 10 15 00 00 00 EE FF C0 00 30 00 00 00 02 00 61 62 FF");
    const auto parsed = ParseWholeByCode(bytes);
    const auto* change = As<CQVMessage_SM_Remote_GenericChange>(parsed);
    ASSERT_NE(change, nullptr);
    EXPECT_STREQ(change->GetName().GetText(), "ab");
    EXPECT_EQ(change->GetNewDeviceNumber(), 0x00C0FFEEu);
    EXPECT_EQ(change->GetNewGroupMask(), 0x30u);
    EXPECT_EQ(change->GetAllowRenumber(), CQVMessage_SM_Remote_GenericChange::kKeepAllowRenumber);

    // 20 bytes: the name is whole, the allow-renumber byte is missing. 19: the name is short.
    for (size_t n : {size_t{20}, size_t{19}, size_t{17}})
    {
        SCOPED_TRACE(n);
        // The length field still says 21, so the end pointer is what tells the reader where the
        // bytes stop. With 17 bytes even the 2-byte length of the name is cut in half.
        const ExactBytes truncated(bytes, n);
        CQVMessage_SM_Remote_GenericChange message;
        const uint8_t* cursor = truncated.begin();
        EXPECT_FALSE(message.Deserialize(cursor, truncated.end()));
    }
}

TEST(SMControlMessages, SignalNumbersTellWhetherTheSignalHadATarget)
{
    const CQVMessage_SM_Signal toTarget(true, 0x5201, 1, 2, 3, 4, "abc", QVNS::Endpoint(0x000E, 1, 0x12345678, 0, 2));
    const CQVMessage_SM_Signal toAll(false, 0x2203, 9, 8, 7, 6, "", QVNS::Endpoint());
    EXPECT_EQ(toTarget.GetCode(), 0x10002380u);
    EXPECT_EQ(toAll.GetCode(), 0x10002381u);
    // 28 fixed bytes, 2 for the text length and 3 for the text. The empty text of the other signal
    // leaves 30.
    EXPECT_EQ(toTarget.GetSize(), 33);
    EXPECT_EQ(toAll.GetSize(), 30);

    // Both numbers reach the one class, which keeps the code it read.
    for (const CQVMessage_SM_Signal* sent : {&toTarget, &toAll})
    {
        SCOPED_TRACE(testing::Message() << std::hex << sent->GetCode());
        const auto parsed = ParseWholeByCode(WrittenBytes(*sent));
        const auto* signal = As<CQVMessage_SM_Signal>(parsed);
        ASSERT_NE(signal, nullptr);
        EXPECT_EQ(signal->GetCode(), sent->GetCode());
        EXPECT_EQ(signal->IsToTarget(), sent == &toTarget);
        EXPECT_EQ(signal->GetSignalCode(), sent->GetSignalCode());
        for (size_t i = 0; i < CQVMessage_SM_Signal::kValueCount; ++i)
            EXPECT_EQ(signal->GetValue(i), sent->GetValue(i)) << i;
        EXPECT_EQ(signal->GetEndpoint(), sent->GetEndpoint());
        // Compares the lengths, 3 and 0, and not the characters.
        EXPECT_EQ(signal->GetText().GetLength(), sent->GetText().GetLength());
    }

    // The two byte strings differ in the first byte alone, 82 against 83, so IsToTarget can draw
    // its answer from nothing but the code.
    const auto binaryToTarget = ParseWholeByCode(HexBytes("82 23 00 10 0C 00 00 30 02 00 AA BB"));
    const auto binaryToAll = ParseWholeByCode(HexBytes("83 23 00 10 0C 00 00 30 02 00 AA BB"));
    const auto* signalToTarget = As<CQVMessage_SM_BinarySignal>(binaryToTarget);
    const auto* signalToAll = As<CQVMessage_SM_BinarySignal>(binaryToAll);
    ASSERT_NE(signalToTarget, nullptr);
    ASSERT_NE(signalToAll, nullptr);
    EXPECT_TRUE(signalToTarget->IsToTarget());
    EXPECT_FALSE(signalToAll->IsToTarget());
    EXPECT_EQ(binaryToAll->GetCode(), 0x10002383u);
}

TEST(SMControlMessages, SignalTextMustBeWhole)
{
    // The text announces 3 bytes; 2 follow.
    const std::vector<uint8_t> bytes =
        HexBytes("80 23 00 10 21 00 01 52 01 00 02 00 03 00 04 00 0E 00 01 00 78 56 34 12 00 00 02 00 03 00 61 62");
    // Deserialize is called directly on 32 bytes, one fewer than the 33 in the length field.
    CQVMessage_SM_Signal signal;
    const ExactBytes exact(bytes, bytes.size());
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(signal.Deserialize(cursor, exact.end()));
    // A failed read leaves the cursor at the start of the message and not at a half-read position.
    EXPECT_EQ(cursor, exact.begin());
}

TEST(SMControlMessages, BinarySignalDataIsReadOnlyWhenItsLengthRemains)
{
    struct Case
    {
        const char* hex;
        bool parses;
        // Compared only when parses is true.
        uint16_t length;
    };
    // The data starts at byte 10, and its length is weighed against the bytes that remain. FF FF
    // asks for 65535 with none left; a reader that believed it would run past the end.
    const Case cases[] = {
        {"82 23 00 10 0F 00 00 30 05 00 D1 D2 D3", false, 0},       // announces 5, 3 follow
        {"82 23 00 10 0A 00 00 30 FF FF", false, 0},                // announces 65535, none follow
        {"82 23 00 10 0A 00 00 30 00 00", true, 0},                 // no data
        {"82 23 00 10 0D 00 00 30 03 00 D1 D2 D3", true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex);
        const std::vector<uint8_t> bytes = HexBytes(c.hex);
        const ExactBytes exact(bytes, bytes.size());
        CQVMessage_SM_BinarySignal signal;
        const uint8_t* cursor = exact.begin();
        EXPECT_EQ(signal.Deserialize(cursor, exact.end()), c.parses);
        if (c.parses)
        {
            EXPECT_EQ(signal.GetDataLength(), c.length);
            // An empty message gives a null data pointer, so the length has to be looked at before
            // the data.
            EXPECT_EQ(signal.GetData() != nullptr, c.length != 0);
        }
    }
}

TEST(SMControlMessages, BinarySignalNeverWrapsItsLength)
{
    // The 4 spare bytes keep the read for kMaxDataLength + 1 inside the buffer.
    std::vector<uint8_t> big(CQVMessage_SM_BinarySignal::kMaxDataLength + 4, 0x5A);
    // With 10 fixed bytes the limit comes to 65535 - 10 = 65525. One byte more would make 65536,
    // which is 0 in 16 bits.
    const CQVMessage_SM_BinarySignal largest(true, 1, big.data(), CQVMessage_SM_BinarySignal::kMaxDataLength);
    EXPECT_EQ(largest.GetDataLength(), CQVMessage_SM_BinarySignal::kMaxDataLength);
    EXPECT_EQ(largest.GetSize(), 0xFFFF);
    // One more byte would not fit the 16-bit size: the body stays empty
    // instead of announcing a wrapped length.
    const CQVMessage_SM_BinarySignal tooLong(true, 1, big.data(), CQVMessage_SM_BinarySignal::kMaxDataLength + 1);
    // A constructor cannot return a failure, so the length of 0 is how a caller notices that the
    // data was not taken.
    EXPECT_EQ(tooLong.GetDataLength(), 0);
    EXPECT_EQ(tooLong.GetSize(), 10);
    EXPECT_EQ(WrittenBytes(tooLong).size(), 10u);
}

TEST(SMControlMessages, RestoreRequestKeepsDataOnlyFromOneTo1024Bytes)
{
    // Holds one byte more than the longest request below, which is 0x10000 + 1024 = 66560.
    std::vector<uint8_t> data(0x10000 + 1024 + 1);
    // Neighbouring bytes differ by 7 and the pattern repeats after 256, so a copy that starts a
    // few bytes off does not match.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    struct Case
    {
        // 32 bits wide, so that 66560 reaches SetData uncut.
        uint32_t n;
        // Data bytes expected to stay in the request, 0 where n lies outside 1 to 1024.
        uint16_t kept;
    };
    // 65536 + 1024 would wrap to 1024 in a 16-bit length: it must count as too long.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{1024, 1024}, Case{1025, 0}, Case{0x10000 + 1024, 0}})
    {
        SCOPED_TRACE(c.n);
        CQVMessage_SM_D_RestoreSetupDataRequest request(0x0042, kRequester);
        // True comes back even for 0 bytes and for too many: the data is dropped and the call
        // still succeeds. A caller has to compare GetDataLength with n to learn whether the data
        // was kept.
        EXPECT_TRUE(request.SetData(1, 0x100, 0x200, c.n, 1, data.data()));
        EXPECT_EQ(request.GetDataLength(), c.kept);
        EXPECT_EQ(request.GetData() != nullptr, c.kept != 0);
        EXPECT_EQ(request.GetSize(), 30 + c.kept);
        EXPECT_EQ(request.GetOffset(), 0x100u) << "the other fields are set whatever the length";
        EXPECT_EQ(request.GetSecondValue(), 0x200u);

        const std::vector<uint8_t> bytes = WrittenBytes(request);
        // Has to hold before the fixed positions below are read, hence ASSERT.
        ASSERT_EQ(bytes.size(), 30u + c.kept);
        EXPECT_EQ(bytes[4] | (bytes[5] << 8), 30 + c.kept) << "the length field";
        // The data length follows the 18-byte transaction head, low byte first, so 1024 is 00 04.
        EXPECT_EQ(bytes[18] | (bytes[19] << 8), c.kept) << "the data length";
        // When no data is kept the range is empty and the comparison holds by itself.
        EXPECT_TRUE(std::equal(bytes.begin() + 30, bytes.end(), data.begin()));
    }
    CQVMessage_SM_D_RestoreSetupDataRequest noBytes(0x0042, kRequester);
    EXPECT_FALSE(noBytes.SetData(1, 0, 0, 4, 1, nullptr)) << "an accepted length without bytes fails";
    // After the failure the request is empty; it does not announce 4 bytes that it cannot supply.
    EXPECT_EQ(noBytes.GetDataLength(), 0);
}

TEST(SMControlMessages, RestoreReplyStartsWithStatus10AndNeeds29Bytes)
{
    // The constructor with a transaction and the one without both start at status 10.
    const CQVMessage_SM_D_RestoreSetupDataReply fresh(0x0001, kRequester);
    EXPECT_EQ(fresh.GetStatus(), CQVMessage_SM_D_RestoreSetupDataReply::kStatusUnset);
    EXPECT_EQ(CQVMessage_SM_D_RestoreSetupDataReply().GetStatus(), 10);

    const std::vector<uint8_t> bytes =
        HexBytes("71 23 02 10 1D 00 23 43 " REQUESTER_HEX " 00 00 00 20 00 00 00 24 00 00 07");
    const auto parsed = ParseWholeByCode(bytes);
    const auto* reply = As<CQVMessage_SM_D_RestoreSetupDataReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetTransactionID(), 0x4323);
    EXPECT_EQ(reply->GetRequester(), kRequester);
    EXPECT_EQ(reply->GetValue(), 0x2000u);
    EXPECT_EQ(reply->GetNextOffset(), 0x2400u);
    EXPECT_EQ(reply->GetStatus(), 7);

    // Cuts off the status alone; the value and the next offset are still whole, and the read must
    // fail all the same.
    const ExactBytes short28(bytes, 28);
    CQVMessage_SM_D_RestoreSetupDataReply truncated;
    const uint8_t* cursor = short28.begin();
    EXPECT_FALSE(truncated.Deserialize(cursor, short28.end()));
}

TEST(SMControlMessages, CollectReplyStartsRefusedAndReadsItsChunk)
{
    // A reply counts as refused (1) until SetData gives it another result, so one that is sent
    // unfilled carries a refusal.
    EXPECT_EQ(CQVMessage_SM_D_CollectSetupDataReply().GetResult(), CQVMessage_SM_D_CollectSetupDataReply::kResultRefused);
    const CQVMessage_SM_D_CollectSetupDataReply fresh(0x0001, kRequester);
    EXPECT_EQ(fresh.GetResult(), 1);
    // The size without a chunk: 18 bytes of head, 4 single bytes, 2 of length and two offsets of
    // 4.
    EXPECT_EQ(fresh.GetSize(), 32);

    const auto parsed = ParseWholeByCode(HexBytes("70 23 02 10 22 00 21 43 " REQUESTER_HEX " 00 40 02 01 02 00 00 10 00 00 05 10 00 00 AA BB"));
    const auto* reply = As<CQVMessage_SM_D_CollectSetupDataReply>(parsed);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetResult(), 0);
    EXPECT_EQ(reply->GetStatus(), CQVMessage_SM_D_CollectSetupDataReply::kStatusDataFollows);
    EXPECT_EQ(reply->GetDataType(), 2);
    EXPECT_EQ(reply->GetLastChunk(), 1);
    EXPECT_EQ(reply->GetOffset(), 0x1000u);
    EXPECT_EQ(reply->GetNextOffset(), 0x1005u);
    // An ASSERT, because the next lines index into the data.
    ASSERT_EQ(reply->GetDataLength(), 2);
    EXPECT_EQ(reply->GetData()[0], 0xAA);
    EXPECT_EQ(reply->GetData()[1], 0xBB);

    // The announced data must remain.
    EXPECT_EQ(ParseWholeByCode(HexBytes("70 23 02 10 22 00 21 43 " REQUESTER_HEX " 00 40 02 01 03 00 00 10 00 00 05 10 00 00 AA BB")),
              nullptr);

    // A chunk that the 16-bit length cannot announce is refused, not wrapped.
    std::vector<uint8_t> big(CQVMessage_SM_D_CollectSetupDataReply::kMaxDataLength + 1);
    CQVMessage_SM_D_CollectSetupDataReply tooLong(0x0001, kRequester);
    // Here too much data makes SetData return false, whereas the restore request's SetData returns
    // true and drops it. Callers of the two cannot treat the result alike.
    EXPECT_FALSE(tooLong.SetData(0, 64, 1, 0, 0, static_cast<uint32_t>(big.size()), 1, big.data()));
    EXPECT_EQ(tooLong.GetDataLength(), 0);
    EXPECT_EQ(tooLong.GetSize(), 32);
}

TEST(SMControlMessages, AssignControllerReadsTheControllerInfoInWireOrder)
{
    // The operation 01 00 comes first, then the controller id 01 40, which is 0x4001. In the last
    // 16 bytes 44 44 stands behind 77 77 instead of behind 33 33.
    const auto parsed = ParseWholeByCode(HexBytes("91 23 00 10 26 00 01 00 01 40 0E 00 07 00 04 03 02 01 01 00 09 00"
                                        "11 11 22 22 33 33 55 55 66 66 77 77 44 44 88 88"));
    const auto* assign = As<CQVMessage_SM_D_AssignController>(parsed);
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(assign->GetOperation(), CQVMessage_SM_D_AssignController::kUnassign);
    EXPECT_EQ(assign->GetControllerID(), 0x4001);
    // Compares the whole struct. A reader that took the words in plain field order would put
    // 0x5555 where 0x4444 belongs and fail here.
    EXPECT_EQ(assign->GetControllerInfo(), SampleControllerInfo());
}

TEST(SMControlMessages, ACollectRequestCodeWithoutMarksIsUnknown)
{
    // 112 and 113 are 0x70 and 0x71, the collect and restore numbers, here with neither the
    // request mark 04 nor the reply mark 02.
    EXPECT_EQ(CreateMessageForCode(MakeCode(kFamilySM, 112)), nullptr);
    EXPECT_EQ(CreateMessageForCode(MakeCode(kFamilySM, 113)), nullptr);
    // The 06 in the code is 04 and 02 together. The created message lives until the end of this
    // statement, so the pointer is compared and not kept.
    EXPECT_NE(As<CQVMessage_SM_D_RestoreSetupDataRequest>(CreateMessageForCode(0x10062371)), nullptr)
        << "both marks: the request";
}

TEST(SMControlMessages, BothSignalNumbersTravelInOneContainer)
{
    CQVContainerMessage sent;
    sent.SetFlags(0x2354);
    // The message is moved into the container, and a null result would mean that it was not added.
    // Its one-letter text makes it 31 bytes long and the next one is 30, so the parser meets
    // messages of different lengths in a row.
    ASSERT_NE(sent.AppendMessage(std::make_unique<CQVMessage_SM_Signal>(true, 1, 0, 0, 0, 0, "x", QVNS::Endpoint())), nullptr);
    ASSERT_NE(sent.AppendMessage(std::make_unique<CQVMessage_SM_Signal>(false, 2, 0, 0, 0, 0, "", QVNS::Endpoint())), nullptr);
    ASSERT_NE(sent.AppendMessage(std::make_unique<CQVMessage_SM_BinarySignal>(false, 3, kTwoBytes, 2u)), nullptr);
    const BlobRef blob = sent.Serialize();
    ASSERT_TRUE(blob);

    // A second container does the reading, so nothing held in the sender can help the result.
    CQVContainerMessage received;
    // Has to come before ParseMessages, which fails on a container that has read no header.
    ASSERT_TRUE(received.ParseHeader(blob));
    ASSERT_TRUE(received.ParseMessages());
    std::vector<uint32_t> codes;
    for (const CQVMessage_Generic* m = received.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
        codes.push_back(m->GetCode());
    // The messages come back in the order they were appended. The first two share a class, and the
    // code is what tells them apart.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x10002380, 0x10002381, 0x10002383}));
}

} // namespace
