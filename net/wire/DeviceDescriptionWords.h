#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"

#include <cstdint>

namespace QVG
{

/** The eight 32-bit words that describe a declared device, as the SM
    declarations, the enumeration and search replies and the LM declarations
    carry them (32 bytes, in this order on the wire). The names follow the
    device getters that report each word. A plain value; any thread. */
struct DeviceDescriptionWords
{
    static constexpr uint32_t kWireSize = 32;

    uint32_t deviceType = 0; ///< the device type word (bits 16-27 the device class)
    uint32_t deviceFlags = 0;
    uint32_t inputFlags = 0;
    uint32_t outputFlags = 0;
    uint32_t aggregateFlags = 0;
    uint32_t aggregateInputFlags = 0;
    uint32_t aggregateOutputFlags = 0;
    uint32_t groupMask = 0;
};

bool operator==(const DeviceDescriptionWords& a, const DeviceDescriptionWords& b) noexcept;
inline bool operator!=(const DeviceDescriptionWords& a, const DeviceDescriptionWords& b) noexcept { return !(a == b); }

/** Reads the 32-byte form; false (latched, words unchanged) when it is short. Any thread. */
bool ReadDeviceDescriptionWords(ByteReader& reader, DeviceDescriptionWords& words) noexcept;
/** Writes the 32-byte form; false (latched, nothing written) without room for all of it. Any thread. */
bool WriteDeviceDescriptionWords(ByteWriter& writer, const DeviceDescriptionWords& words) noexcept;

} // namespace QVG
