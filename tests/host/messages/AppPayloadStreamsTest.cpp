/*
 * Checks the byte layout and the limits of the payload writer and reader. The writer tests pin
 * alignment, little-endian order, growth of the block and the refusal at the 16-bit limit by
 * comparing bytes, lengths and capacities. The reader tests feed in either the writer's own output
 * or hand-written hex, so padding has to agree on both sides and a field that does not fit must
 * leave the offset alone.
 */
#include "host/messages/AppPayloadStreams.h"

#include "tests/host/messages/MessageTestSupport.h"

#include <gtest/gtest.h>

namespace QVMOXI
{
namespace
{

using test::Bytes;
using test::Hex;

// Copies the bytes instead of pointing at them, so a result taken before the writer grows can
// still be compared afterwards.
Bytes Written(const CAppPayloadWriter& writer)
{
    return Bytes(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST(AppPayloadWriterTest, FieldsAreAlignedAndLittleEndian)
{
    CAppPayloadWriter writer;
    EXPECT_EQ(writer.GetCapacity(), 64);
    // Reserve and Commit are driven by hand to leave the end at the odd offset 1. WriteU16 then
    // has to add a pad byte, which gives the leading 00 00 in the expected bytes.
    ASSERT_TRUE(writer.Reserve(1, 0) != nullptr);
    writer.Commit(writer.GetData() + 1);
    ASSERT_TRUE(writer.WriteU16(0x1234));                         // pads to 2
    ASSERT_TRUE(writer.WriteU32Pair(0x11223344, 0x55667788));      // pads to 4
    ASSERT_TRUE(writer.WriteDeviceAddress(QVNS::DeviceID(14, 3, 0x01020304, 2)));
    const uint16_t five[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(writer.WriteFiveU16(five));
    EXPECT_EQ(Written(writer), Hex("00 00 3412 44332211 88776655 0e00 0300 04030201 0200 0100 0200 0300 0400 0500"));
}

TEST(AppPayloadWriterTest, GrowsBy256AndKeepsWhatWasWritten)
{
    CAppPayloadWriter writer;
    for (uint16_t i = 0; i < 30; ++i)
        ASSERT_TRUE(writer.WriteU16(i));
    ASSERT_EQ(writer.GetLength(), 60);
    const Bytes before = Written(writer);
    QVNS::ControllerInfo info;
    info.target = QVNS::Endpoint(14, 1, 7, 0, 2);
    info.f1 = 0xAAAA;
    // The record takes 28 bytes: 60 + 28 = 88 exceeds the capacity of 64, so one step of 256 makes
    // it 320.
    ASSERT_TRUE(writer.WriteEndpointRecord(info));
    EXPECT_EQ(writer.GetCapacity(), 320);
    EXPECT_EQ(writer.GetLength(), 88);
    EXPECT_EQ(Bytes(writer.GetData(), writer.GetData() + 60), before);
    EXPECT_EQ(writer.GetRequiredSize(), 88u);
}

TEST(AppPayloadWriterTest, RefusesToGrowPast65535Bytes)
{
    CAppPayloadWriter writer;
    uint32_t written = 0;
    PayloadRecord20 record;
    record.wide = 0x0102030405060708ull;
    while (writer.WriteRecord20(record))
    {
        written += 20;
        // Stops the test if the writer keeps accepting records, since the loop has no other bound.
        ASSERT_LT(written, 70000u);
    }
    // The field that failed left the block as it was, below the 16-bit limit.
    EXPECT_EQ(writer.GetLength(), written);
    EXPECT_LE(writer.GetCapacity(), 0xFFFF);
    EXPECT_GT(written, 65000u);
    // A refused 20-byte record can still leave a few bytes free, so two-byte fields fill the rest
    // until one of them is refused too.
    for (int i = 0; i < 200 && writer.WriteU16(1); ++i)
        written += 2;
    EXPECT_FALSE(writer.WriteU16(1));
    EXPECT_EQ(writer.GetLength(), written);
    EXPECT_LE(writer.GetCapacity(), 0xFFFF);
    EXPECT_EQ(writer.Reset(), 64);
    EXPECT_EQ(writer.GetLength(), 0);
    EXPECT_TRUE(writer.WriteU16(1));
}

TEST(AppPayloadReaderTest, ReadsWhatTheWriterWrote)
{
    CAppPayloadWriter writer;
    PayloadRecord20 record;
    record.device = QVNS::DeviceID(14, 3, 99, 1);
    record.value = 7;
    record.wide = 0x1122334455667788ull;
    QVNS::ControllerInfo info;
    info.target = QVNS::Endpoint(14, 1, 7, 0, 2);
    info.f4 = 4;
    // The single 16-bit value leaves the offset at 2, so any padding the writer adds for the wider
    // fields has to be skipped by the reader as well.
    ASSERT_TRUE(writer.WriteU16(5));
    ASSERT_TRUE(writer.WriteRecord20(record));
    ASSERT_TRUE(writer.WriteEndpoint(QVNS::Endpoint(1, 2, 3, 4, 5)));
    ASSERT_TRUE(writer.WriteEndpointRecord(info));
    auto reader = CAppPayloadReader::Create(writer.GetData(), writer.GetLength());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->ReadU16(), 5);
    PayloadRecord20 readRecord;
    ASSERT_TRUE(reader->ReadRecord20(readRecord));
    EXPECT_EQ(readRecord, record);
    QVNS::Endpoint endpoint;
    ASSERT_TRUE(reader->ReadEndpoint(endpoint));
    EXPECT_EQ(endpoint, QVNS::Endpoint(1, 2, 3, 4, 5));
    QVNS::ControllerInfo readInfo;
    ASSERT_TRUE(reader->ReadEndpointRecord(readInfo));
    EXPECT_EQ(readInfo, info);
    // Past the end ReadU16 gives 0, which a caller cannot tell from a stored zero.
    EXPECT_EQ(reader->ReadU16(), 0);
}

TEST(AppPayloadReaderTest, AFieldThatDoesNotFitReadsNothingAndKeepsTheOffset)
{
    const Bytes bytes = Hex("0100 0203 0405 0607 0809 0a");
    auto reader = CAppPayloadReader::Create(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->ReadU16(), 1);
    // 11 bytes less the 2 already read leave 9, one short of the 10 that a device address or five
    // 16-bit values take.
    ASSERT_EQ(reader->GetLength() - reader->GetOffset(), 9);
    QVNS::DeviceID device(1, 1, 1, 1);
    EXPECT_FALSE(reader->ReadDeviceAddress(device));
    EXPECT_EQ(device, QVNS::DeviceID(1, 1, 1, 1));
    EXPECT_EQ(reader->GetOffset(), 2);
    QVNS::SectionID section;
    EXPECT_FALSE(reader->ReadDeviceAddressRecord(section));
    uint16_t five[5] = {};
    EXPECT_FALSE(reader->ReadFiveU16(five));
    EXPECT_EQ(reader->Peek(10), nullptr);
    ASSERT_NE(reader->Peek(9), nullptr);
    EXPECT_EQ(reader->Peek(9)[0], 0x02);
    EXPECT_EQ(reader->GetOffset(), 2);
    EXPECT_EQ(reader->ReadU16(), 0x0302);
}

TEST(AppPayloadReaderTest, OddOffsetsAlignBeforeReading)
{
    const Bytes bytes = Hex("01 ff 3412");
    auto reader = CAppPayloadReader::Create(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(reader);
    EXPECT_NE(reader->Peek(1), nullptr);
    EXPECT_EQ(reader->ReadU16(), 0xFF01);
    EXPECT_EQ(reader->ReadU16(), 0x1234);
    // 0x10000 is one more than a 16-bit length can hold, so no reader is created. A null pointer
    // with length 0 is accepted as an empty payload.
    EXPECT_EQ(CAppPayloadReader::Create(bytes.data(), 0x10000), nullptr);
    EXPECT_NE(CAppPayloadReader::Create(nullptr, 0), nullptr);
}

} // namespace
} // namespace QVMOXI
