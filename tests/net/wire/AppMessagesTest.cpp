/*
 * Checks the application, warning and timing messages byte by byte and supplies ready-made samples
 * of them to other tests. Messages are built and compared with hex, parsed directly from
 * exact-size buffers, or wrapped in a received container and parsed from there. The container
 * route shows what the direct one cannot: bodies that point into the blob the container keeps, and
 * a next message found through the length field. Body pointers obtained that way are therefore
 * good only as long as the container holds its blob.
 */
#include "net/wire/AppMessages.h"

#include "net/wire/MessageClassTable.h"
#include "tests/net/wire/MessageSamples.h"
#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace QVGTest
{

namespace
{

using namespace QVG;

// Body bytes for the samples: the generic message takes all five, the reply only the first three.
const uint8_t kBody[5] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};

// Byte 0x7E, pad, value 0x11223344, two entries (ids 1 and 2) behind the zero word at 14.
const char* const kTiming = "01 5B 04 10 | 28 00 | 7E | 00 | 44 33 22 11 | 02 00 | 00 00 |"
                            " 01 00 00 00 11 00 00 A0 12 00 00 A0 | 02 00 00 00 21 00 00 B0 22 00 00 B0";
// Code 0x0102, level 3, title "Cpu" (ends at 15), pad, empty message at 16: 18 bytes.
const char* const kWarningNoText = "01 63 00 10 | 12 00 | 02 01 | 03 00 | 03 00 43 70 75 | 00 | 00 00";

// Gives the message a body of its own and copies n bytes into it, then hands the message back. The
// source must hold at least n bytes. A refused allocation gives null, and so does n = 0, because
// AllocateBody(0) returns null.
template <class T> std::unique_ptr<T> WithBody(std::unique_ptr<T> message, const uint8_t* bytes, uint16_t n)
{
    uint8_t* body = message->AllocateBody(n);
    if (body == nullptr)
        return nullptr;
    std::memcpy(body, bytes, n);
    return message;
}

// Each entry pairs a code with a function that builds a fresh message on every call, so a test may
// change or consume its sample without affecting others. The code 0x100037C8 comes from number 8
// with both marks set, 0x40 and 0x80.
const MessageSample kAppSamples[] = {
    {"APP_Generic", 0x100037C8, 8,
     [] {
         return Sample(
             WithBody(std::make_unique<CQVMessage_APP_Generic>(8, true, true), kBody, sizeof kBody));
     }},
    {"APP_Generic_Reply", 0x10023748, 10,
     [] {
         return Sample(
             WithBody(std::make_unique<CQVMessage_APP_Generic_Reply>(0x1234, true, false), kBody, 3));
     }},
    {"HM_Warning", 0x10006301, 10,
     [] { return Sample(std::make_unique<CQVMessage_HM_Warning>(0x0102, 3, "Cpu", "Load high")); }},
    {"Diag_Timing", 0x10045B01, 16, [] { return Sample(ParseFixture<CQVMessage_Diag_Timing>(kTiming)); }},
};

std::vector<uint8_t> Repeated(uint8_t value, size_t n)
{
    return std::vector<uint8_t>(n, value);
}

/** A timing report announcing count entries and holding present of them; entry
    i has id 0x0100 + i, so that its first word, read as a message code, is unknown. */
std::vector<uint8_t> TimingReport(uint16_t count, uint16_t present)
{
    // The length field follows the entries present, not the count announced. 70 entries give 16 +
    // 840 = 856 bytes, 0x0358, stored as 58 03.
    const uint32_t size = 16u + 12u * present;
    std::vector<uint8_t> bytes = HexBytes("01 5B 04 10 | 00 00 | 7E | 00 | 44 33 22 11 | 00 00 | 00 00");
    bytes[4] = static_cast<uint8_t>(size);
    bytes[5] = static_cast<uint8_t>(size >> 8);
    bytes[12] = static_cast<uint8_t>(count);
    bytes[13] = static_cast<uint8_t>(count >> 8);
    for (uint16_t i = 0; i < present; ++i)
    {
        const uint16_t id = static_cast<uint16_t>(0x0100 + i);
        // The id is followed by two zero bytes and then two 32-bit values, 0xA0000000 + i and
        // 0xB0000000 + i, lowest byte first.
        const uint8_t entry[12] = {static_cast<uint8_t>(id),
                                   static_cast<uint8_t>(id >> 8),
                                   0,
                                   0,
                                   static_cast<uint8_t>(i),
                                   0,
                                   0,
                                   0xA0,
                                   static_cast<uint8_t>(i),
                                   0,
                                   0,
                                   0xB0};
        bytes.insert(bytes.end(), entry, entry + sizeof entry);
    }
    return bytes;
}

TEST(AppMessages, GenericBodyRefersToTheReceivedBlob)
{
    // A 22-byte body makes a 30-byte message, padded to 32.
    std::vector<uint8_t> message = HexBytes("05 37 00 10 | 1E 00 | 16 00");
    for (uint8_t i = 0; i < 22; ++i)
        message.push_back(static_cast<uint8_t>(0xC0 + i));
    // These two bytes only align the container and are not counted in the length field, which
    // stays at 30 (0x1E).
    message.push_back(0);
    message.push_back(0);
    CQVContainerMessage container;
    ASSERT_TRUE(ParseReceived(container, ReceivedContainer(1, {message})));
    const auto* app = MessageAt<CQVMessage_APP_Generic>(container, 0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetSize(), 30);
    EXPECT_EQ(app->GetAppNumber(), 5);
    ASSERT_EQ(app->GetBodyLength(), 22);
    ASSERT_NE(container.GetKeptBlob(), nullptr);
    // The message starts right behind the container header, and its own code, length and body
    // count take 8 bytes.
    EXPECT_EQ(app->GetBody(), container.GetKeptBlob()->GetBytes() + kReceivedContainerHeaderSize + 8)
        << "the body is the blob's bytes, not a copy";
    EXPECT_EQ(app->GetBody()[21], 0xD5);
    // Written back, the referred body goes out unchanged.
    EXPECT_EQ(WrittenBytes(*app), std::vector<uint8_t>(message.begin(), message.begin() + 30));
}

TEST(AppMessages, GenericReplyWithBothFlagsHasCode100237C8AndItsBodyAt10)
{
    // The reply takes no application number: its code without marks is 0x10023708, and the marks
    // 0x40 and 0x80 turn the last byte into C8.
    const CQVMessage_APP_Generic_Reply built(0x0BEE, true, true);
    EXPECT_EQ(built.GetCode(), 0x100237C8u);
    EXPECT_TRUE(built.IsFlowControlled());
    EXPECT_TRUE(built.IsReturnDirection());
    // Even without a body the count is written, as 00 00, so the smallest reply has 10 bytes.
    EXPECT_EQ(WrittenBytes(built), HexBytes("C8 37 02 10 | 0A 00 | EE 0B | 00 00"));

    // The length is 10 + 3 = 13 (0x0D), and three zero bytes then pad the message to 16.
    const std::vector<uint8_t> message =
        HexBytes("C8 37 02 10 | 0D 00 | EE 0B | 03 00 | 71 72 73 | 00 00 00");
    CQVContainerMessage container;
    ASSERT_TRUE(ParseReceived(container, ReceivedContainer(1, {message})));
    const auto* reply = MessageAt<CQVMessage_APP_Generic_Reply>(container, 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetValue(), 0x0BEE);
    ASSERT_EQ(reply->GetBodyLength(), 3);
    EXPECT_EQ(reply->GetBody(), container.GetKeptBlob()->GetBytes() + kReceivedContainerHeaderSize + 10);
}

TEST(AppMessages, CodeCarriesTheNumberAndTheTwoMarks)
{
    // Flow control adds 0x40 and the return direction 0x80, so number 10 with both gives 0xCA.
    // From 0x48 only 0x08 is kept. Otherwise a large number would set the flow mark unasked.
    const struct
    {
        uint8_t number;
        bool flowControlled;
        bool returnDirection;
        uint32_t code;
    } cases[] = {
        {8, false, false, 0x10003708}, {8, false, true, 0x10003788},     {1, true, false, 0x10003741},
        {10, true, true, 0x100037CA},  {0x48, false, false, 0x10003708}, // bits 6-7 belong to the marks
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const CQVMessage_APP_Generic message(c.number, c.flowControlled, c.returnDirection);
        EXPECT_EQ(message.GetCode(), c.code);
        EXPECT_EQ(message.IsFlowControlled(), c.flowControlled);
        EXPECT_EQ(message.IsReturnDirection(), c.returnDirection);
    }
    EXPECT_EQ(CQVMessage_APP_Generic_Reply(0, false, false).GetCode(), 0x10023708u);
}

TEST(AppMessages, BodyAllocationAndRelease)
{
    CQVMessage_APP_Generic message(8, false, false);
    // Null here means that there is no body, not that memory ran out, and the message remains
    // writable at 8 bytes.
    EXPECT_EQ(message.AllocateBody(0), nullptr);
    EXPECT_EQ(message.GetBodyLength(), 0);
    EXPECT_EQ(message.GetSize(), 8);
    uint8_t* body = message.AllocateBody(4);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body[0] | body[1] | body[2] | body[3], 0) << "a new body starts zeroed";
    // Written through the returned pointer, the byte shows up as the last one of the message, so
    // no further call is needed to store it.
    body[3] = 0x99;
    EXPECT_EQ(message.GetSize(), 12);
    EXPECT_EQ(WrittenBytes(message), HexBytes("08 37 00 10 | 0C 00 | 04 00 | 00 00 00 99"));
    // The pointer in body must not be used from here on. The count returns to 0 and the message
    // shrinks to 8 bytes.
    message.ReleaseBody();
    EXPECT_EQ(message.GetBody(), nullptr);
    EXPECT_EQ(WrittenBytes(message), HexBytes("08 37 00 10 | 08 00 | 00 00"));
}

