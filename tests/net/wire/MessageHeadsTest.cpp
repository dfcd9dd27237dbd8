/*
 * Pins the byte layout of the transaction head and the plain head against literal little-endian
 * bytes. The 18-byte transaction head is written once and then read from every prefix of those
 * bytes, which covers success and failure in one loop. The 6-byte plain head is peeked, read, and
 * finally refused by a writer with too little room.
 */
#include "net/wire/MessageCodes.h"
#include "net/wire/MessageHeads.h"

#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using QVG::ByteReader;
using QVG::ByteWriter;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;

TEST(MessageHeads, TransactionHeadLaysOutCodeLengthIdAndRequester)
{
    // The parts are 4 bytes of code, 2 of length, 2 of transaction and 10 of requester, 18 in all.
    // Length 46 is 0x2E and so becomes 2E 00.
    const auto expected = HexBytes("01 23 04 10 | 2E 00 | 34 12 | 0E 00 01 00 78 56 34 12 02 00");
    std::vector<uint8_t> out(18);
    ByteWriter writer(out.data(), out.data() + out.size());
    ASSERT_TRUE(QVG::WriteTransactionHead(writer, 0x10042301, 46, 0x1234, QVNS::DeviceID(14, 1, 0x12345678, 2)));
    EXPECT_EQ(out, expected);

    for (size_t n = 0; n <= expected.size(); ++n)
    {
        SCOPED_TRACE(n);
        const ExactBytes exact(expected, n);
        ByteReader reader(exact.begin(), exact.end());
        // The sevens differ from all values in the head, so an output touched by a failed read
        // shows up.
        uint32_t code = 7;
        uint16_t length = 7, transaction = 7;
        QVNS::DeviceID requester(7, 7, 7, 7);
        const bool read = QVG::ReadTransactionHead(reader, code, length, transaction, requester);
        EXPECT_EQ(read, n == expected.size());
        if (read)
        {
            EXPECT_EQ(code, 0x10042301u);
            EXPECT_EQ(length, 46);
            EXPECT_EQ(transaction, 0x1234);
            EXPECT_EQ(requester, QVNS::DeviceID(14, 1, 0x12345678, 2));
        }
        else
        {
            EXPECT_EQ(code, 7u) << "outputs stay on failure";
            EXPECT_EQ(requester, QVNS::DeviceID(7, 7, 7, 7));
        }
    }
}

TEST(MessageHeads, PlainHeadPeekDoesNotMove)
{
    const auto bytes = HexBytes("F3 42 00 10 06 00");
    ByteReader reader(bytes.data(), bytes.data() + bytes.size());
    uint32_t code = 0;
    uint16_t length = 0;
    ASSERT_TRUE(QVG::PeekPlainHead(reader, code, length));
    EXPECT_EQ(reader.Position(), bytes.data());
    // This reads the same six bytes the peek saw, which works only if the peek left the position
    // alone.
    ASSERT_TRUE(QVG::ReadPlainHead(reader, code, length));
    EXPECT_EQ(code, QVG::MakeCode(QVG::kFamilyLM, 0xF3));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(reader.Remaining(), 0u);
    // Five bytes are one short of the head, so the write has to report failure.
    std::vector<uint8_t> out(5);
    ByteWriter writer(out.data(), out.data() + out.size());
    EXPECT_FALSE(QVG::WritePlainHead(writer, code, length));
}

} // namespace
