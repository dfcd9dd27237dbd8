/*
 * Pins the wire form of the search filter (100 bytes) and the enumeration record (73 bytes).
 * Values built by ValueFilter() and Built() go through Written() and are compared with hex text,
 * and the same text is read back through Deserialize. A failed read leaves the cursor where it was
 * and returns the object to its defaults, while a failed write leaves the buffer alone. The two
 * differ at the end of the input: a filter needs at least one byte behind it, a record may be the
 * last thing there.
 */
#include "net/wire/DeviceSearchRecords.h"

#include "tests/net/types/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using QVG::CTransportAddress;
using QVG::DeviceEnumerationRecord;
using QVG::DeviceSearchFilter;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;

// Serializes into a buffer with four bytes to spare and cuts it at the cursor, so a record that
// moves the cursor too far or too little also differs in length from the expected bytes. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
template <class Record>
std::vector<uint8_t> Written(const Record& record)
{
    std::vector<uint8_t> out(Record::kWireSize + 4, 0xA5);
    uint8_t* cursor = out.data();
    EXPECT_TRUE(record.Serialize(cursor, out.data() + out.size()));
    EXPECT_EQ(cursor - out.data(), static_cast<ptrdiff_t>(Record::kWireSize));
    out.resize(cursor - out.data());
    return out;
}

// --- Search filter --------------------------------------------------------------

const uint32_t kFilterWords[DeviceSearchFilter::kFilterWordCount] = {
    0xF0000001, 0xF0000002, 0xF0000003, 0xF0000004, 0xF0000005, 0xF0000006, 0xF0000007, 0xF0000008,
    0xF0000009, 0xF000000A, 0xF000000B, 0xF000000C, 0xF000000D, 0xF000000E, 0xF000000F};

// mode 0x8001, first identity (0x000E, 0x0001, 0x12345678, 0xFFFF), value
// 0xA1B2C3D4, the words above, sub-devices 2 to 16.
const char* const kValueFilterHex =
    "01 80 | 00 00 | 0E 00 01 00 78 56 34 12 FF FF | 00 00 00 00 00 00 00 00 00 00 | D4 C3 B2 A1 |"
    "01 00 00 F0 02 00 00 F0 | 03 00 00 F0 04 00 00 F0 | 05 00 00 F0 06 00 00 F0 |"
    "07 00 00 F0 08 00 00 F0 | 09 00 00 F0 0A 00 00 F0 | 0B 00 00 F0 0C 00 00 F0 |"
    "0D 00 00 F0 0E 00 00 F0 | 0F 00 00 F0 | 02 00 | 10 00 | 7F 00 00 00 00 00 00 00";

DeviceSearchFilter ValueFilter()
{
    // The second identity and the transport address are not passed, so they keep their null and
    // empty forms; tests that need them set them afterwards.
    return DeviceSearchFilter(0x8001, QVNS::DeviceID(0x000E, 0x0001, 0x12345678, 0xFFFF), 0xA1B2C3D4, kFilterWords,
                              2, 16);
}

// The mode takes bytes 0-1, and an empty address is not all zero: it starts with 0x7F at offset
// 92, which is why the zero fill stops there.
TEST(DeviceSearchFilter, DefaultWritesModeAllOnesZerosAndAnEmptyAddress)
{
    std::vector<uint8_t> expected = HexBytes("FF FF 00 00");
    expected.resize(92, 0x00);
    const auto address = HexBytes("7F 00 00 00 00 00 00 00");
    expected.insert(expected.end(), address.begin(), address.end());
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_EQ(Written(DeviceSearchFilter()), expected);
}

TEST(DeviceSearchFilter, ValuesLandAtTheirOffsets)
{
    EXPECT_EQ(Written(ValueFilter()), HexBytes(kValueFilterHex));
}

// Each word has its own number, so a swapped pair or a shifted index shows: index 6 holds
// 0xF0000007 and must arrive in deviceFlags.required.
TEST(DeviceSearchFilter, FilterWordsMapToTheNamedPairsInWireOrder)
{
    const DeviceSearchFilter filter = ValueFilter();
    EXPECT_EQ(filter.aggregateFlags.required, 0xF0000001u);
    EXPECT_EQ(filter.aggregateFlags.excluded, 0xF0000002u);
    EXPECT_EQ(filter.deviceFlags.required, 0xF0000007u);
    EXPECT_EQ(filter.outputFlags.excluded, 0xF000000Cu);
    EXPECT_EQ(filter.typeFlags.required, 0xF000000Du);
    EXPECT_EQ(filter.typeFlags.excluded, 0xF000000Eu);
    EXPECT_EQ(filter.deviceClass, 0xF000000Fu);
    EXPECT_TRUE(filter.secondIdentity.IsNull());
    EXPECT_EQ(filter.transportAddress.GetKind(), CTransportAddress::kKindNone);
}

