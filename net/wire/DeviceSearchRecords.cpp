/*
 * Converts the search filter and the enumeration record to and from their fixed wire layouts. The
 * cursor overloads wrap the ByteWriter and ByteReader ones and take over the new position once
 * those succeed. Reads fill a local value that replaces the object only when complete; a failed
 * read does not keep the old contents but returns the object to its defaults. The filter's mask
 * words and class go through ForEachFilterWord for every access, so copying, comparing, writing
 * and reading share one order.
 */
#include "net/wire/DeviceSearchRecords.h"

#include "net/types/WireFields.h"

#include <initializer_list>

namespace QVG
{

namespace
{

// The filter words in wire order: six mask pairs (required first), the
// type-flag pair, the device class.
template <class Filter, class Word>
void ForEachFilterWord(Filter& filter, Word&& visit) noexcept
{
    // The pointer type is deduced, so one template serves const filters (get, write) and mutable
    // ones (set, read). Seven pairs and the class make 7 * 2 + 1 = 15 visits, which must equal
    // kFilterWordCount, because the callers index arrays of that size without a bounds check.
    for (auto* pair : {&filter.aggregateFlags, &filter.aggregateInputFlags, &filter.aggregateOutputFlags,
                       &filter.deviceFlags, &filter.inputFlags, &filter.outputFlags, &filter.typeFlags})
    {
        visit(pair->required);
        visit(pair->excluded);
    }
    visit(filter.deviceClass);
}

} // namespace

DeviceSearchFilter::DeviceSearchFilter(uint16_t filterMode, const QVNS::DeviceID& first, uint32_t filterValue,
                                       const uint32_t (&words)[kFilterWordCount], uint16_t minimumSubDeviceNumber,
                                       uint16_t maximumSubDeviceNumber) noexcept
    : mode(filterMode), firstIdentity(first), value(filterValue), minimumSubDevice(minimumSubDeviceNumber),
      maximumSubDevice(maximumSubDeviceNumber)
{
    // Runs after the member defaults are in place and overwrites all seven pairs and the class.
    SetFilterWords(words);
}

void DeviceSearchFilter::GetFilterWords(uint32_t (&words)[kFilterWordCount]) const noexcept
{
    uint32_t i = 0;
    ForEachFilterWord(*this, [&](const uint32_t& word) { words[i++] = word; });
}

void DeviceSearchFilter::SetFilterWords(const uint32_t (&words)[kFilterWordCount]) noexcept
{
    uint32_t i = 0;
    // By the visiting order words[0] becomes aggregateFlags.required, words[12] and words[13] the
    // type-flag pair, and words[14] the device class.
    ForEachFilterWord(*this, [&](uint32_t& word) { word = words[i++]; });
}

bool DeviceSearchFilter::Serialize(ByteWriter& writer) const noexcept
{
    if (writer.Remaining() < kWireSize)
        return writer.WriteZeros(kWireSize); // latches the failure, writes nothing
    writer.WriteU16(mode);
    // Fills offsets 2 and 3, which keeps the first identity at offset 4.
    writer.WriteU16(0);
    WriteDeviceID(writer, firstIdentity);
    WriteDeviceID(writer, secondIdentity);
    writer.WriteU32(value);
    ForEachFilterWord(*this, [&](const uint32_t& word) { writer.WriteU32(word); });
    writer.WriteU16(minimumSubDevice);
    writer.WriteU16(maximumSubDevice);
    // The fields so far take 4 + 20 + 4 + 60 + 4 = 92 bytes, which leaves 8 of the 100 for the
    // address.
    return transportAddress.Serialize(writer) && writer.Ok();
}

bool DeviceSearchFilter::Serialize(uint8_t*& cursor, uint8_t* end) const noexcept
{
    ByteWriter writer(cursor, end);
    if (!Serialize(writer))
        return false;
    cursor = writer.Position();
    return true;
}

bool DeviceSearchFilter::Deserialize(ByteReader& reader) noexcept
{
    // The filter never ends its message (the attempt number follows it), so
    // a filter that reaches the very end is refused.
    DeviceSearchFilter read;
    // Exactly 100 remaining bytes fail and 101 pass. The extra byte is only asked for, not read,
    // and stays for whatever follows the filter.
    if (!reader.Require(kWireSize + 1))
    {
        Reset();
        return false;
    }
    reader.ReadU16(read.mode);
    // The two zero bytes are passed over without a check, so other values there do not fail the
    // read.
    reader.Skip(2);
    ReadDeviceID(reader, read.firstIdentity);
    ReadDeviceID(reader, read.secondIdentity);
    reader.ReadU32(read.value);
    ForEachFilterWord(read, [&](uint32_t& word) { reader.ReadU32(word); });
    reader.ReadU16(read.minimumSubDevice);
    reader.ReadU16(read.maximumSubDevice);
    // The address reports its own result, so it is tested next to the reader's state; either
    // failure discards everything gathered in read.
    if (!read.transportAddress.Deserialize(reader) || !reader.Ok())
    {
        Reset();
        return false;
    }
    *this = read;
    return true;
}

bool DeviceSearchFilter::Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept
{
    ByteReader reader(cursor, end);
    if (!Deserialize(reader))
        return false;
    // Ends up just past the filter's 100 bytes, in front of the extra byte that the length check
    // asked for.
    cursor = reader.Position();
    return true;
}

bool operator==(const DeviceSearchFilter& a, const DeviceSearchFilter& b) noexcept
{
    // Flattening both filters lets one loop cover every mask pair and the class, and a word added
    // to ForEachFilterWord and kFilterWordCount is compared without a change here.
    uint32_t wordsA[DeviceSearchFilter::kFilterWordCount];
    uint32_t wordsB[DeviceSearchFilter::kFilterWordCount];
    a.GetFilterWords(wordsA);
    b.GetFilterWords(wordsB);
    for (uint32_t i = 0; i < DeviceSearchFilter::kFilterWordCount; ++i)
    {
        if (wordsA[i] != wordsB[i])
            return false;
    }
    return a.mode == b.mode && a.firstIdentity == b.firstIdentity && a.secondIdentity == b.secondIdentity
        && a.value == b.value && a.minimumSubDevice == b.minimumSubDevice
        && a.maximumSubDevice == b.maximumSubDevice && a.transportAddress == b.transportAddress;
}

DeviceEnumerationRecord::DeviceEnumerationRecord(const QVNS::DeviceID& second,
                                                 const uint32_t (&recordValues)[kValueCount], uint16_t firstShort,
                                                 uint16_t secondShort, uint16_t thirdShort, uint16_t fourthShort,
                                                 bool withMachineName, bool withName, bool third, bool fourth,
                                                 bool fifth) noexcept
    : secondIdentity(second), shortValues{firstShort, secondShort, thirdShort, fourthShort},
      pairValues{0xFFFFFFFF, 0xFFFFFFFF}
{
    // An array parameter cannot initialize an array member directly, hence the copy in the body.
    for (uint32_t i = 0; i < kValueCount; ++i)
        values[i] = recordValues[i];
    // Set whatever the arguments are, so a built record differs from a cleared one even when all
    // its values are 0. With only withMachineName and fifth true the result is 0x40 | 0x01 | 0x80
    // = 0xC1.
    flags = kFlagBuilt;
    flags |= withMachineName ? kFlagWithMachineName : 0;
    flags |= withName ? kFlagWithName : 0;
    flags |= third ? kFlagThird : 0;
    flags |= fourth ? kFlagFourth : 0;
    flags |= fifth ? kFlagFifth : 0;
}

bool DeviceEnumerationRecord::Serialize(ByteWriter& writer) const noexcept
{
    if (writer.Remaining() < kWireSize)
        return writer.WriteZeros(kWireSize); // latches the failure, writes nothing
    WriteDeviceID(writer, firstIdentity);
    WriteDeviceID(writer, secondIdentity);
    for (uint32_t word : values)
        writer.WriteU32(word);
    // The 32-bit pair sits between the second and third 16-bit values on the wire, so shortValues
    // cannot go out in one loop. Deserialize repeats this split.
    writer.WriteU16(shortValues[0]);
    writer.WriteU16(shortValues[1]);
    writer.WriteU32(pairValues[0]);
    writer.WriteU32(pairValues[1]);
    writer.WriteU16(shortValues[2]);
    writer.WriteU16(shortValues[3]);
    transportAddress.Serialize(writer);
    // The flags are the 73rd byte, at offset 72: 20 for the identities, 28 for the values, 4 + 8 +
    // 4 for the shorts and the pair, 8 for the address.
    return writer.WriteU8(flags);
}

bool DeviceEnumerationRecord::Serialize(uint8_t*& cursor, uint8_t* end) const noexcept
{
    ByteWriter writer(cursor, end);
    if (!Serialize(writer))
        return false;
    cursor = writer.Position();
    return true;
}

bool DeviceEnumerationRecord::Deserialize(ByteReader& reader) noexcept
{
    DeviceEnumerationRecord read;
    // Unlike the filter, the record may end its message: exactly 73 bytes are enough.
    if (!reader.Require(kWireSize))
    {
        // The position held before the call is lost, so a caller that still needs it must keep a
        // copy.
        Clear();
        return false;
    }
    ReadDeviceID(reader, read.firstIdentity);
    ReadDeviceID(reader, read.secondIdentity);
    for (uint32_t& word : read.values)
        reader.ReadU32(word);
    reader.ReadU16(read.shortValues[0]);
    reader.ReadU16(read.shortValues[1]);
    reader.ReadU32(read.pairValues[0]);
    reader.ReadU32(read.pairValues[1]);
    reader.ReadU16(read.shortValues[2]);
    reader.ReadU16(read.shortValues[3]);
    read.transportAddress.Deserialize(reader);
    reader.ReadU8(read.flags);
    // One test after the last field is enough because a failure latches in the reader.
    if (!reader.Ok())
    {
        Clear();
        return false;
    }
    *this = read;
    return true;
}

bool DeviceEnumerationRecord::Deserialize(const uint8_t*& cursor, const uint8_t* end) noexcept
{
    ByteReader reader(cursor, end);
    if (!Deserialize(reader))
        return false;
    cursor = reader.Position();
    return true;
}

bool operator==(const DeviceEnumerationRecord& a, const DeviceEnumerationRecord& b) noexcept
{
    for (uint32_t i = 0; i < DeviceEnumerationRecord::kValueCount; ++i)
    {
        if (a.values[i] != b.values[i])
            return false;
    }
    for (uint32_t i = 0; i < DeviceEnumerationRecord::kShortValueCount; ++i)
    {
        if (a.shortValues[i] != b.shortValues[i])
            return false;
    }
    // All flag bits count, kFlagBuilt included, so records that agree in everything else but that
    // bit are unequal.
    return a.firstIdentity == b.firstIdentity && a.secondIdentity == b.secondIdentity
        && a.pairValues[0] == b.pairValues[0] && a.pairValues[1] == b.pairValues[1] && a.flags == b.flags
        && a.transportAddress == b.transportAddress;
}

} // namespace QVG
