#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/TransportAddress.h"

#include <cstdint>

// The two fixed-layout records that travel inside the device-search messages:
// the filter of the filtered device search and the position record of the
// find-first / find-next / find-previous device enumeration. Both are plain
// values that the search tasks, the enumeration contexts and the messages copy
// between them; copies take every field, the transport address included.
// Not thread-safe: one owner at a time.

namespace QVG
{

/** A required / excluded pair of 32-bit masks over one flag word of a device.
    A required mask of 0xFFFFFFFF asks for nothing. */
struct FilterMaskPair
{
    uint32_t required = 0;
    uint32_t excluded = 0;
};

constexpr bool operator==(const FilterMaskPair& a, const FilterMaskPair& b) noexcept
{
    return a.required == b.required && a.excluded == b.excluded;
}
constexpr bool operator!=(const FilterMaskPair& a, const FilterMaskPair& b) noexcept { return !(a == b); }

/** The filter of a filtered device search. The remote-device matcher decides
    what the fields mean when a device is tested against it.

    Wire form, 100 bytes, little-endian:
      0 mode | 2 zero | 4 first identity | 14 second identity | 24 value |
      28 six mask pairs (required first) | 76 type-flag required | 80 type-flag
      excluded | 84 device class | 88 minimum sub-device | 90 maximum sub-device |
      92 transport address */
class DeviceSearchFilter
{
public:
    static constexpr uint32_t kWireSize = 100;
    /** The 32-bit words from offset 28 to 88: six mask pairs, the type-flag pair, the device class. */
    static constexpr uint32_t kFilterWordCount = 15;
    static constexpr uint16_t kDefaultMode = 0xFFFF;
    /** A device class that matches every class. */
    static constexpr uint32_t kAnyClass = 0xFFFFFFFF;

    /** Mode 0xFFFF, every other field 0, transport address of kind none. */
    DeviceSearchFilter() noexcept = default;
    /** A filter from its values; words are the fifteen 32-bit filter words in
        wire order (six mask pairs, type-flag pair, device class). The second
        identity is null and the transport address of kind none. */
    DeviceSearchFilter(uint16_t filterMode, const QVNS::DeviceID& first, uint32_t filterValue,
                       const uint32_t (&words)[kFilterWordCount], uint16_t minimumSubDeviceNumber,
                       uint16_t maximumSubDeviceNumber) noexcept;
    DeviceSearchFilter(const DeviceSearchFilter&) noexcept = default;
    DeviceSearchFilter& operator=(const DeviceSearchFilter&) noexcept = default;
    /** The transport address's own destructor returns it to kind none. */
    ~DeviceSearchFilter() = default;

    /** Back to the defaults of the default constructor. */
    void Reset() noexcept { *this = DeviceSearchFilter(); }

    /** The fifteen filter words in wire order, out of and into the named fields. */
    void GetFilterWords(uint32_t (&words)[kFilterWordCount]) const noexcept;
    void SetFilterWords(const uint32_t (&words)[kFilterWordCount]) noexcept;

    /** Writes the 100-byte form; false (latched, nothing written) without room. */
    bool Serialize(ByteWriter& writer) const noexcept;
    /** As above on a cursor, which moves only on success. */
    bool Serialize(uint8_t*& cursor, uint8_t* end) const noexcept;
    /** Reads the 100-byte form. The filter always stands before at least one
        more byte of its message, so it needs more than 100 bytes before the end.
        On failure the filter returns to its defaults, the reader latches and the
        result is false. */
    bool Deserialize(ByteReader& reader) noexcept;
    /** As above on a cursor, which moves only on success. */
    bool Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept;