TEST(AppMessages, BodyLongerThanTheBytesFails)
{
    // The length field agrees with the 12 bytes present, but the body count asks for five where
    // four remain.
    const std::vector<uint8_t> bytes = HexBytes("05 37 00 10 | 0C 00 | 05 00 | 01 02 03 04");
    const ExactBytes exact(bytes, bytes.size());
    CQVMessage_APP_Generic message;
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(message.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin());
    EXPECT_EQ(message.GetBody(), nullptr);
}

TEST(AppMessages, WarningWithThreeLetterTitleAndNoMessageIs18Bytes)
{
    // A null message text is accepted and written like an empty one, as a count of zero.
    const CQVMessage_HM_Warning built(0x0102, 3, "Cpu", nullptr);
    EXPECT_EQ(built.GetSize(), 18);
    EXPECT_EQ(WrittenBytes(built), HexBytes(kWarningNoText));

    const auto parsed = ParseFixture<CQVMessage_HM_Warning>(kWarningNoText);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->GetWarningCode(), 0x0102);
    EXPECT_EQ(parsed->GetLevel(), 3);
    EXPECT_STREQ(parsed->GetTitle().GetText(), "Cpu");
    EXPECT_TRUE(parsed->GetText().IsEmpty());
}

TEST(AppMessages, WarningTextsTravelThroughAContainer)
{
    // Title "Tasks" ends at 17, a pad byte brings the message "Queue long" to 18.
    const char* const hex = "01 63 00 10 | 1E 00 | 07 00 | 02 00 | 05 00 54 61 73 6B 73 | 00 |"
                            " 0A 00 51 75 65 75 65 20 6C 6F 6E 67 | 00 00";
    CQVContainerMessage container;
    ASSERT_TRUE(ParseReceived(container, ReceivedContainer(1, {HexBytes(hex)})));
    const auto* warning = MessageAt<CQVMessage_HM_Warning>(container, 0);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->GetWarningCode(), 7);
    EXPECT_EQ(warning->GetLevel(), 2);
    // Held in named copies because a character pointer taken from the returned temporary would
    // dangle once the statement ends.
    const QVNS::UTF8String title = warning->GetTitle();
    const QVNS::UTF8String text = warning->GetText();
    EXPECT_STREQ(title.GetText(), "Tasks");
    EXPECT_STREQ(text.GetText(), "Queue long");
    EXPECT_NE(text.GetText(), warning->GetText().GetText()) << "each call returns its own copy";
    const CQVMessage_HM_Warning built(7, 2, "Tasks", "Queue long");
    std::vector<uint8_t> unpadded = HexBytes(hex);
    // Drops the two zero bytes added for the container's alignment, since a message written alone
    // ends at its length of 30.
    unpadded.resize(30);
    EXPECT_EQ(WrittenBytes(built), unpadded);
}

