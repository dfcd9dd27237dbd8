/*
 * Checks that a set of description words writes to and reads from its wire bytes, and that both
 * directions are all or nothing. One sample value and its hex text serve both tests, so writer and
 * reader are each held against fixed bytes and not just against one another.
 */
#include "net/wire/DeviceDescriptionWords.h"

#include "tests/net/types/HexBytes.h"
#include "tests/net/wire/SampleFields.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using QVG::ByteReader;
using QVG::ByteWriter;
using QVG::DeviceDescriptionWords;
using QVGTest::ExactBytes;
using QVGTest::HexBytes;

TEST(DeviceDescriptionWords, EightLittleEndianWordsInDeclarationOrder)
{
    const std::vector<uint8_t> expected = HexBytes(QVGTest::kSampleDescriptionWordsHex);
    ASSERT_EQ(expected.size(), DeviceDescriptionWords::kWireSize);

    // Four spare bytes let Offset() show that the writer stops at the wire size and not at the end
    // of its room.
    std::vector<uint8_t> out(expected.size() + 4, 0xEE);
    ByteWriter writer(out.data(), out.data() + out.size());
    ASSERT_TRUE(QVG::WriteDeviceDescriptionWords(writer, QVGTest::SampleDescriptionWords()));
    EXPECT_EQ(writer.Offset(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);

    const ExactBytes exact(expected, expected.size());
    ByteReader reader(exact.begin(), exact.end());
    DeviceDescriptionWords read;
    ASSERT_TRUE(QVG::ReadDeviceDescriptionWords(reader, read));
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(read, QVGTest::SampleDescriptionWords());
}

TEST(DeviceDescriptionWords, AShortFormFailsLatchedAndChangesNothing)
{
    const std::vector<uint8_t> bytes = HexBytes(QVGTest::kSampleDescriptionWordsHex);
    DeviceDescriptionWords untouched;
    // Marks the target, so that a reader which reset it on failure would be noticed too.
    untouched.groupMask = 0x55;
    // The cuts fall inside words and between them: with n = 4 the first word is complete and must
    // still be dropped.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        SCOPED_TRACE(n);
        const ExactBytes truncated(bytes, n);
        ByteReader reader(truncated.begin(), truncated.end());
        DeviceDescriptionWords target = untouched;
        EXPECT_FALSE(QVG::ReadDeviceDescriptionWords(reader, target));
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(target, untouched) << "no word of a short form is kept";

        std::vector<uint8_t> out(n, 0xEE);
        ByteWriter writer(out.data(), out.data() + out.size());
        EXPECT_FALSE(QVG::WriteDeviceDescriptionWords(writer, QVGTest::SampleDescriptionWords()));
        EXPECT_FALSE(writer.Ok());
        EXPECT_EQ(out, std::vector<uint8_t>(n, 0xEE)) << "no word is written without room for all";
    }
}

} // namespace
