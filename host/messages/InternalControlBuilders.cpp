/*
 * Puts control messages into a container that the caller owns and later sends. Each public builder
 * is one expression of up to two stages: the container gets its head and destinations, then one
 * message is created, filled and offered to it. The stages are joined so that failed addressing
 * builds no message. The three value reports have no addressing stage and rely on a container that
 * the caller has already addressed. A false result means that the message was not accepted, but
 * the head or destinations may already have been changed, so the container is not restored to its
 * earlier state.
 */
#include "host/messages/InternalControlBuilders.h"

#include "host/core/ObjectRef.h"
#include "host/messages/AppInternalControlMessage.h"

#include <new>

namespace QVMOXI
{

namespace
{

// The address lists OR their own low bits into this word: 0x3700 with 0x44 gives 0x3744 for a
// source list, and with 0x84 gives 0x3784 for a destination list, the same word as kFlagsToOne.
constexpr uint16_t kFamilyApp = 0x3700;
constexpr uint16_t kFlagsToOne = 0x3784;
// Differs from kFlagsToOne only in bit 0x0040. AddressToOne also compares against this exact word
// to decide whether an all-zero destination is accepted, so changing it changes that rule too.
constexpr uint16_t kFlagsServiceToOne = 0x37C4;

using MessageRef = QVNS::ObjectRef<CAppInternalControlMessage>;

/** How a builder's message reaches the container. */
enum class Offer : uint8_t
{
    // Bypasses the host's count of messages per destination, so a stopped flow cannot hold the
    // message back.
    kDirect,      ///< AppendToContainer
    // The host appends the message itself during its check, so a builder must not append it a
    // second time.
    kFlowControl, ///< the host's flow control
};

// The returned reference takes over the creator's reference, so no builder calls Release by hand.
// It is empty when there is no memory, which callers must test before using the message.
MessageRef MakeControl(IAppMessageHost& host, bool returnDirection, uint8_t subCode) noexcept
{
    return MessageRef::Adopt(new (std::nothrow)
                                 CAppInternalControlMessage(host.GetObjectCore(), returnDirection, subCode));
}

// Returns true only when the message is in the container, whichever way it was offered.
bool OfferMessage(QVG::CQVContainerMessage& container, IAppMessageHost& host, const MessageRef& message,
                  Offer offer) noexcept
{
    if (!message)
        return false;
    if (offer == Offer::kDirect)
    {
        // AppendToContainer needs a place for the size; the value is not used here.
        uint16_t size = 0;
        return message->AppendToContainer(container, size);
    }
    const QVNS::Result result = host.CheckOutgoing(container, *message);
    // Over the window still counts as success because the message has been appended by then. Only
    // a stopped flow or a refusal by the container gives false, and the caller cannot tell those
    // two apart.
    return result == QVNS::kFlowWithinWindow || result == QVNS::kFlowOverWindow;
}

/** Addresses the container through a source or destination list. */
bool AddressByList(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                   IMessageAddressList& list, bool flaggedOnly) noexcept
{
    // With flaggedOnly set, the list adds only the entries that asked for values; otherwise it
    // adds all of its entries.
    const QVNS::Result result = list.AddToContainer(container, kFamilyApp, sender, host.GetGroupMask(), flaggedOnly);
    // A full list is the one failure reported to the user. The function still returns false
    // afterwards, so no message is built for a partly addressed container.
    if (result == QVNS::kResultListFull)
        host.WarnTooManyDestinations(sender);
    // An unconfirmed destination has been added all the same, so it counts as addressed. A list
    // without a destination gives false with no warning, which looks to the caller like any other
    // failure.
    return result == QVNS::kResultDone || result == QVNS::kResultDoneUnconfirmed;
}

// Leaves the container's destinations alone. AppendClockSync depends on this, and AddressToOne has
// to replace them in a separate step.
void WriteHead(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
               uint16_t flags) noexcept
{
    container.SetFlags(flags);
    container.SetGroupMask(host.GetGroupMask());
    container.SetSource(sender);
}

/** Addresses the container to one endpoint. A destination that cannot be set
    must fail the builder: the container would still list its previous
    destinations, which the message must never reach. */
bool AddressToOne(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                  const QVNS::Endpoint& destination, uint16_t flags) noexcept
{
    // The head is written before the destination is tried, so a failure below leaves the new
    // flags, group mask and sender in the container.
    WriteHead(container, sender, host, flags);
    // The service form (clock rate, disconnect notice) keeps the caller's
    // destinations for an all-zero device.
    if (flags == kFlagsServiceToOne && destination.IsNull())
        return true;
    return container.SetDestinationEndpoint(destination) == QVNS::kResultDone;
}

/** Builds the message of subCode filled by fill and offers it. */
template <class Fill>
bool Build(QVG::CQVContainerMessage& container, IAppMessageHost& host, bool returnDirection, uint8_t subCode,
           Offer offer, Fill fill) noexcept
{
    // The reference is local, so it is given up on every way out, whether or not the container
    // took the message.
    MessageRef message = MakeControl(host, returnDirection, subCode);
    // The fill step runs before the message is offered and can veto it: when a field cannot be
    // stored, the container does not get a half-filled message.
    if (!message || !fill(*message))
        return false;
    return OfferMessage(container, host, message, offer);
}

// The fill step for messages whose sub-code and direction say everything. It must return true, or
// Build would drop the message.
bool NoFields(CAppInternalControlMessage&) noexcept
{
    return true;
}

/** A text argument that may be missing. */
bool TakeText(CAppInternalControlMessage& message, const QVNS::UTF8String* text) noexcept
{
    // A missing text is a success and leaves the message without one. A text that is given but
    // cannot be stored fails the whole build.
    return text == nullptr || message.SetText(*text);
}

} // namespace

// --- To the sources ------------------------------------------------------------------------

bool AppendReadyAcknowledgement(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                IAppMessageHost& host, IMessageAddressList& sources) noexcept
{
    // Goes to all sources, not just those that asked for values, and is offered directly, so flow
    // control can neither stop nor count it.
    return AddressByList(container, sender, host, sources, false) &&
           Build(container, host, true, ControlCode::kReadyAcknowledgement, Offer::kDirect, NoFields);
}

bool AppendInputNotice(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                       IMessageAddressList& sources) noexcept
{
    // Restricted to the sources that asked for values, as are the two list-change notices below.
    return AddressByList(container, sender, host, sources, true) &&
           Build(container, host, true, ControlCode::kInputNotice, Offer::kFlowControl, NoFields);
}

bool AppendSelectorListChanged(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                               IAppMessageHost& host, IMessageAddressList& sources, uint16_t listNumber,
                               uint16_t changedItemIndex) noexcept
{
    return AddressByList(container, sender, host, sources, true) &&
           Build(container, host, true, ControlCode::kSelectorListChanged, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     // The list number takes the first value and the item index the second. For
                     // list 3 and item 7 the message carries 3, 7, 0.
                     m.SetValues(listNumber, changedItemIndex, 0);
                     return true;
                 });
}

