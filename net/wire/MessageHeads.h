#pragma once

#include "net/types/ByteReader.h"
#include "net/types/ByteWriter.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>

// The two heads every message starts with.
//
//   plain head (6 bytes):        32-bit code, 16-bit length
//   transaction head (18 bytes): 32-bit code, 16-bit length, 16-bit transaction id,
//                                requester DeviceID (B, M, D, m)
//
// The length is the message's whole size; a sender writes the value of its
// GetSize there. Any thread; readers latch their failure on the reader.

namespace QVG
{

constexpr uint16_t kPlainHeadSize = 6;
constexpr uint16_t kTransactionHeadSize = 18;

/** Writes the plain head; false (latched) without room. */
bool WritePlainHead(ByteWriter& writer, uint32_t code, uint16_t length) noexcept;
/** Reads the plain head; false (latched, outputs unchanged) when fewer than 6 bytes remain. */
bool ReadPlainHead(ByteReader& reader, uint32_t& code, uint16_t& length) noexcept;
/** Writes the transaction head; false (latched) without room. */
bool WriteTransactionHead(ByteWriter& writer, uint32_t code, uint16_t length, uint16_t transactionId,
                          const QVNS::DeviceID& requester) noexcept;
/** Reads the transaction head; false (latched, outputs unchanged) when fewer than 18 bytes remain. */
bool ReadTransactionHead(ByteReader& reader, uint32_t& code, uint16_t& length, uint16_t& transactionId,
                         QVNS::DeviceID& requester) noexcept;

/** Reads code and length at the reader's position without moving it; false when
    fewer than 6 bytes remain (the reader is not failed by a peek). */
bool PeekPlainHead(const ByteReader& reader, uint32_t& code, uint16_t& length) noexcept;

} // namespace QVG
