/*
 * Checks the growable text class: ordering, number formatting, its length limit, overlapping
 * sources and copying. A text without a buffer differs from an empty text that has one, and
 * Compare and HasBuffer expose the difference although GetText gives null for both. Operations
 * that would pass the limit return false and leave the old text in place, so callers can go on
 * using it after a failure.
 */
#include "net/types/UTF8String.h"

#include "tests/net/types/UTF8Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

using QVGTest::Text;
using QVNS::UTF8String;

// One comparison with its expected sign. When withBuffer is false, mine is not used, and a null
// theirs stands for no text at all.
struct CompareCase
{
    const char* label;
    bool withBuffer; // false: a text that never had a buffer
    const char* mine;
    const char* theirs;
    int expected;
};

TEST(UTF8String, CompareSortsMissingTextsLastAndBytesAsSigned)
{
    // A missing text sorts behind every present one, even the empty one, and two missing texts are
    // equal. Bytes compare as signed, so 0xC3 counts as -61 and comes before 'A' (65).
    const CompareCase cases[] = {
        {"no buffer vs no text", false, nullptr, nullptr, 0},
        {"no buffer vs a text", false, nullptr, "abc", 1},
        {"no buffer vs empty text", false, nullptr, "", 1},
        {"abc vs no text", true, "abc", nullptr, -1},
        {"cleared vs no text", true, "", nullptr, -1},
        {"cleared vs empty text", true, "", "", 0},
        {"0xC3 vs A (signed bytes)", true, "\xC3", "A", -1},
        {"A vs 0xC3", true, "A", "\xC3", 1},
        {"prefix first", true, "ab", "abc", -1},
        {"longer after", true, "abc", "ab", 1},
        {"equal", true, "abc", "abc", 0},
        {"first difference decides", true, "abz", "aca", -1},
    };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        UTF8String text;
        if (c.withBuffer)
        {
            // Assigning "" still gives the text a buffer, which is what separates the cleared
            // cases from those without one.
            ASSERT_TRUE(text.AssignText(c.mine));
        }
        EXPECT_EQ(text.Compare(c.theirs), c.expected);
    }
}

TEST(UTF8String, FormattingAppendersProduceTheirExactForms)
{
    UTF8String text;
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Each byte becomes two lowercase digits and a blank, the last byte included.
    ASSERT_TRUE(text.AppendMAC(mac));
    EXPECT_EQ(Text(text), "00 1a 2b 3c 4d 5e ");

    text.Clear();
    ASSERT_TRUE(text.AppendDecimal(-5));
    ASSERT_TRUE(text.Append("|"));
    // The plain form has neither prefix nor padding, while the two sized forms add 0x and fill up
    // to eight or four digits.
    ASSERT_TRUE(text.AppendHex(0xABCu));
    ASSERT_TRUE(text.Append("|"));
    ASSERT_TRUE(text.AppendHex32(0xABCu));
    ASSERT_TRUE(text.Append("|"));
    ASSERT_TRUE(text.AppendHex16(0xABC));
    EXPECT_EQ(Text(text), "-5|abc|0x00000abc|0x0abc");

    // The magnitude 2147483648 does not fit into int32_t, so simply negating the value would
    // overflow.
    ASSERT_TRUE(text.AssignInt(INT32_MIN));
    EXPECT_EQ(Text(text), "-2147483648");
    ASSERT_TRUE(text.AssignInt(0));
    EXPECT_EQ(Text(text), "0");
}

TEST(UTF8String, ReplacePathSeparatorsNeedsABuffer)
{
    UTF8String text("a/b\\c");
    ASSERT_TRUE(text.ReplacePathSeparators());
    EXPECT_EQ(Text(text), "a-b-c");
    UTF8String none;
    EXPECT_FALSE(none.ReplacePathSeparators());
}

TEST(UTF8String, RefusesToPassItsLimitAndKeepsTheText)
{
    const std::string longest(UTF8String::kMaxLength, 'x');
    UTF8String text("keep");
    // The terminator behind c_str() makes kMaxLength + 1 bytes readable, so the limit alone causes
    // the refusal.
    EXPECT_FALSE(text.Assign(longest.c_str(), UTF8String::kMaxLength + 1));
    EXPECT_EQ(Text(text), "keep");
    // With the 4 bytes of "keep" the sum is kMaxLength + 1, one too many.
    EXPECT_FALSE(text.AppendBytes(longest.c_str(), UTF8String::kMaxLength - 3));
    EXPECT_EQ(Text(text), "keep") << "the sum would pass the limit";
    const std::string tooLong(UTF8String::kMaxLength + 1, 'y');
    EXPECT_FALSE(text.AssignText(tooLong.c_str()));
    EXPECT_EQ(Text(text), "keep");

    ASSERT_TRUE(text.Assign(longest.c_str(), UTF8String::kMaxLength));
    EXPECT_EQ(text.GetLength(), UTF8String::kMaxLength);
    EXPECT_EQ(text.GetCapacity(), 65535u);
    EXPECT_FALSE(text.Append("z"));
    EXPECT_EQ(text.GetLength(), UTF8String::kMaxLength);
}

TEST(UTF8String, AssignAndAppendSurviveTheirOwnBytes)
{
    UTF8String text("abcdef");
    // The source lies inside the text's own buffer, so the bytes must survive being moved or the
    // buffer being replaced.
    ASSERT_TRUE(text.Assign(text.GetText() + 2, 3));
    EXPECT_EQ(Text(text), "cde");
    ASSERT_TRUE(text.Append(text));
    EXPECT_EQ(Text(text), "cdecde");
    ASSERT_TRUE(text.AppendBytes(text.GetText(), text.GetLength()));
    EXPECT_EQ(Text(text), "cdecdecdecde");
}

TEST(UTF8String, CopiesAreDeepAndAssignOfNothingKeepsTheBuffer)
{
    UTF8String original("name");
    UTF8String copy(original);
    ASSERT_TRUE(original.Assign("NAME", 4));
    EXPECT_EQ(Text(copy), "name");
    EXPECT_NE(copy.GetText(), original.GetText());

    UTF8String empty;
    // Copying from a text without a buffer drops the target's buffer, unlike the Assign of nothing
    // below, which keeps it.
    copy = empty;
    EXPECT_FALSE(copy.HasBuffer());
    EXPECT_EQ(copy.GetText(), nullptr);

    ASSERT_TRUE(original.Assign(nullptr, 0));
    EXPECT_TRUE(original.IsEmpty());
    EXPECT_TRUE(original.HasBuffer());
    EXPECT_EQ(original.GetText(), nullptr) << "an empty text has no characters to give";

    UTF8String grown;
    ASSERT_TRUE(grown.Append("ab"));
    ASSERT_TRUE(grown.Append(UTF8String("cd")));
    EXPECT_EQ(Text(grown), "abcd");
    // Four characters need 5 bytes of capacity, one beyond the length.
    EXPECT_EQ(grown.GetCapacity(), 5u) << "growth allocates exactly what is needed";
}

} // namespace