bool AppendIndexListChanged(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                            IMessageAddressList& sources, uint16_t listNumber) noexcept
{
    return AddressByList(container, sender, host, sources, true) &&
           Build(container, host, true, ControlCode::kIndexListChanged, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     // Names only the list. The second value, which holds an item index in the
                     // selector form, stays 0.
                     m.SetValues(listNumber, 0, 0);
                     return true;
                 });
}

// --- Value reports into a prepared container ---------------------------------------------------

bool AppendModifierValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                               const QVNS::ParameterID& parameter, const QVNS::Value& value,
                               const QVNS::UTF8String* text, uint16_t flags) noexcept
{
    // Head, sender and destinations must already be in the container. The fill step may capture by
    // reference because Build runs it before returning.
    return Build(container, host, true, ControlCode::kModifierValueReport, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     m.SetValue(value);
                     // The flags are the first value here and in the text report, but the second
                     // in the selector report.
                     m.SetValues(flags, 0, 0);
                     return TakeText(m, text);
                 });
}

bool AppendSelectorValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                               const QVNS::ParameterID& parameter, uint16_t value, const QVNS::UTF8String* text,
                               uint16_t flags, uint16_t itemIndex) noexcept
{
    return Build(container, host, true, ControlCode::kSelectorValueReport, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     // The selector value itself takes the first place and moves the flags to the
                     // second; the third is fixed at 1. Value 5 with flags 2 gives 5, 2, 1.
                     m.SetValues(value, flags, 1);
                     // The item index has a field of its own because all three values are taken.
                     m.SetItemIndex(itemIndex);
                     // A text that cannot be stored drops the whole report, so a receiver never
                     // gets the value without the text meant for it.
                     return TakeText(m, text);
                 });
}

bool AppendTextValueReport(QVG::CQVContainerMessage& container, IAppMessageHost& host,
                           const QVNS::ParameterID& parameter, const QVNS::UTF8String* text, uint16_t flags) noexcept
{
    return Build(container, host, true, ControlCode::kTextValueReport, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     // The text is the reported value, yet a null one is accepted: the report then
                     // carries just the parameter and the flags.
                     m.SetValues(flags, 0, 0);
                     return TakeText(m, text);
                 });
}

// --- To the destinations -------------------------------------------------------------------------

bool AppendRefreshRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                          IMessageAddressList& destinations) noexcept
{
    // The direction argument is false for messages sent towards the destinations and true for
    // those sent back to the sources.
    return AddressByList(container, sender, host, destinations, false) &&
           Build(container, host, false, ControlCode::kRefreshRequest, Offer::kFlowControl, NoFields);
}

bool AppendClockValue(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                      IMessageAddressList& destinations, uint32_t value) noexcept
{
    // Shares its sub-code with AppendClockValueReply; only the direction tells the two apart.
    return AddressByList(container, sender, host, destinations, false) &&
           Build(container, host, false, ControlCode::kClockValue, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(value, 0, 0);
                     return true;
                 });
}

