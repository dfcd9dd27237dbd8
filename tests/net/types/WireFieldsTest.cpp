/*
 * Checks the readers and writers that turn the basic types into wire bytes, against hex written by
 * hand. One shared routine puts each type through writing, reading back and every possible
 * truncation, so a new type needs only its hex form and a starting value. Separate tests cover
 * what that routine cannot show: counts that claim too much, the UTF-16 limit, and the cursor
 * overloads, which move the caller's pointer only on success.
 */
#include "net/types/WireFields.h"

#include "tests/net/types/HexBytes.h"
#include "tests/net/types/UTF8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using QVG::ByteReader;
using QVG::ByteWriter;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;

// Compares by the type's own equality. The overloads below win for endpoints and UTF-8 texts,
// where that equality is not the check wanted.
template <class T>
bool Same(const T& a, const T& b)
{
    return a == b;
}
// Endpoint equality ignores the disabled flag, so it is compared separately here. Otherwise a
// reader that changed the flag would go unnoticed.
bool Same(const QVNS::Endpoint& a, const QVNS::Endpoint& b)
{
    return a == b && a.disabled == b.disabled;
}
// Compares contents only, so a text without a buffer equals an empty one that has a buffer.
bool Same(const QVNS::UTF8String& a, const QVNS::UTF8String& b)
{
    return QVGTest::Text(a) == QVGTest::Text(b);
}

/** Writes value and compares with the hex form, reads the hex form back from an
    exact-size buffer, and proves that every truncation fails, latches and
    leaves the target alone (texts: empty). */
template <class T>
void CheckWireForm(const char* label, const char* hex, const T& value, bool (*read)(ByteReader&, T&) noexcept,
                   bool (*write)(ByteWriter&, const T&) noexcept, const T& untouched)
{
    SCOPED_TRACE(label);
    const std::vector<uint8_t> bytes = HexBytes(hex);

    // Four spare bytes let an overlong write succeed and then show up in the offset check.
    std::vector<uint8_t> out(bytes.size() + 4, 0xEE);
    ByteWriter writer(out.data(), out.data() + out.size());
    ASSERT_TRUE(write(writer, value));
    ASSERT_EQ(writer.Offset(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(bytes.size())), bytes);
    // One byte less than needed must fail. The hex form may not be empty, or this end would lie
    // before the buffer.
    ByteWriter shortWriter(out.data(), out.data() + bytes.size() - 1);
    EXPECT_FALSE(write(shortWriter, value));
    EXPECT_FALSE(shortWriter.Ok());

    const ExactBytes exact(bytes, bytes.size());
    ByteReader reader(exact.begin(), exact.end());
    // Starts from untouched, so a field the bytes do not carry keeps the value given there.
    T readBack = untouched;
    ASSERT_TRUE(read(reader, readBack));
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_TRUE(Same(readBack, value));

    // Covers each length from 0 to one below the full form, so a ten-byte DeviceID is cut in ten
    // ways, including inside its fields.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        const ExactBytes truncated(bytes, n);
        ByteReader shortReader(truncated.begin(), truncated.end());
        T target = untouched;
        EXPECT_FALSE(read(shortReader, target));
        EXPECT_FALSE(shortReader.Ok());
        EXPECT_TRUE(Same(target, untouched));
    }
}

TEST(WireFields, FixedFormsReadAndWriteTheirHandComputedBytes)
{
    const QVNS::DeviceID id(0x000E, 0x0001, 0x12345678, 0x0002);
    const QVNS::DeviceID other(9, 9, 9, 9);
    CheckWireForm<QVNS::DeviceID>("DeviceID", "0E 00 01 00 78 56 34 12 02 00", id, &QVG::ReadDeviceID,
                                  &QVG::WriteDeviceID, other);

    QVNS::Endpoint endpoint(id, 0x0104);
    // The flag has to match the one in endpoint. The read starts from this value and leaves the
    // flag alone, so a 0 here would make the comparison after reading fail.
    QVNS::Endpoint disabledOther(9, 9, 9, 9, 9);
    disabledOther.disabled = 1;
    endpoint.disabled = 1; // not carried: the reader keeps the target's flag
    CheckWireForm<QVNS::Endpoint>("Endpoint", "0E 00 01 00 78 56 34 12 02 00 04 01", endpoint, &QVG::ReadEndpoint,
                                  &QVG::WriteEndpoint, disabledOther);

    // The value goes out as 34 12, the flag word as 00 08, and the eight further bytes follow in
    // index order.
    QVNS::Value value(0x1234, true);
    for (uint8_t i = 0; i < 8; ++i)
        value.extra[i] = static_cast<uint8_t>(i + 1);
    CheckWireForm<QVNS::Value>("Value", "34 12 00 08 01 02 03 04 05 06 07 08", value, &QVG::ReadValue,
                               &QVG::WriteValue, QVNS::Value(5, false));

    QVNS::SectionID section;
    // The 64-bit ID is written lowest byte first, and the index follows as FF FF.
    section.SetID(0x8877665544332211ull);
    section.index = QVNS::SectionID::kAnyIndex;
    CheckWireForm<QVNS::SectionID>("SectionID", "11 22 33 44 55 66 77 88 FF FF", section, &QVG::ReadSectionID,
                                   &QVG::WriteSectionID, QVNS::SectionID());

    QVNS::ParameterID parameter;
    parameter.kind = 2;
    parameter.endpoint = 3;
    // Number and whole-parameter index form 0xFFFFD000, written as 00 D0 FF FF.
    parameter.SetParameter(0xD000, QVNS::ParameterID::kWholeParameter);
    CheckWireForm<QVNS::ParameterID>("ParameterID: endpoint number first", "03 00 02 00 00 D0 FF FF", parameter,
                                     &QVG::ReadParameterID, &QVG::WriteParameterID, QVNS::ParameterID());

    QVNS::ControllerInfo info;
    info.target = QVNS::Endpoint(id, 4);
    // Each field gets its own repeated digit, so a swapped pair shows at once: 44 44 has to appear
    // behind 77 77.
    uint16_t* fields[] = {&info.f1, &info.f2, &info.f3, &info.f4, &info.f5, &info.f6, &info.f7, &info.f8};
    for (int i = 0; i < 8; ++i)
        *fields[i] = static_cast<uint16_t>(0x1111 * (i + 1));
    CheckWireForm<QVNS::ControllerInfo>("ControllerInfo: F4 behind F7",
                                        "0E 00 01 00 78 56 34 12 02 00 04 00 "
                                        "11 11 22 22 33 33 55 55 66 66 77 77 44 44 88 88",
                                        info, &QVG::ReadControllerInfo, &QVG::WriteControllerInfo,
                                        QVNS::ControllerInfo());
}