TEST(DeviceSearchFilter, ReadsAReceivedFilterFollowedByItsMessage)
{
    // Second identity and an IPv4 address filled in, as a search position carries them.
    std::vector<uint8_t> bytes = HexBytes(kValueFilterHex);
    const auto second = HexBytes("23 00 45 00 01 00 00 00 03 00");
    const auto address = HexBytes("07 00 C0 A8 01 02 1F 90");
    // The second identity starts at 14, behind mode (2), two zero bytes and the first identity
    // (10); the address fills the last eight bytes, from 92.
    std::copy(second.begin(), second.end(), bytes.begin() + 14);
    std::copy(address.begin(), address.end(), bytes.begin() + 92);
    bytes.push_back(0x01); // the message's attempt number behind the filter

    const ExactBytes exact(bytes, bytes.size());
    const uint8_t* cursor = exact.begin();
    DeviceSearchFilter filter;
    ASSERT_TRUE(filter.Deserialize(cursor, exact.end()));
    // The cursor stops at 100 of 101 bytes, leaving the attempt number to the message.
    EXPECT_EQ(cursor, exact.begin() + 100);

    DeviceSearchFilter expected = ValueFilter();
    expected.secondIdentity = QVNS::DeviceID(0x23, 0x45, 1, 3);
    expected.transportAddress.Set(7, 0, {0xC0, 0xA8, 0x01, 0x02, 0x1F, 0x90});
    EXPECT_EQ(filter, expected);
}

TEST(DeviceSearchFilter, FilterThatEndsItsBytesFailsAndReturnsToDefaults)
{
    // All 100 bytes are there, but the filter never ends a message: refused.
    const std::vector<uint8_t> bytes = HexBytes(kValueFilterHex);
    // Nothing at all, one byte short, and complete with nothing behind it.
    for (size_t n : {size_t{0}, size_t{99}, size_t{100}})
    {
        SCOPED_TRACE(n);
        const ExactBytes exact(bytes, n);
        const uint8_t* cursor = exact.begin();
        DeviceSearchFilter filter = ValueFilter();
        // ValueFilter() has an empty address, so one is set here to prove that the failed read
        // clears it as well.
        filter.transportAddress.SetIPv4(0x0100007F, 0x901F);
        EXPECT_FALSE(filter.Deserialize(cursor, exact.end()));
        EXPECT_EQ(cursor, exact.begin());
        EXPECT_EQ(filter, DeviceSearchFilter());
    }
}

TEST(DeviceSearchFilter, CopiesTakeTheTransportAddress)
{
    DeviceSearchFilter original = ValueFilter();
    original.transportAddress.SetIPv4(0x0200A8C0, 0x1388);
    const DeviceSearchFilter copy(original);
    DeviceSearchFilter assigned;
    assigned = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(assigned, original);
    // Looks at the address without operator==, so the copy is proven even if the comparison passed
    // it over.
    EXPECT_EQ(assigned.transportAddress.GetKind(), CTransportAddress::kKindIPv4);
}

// With 99 bytes the room is one short of the 100 needed; the size must be checked before the first
// byte goes out.
TEST(DeviceSearchFilter, WriteWithoutRoomWritesNothing)
{
    std::vector<uint8_t> out(99, 0xA5);
    uint8_t* cursor = out.data();
    EXPECT_FALSE(ValueFilter().Serialize(cursor, out.data() + out.size()));
    EXPECT_EQ(cursor, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(99, 0xA5));
}

// --- Enumeration record ---------------------------------------------------------------

DeviceEnumerationRecord Built(bool b1, bool b2, bool b3, bool b4, bool b5)
{
    // This constructor takes no first identity, which stays null, and sets the 32-bit pair to all
    // ones. The four 16-bit values are split on the wire: two stand before that pair and two
    // behind it.
    return DeviceEnumerationRecord(QVNS::DeviceID(0x000E, 0x0002, 0x42, 0x0001),
                                   {0x10000001, 0x10000002, 0x10000003, 0x10000004, 0x10000005, 0x10000006,
                                    0x10000007},
                                   0x0101, 0x0202, 0x0303, 0x0404, b1, b2, b3, b4, b5);
}

