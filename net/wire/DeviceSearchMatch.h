#pragma once

#include "net/types/DeviceTypes.h"
#include "net/wire/DeviceDescriptionWords.h"
#include "net/wire/DeviceSearchRecords.h"

#include <cstdint>

// How a device is tested against a search: the filter of the filtered
// search, the mask pairs of the enumeration, and the group masks. Plain
// functions over values; any thread.
namespace QVG
{

/** One required / excluded pair over a word: some required bit set (or a
    required mask of all ones) and no excluded bit. */
constexpr bool PassesMaskPair(const FilterMaskPair& pair, uint32_t word) noexcept
{
    return (pair.required == 0xFFFFFFFFu || (pair.required & word) != 0) && (pair.excluded & word) == 0;
}

/** Whether a container (or device) of one group mask reaches a host of
    another: either mask 0, either with the top bit, or a common bit. */
constexpr bool PassesGroupFilter(uint32_t containerMask, uint32_t hostMask) noexcept
{
    return containerMask == 0 || hostMask == 0 || ((containerMask | hostMask) & 0x80000000u) != 0 ||
           (containerMask & hostMask) != 0;
}

/** Whether the device (identity, parent, description words) matches the
    filter: identity by the mode's low byte (0 fields, all ones any; 1 root
    devices; 2 sub-devices of the first identity's device; 3 children of
    it), device class, sub-device range, the six mask pairs and the
    type-flag pair. */
bool MatchesSearchFilter(const DeviceSearchFilter& filter, const QVNS::DeviceID& id, const QVNS::DeviceID& parent,
                         const DeviceDescriptionWords& words) noexcept;

/** Whether the device matches an enumeration record: maker and model (its
    first two 16-bit values, 0xFFFF any), the (required, excluded) pairs of
    its first six 32-bit values over the aggregate, aggregate-input and
    aggregate-output flags, and its seventh value as a group mask. */
bool MatchesEnumerationRecord(const DeviceEnumerationRecord& record, const QVNS::DeviceID& id,
                              const DeviceDescriptionWords& words) noexcept;

} // namespace QVG
