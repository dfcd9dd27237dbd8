/*
 * Builds containers from hex text and checks which messages the parser keeps and whether it
 * reports success. Container joins a header and the message bytes, Parse runs ParseHeader and then
 * ParseMessages over a blob, and the tests look at both results and at the list left in the
 * container. The announced count and the messages are given separately, so a test can make them
 * disagree. Parsed holds plain pointers into the container's list, so the container must outlive
 * it.
 */
#include "net/wire/CQVContainerMessage.h"

#include "tests/net/wire/WireFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using QVG::CQVContainerMessage;
using QVG::CQVMessage_Generic;
using QVG::CQVMessage_Generic_Reply;
using QVGTest::ExactBlob;
using QVGTest::HexBytes;
using QVGTest::ReceivedContainer;

// The tray's generic reply to LM 242: transaction id 0x1234, status 5, 19 bytes and one pad byte.
const char* const kReplyA = "F2 42 02 10 13 00 | 34 12 | 0E 00 01 00 78 56 34 12 00 00 | 05 | 00";
// The same reply, transaction id 0x1235, status 6.
const char* const kReplyB = "F2 42 02 10 13 00 | 35 12 | 0E 00 01 00 78 56 34 12 00 00 | 06 | 00";
// A reply whose length field (24) covers five bytes more than its reader reads.
const char* const kLongerReply = "F2 42 02 10 18 00 | 34 12 | 0E 00 01 00 78 56 34 12 00 00 | 05 | EE EE EE EE EE";

