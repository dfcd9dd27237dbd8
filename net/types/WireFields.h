#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <cstdint>

// Wire forms of the value types as every message carries them. All fields are
// little-endian and unaligned: the messages decide where padding goes.
//
// Each reader reads through a QVG::ByteReader: it checks that its whole form
// remains first, and on a shortfall the reader latches its failure, nothing
// moves and the target stays as it was (texts become empty). Each writer
// writes through a QVG::ByteWriter and fails, latching, when the form does
// not fit. The cursor-and-end forms wrap the pair in a reader or writer and
// move the cursor only on success. Any thread; the values belong to the caller.

namespace QVG
{

constexpr uint32_t kDeviceIDWireSize = 10;       ///< B, M, D, m
constexpr uint32_t kEndpointWireSize = 12;       ///< DeviceID, endpoint number
constexpr uint32_t kValueWireSize = 12;          ///< value, flags, 8 further bytes
constexpr uint32_t kSectionIDWireSize = 10;      ///< 64-bit id, index
constexpr uint32_t kParameterIDWireSize = 8;     ///< endpoint number, kind, 32-bit number
constexpr uint32_t kControllerInfoWireSize = 28; ///< Endpoint, F1 F2 F3 F5 F6 F7 F4 F8

/** A UTF-16 text of at most kMaxUnits code units, as the interface entries
    of the network manager's tray carry it. Fixed storage: nothing to allocate. */
struct UTF16Text
{
    static constexpr uint16_t kMaxUnits = 128;

    uint16_t count = 0;
    char16_t units[kMaxUnits] = {};

    /** Sets the text; false, text unchanged, for more than kMaxUnits units. */
    bool Assign(const char16_t* source, uint16_t n) noexcept;
};

bool operator==(const UTF16Text& a, const UTF16Text& b) noexcept;
inline bool operator!=(const UTF16Text& a, const UTF16Text& b) noexcept { return !(a == b); }

/** Bytes of a text's wire form (16-bit byte count, the bytes, no terminator). */
inline uint32_t TextWireSize(const QVNS::UTF8String& text) noexcept { return 2u + text.GetLength(); }
/** Bytes of a UTF-16 text's wire form (16-bit count, 2 bytes per code unit). */
inline uint32_t UTF16TextWireSize(const UTF16Text& text) noexcept { return 2u + 2u * text.count; }

/** True when count entries of entrySize bytes each remain; computed in 64 bits
    and checked before the caller allocates, so a lying count in received bytes
    fails (latching) instead of causing a huge allocation or a read past the end. */
bool RequireEntries(ByteReader& reader, uint32_t count, uint32_t entrySize) noexcept;

// DeviceID, 10 bytes.
bool ReadDeviceID(ByteReader& reader, QVNS::DeviceID& id) noexcept;
bool WriteDeviceID(ByteWriter& writer, const QVNS::DeviceID& id) noexcept;
bool ReadDeviceID(QVNS::DeviceID& id, const uint8_t*& cursor, const uint8_t* end) noexcept;
bool WriteDeviceID(const QVNS::DeviceID& id, uint8_t*& cursor, uint8_t* end) noexcept;

// Endpoint, 12 bytes; the disabled flag is not carried and the reader leaves it as it was.
bool ReadEndpoint(ByteReader& reader, QVNS::Endpoint& endpoint) noexcept;
bool WriteEndpoint(ByteWriter& writer, const QVNS::Endpoint& endpoint) noexcept;
bool ReadEndpoint(QVNS::Endpoint& endpoint, const uint8_t*& cursor, const uint8_t* end) noexcept;
bool WriteEndpoint(const QVNS::Endpoint& endpoint, uint8_t*& cursor, uint8_t* end) noexcept;

// Value, 12 bytes in memory order.
bool ReadValue(ByteReader& reader, QVNS::Value& value) noexcept;
bool WriteValue(ByteWriter& writer, const QVNS::Value& value) noexcept;
bool ReadValue(QVNS::Value& value, const uint8_t*& cursor, const uint8_t* end) noexcept;
bool WriteValue(const QVNS::Value& value, uint8_t*& cursor, uint8_t* end) noexcept;

/** Text: frees the text's buffer, reads the 16-bit byte count and, when that many
    bytes remain, copies them with a terminator. Too few bytes, no memory: false
    and an empty text. */
bool ReadUTF8String(ByteReader& reader, QVNS::UTF8String& text) noexcept;
/** Text: 16-bit byte count, then the bytes without a terminator. */
bool WriteUTF8String(ByteWriter& writer, const QVNS::UTF8String& text) noexcept;
bool ReadUTF8String(QVNS::UTF8String& text, const uint8_t*& cursor, const uint8_t* end) noexcept;
bool WriteUTF8String(const QVNS::UTF8String& text, uint8_t*& cursor, uint8_t* end) noexcept;

// SectionID, 10 bytes: the 64-bit id (low word first), the index.
bool ReadSectionID(ByteReader& reader, QVNS::SectionID& section) noexcept;
bool WriteSectionID(ByteWriter& writer, const QVNS::SectionID& section) noexcept;

// ParameterID, 8 bytes: endpoint number first, then kind and the 32-bit number
// (whose low half is the parameter number and high half the item index).
bool ReadParameterID(ByteReader& reader, QVNS::ParameterID& parameter) noexcept;
bool WriteParameterID(ByteWriter& writer, const QVNS::ParameterID& parameter) noexcept;

// ControllerInfo, 28 bytes: the target endpoint, then F1, F2, F3, F5, F6, F7, F4, F8
// (the protocol moves F4 behind F7). The target's disabled flag is left as it was.
bool ReadControllerInfo(ByteReader& reader, QVNS::ControllerInfo& info) noexcept;
bool WriteControllerInfo(ByteWriter& writer, const QVNS::ControllerInfo& info) noexcept;

/** UTF-16 text: 16-bit count (more than 128 fails), then the code units. On
    failure the text is emptied. */
bool ReadUTF16Text(ByteReader& reader, UTF16Text& text) noexcept;
bool WriteUTF16Text(ByteWriter& writer, const UTF16Text& text) noexcept;

/** Flag byte: any non-zero byte reads as set (the flag is changed only when
    the byte is there); written as 0 or 1. */
bool ReadFlagByte(ByteReader& reader, bool& flag) noexcept;
bool WriteFlagByte(ByteWriter& writer, bool flag) noexcept;

} // namespace QVG