bool AppendClockCommand(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                        IMessageAddressList& destinations, uint32_t command, uint8_t relay, uint32_t value) noexcept
{
    return AddressByList(container, sender, host, destinations, false) &&
           Build(container, host, false, ControlCode::kClockCommand, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     // The order differs from the parameter list: the value comes first and the
                     // command third. Command 2 with value 500 is stored as 500, 0, 2.
                     m.SetValues(value, 0, command);
                     // Any non-zero relay argument sets the flag, so 1 and 4 have the same effect.
                     m.SetRelayFlag(relay != 0);
                     return true;
                 });
}

bool AppendClockFormat(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                       IMessageAddressList& destinations, uint16_t format, uint8_t value) noexcept
{
    // Offered directly, unlike the other clock messages that go to the destinations, so it is not
    // counted against their flow-control window.
    return AddressByList(container, sender, host, destinations, false) &&
           Build(container, host, false, ControlCode::kClockFormat, Offer::kDirect,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(format, value, 0);
                     return true;
                 });
}

bool AppendClockSync(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                     uint16_t format, uint16_t rate24, uint16_t position) noexcept
{
    // Only the head is written, so the message goes to whatever destinations the caller has put in
    // the container. They must be set beforehand, as nothing here checks for them.
    WriteHead(container, sender, host, kFlagsToOne);
    return Build(container, host, false, ControlCode::kClockSync, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(format, rate24, position);
                     return true;
                 });
}

// --- To one endpoint -------------------------------------------------------------------------

bool AppendParameterPathReply(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                              IAppMessageHost& host, const QVNS::Endpoint& destination,
                              const QVNS::ParameterID& parameter, const QVNS::UTF8String& path) noexcept
{
    // An all-zero destination gets no special treatment with these flags: it is passed to the
    // container, whose result decides.
    return AddressToOne(container, sender, host, destination, kFlagsToOne) &&
           Build(container, host, true, ControlCode::kParameterPath, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     // The path is required, so its result is returned directly without the
                     // allowance TakeText makes for a missing text.
                     return m.SetText(path);
                 });
}

bool AppendParameterValueRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                 IAppMessageHost& host, const QVNS::Endpoint& destination,
                                 const QVNS::ParameterID& parameter) noexcept
{
    // Carries the parameter alone and travels in the forward direction, as does the path request
    // below.
    return AddressToOne(container, sender, host, destination, kFlagsToOne) &&
           Build(container, host, false, ControlCode::kValueRequest, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     return true;
                 });
}

bool AppendParameterPathRequest(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                                IAppMessageHost& host, const QVNS::Endpoint& destination,
                                const QVNS::ParameterID& parameter) noexcept
{
    return AddressToOne(container, sender, host, destination, kFlagsToOne) &&
           Build(container, host, false, ControlCode::kPathRequest, Offer::kFlowControl,
                 [&](CAppInternalControlMessage& m) {
                     m.SetParameter(parameter);
                     return true;
                 });
}

bool AppendClockCommandRelay(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender,
                             IAppMessageHost& host, const QVNS::Endpoint& destination, uint32_t command,
                             uint32_t value) noexcept
{
    // The counterpart of AppendClockCommand in the return direction, to one endpoint, with the
    // same sub-code and the same order of values.
    return AddressToOne(container, sender, host, destination, kFlagsToOne) &&
           Build(container, host, true, ControlCode::kClockCommand, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(value, 0, command);
                     // Always set here, whereas AppendClockCommand takes it from its caller.
                     m.SetRelayFlag(true);
                     return true;
                 });
}

bool AppendClockValueReply(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                           const QVNS::Endpoint& destination, uint32_t value) noexcept
{
    // Sends the value back to a single endpoint, in the same first place that AppendClockValue
    // uses.
    return AddressToOne(container, sender, host, destination, kFlagsToOne) &&
           Build(container, host, true, ControlCode::kClockValue, Offer::kFlowControl,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(value, 0, 0);
                     return true;
                 });
}

bool AppendClockRate(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                     const QVNS::Endpoint& destination, uint8_t rate) noexcept
{
    // With an all-zero destination the rate goes to the destinations already in the container, so
    // the caller must have set them. It is offered directly, outside flow control.
    return AddressToOne(container, sender, host, destination, kFlagsServiceToOne) &&
           Build(container, host, true, ControlCode::kClockRate, Offer::kDirect,
                 [=](CAppInternalControlMessage& m) {
                     m.SetValues(rate, 0, 0);
                     return true;
                 });
}

bool AppendDisconnectNotice(QVG::CQVContainerMessage& container, const QVNS::Endpoint& sender, IAppMessageHost& host,
                            const QVNS::Endpoint& destination) noexcept
{
    // Follows the same destination rule as the clock rate, but in the forward direction. Being
    // offered directly, the notice can still be appended when flow control would have stopped it.
    return AddressToOne(container, sender, host, destination, kFlagsServiceToOne) &&
           Build(container, host, false, ControlCode::kDisconnectNotice, Offer::kDirect, NoFields);
}

} // namespace QVMOXI