// The first four booleans take bits 0x01 to 0x08 and the fifth jumps to 0x80. All five set give
// 0x40 | 0x0F | 0x80 = 0xCF, with 0x10 and 0x20 left clear.
TEST(DeviceEnumerationRecord, FlagsAlwaysCarry0x40AndOneBitPerBoolean)
{
    struct Case
    {
        bool b[5];
        uint8_t flags;
    };
    const Case cases[] = {
        {{false, false, false, false, false}, 0x40}, {{true, true, true, true, true}, 0xCF},
        {{true, false, false, false, false}, 0x41},  {{false, true, false, false, false}, 0x42},
        {{false, false, true, false, false}, 0x44},  {{false, false, false, true, false}, 0x48},
        {{false, false, false, false, true}, 0xC0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.flags));
        const DeviceEnumerationRecord record = Built(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]);
        EXPECT_EQ(record.flags, c.flags);
        EXPECT_EQ(Written(record).back(), c.flags) << "the flag byte ends the record";
    }
}

TEST(DeviceEnumerationRecord, ValuesLandAtTheirOffsets)
{
    // First identity null, the 32-bit pair all ones, flags 0x40 | 0x01 | 0x04 | 0x80.
    const auto expected = HexBytes(
        "00 00 00 00 00 00 00 00 00 00 | 0E 00 02 00 42 00 00 00 01 00 |"
        "01 00 00 10 02 00 00 10 03 00 00 10 04 00 00 10 05 00 00 10 06 00 00 10 07 00 00 10 |"
        "01 01 | 02 02 | FF FF FF FF | FF FF FF FF | 03 03 | 04 04 | 7F 00 00 00 00 00 00 00 | C5");
    const DeviceEnumerationRecord record = Built(true, false, true, false, true);
    EXPECT_EQ(Written(record), expected);

    const ExactBytes exact(expected, expected.size());
    const uint8_t* cursor = exact.begin();
    DeviceEnumerationRecord read;
    ASSERT_TRUE(read.Deserialize(cursor, exact.end()));
    // All 73 bytes are used up and the read still succeeds, unlike that of a filter.
    EXPECT_EQ(cursor, exact.end());
    EXPECT_EQ(read, record);
    // Index 2 is the first value behind the pair, at offset 60.
    EXPECT_EQ(read.shortValues[2], 0x0303);
    EXPECT_EQ(read.pairValues[1], 0xFFFFFFFFu);
}

// The default differs from a built record in more than its values: the pair is zero instead of all
// ones, and the flag byte, last of the 73, lacks 0x40.
TEST(DeviceEnumerationRecord, DefaultIsAllZeroWithAnEmptyAddress)
{
    std::vector<uint8_t> expected(64, 0x00);
    const auto tail = HexBytes("7F 00 00 00 00 00 00 00 00");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Written(DeviceEnumerationRecord()), expected);
}

TEST(DeviceEnumerationRecord, ShortReadFailsAndClearsTheRecord)
{
    DeviceEnumerationRecord record = Built(true, true, true, true, true);
    record.transportAddress.SetIPv4(0x0100007F, 0x901F);
    const std::vector<uint8_t> bytes = Written(record);
    // Only the flag byte is missing, yet the fields in front of it must not survive.
    const ExactBytes exact(bytes, 72);
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(record.Deserialize(cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin());
    EXPECT_EQ(record, DeviceEnumerationRecord());
    EXPECT_EQ(record.transportAddress.GetKind(), CTransportAddress::kKindNone);
}

TEST(DeviceEnumerationRecord, CopiesTakeEveryField)
{
    DeviceEnumerationRecord original = Built(false, true, false, true, false);
    // Built() leaves the first identity null and the address empty, so both are filled to give the
    // copy something to lose.
    original.firstIdentity = QVNS::DeviceID(1, 2, 3, 4);
    original.transportAddress.SetIPv4(0x0200A8C0, 0x1388);
    DeviceEnumerationRecord assigned;
    assigned = original;
    EXPECT_EQ(DeviceEnumerationRecord(original), original);
    EXPECT_EQ(assigned, original);
    // Comparing the bytes as well catches a field that operator== might leave out.
    EXPECT_EQ(Written(assigned), Written(original));
}

} // namespace
