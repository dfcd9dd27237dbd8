#pragma once

#include "host/messages/IAppMessageHost.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

// Builders that append one internal-control message to an outgoing container
// that the caller owns, sends and destroys; many of them travel together in
// one container (up to its 1420 bytes). Each creates the message, fills it,
// appends it and drops its own reference, and returns true when it was added.
//
// Addressing, by builder:
// - sources / flagged sources: the input's or pipe's source list writes the
//   head (0x3744), the group mask, the sender and one destination per entry
//   (flagged: only the entries that asked for values);
// - destinations: the output's destination list writes head 0x3784 and one
//   destination per entry in use;
// - prepared: the caller has set the head and destinations;
// - one endpoint: head 0x3784 (0x37C4 for the clock rate and the disconnect
//   notice), the group mask, the sender and the endpoint as the only
//   destination; false, nothing added, when that destination cannot be set.
// A list that answers kResultListFull raises "Too many destination" for the
// sender and the builder returns false; kResultDone and kResultDoneUnconfirmed
// go on; any other answer returns false.
//
// 2, 6, 69 and 70 are appended directly; the others go through the host's
// flow control (true for kFlowWithinWindow and kFlowOverWindow).
// Called with the core lock held.

namespace QVMOXI
{

/** 70, return direction, to every source. */
bool AppendReadyAcknowledgement(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                IAppMessageHost& host, IMessageAddressList& sources) noexcept;
/** 192, return direction, to the flagged sources. */
bool AppendInputNotice(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                       IMessageAddressList& sources) noexcept;
/** 201, return direction, to the flagged sources: list number, changed item index. */
bool AppendSelectorListChanged(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                               IAppMessageHost& host, IMessageAddressList& sources, uint16_t listNumber,
                               uint16_t changedItemIndex) noexcept;
/** 200, return direction, to the flagged sources: list number. */
bool AppendIndexListChanged(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                            IMessageAddressList& sources, uint16_t listNumber) noexcept;

/** 193, return direction, into a prepared container: reference, value, text
    (null: empty), flags. */
bool AppendModifierValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                               const QVNS::ParameterID& parameter, const QVNS::Value& value,
                               const QVNS::UTF8String* text, uint16_t flags) noexcept;
/** 194, return direction, into a prepared container: reference, selected
    value, item text (null: empty), flags and the item index (marked present). */
bool AppendSelectorValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                               const QVNS::ParameterID& parameter, uint16_t value, const QVNS::UTF8String* text,
                               uint16_t flags, uint16_t itemIndex) noexcept;
/** 195, return direction, into a prepared container: reference, text (null: empty), flags. */
bool AppendTextValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                           const QVNS::ParameterID& parameter, const QVNS::UTF8String* text, uint16_t flags) noexcept;

/** 129 to every destination. */
bool AppendRefreshRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                          IMessageAddressList& destinations) noexcept;
/** 131 to every destination; only the value's low byte travels. */
bool AppendClockValue(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                      IMessageAddressList& destinations, uint32_t value) noexcept;
/** 132 to every destination; only the command's low byte travels. */
bool AppendClockCommand(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                        IMessageAddressList& destinations, uint32_t command, uint8_t relay, uint32_t value) noexcept;
/** 2 to every destination: format, value. */
bool AppendClockFormat(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                       IMessageAddressList& destinations, uint16_t format, uint8_t value) noexcept;
/** 133 under the caller's destinations (head 0x3784, group mask and sender written): three values. */
bool AppendClockSync(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                     uint16_t format, uint16_t rate24, uint16_t position) noexcept;

/** 74, return direction, to one endpoint: reference, path text. */
bool AppendParameterPathReply(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                              IAppMessageHost& host, const QVNS::Endpoint& destination,
                              const QVNS::ParameterID& parameter, const QVNS::UTF8String& path) noexcept;
/** 136 to one endpoint: reference. */
bool AppendParameterValueRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                 IAppMessageHost& host, const QVNS::Endpoint& destination,
                                 const QVNS::ParameterID& parameter) noexcept;
/** 135 to one endpoint: reference. */
bool AppendParameterPathRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                IAppMessageHost& host, const QVNS::Endpoint& destination,
                                const QVNS::ParameterID& parameter) noexcept;
/** 132, return direction, to one endpoint with the relay flag set. */
bool AppendClockCommandRelay(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                             IAppMessageHost& host, const QVNS::Endpoint& destination, uint32_t command,
                             uint32_t value) noexcept;
/** 131, return direction, to one endpoint. */
bool AppendClockValueReply(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                           const QVNS::Endpoint& destination, uint32_t value) noexcept;
/** 69, return direction, to one endpoint (head 0x37C4; no destination set for
    an all-zero device). */
bool AppendClockRate(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                     const QVNS::Endpoint& destination, uint8_t rate) noexcept;
/** 6 to one endpoint (head 0x37C4; no destination set for an all-zero device). */
bool AppendDisconnectNotice(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                            const QVNS::Endpoint& destination) noexcept;

} // namespace QVMOXI
