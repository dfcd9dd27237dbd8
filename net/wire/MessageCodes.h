#pragma once

#include <cstdint>

// The 32-bit wire message code: bits 0-7 the number within the family, bits
// 8-15 the family, bit 17 the reply mark, bit 18 the request mark and the top
// nibble 0001. A number that has a request and a reply class uses the same
// number with the request mark in the one and the reply mark in the other.

namespace QVG
{

/** Every code carries this top nibble. */
constexpr uint32_t kMessageCodeBase = 0x10000000;
/** Bit 17: the message answers a request. */
constexpr uint32_t kReplyMark = 0x00020000;
/** Bit 18: the message asks for an answer. */
constexpr uint32_t kRequestMark = 0x00040000;

constexpr uint8_t kFamilyNCM = 0x10;  ///< between network managers (only parsed here)
constexpr uint8_t kFamilySM = 0x23;   ///< system messages between devices
constexpr uint8_t kFamilyAPP = 0x37;  ///< carrier of application messages
constexpr uint8_t kFamilyLM = 0x42;   ///< the link between the host and its network manager
constexpr uint8_t kFamilyDiag = 0x5B; ///< timing report
constexpr uint8_t kFamilyHM = 0x63;   ///< health warnings

/** The two marks in the low byte of an APP code. */
constexpr uint8_t kAppFlowControlled = 0x40;
constexpr uint8_t kAppReturnDirection = 0x80;

/** A code from its family, number and marks (kReplyMark, kRequestMark or none). */
constexpr uint32_t MakeCode(uint8_t family, uint8_t number, uint32_t marks = 0) noexcept
{
    return kMessageCodeBase | (marks & (kReplyMark | kRequestMark)) | (static_cast<uint32_t>(family) << 8) | number;
}

/** The code of the generic transaction reply: reply mark, no family, no number. */
constexpr uint32_t kCodeGenericReply = kMessageCodeBase | kReplyMark;

constexpr uint8_t GetCodeFamily(uint32_t code) noexcept { return static_cast<uint8_t>(code >> 8); }
constexpr uint8_t GetCodeNumber(uint32_t code) noexcept { return static_cast<uint8_t>(code); }
constexpr bool HasRequestMark(uint32_t code) noexcept { return (code & kRequestMark) != 0; }
constexpr bool HasReplyMark(uint32_t code) noexcept { return (code & kReplyMark) != 0; }

static_assert(MakeCode(kFamilySM, 1, kRequestMark) == 0x10042301, "request code layout");
static_assert(MakeCode(kFamilySM, 1, kReplyMark) == 0x10022301, "reply code layout");
static_assert(MakeCode(kFamilyLM, 0xF3) == 0x100042F3, "notice code layout");

} // namespace QVG
