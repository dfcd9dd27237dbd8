/*
 * Works out item slots and relative value steps from the arguments alone, with no stored state.
 */
#include "host/devices/ParameterValues.h"

namespace QVMOXI
{
namespace ParameterValues
{

bool SlotOf(uint16_t index, uint16_t itemCount, uint16_t& slot) noexcept
{
    slot = 0;
    if (index == kEveryItem || itemCount == 0)
        return true;
    const uint16_t position = index == 0 ? 0 : static_cast<uint16_t>(index - 1);
    // With 3 items, index 3 gives slot 2, while index 4 fails and leaves slot at 0.
    if (position >= itemCount)
        return false;
    slot = position;
    return true;
}

uint16_t ApplyModifierStep(uint16_t stored, int16_t v, uint16_t mode) noexcept
{
    if (!IsRelative(mode))
        return static_cast<uint16_t>(v);
    // 32 bits let the sum pass either end before it is tested.
    const int32_t sum = static_cast<int32_t>(stored) + v;
    if (sum < 0)
        return mode == kModeWrap ? 0xFFFF : 0;
    if (sum > 0xFFFF)
        return mode == kModeWrap ? 0 : 0xFFFF;
    return static_cast<uint16_t>(sum);
}

} // namespace ParameterValues
} // namespace QVMOXI