    uint16_t mode = kDefaultMode;
    QVNS::DeviceID firstIdentity;  ///< a field of all ones matches any value
    QVNS::DeviceID secondIdentity; ///< the search position: the device found last
    uint32_t value = 0;
    FilterMaskPair aggregateFlags;
    FilterMaskPair aggregateInputFlags;
    FilterMaskPair aggregateOutputFlags;
    FilterMaskPair deviceFlags;
    FilterMaskPair inputFlags;
    FilterMaskPair outputFlags;
    FilterMaskPair typeFlags; ///< over the flag bits of the device type word
    uint32_t deviceClass = 0; ///< kAnyClass: any class
    uint16_t minimumSubDevice = 0;
    uint16_t maximumSubDevice = 0;
    CTransportAddress transportAddress;
};

/** Equality over every field, the transport address included. */
bool operator==(const DeviceSearchFilter& a, const DeviceSearchFilter& b) noexcept;
inline bool operator!=(const DeviceSearchFilter& a, const DeviceSearchFilter& b) noexcept { return !(a == b); }

/** The position record of the device enumeration: what the enumeration asks
    for and where it stands. The network manager hands it back in each reply
    and the next request carries it on.

    Wire form, 73 bytes, little-endian:
      0 first identity | 10 second identity | 20 seven 32-bit values |
      48 first 16-bit | 50 second 16-bit | 52 first of the 32-bit pair |
      56 second of the pair | 60 third 16-bit | 62 fourth 16-bit |
      64 transport address | 72 flags */
class DeviceEnumerationRecord
{
public:
    static constexpr uint32_t kWireSize = 73;
    static constexpr uint32_t kValueCount = 7;
    static constexpr uint32_t kShortValueCount = 4;
    static constexpr uint32_t kPairValueCount = 2;

    /** Flag bits. The value constructor always sets kFlagBuilt; each of the
        others follows one of its boolean arguments. */
    static constexpr uint8_t kFlagWithMachineName = 0x01; ///< the reply carries the machine name
    static constexpr uint8_t kFlagWithName = 0x02;        ///< the reply carries the device's name
    static constexpr uint8_t kFlagThird = 0x04;
    static constexpr uint8_t kFlagFourth = 0x08;
    static constexpr uint8_t kFlagBuilt = 0x40;
    static constexpr uint8_t kFlagFifth = 0x80;

    /** Every field 0, transport address of kind none. */
    DeviceEnumerationRecord() noexcept = default;
    /** A record from its values: the first identity null, the 32-bit pair
        0xFFFFFFFF, the transport address of kind none, and the flags
        kFlagBuilt plus, in argument order, 0x01, 0x02, 0x04, 0x08 and 0x80 for
        the five booleans. */
    DeviceEnumerationRecord(const QVNS::DeviceID& second, const uint32_t (&recordValues)[kValueCount],
                            uint16_t firstShort, uint16_t secondShort, uint16_t thirdShort, uint16_t fourthShort,
                            bool withMachineName, bool withName, bool third, bool fourth, bool fifth) noexcept;
    DeviceEnumerationRecord(const DeviceEnumerationRecord&) noexcept = default;
    DeviceEnumerationRecord& operator=(const DeviceEnumerationRecord&) noexcept = default;
    /** The transport address's own destructor returns it to kind none. */
    ~DeviceEnumerationRecord() = default;

    /** Every field 0, transport address of kind none. */
    void Clear() noexcept { *this = DeviceEnumerationRecord(); }

    /** Writes the 73-byte form; false (latched, nothing written) without room. */
    bool Serialize(ByteWriter& writer) const noexcept;
    /** As above on a cursor, which moves only on success. */
    bool Serialize(uint8_t*& cursor, uint8_t* end) const noexcept;
    /** Reads the 73-byte form. Fewer than 73 bytes: the record is cleared, the
        reader latches and the result is false. */
    bool Deserialize(ByteReader& reader) noexcept;
    /** As above on a cursor, which moves only on success. */
    bool Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept;

    QVNS::DeviceID firstIdentity;
    QVNS::DeviceID secondIdentity;
    uint32_t values[kValueCount] = {};
    /** In wire order: offsets 48, 50, 60 and 62. */
    uint16_t shortValues[kShortValueCount] = {};
    /** Offsets 52 and 56. */
    uint32_t pairValues[kPairValueCount] = {};
    uint8_t flags = 0;
    CTransportAddress transportAddress;
};

/** Equality over every field, the transport address included. */
bool operator==(const DeviceEnumerationRecord& a, const DeviceEnumerationRecord& b) noexcept;
inline bool operator!=(const DeviceEnumerationRecord& a, const DeviceEnumerationRecord& b) noexcept { return !(a == b); }

} // namespace QVG
