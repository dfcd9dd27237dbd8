/*
 * Checks the bounded cursors that read and write wire bytes. A cursor stops at its end, stays put
 * on a failed step and then refuses further steps, so a caller may test Ok() once after several
 * reads.
 */
#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

TEST(ByteReader, ReadsLittleEndianFieldsAndLatchesAShortRead)
{
    // Two bytes give 0x1234 and four give 0x12345678, which leaves 0xAA alone, one byte too few
    // for ReadU16.
    const std::array<uint8_t, 7> bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
    QVG::ByteReader reader(bytes.data(), bytes.data() + bytes.size());
    uint16_t word = 0;
    uint32_t dword = 0;
    ASSERT_TRUE(reader.ReadU16(word));
    ASSERT_TRUE(reader.ReadU32(dword));
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(dword, 0x12345678u);

    const uint8_t* before = reader.Position();
    EXPECT_FALSE(reader.ReadU16(word));
    EXPECT_EQ(reader.Position(), before);
    uint8_t byte = 0;
    EXPECT_FALSE(reader.ReadU8(byte)) << "a failure latches even when one byte remains";
    EXPECT_FALSE(reader.Ok());
}

TEST(ByteReader, AlignsFromItsBaseAndBoundsSubReaders)
{
    const std::array<uint8_t, 8> bytes{1, 0, 0, 0, 2, 3, 4, 5};
    // Alignment counts from the first argument: offset 1 moves to 4, Sub(2) takes 2 and 3, and the
    // parent keeps 4 and 5.
    QVG::ByteReader reader(bytes.data(), bytes.data() + 1, bytes.data() + bytes.size());
    ASSERT_TRUE(reader.Align(4));
    EXPECT_EQ(reader.Offset(), 4u);
    QVG::ByteReader sub = reader.Sub(2);
    uint16_t word = 0;
    ASSERT_TRUE(sub.ReadU16(word));
    EXPECT_EQ(word, 0x0302);
    EXPECT_FALSE(sub.ReadU8(*reinterpret_cast<uint8_t*>(&word)));
    EXPECT_EQ(reader.Remaining(), 2u);
    // Asking for three of two bytes latches the parent too.
    EXPECT_FALSE(reader.Sub(3).Ok());
    EXPECT_FALSE(reader.Ok());
}

TEST(ByteWriter, RefusesToPassItsEndAndPadsWithZeros)
{
    std::array<uint8_t, 6> bytes{};
    bytes.fill(0xEE);
    QVG::ByteWriter writer(bytes.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(writer.WriteU8(0x01));
    ASSERT_TRUE(writer.Align(4));
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_FALSE(writer.WriteU32(0xDEADBEEF));
    EXPECT_EQ(bytes[4], 0xEE) << "a refused write writes nothing";
    // One byte would still fit at offset 4, but the refused four-byte write has latched.
    EXPECT_FALSE(writer.WriteU8(0));
    EXPECT_EQ(QVG::AlignUp(1419, 4), 1420u);
}

} // namespace