TEST(AppMessages, WarningEndingInsideItsMessageFailsAndClearsItsFields)
{
    // The message text announces four characters and only "Lo" follows, so the bytes end at 20
    // while the length field claims 22 (0x16).
    const std::vector<uint8_t> bytes =
        HexBytes("01 63 00 10 | 16 00 | 02 01 | 03 00 | 03 00 43 70 75 | 00 | 04 00 4C 6F");
    const ExactBytes exact(bytes, bytes.size());
    // Starts with non-empty fields, so that leftovers from before a failed read would be noticed.
    // The title has been read by then and still must not remain.
    CQVMessage_HM_Warning warning(9, 9, "x", "y");
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(warning.Deserialize(cursor, exact.end()));
    EXPECT_EQ(warning.GetWarningCode(), 0);
    EXPECT_EQ(warning.GetLevel(), 0);
    EXPECT_TRUE(warning.GetTitle().IsEmpty());
    EXPECT_TRUE(warning.GetText().IsEmpty());
}

TEST(AppMessages, TimingReadsItsFields)
{
    const auto timing = ParseFixture<CQVMessage_Diag_Timing>(kTiming);
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->GetByteValue(), 0x7E);
    EXPECT_EQ(timing->GetValue(), 0x11223344u);
    ASSERT_EQ(timing->GetCount(), 2);
    EXPECT_EQ(timing->GetEntry(1).id, 2);
    // The bytes 21 00 00 B0 are read lowest first.
    EXPECT_EQ(timing->GetEntry(1).first, 0xB0000021u);
    EXPECT_EQ(timing->GetEntry(1).second, 0xB0000022u);
}

