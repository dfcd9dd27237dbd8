/*
 * Compares, reads and writes the eight description words as one unit. The read and write functions
 * both make sure of the full 32 bytes before touching a word, then walk the words in a fixed order
 * that the two lists must share.
 */
#include "net/wire/DeviceDescriptionWords.h"

#include <initializer_list>

namespace QVG
{

bool operator==(const DeviceDescriptionWords& a, const DeviceDescriptionWords& b) noexcept
{
    return a.deviceType == b.deviceType && a.deviceFlags == b.deviceFlags && a.inputFlags == b.inputFlags
        && a.outputFlags == b.outputFlags && a.aggregateFlags == b.aggregateFlags
        && a.aggregateInputFlags == b.aggregateInputFlags && a.aggregateOutputFlags == b.aggregateOutputFlags
        && a.groupMask == b.groupMask;
}

bool ReadDeviceDescriptionWords(ByteReader& reader, DeviceDescriptionWords& words) noexcept
{
    DeviceDescriptionWords read;
    if (!reader.Require(DeviceDescriptionWords::kWireSize))
        return false;
    // Eight words of 4 bytes use up exactly the 32 required above, so none of these reads runs
    // short.
    for (uint32_t* word : {&read.deviceType, &read.deviceFlags, &read.inputFlags, &read.outputFlags,
                           &read.aggregateFlags, &read.aggregateInputFlags, &read.aggregateOutputFlags,
                           &read.groupMask})
        reader.ReadU32(*word);
    words = read;
    return true;
}

bool WriteDeviceDescriptionWords(ByteWriter& writer, const DeviceDescriptionWords& words) noexcept
{
    // Checked for the whole form at once: with 20 bytes left five words would fit, yet none is
    // written.
    if (writer.Remaining() < DeviceDescriptionWords::kWireSize)
        return writer.WriteZeros(DeviceDescriptionWords::kWireSize); // latches, writes nothing
    for (uint32_t word : {words.deviceType, words.deviceFlags, words.inputFlags, words.outputFlags,
                          words.aggregateFlags, words.aggregateInputFlags, words.aggregateOutputFlags,
                          words.groupMask})
        writer.WriteU32(word);
    return writer.Ok();
}

} // namespace QVG
