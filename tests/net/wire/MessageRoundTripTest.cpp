/*
 * Runs each sample from AllMessageSamples through three checks: write and read back, read from
 * every shorter prefix, and travel through a container and its parser. All three get their bytes
 * from Written, which also holds GetSize to what Serialize really wrote. The first two create the
 * reading object with CreateMessageForCode, so a class without a table row fails even if its own
 * code is right.
 */
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/MessageClassTable.h"
#include "tests/net/types/HexBytes.h"
#include "tests/net/wire/MessageSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using QVG::CQVContainerMessage;
using QVG::CQVMessage_Generic;
using QVGTest::ExactBytes;
using QVGTest::MessageSample;

// Non-zero, so that stray zero bytes written behind a message are noticed.
constexpr uint8_t kGuard = 0xA5;

/** Serialises message into exactly GetSize bytes, with guard bytes behind them. */
std::vector<uint8_t> Written(const CQVMessage_Generic& message)
{
    const uint16_t size = message.GetSize();
    // An overrun of up to eight bytes lands in the guard area, where the loop below reports the
    // index.
    std::vector<uint8_t> buffer(size + 8u, kGuard);
    uint8_t* cursor = buffer.data();
    // EXPECT is needed here, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(message.Serialize(cursor));
    EXPECT_EQ(cursor - buffer.data(), size) << "GetSize must equal the bytes Serialize writes";
    for (size_t i = size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kGuard) << "wrote past its size at " << i;
    buffer.resize(size);
    return buffer;
}

uint32_t Le32(const std::vector<uint8_t>& b)
{
    // Bytes are promoted to int before shifting. Only the top one needs the cast, since 0x80 or
    // more shifted by 24 would not fit a signed int. Fewer than four bytes give 0.
    return b.size() < 4 ? 0 : b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

class MessageRoundTrip : public testing::TestWithParam<MessageSample>
{
};

TEST_P(MessageRoundTrip, SizeCodeAndBytesSurviveAReadBack)
{
    const MessageSample& sample = GetParam();
    const std::unique_ptr<CQVMessage_Generic> message = sample.make();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetCode(), sample.code);
    EXPECT_EQ(message->GetMinimumLength(), sample.minimumLength);

    const std::vector<uint8_t> bytes = Written(*message);
    // Protects the direct indexing below: the code takes bytes 0 to 3 and the length bytes 4 and
    // 5.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(Le32(bytes), sample.code) << "the head carries the code";
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), message->GetSize()) << "the length field carries GetSize";

    // The parser's table must know the class, and a read-back writes the same bytes.
    std::unique_ptr<CQVMessage_Generic> copy = QVG::CreateMessageForCode(sample.code);
    ASSERT_NE(copy, nullptr) << "no row of the message class table reads this code";
    const ExactBytes exact(bytes, bytes.size());
    const uint8_t* cursor = exact.begin();
    ASSERT_TRUE(copy->Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.end()) << "the reader reads what the writer wrote";
    EXPECT_EQ(copy->GetCode(), sample.code);
    EXPECT_EQ(copy->GetLength(), bytes.size());
    // Comparing a second write works for any class without knowing its fields: a value lost in
    // reading makes the bytes differ.
    EXPECT_EQ(Written(*copy), bytes);
}

TEST_P(MessageRoundTrip, TruncationsFailWithoutReadingPastTheEnd)
{
    const MessageSample& sample = GetParam();
    const std::vector<uint8_t> bytes = Written(*sample.make());
    ASSERT_LE(sample.minimumLength, bytes.size());
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        const ExactBytes truncated(bytes, n); // ASan flags any read past n
        std::unique_ptr<CQVMessage_Generic> copy = QVG::CreateMessageForCode(sample.code);
        ASSERT_NE(copy, nullptr);
        const uint8_t* cursor = truncated.begin();
        const bool parsed = copy->Deserialize(cursor, truncated.end());
        // NCM_Ping, for example, has a minimum of 20, a full size of 28 and no optional tail, so
        // each n from 0 to 27 must fail. With truncationMayParse set, lengths from the minimum
        // upwards may go either way.
        if (n < sample.minimumLength || !sample.truncationMayParse)
        {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(cursor, truncated.begin()) << "a failed read leaves the cursor";
        }
        else if (parsed)
        {
            EXPECT_LE(cursor, truncated.end());
        }
    }
}

TEST_P(MessageRoundTrip, TravelsThroughAContainerAndItsParser)
{
    const MessageSample& sample = GetParam();
    CQVContainerMessage sent;
    sent.SetFlags(0x4248);
    std::unique_ptr<CQVMessage_Generic> message = sample.make();
    // The bytes are taken before AddMessage, which receives the pointer by reference and may empty
    // it.
    const std::vector<uint8_t> bytes = Written(*message);
    ASSERT_EQ(sent.AddMessage(message), QVNS::kResultDone);
    const QVG::BlobRef blob = sent.Serialize();
    ASSERT_TRUE(blob);

    CQVContainerMessage received;
    // The parser gets a clone, which keeps blob as it was sent for the altered copy made below.
    ASSERT_TRUE(received.ParseHeader(blob->Clone()));
    ASSERT_TRUE(received.ParseMessages());
    ASSERT_EQ(received.GetMessages().GetCount(), 1u);
    EXPECT_EQ(Written(*received.GetMessages().GetFirst()), bytes);

    // A length field one byte short of the message is a truncation too.
    if (!sample.truncationMayParse)
    {
        QVG::BlobRef lying = blob->Clone();
        // The only message sits at the end, padded to a multiple of 4. One of 15 bytes takes 16,
        // so it starts 16 before the end, and its length field is at 4 and 5 from there.
        const uint32_t at = blob->GetSize() - QVG::AlignUp(static_cast<uint32_t>(bytes.size()), 4);
        const auto shorter = static_cast<uint16_t>(bytes.size() - 1);
        lying->GetBytes()[at + 4] = static_cast<uint8_t>(shorter);
        lying->GetBytes()[at + 5] = static_cast<uint8_t>(shorter >> 8);
        CQVContainerMessage liar;
        // Only the message's own length was changed, so the container header must still parse and
        // the failure must come from ParseMessages.
        ASSERT_TRUE(liar.ParseHeader(lying));
        EXPECT_FALSE(liar.ParseMessages());
    }
}

// GoogleTest appends this to the test name, so two samples must not share a name.
std::string SampleName(const testing::TestParamInfo<MessageSample>& sample)
{
    return sample.param.name;
}

// Each sample gives three tests, so a new row needs no test code here.
INSTANTIATE_TEST_SUITE_P(AllClasses, MessageRoundTrip, testing::ValuesIn(QVGTest::AllMessageSamples()), SampleName);

} // namespace