TEST(AppMessages, TimingAnnouncing70EntriesKeeps64AndStopsBehindThe64th)
{
    // Bytes for 64 entries suffice although 70 are announced, because the count is cut before the
    // bytes are required.
    const std::vector<uint8_t> bytes = TimingReport(70, 64);
    ASSERT_EQ(bytes.size(), 16u + 12u * 64u);
    const ExactBytes exact(bytes, bytes.size());
    CQVMessage_Diag_Timing timing;
    const uint8_t* cursor = exact.begin();
    ASSERT_TRUE(timing.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.end());
    EXPECT_EQ(timing.GetCount(), 64);
    EXPECT_EQ(timing.GetEntry(63).id, 0x0100 + 63);
    EXPECT_EQ(timing.GetSize(), 16 + 12 * 64);

    // Fewer than 64 entries' bytes for a cut count fails.
    const std::vector<uint8_t> shorter = TimingReport(70, 63);
    const ExactBytes shortExact(shorter, shorter.size());
    CQVMessage_Diag_Timing refused;
    // One entry less leaves 772 bytes where the cut count needs 784, so the cut does not excuse
    // missing data.
    cursor = shortExact.begin();
    EXPECT_FALSE(refused.Deserialize(cursor, shortExact.end()));
}

TEST(AppMessages, MessageBehindATimingReportCutTo64IsFoundByTheLengthField)
{
    // All 70 entries are sent (856 bytes) and only 64 are read. Stepping on from
    // where the reader stopped would take entry 65 (id 0x0140, an unknown code)
    // for the next message; the length field leads to the warning instead.
    const std::vector<uint8_t> timing = TimingReport(70, 70);
    ASSERT_EQ(timing.size(), 856u);
    CQVContainerMessage container;
    // The warning has 18 bytes, and the two zeros appended as a separate piece pad it to 20. The
    // count passed is therefore 2, although three pieces are given.
    ASSERT_TRUE(
        ParseReceived(container, ReceivedContainer(2, {timing, HexBytes(kWarningNoText), Repeated(0, 2)})));
    ASSERT_EQ(container.GetMessages().GetCount(), 2u);
    const auto* parsedTiming = MessageAt<CQVMessage_Diag_Timing>(container, 0);
    ASSERT_NE(parsedTiming, nullptr);
    EXPECT_EQ(parsedTiming->GetCount(), 64);
    const auto* warning = MessageAt<CQVMessage_HM_Warning>(container, 1);
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning->GetTitle().GetText(), "Cpu");
}

TEST(AppMessages, ReplyMarkChoosesTheApplicationClass)
{
    // 0x48, 0xC8 and 0xFF have bits set where the marks lie. They are included to show that the
    // application number does not influence which class is chosen.
    for (uint32_t number : {0u, 8u, 0x48u, 0xC8u, 0xFFu})
    {
        SCOPED_TRACE(number);
        // The created message dies at the end of the statement, so the cast result may only be
        // tested for null here, never kept.
        EXPECT_NE(dynamic_cast<CQVMessage_APP_Generic*>(
                      CreateMessageForCode(MakeCode(kFamilyAPP, static_cast<uint8_t>(number))).get()),
                  nullptr);
        EXPECT_NE(
            dynamic_cast<CQVMessage_APP_Generic*>(
                CreateMessageForCode(MakeCode(kFamilyAPP, static_cast<uint8_t>(number), kRequestMark)).get()),
            nullptr);
        EXPECT_NE(
            dynamic_cast<CQVMessage_APP_Generic_Reply*>(
                CreateMessageForCode(MakeCode(kFamilyAPP, static_cast<uint8_t>(number), kReplyMark)).get()),
            nullptr);
    }
    // Number 2 has no class in these two families, and the result is null instead of some default
    // message. The samples above use number 1 in both.
    EXPECT_EQ(CreateMessageForCode(MakeCode(kFamilyHM, 2)), nullptr);
    EXPECT_EQ(CreateMessageForCode(MakeCode(kFamilyDiag, 2)), nullptr);
}

} // namespace

QVG::Span<const MessageSample> AppMessageSamples()
{
    // The span refers to the static array and copies nothing, so callers need not keep anything
    // alive.
    return kAppSamples;
}

} // namespace QVGTest
