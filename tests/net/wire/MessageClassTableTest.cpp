/*
 * Exercises the lookup that turns a message code into a class, by walking the row lists that
 * MessageClassSources returns. One test sweeps codes to find any that two rows accept, another
 * calls the create function of each row, and a third pins how RowAccepts weighs marks and number
 * ranges. The last goes through CreateMessageForCode itself with two literal codes, one that has a
 * class and one that has none.
 */
#include "net/wire/CQVMessage_Generic.h"
#include "net/wire/MessageClassTable.h"

#include <gtest/gtest.h>

namespace
{

using QVG::MessageClassRow;
using QVG::MessageMarks;

TEST(MessageClassTable, NoTwoRowsClaimTheSameCode)
{
    // A row can accept several mark combinations, so each family and number is tried with neither
    // mark, each mark alone and both.
    const uint32_t markings[] = {0, QVG::kReplyMark, QVG::kRequestMark, QVG::kReplyMark | QVG::kRequestMark};
    bool used[256] = {};
    // This first pass notes which family bytes occur, which limits the sweep to 256 numbers times
    // 4 markings, 1024 codes, for each family in use.
    for (QVG::MessageClassSource source : QVG::MessageClassSources())
    {
        for (const MessageClassRow& row : source())
            used[row.family] = true;
    }
    for (uint32_t family = 0; family < 256; ++family)
    {
        if (!used[family])
            continue; // no row can claim a code of a family without rows
        for (uint32_t number = 0; number < 256; ++number)
        {
            for (uint32_t marks : markings)
            {
                const uint32_t code = QVG::MakeCode(static_cast<uint8_t>(family), static_cast<uint8_t>(number), marks);
                int claims = 0;
                for (QVG::MessageClassSource source : QVG::MessageClassSources())
                {
                    for (const MessageClassRow& row : source())
                        claims += QVG::RowAccepts(row, code) ? 1 : 0;
                }
                // Zero claims is fine, since a number may have no class. Two would leave it
                // ambiguous which class reads the code.
                ASSERT_LE(claims, 1) << std::hex << "code 0x" << code;
            }
        }
    }
}

TEST(MessageClassTable, EveryRowCreatesItsClass)
{
    for (QVG::MessageClassSource source : QVG::MessageClassSources())
    {
        for (const MessageClassRow& row : source())
        {
            // The casts make the values print as numbers, as a byte-sized integer would be
            // streamed as a character.
            SCOPED_TRACE(testing::Message() << "family " << int(row.family) << " number " << int(row.firstNumber));
            // This has to be an ASSERT because the pointer is called two lines down.
            ASSERT_NE(row.create, nullptr);
            EXPECT_LE(row.firstNumber, row.lastNumber);
            EXPECT_NE(row.create(), nullptr);
        }
    }
}

TEST(MessageClassTable, MarksChooseBetweenRequestAndReply)
{
    struct Case
    {
        MessageMarks marks;
        uint32_t codeMarks;
        bool accepted;
    };
    const uint32_t both = QVG::kReplyMark | QVG::kRequestMark;
    // A code with both marks counts as a request: kRequest needs the request mark and ignores the
    // reply mark, while kReply needs the reply mark alone. The two kReplyMark kinds look at the
    // reply mark only.
    const Case cases[] = {
        {MessageMarks::kRequest, QVG::kRequestMark, true},
        {MessageMarks::kRequest, both, true},
        {MessageMarks::kRequest, QVG::kReplyMark, false},
        {MessageMarks::kRequest, 0, false},
        {MessageMarks::kReply, QVG::kReplyMark, true},
        {MessageMarks::kReply, both, false},
        {MessageMarks::kReply, 0, false},
        {MessageMarks::kAny, 0, true},
        {MessageMarks::kAny, both, true},
        {MessageMarks::kReplyMarkSet, both, true},
        {MessageMarks::kReplyMarkSet, QVG::kRequestMark, false},
        {MessageMarks::kReplyMarkClear, QVG::kRequestMark, true},
        {MessageMarks::kReplyMarkClear, QVG::kReplyMark, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "marks " << int(c.marks) << " code marks 0x" << std::hex << c.codeMarks);
        // Number 23 lies inside 22 to 24 and the family matches, so the marks alone decide the
        // result. The null create is fine here because the row is only matched.
        const MessageClassRow row{QVG::kFamilySM, 22, 24, c.marks, nullptr};
        EXPECT_EQ(QVG::RowAccepts(row, QVG::MakeCode(QVG::kFamilySM, 23, c.codeMarks)), c.accepted);
    }
    // With kAny the marks drop out, leaving the range: both ends are inclusive, so 22 and 24 match
    // while 21 and 25 do not. Number 23 is in range but belongs to another family.
    const MessageClassRow range{QVG::kFamilySM, 22, 24, MessageMarks::kAny, nullptr};
    EXPECT_FALSE(QVG::RowAccepts(range, QVG::MakeCode(QVG::kFamilySM, 21)));
    EXPECT_TRUE(QVG::RowAccepts(range, QVG::MakeCode(QVG::kFamilySM, 22)));
    EXPECT_TRUE(QVG::RowAccepts(range, QVG::MakeCode(QVG::kFamilySM, 24)));
    EXPECT_FALSE(QVG::RowAccepts(range, QVG::MakeCode(QVG::kFamilySM, 25)));
    EXPECT_FALSE(QVG::RowAccepts(range, QVG::MakeCode(QVG::kFamilyLM, 23)));
}

TEST(MessageClassTable, TheTraysReplyTo242IsTheGenericReply)
{
    // The low byte 0xF2 is number 242 and the byte above it, 0x42, is the family.
    auto message = QVG::CreateMessageForCode(0x100242F2);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(dynamic_cast<QVG::CQVMessage_Generic_Reply*>(message.get()), nullptr);
    EXPECT_EQ(QVG::CreateMessageForCode(0x10020000), nullptr) << "the generic reply's own code has no family";
}

} // namespace
