#pragma once

#include <cstdint>

// The value rules that parameters share between what the application sets
// and what remote outputs send: where an item index lands, how a relative
// step ends past either end, which item a normalised position picks and the
// flags that travel with a value report. Pure functions, any thread.

namespace QVMOXI
{
namespace ParameterValues
{

/** Report flags the parameter adds to the caller's. */
constexpr uint16_t kFlagAboveLowerEnd = 0x0020;
constexpr uint16_t kFlagBelowUpperEnd = 0x0040;
constexpr uint16_t kFlagNoItemText = 0x4000;
/** The caller's flag that announces the value to a learning controller. */
constexpr uint16_t kFlagLearn = 0x8000;

/** Value modes of a received modifier or selector message. */
constexpr uint16_t kModeWrap = 1;
constexpr uint16_t kModeClamp = 2;

/** The index that names every item of a parameter. */
constexpr uint16_t kEveryItem = 0xFFFF;

/** The storage slot of a 1-based item index (0 stays 0) for a parameter of
    itemCount items (0: not indexed, one slot). False when the index lies
    past the items; kEveryItem gives slot 0 and true. */
bool SlotOf(uint16_t index, uint16_t itemCount, uint16_t& slot) noexcept;

/** Whether mode is one of the two relative modes. */
constexpr bool IsRelative(uint16_t mode) noexcept
{
    return mode == kModeWrap || mode == kModeClamp;
}

/** The value a modifier message leaves: v itself when absolute, else
    stored + v, where a result below 0 becomes 0xFFFF when wrapping and 0
    when clamped, and one above 0xFFFF becomes 0 when wrapping and 0xFFFF
    when clamped. */
uint16_t ApplyModifierStep(uint16_t stored, int16_t v, uint16_t mode) noexcept;

/** The item position a normalised value (0-0xFFFF) picks among count items. */
constexpr uint16_t NormalisedItem(uint16_t count, uint16_t position) noexcept
{
    return static_cast<uint16_t>((static_cast<uint32_t>(count) * position) >> 16);
}

/** The caller's flags with 0x20 unless value is 0 and 0x40 unless it is 0xFFFF. */
constexpr uint16_t ModifierReportFlags(uint16_t flags, uint16_t value) noexcept
{
    return static_cast<uint16_t>(flags | (value != 0 ? kFlagAboveLowerEnd : 0) |
                                 (value != 0xFFFF ? kFlagBelowUpperEnd : 0));
}

/** The caller's flags with 0x4000 without item text, 0x20 unless the value is
    the first item's and 0x40 unless it is the last item's. */
constexpr uint16_t SelectorReportFlags(uint16_t flags, bool hasText, bool isFirst, bool isLast) noexcept
{
    return static_cast<uint16_t>(flags | (hasText ? 0 : kFlagNoItemText) | (isFirst ? 0 : kFlagAboveLowerEnd) |
                                 (isLast ? 0 : kFlagBelowUpperEnd));
}

} // namespace ParameterValues
} // namespace QVMOXI