/** A network-manager container announcing count messages, followed by the hex messages. */
std::vector<uint8_t> Container(uint8_t count, const std::vector<std::string>& messages)
{
    // With no messages passed, this yields the 24-byte header alone. The count goes in as given
    // and is not compared with messages.size().
    std::vector<uint8_t> bytes = ReceivedContainer(count, {});
    for (const std::string& message : messages)
    {
        // The bars in the hex text add no bytes: two 20-byte replies behind the header make 64.
        const std::vector<uint8_t> part = HexBytes(message.c_str());
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Outcome of one parse. messages stays false when the header has already failed, and list must not
// be used once the same container has parsed again.
struct Parsed
{
    bool header = false;
    bool messages = false;
    std::vector<const CQVMessage_Generic*> list;
};

// Offers the parser the first n bytes of the container, so a caller can cut it at a chosen place.
Parsed Parse(CQVContainerMessage& container, const std::vector<uint8_t>& bytes, size_t n)
{
    Parsed result;
    result.header = container.ParseHeader(ExactBlob(bytes, n));
    if (result.header)
        result.messages = container.ParseMessages();
    // The list is read after a failure too, because messages ahead of the bad one are kept.
    for (const CQVMessage_Generic* m = container.GetMessages().GetFirst(); m != nullptr; m = m->GetNext())
        result.list.push_back(m);
    return result;
}

Parsed Parse(CQVContainerMessage& container, const std::vector<uint8_t>& bytes)
{
    return Parse(container, bytes, bytes.size());
}

// Gives back a default reply when the cast fails, so the calling test records the mismatch and
// goes on without following a null pointer.
const CQVMessage_Generic_Reply& AsReply(const CQVMessage_Generic* message)
{
    const auto* reply = dynamic_cast<const CQVMessage_Generic_Reply*>(message);
    EXPECT_NE(reply, nullptr);
    // Static, so the returned reference is still valid after the call.
    static const CQVMessage_Generic_Reply kNone;
    return reply != nullptr ? *reply : kNone;
}

TEST(ParseMessages, ReadsEachMessageIntoTheClassOfItsCode)
{
    CQVContainerMessage container;
    const Parsed parsed = Parse(container, Container(2, {kReplyA, kReplyB}));
    ASSERT_TRUE(parsed.header);
    ASSERT_TRUE(parsed.messages);
    ASSERT_EQ(parsed.list.size(), 2u);
    const CQVMessage_Generic_Reply& first = AsReply(parsed.list[0]);
    // The code bytes F2 42 02 10 are read low byte first: number F2 (242), family 42, reply mark
    // 02, then 10.
    EXPECT_EQ(first.GetCode(), 0x100242F2u);
    EXPECT_EQ(first.GetLength(), 19);
    EXPECT_EQ(first.GetTransactionID(), 0x1234);
    EXPECT_EQ(first.GetRequester(), QVNS::DeviceID(0x000E, 0x0001, 0x12345678, 0));
    EXPECT_EQ(first.GetStatus(), 5);
    EXPECT_EQ(AsReply(parsed.list[1]).GetTransactionID(), 0x1235);
    EXPECT_EQ(AsReply(parsed.list[1]).GetStatus(), 6);
}

// Mended: the next message lies behind the length field, not behind the bytes
// the reader consumed (which would read EE EE EE EE as the next code).
TEST(ParseMessages, TheNextMessageFollowsTheLengthFieldNotTheBytesConsumed)
{
    CQVContainerMessage container;
    // The first message starts at byte 24 and is 24 bytes long, so the second starts at 48,
    // although the reader stops at 43.
    const Parsed parsed = Parse(container, Container(2, {kLongerReply, kReplyB}));
    ASSERT_TRUE(parsed.messages);
    ASSERT_EQ(parsed.list.size(), 2u);
    EXPECT_EQ(AsReply(parsed.list[0]).GetLength(), 24);
    EXPECT_EQ(AsReply(parsed.list[0]).GetStatus(), 5);
    EXPECT_EQ(AsReply(parsed.list[1]).GetTransactionID(), 0x1235);
    EXPECT_EQ(AsReply(parsed.list[1]).GetStatus(), 6);
}

TEST(ParseMessages, AnnouncedMessagesThatAreMissingEndTheParseByWhereTheBytesEnd)
{
    CQVContainerMessage container;
    // The count of 3 works as an upper limit: after two replies the parse stands at byte 64,
    // exactly the end.
    Parsed parsed = Parse(container, Container(3, {kReplyA, kReplyB}));
    EXPECT_TRUE(parsed.messages) << "the bytes end on a message boundary";
    EXPECT_EQ(parsed.list.size(), 2u);

    // A head needs 6 bytes, 4 of code and 2 of length. The same container is parsed again and is
    // expected to list two messages, not four, so a new header has to drop the old list.
    parsed = Parse(container, Container(3, {kReplyA, kReplyB, "00 00 00 00"}));
    EXPECT_FALSE(parsed.messages) << "four bytes are no head";
    EXPECT_EQ(parsed.list.size(), 2u) << "the messages before it stay";
}

TEST(ParseMessages, LyingOrShortLengthsFail)
{
    struct Case
    {
        const char* label;
        const char* message;
        // Messages expected in the list when the bad one stands alone.
        size_t kept;
    };
    // The rows differ from kReplyA in the length field: 0x40 claims 64 bytes where 20 are present,
    // 4 is less than the 6-byte head, 0 would not move past the message, and 0x12 is 18 where this
    // class needs 19.
    const Case cases[] = {
        {"length beyond the bytes", "F2 42 02 10 40 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00", 0},
        {"length below the head", "F2 42 02 10 04 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00", 0},
        {"length 0", "F2 42 02 10 00 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00", 0},
        {"length below the class's minimum", "F2 42 02 10 12 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CQVContainerMessage container;
        Parsed parsed = Parse(container, Container(1, {c.message}));
        ASSERT_TRUE(parsed.header);
        EXPECT_FALSE(parsed.messages);
        EXPECT_EQ(parsed.list.size(), c.kept);

        parsed = Parse(container, Container(2, {kReplyA, c.message}));
        EXPECT_FALSE(parsed.messages);
        EXPECT_EQ(parsed.list.size(), 1u) << "the message before it stays";
    }
}

TEST(ParseMessages, UnknownCodesStopTheParse)
{
    struct Case
    {
        const char* label;
        const char* code;
    };
    // In the third byte 02 marks a reply and 04 a request. LM 242 is known with mark 02, as
    // kReplyA shows, so in its row the missing mark alone makes the code unknown.
    const Case cases[] = {
        {"unknown family", "01 77 02 10"},
        {"unknown LM number", "99 42 02 10"},
        {"LM 242 without request or reply mark", "F2 42 00 10"},
        {"SM 1 without request or reply mark", "01 23 00 10"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Length 19 and the body are those of a good reply, which leaves the code as the reason to
        // refuse.
        const std::string message = std::string(c.code) + " 13 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00";
        CQVContainerMessage container;
        const Parsed parsed = Parse(container, Container(1, {message}));
        ASSERT_TRUE(parsed.header);
        EXPECT_FALSE(parsed.messages);
        EXPECT_TRUE(parsed.list.empty());
    }
}

TEST(ParseMessages, ASecondCallReturnsTheFirstCallsResultAndLeavesTheListAlone)
{
    const std::string unknown = "01 77 02 10 13 00 34 12 0E 00 01 00 78 56 34 12 00 00 05 00";
    struct Case
    {
        const char* label;
        std::vector<std::string> messages;
        // Expected result of both ParseMessages calls.
        bool whole;
    };
    const Case cases[] = {
        {"both known", {kReplyA, kReplyB}, true},
        {"the second unknown", {kReplyA, unknown}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CQVContainerMessage container;
        const Parsed parsed = Parse(container, Container(2, c.messages));
        ASSERT_TRUE(parsed.header);
        ASSERT_EQ(parsed.messages, c.whole);
        // Guards parsed.list[0] below. In the failing case kReplyA is still listed.
        ASSERT_FALSE(parsed.list.empty());
        EXPECT_EQ(container.ParseMessages(), c.whole) << "the second call";
        // A second pass over the bytes would append the messages again and raise this count.
        EXPECT_EQ(container.GetMessages().GetCount(), parsed.list.size());
        EXPECT_EQ(container.GetMessages().GetFirst(), parsed.list[0]);
    }
}

TEST(ParseMessages, NothingToReadIsSuccessButNoHeaderIsNot)
{
    CQVContainerMessage container;
    // The count rules over the bytes: a whole reply follows the header and is left unread.
    Parsed parsed = Parse(container, Container(0, {kReplyA}));
    EXPECT_TRUE(parsed.messages);
    EXPECT_TRUE(parsed.list.empty()) << "the count says none";

    parsed = Parse(container, Container(1, {}));
    EXPECT_TRUE(parsed.messages) << "the first message would start at the end";

    // No ParseHeader came before, and that is a failure, not an empty container.
    CQVContainerMessage fresh;
    EXPECT_FALSE(fresh.ParseMessages());
}

TEST(ParseMessages, EveryTruncationFailsUnlessItEndsOnAMessage)
{
    const std::vector<uint8_t> bytes = Container(2, {kReplyA, kReplyB});
    ASSERT_EQ(bytes.size(), 64u);
    // Starts at 24 because that is the size of the header. A missing pad byte is accepted, which
    // is why 43 passes as well as 44; at 45 a second head has begun, and the parse fails.
    for (size_t n = 24; n <= bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        // 24: header only; 43, 44: the first reply without or with its pad; 63, 64: both.
        const bool boundary = n == 24 || n == 43 || n == 44 || n == 63 || n == 64;
        CQVContainerMessage container;
        const Parsed parsed = Parse(container, bytes, n);
        // Cutting the messages leaves the header result alone, so a failure below comes from
        // ParseMessages.
        ASSERT_TRUE(parsed.header);
        EXPECT_EQ(parsed.messages, boundary);
    }
}

} // namespace
