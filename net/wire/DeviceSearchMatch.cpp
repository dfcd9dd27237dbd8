/*
 * Decides from a device's identity and description words whether it matches a search filter or an
 * enumeration record. MatchesSearchFilter is a chain in which the first failed test rejects the
 * device; MatchesEnumerationRecord applies a shorter set in one expression. Both rely on
 * PassesMaskPair, where a required mask of 0 passes no device and only all ones asks for nothing.
 */
#include "net/wire/DeviceSearchMatch.h"

namespace QVG
{

namespace
{

/** The type word's flag bits that the type-flag pair tests, and its class bits. */
constexpr uint32_t kTypeFlagBits = 0xF000FFFF;
// Complements kTypeFlagBits: the two masks share no bit and together cover the whole type word.
constexpr uint32_t kClassBits = 0x0FFF0000;
constexpr uint32_t kAll = 0xFFFFFFFF;

bool PassesIdentity(const DeviceSearchFilter& filter, const QVNS::DeviceID& id, const QVNS::DeviceID& parent) noexcept
{
    const QVNS::DeviceID& first = filter.firstIdentity;
    // Mode 0x0102 acts as 2. The default mode 0xFFFF gives 0xFF, which lands in the default case
    // and matches nothing.
    switch (filter.mode & 0xFF)
    {
    case 0:
        return (first.maker == 0xFFFF || first.maker == id.maker) && (first.model == 0xFFFF || first.model == id.model) &&
               (first.device == kAll || first.device == id.device) &&
               (first.subDevice == 0xFFFF || first.subDevice == id.subDevice);
    case 1:
        return id.subDevice == 0;
    case 2:
        return id.GetRootDeviceID() == first;
    case 3:
        return parent == first;
    default:
        return false;
    }
}

} // namespace

bool MatchesSearchFilter(const DeviceSearchFilter& filter, const QVNS::DeviceID& id, const QVNS::DeviceID& parent,
                         const DeviceDescriptionWords& words) noexcept
{
    if (!PassesIdentity(filter, id, parent))
        return false;
    // The filter's class is compared in place, unshifted: type word 0x80020001 gives 0x00020000,
    // and a filter class with bits outside kClassBits never matches.
    if (filter.deviceClass != DeviceSearchFilter::kAnyClass && (words.deviceType & kClassBits) != filter.deviceClass)
        return false;
    // Both ends are inclusive, so a range of 0 to 0 admits sub-device 0 alone.
    if (id.subDevice < filter.minimumSubDevice || id.subDevice > filter.maximumSubDevice)
        return false;
    const bool pairs = PassesMaskPair(filter.aggregateFlags, words.aggregateFlags) &&
                       PassesMaskPair(filter.aggregateInputFlags, words.aggregateInputFlags) &&
                       PassesMaskPair(filter.aggregateOutputFlags, words.aggregateOutputFlags) &&
                       PassesMaskPair(filter.deviceFlags, words.deviceFlags) &&
                       PassesMaskPair(filter.inputFlags, words.inputFlags) &&
                       PassesMaskPair(filter.outputFlags, words.outputFlags);
    if (!pairs)
        return false;
    // All ones must survive the masking. Cut down to 0xF000FFFF, a required mask would stop
    // meaning "nothing asked" and would demand a set flag bit.
    auto typeMask = [](uint32_t mask) { return mask == kAll ? mask : mask & kTypeFlagBits; };
    const FilterMaskPair typePair{typeMask(filter.typeFlags.required), typeMask(filter.typeFlags.excluded)};
    // The word is masked as well, so class bits cannot trip an excluded mask of all ones.
    return PassesMaskPair(typePair, words.deviceType & kTypeFlagBits);
}

bool MatchesEnumerationRecord(const DeviceEnumerationRecord& record, const QVNS::DeviceID& id,
                              const DeviceDescriptionWords& words) noexcept
{
    const uint16_t maker = record.shortValues[0];
    const uint16_t model = record.shortValues[1];
    const uint32_t* v = record.values;
    // Zero means opposite things here: in v[6] it passes every group mask, but as a required mask
    // in v[0], v[2] or v[4] it rejects every device.
    return (maker == 0xFFFF || maker == id.maker) && (model == 0xFFFF || model == id.model) &&
           PassesMaskPair({v[0], v[1]}, words.aggregateFlags) &&
           PassesMaskPair({v[2], v[3]}, words.aggregateInputFlags) &&
           PassesMaskPair({v[4], v[5]}, words.aggregateOutputFlags) && PassesGroupFilter(words.groupMask, v[6]);
}

} // namespace QVG
