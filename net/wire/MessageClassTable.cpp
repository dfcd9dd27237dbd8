/*
 * Turns a received message code into a new, default-constructed message of the matching class.
 * CreateMessageForCode asks FindMessageClass for a row; that walks the sources in array order,
 * returns the first row RowAccepts agrees to, and the row's factory then builds the object.
 * Nothing here keeps mutable state.
 */
#include "net/wire/MessageClassTable.h"

#include "net/wire/CQVMessage_Generic.h"

namespace QVG
{

namespace
{

// The families' row sources. A new family adds its function here, once.
constexpr MessageClassSource kMessageClassSources[] = {
    &FrameworkMessageClasses,
    &NCMMessageClasses,
    &LMMessageClasses,
    &AppMessageClasses,
    &SMSearchMessageClasses,
    &SMControlMessageClasses,
    &SMDeviceInfoMessageClasses,
};

} // namespace

Span<const MessageClassSource> MessageClassSources() noexcept
{
    return kMessageClassSources;
}

bool RowAccepts(const MessageClassRow& row, uint32_t code) noexcept
{
    const uint8_t number = GetCodeNumber(code);
    // Both ends of the range count, so a row from 18 to 18 accepts number 18 alone.
    if (GetCodeFamily(code) != row.family || number < row.firstNumber || number > row.lastNumber)
        return false;
    switch (row.marks)
    {
    case MessageMarks::kAny:
        return true;
    case MessageMarks::kRequest:
        return HasRequestMark(code);
    case MessageMarks::kReply:
        // A code with both marks is a request; one with neither is unknown.
        return !HasRequestMark(code) && HasReplyMark(code);
    case MessageMarks::kReplyMarkSet:
        return HasReplyMark(code);
    case MessageMarks::kReplyMarkClear:
        return !HasReplyMark(code);
    }
    // Reached only when marks holds none of the enumerators; such a row accepts nothing.
    return false;
}

const MessageClassRow* FindMessageClass(uint32_t code) noexcept
{
    for (MessageClassSource source : MessageClassSources())
    {
        for (const MessageClassRow& row : source())
        {
            if (RowAccepts(row, code))
                return &row;
        }
    }
    return nullptr;
}

std::unique_ptr<CQVMessage_Generic> CreateMessageForCode(uint32_t code) noexcept
{
    const MessageClassRow* row = FindMessageClass(code);
    // An unknown code and a row without a factory both give null.
    if (row == nullptr || row->create == nullptr)
        return nullptr;
    return row->create();
}

} // namespace QVG
