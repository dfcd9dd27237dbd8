#pragma once

#include <cstdint>

namespace QVG
{

/** The two discovery datagrams: "KSRSRCH", which a host sends to the network
    manager's UDP ports, and "KSRINFO", the manager's answer. Both sides of
    the exchange use these (the host's discovery and the manager stand-in).
    All 16-bit fields are little-endian. */

constexpr uint32_t kSearchRequestSize = 12;
/** A reply has at least this many bytes; more are ignored. */
constexpr uint32_t kManagerInfoSize = 20;
/** The only manager kind a host accepts. */
constexpr uint16_t kManagerKind = 2;

/** The manager's UDP ports, in the order a host sends to them. */
constexpr uint16_t kManagerDiscoveryPorts[4] = {42857, 51682, 52345, 65123};

/** What a "KSRINFO" reply says about its manager. */
struct ManagerInfo
{
    uint16_t score = 0;        ///< higher is better; 0 never wins
    uint16_t tcpPort = 0;      ///< the manager's port for the link
    uint16_t typeWord = 0;
    uint16_t hostLimit = 0;    ///< 0: no limit
    uint16_t hostCount = 0;
    uint16_t kind = 0;         ///< only kManagerKind is accepted
};

/** Writes "KSRSRCH", 0x01, the reply port and 0x0002 into out (12 bytes). */
void EncodeSearchRequest(uint16_t replyPort, uint8_t (&out)[kSearchRequestSize]) noexcept;

/** True for a datagram of at least 12 bytes that begins with "KSRSRCH";
    gives the reply port it names. */
bool ParseSearchRequest(const uint8_t* bytes, uint32_t length, uint16_t& replyPort) noexcept;

/** Writes a 20-byte "KSRINFO" reply (byte 7 is 0x01). */
void EncodeManagerInfo(const ManagerInfo& info, uint8_t (&out)[kManagerInfoSize]) noexcept;

/** True for a datagram of at least 20 bytes that begins with "KSRINFO";
    fills info from its fields. */
bool ParseManagerInfo(const uint8_t* bytes, uint32_t length, ManagerInfo& info) noexcept;

} // namespace QVG