TEST(WireFields, TextsCarryACountAndNoTerminator)
{
    CheckWireForm<QVNS::UTF8String>("text", "03 00 61 62 63", QVNS::UTF8String("abc"), &QVG::ReadUTF8String,
                                    &QVG::WriteUTF8String, QVNS::UTF8String());
    CheckWireForm<QVNS::UTF8String>("empty text", "00 00", QVNS::UTF8String(), &QVG::ReadUTF8String,
                                    &QVG::WriteUTF8String, QVNS::UTF8String());

    QVG::UTF16Text text;
    const char16_t units[] = {u'A', u'\u00E9'};
    ASSERT_TRUE(text.Assign(units, 2));
    // The count is in units, not bytes: 2 units announce 4 bytes.
    CheckWireForm<QVG::UTF16Text>("UTF-16 text", "02 00 41 00 E9 00", text, &QVG::ReadUTF16Text,
                                  &QVG::WriteUTF16Text, QVG::UTF16Text());
}

TEST(WireFields, ATextShorterThanItsCountGivesFalseAndAnEmptyText)
{
    // Five bytes are announced and four are there. The previous text is dropped, not kept, while
    // the cursor stays in front of the count.
    const auto bytes = HexBytes("05 00 61 62 63 64");
    const ExactBytes exact(bytes, bytes.size());
    QVNS::UTF8String text("previous");
    const uint8_t* cursor = exact.begin();
    EXPECT_FALSE(QVG::ReadUTF8String(text, cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin());
    EXPECT_TRUE(text.IsEmpty());
}

TEST(WireFields, AUTF16CountAbove128FailsEvenWhenTheBytesAreThere)
{
    std::vector<uint8_t> bytes{129, 0};
    // All 258 bytes of the 129 units are present, so only the limit on the count can make the read
    // fail.
    bytes.resize(2 + 2 * 129, 0x41);
    ByteReader reader(bytes.data(), bytes.data() + bytes.size());
    QVG::UTF16Text text;
    EXPECT_FALSE(QVG::ReadUTF16Text(reader, text));
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(text.count, 0);

    const std::u16string many(129, u'x');
    QVG::UTF16Text tooLong;
    EXPECT_FALSE(tooLong.Assign(many.data(), 129));
    EXPECT_EQ(tooLong.count, 0);
}

TEST(WireFields, RequireEntriesRefusesALyingCountBeforeAnyAllocation)
{
    const std::vector<uint8_t> bytes(10, 0);
    ByteReader reader(bytes.data(), bytes.data() + bytes.size());
    // Zero entries need no bytes and pass, although a single entry of 12 would not fit into 10.
    // This has to run first, since the next call latches the reader.
    EXPECT_TRUE(QVG::RequireEntries(reader, 0, 12));
    // In 32 bits this product would wrap to 1 and seem to fit into the 10 bytes.
    EXPECT_FALSE(QVG::RequireEntries(reader, 0xFFFFFFFFu, 0xFFFFFFFFu)) << "computed without wrapping";
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.Position(), bytes.data());
}

TEST(WireFields, CursorFormsMoveOnlyOnSuccess)
{
    const auto bytes = HexBytes("0E 00 01 00 78 56 34 12 02 00 04 01");
    const ExactBytes exact(bytes, bytes.size());
    const uint8_t* cursor = exact.begin();
    QVNS::DeviceID id;
    ASSERT_TRUE(QVG::ReadDeviceID(id, cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin() + 10);
    QVNS::Endpoint endpoint;
    // Ten of the twelve bytes are used up, so the two left cannot hold an endpoint.
    EXPECT_FALSE(QVG::ReadEndpoint(endpoint, cursor, exact.end()));
    EXPECT_EQ(cursor, exact.begin() + 10);

    uint8_t out[12] = {};
    uint8_t* writeCursor = out;
    ASSERT_TRUE(QVG::WriteEndpoint(QVNS::Endpoint(id, 0x0104), writeCursor, out + sizeof out));
    EXPECT_EQ(writeCursor, out + 12);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), bytes);
    // The cursor already stands at the end, so the refused write must not move it.
    uint8_t* full = out + 12;
    EXPECT_FALSE(QVG::WriteValue(QVNS::Value(1, false), full, out + sizeof out));
    EXPECT_EQ(full, out + 12);
}

} // namespace
