/*
 * Turns one call into one typed message inside a container. Except for the signal and application
 * appenders, which expect a header to be there already, a builder sets the flag word and group
 * mask, then the source or destination where it takes one, and last makes and appends the message.
 * The header belongs to the whole container, so a second builder call also re-addresses the
 * messages already in it. A refused step gives null; otherwise the container owns the returned
 * message, and the pointer lasts until the container deletes its messages.
 */
#include "net/wire/ContainerBuilders.h"

#include <memory>
#include <new>
#include <utility>

namespace QVG
{

namespace
{

/** A message made without throwing; none without memory, which AddMessage refuses. */
template <class T, class... Arguments>
std::unique_ptr<T> Make(Arguments&&... arguments) noexcept
{
    // When the allocation fails the constructor does not run and the result is empty. A
    // constructor that throws would end the program, because Make is noexcept.
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Arguments>(arguments)...));
}

// This has to come before the append: AddMessage refuses with kResultHeaderNotSet while the flag
// word is 0. The destination lists are not touched here, so a container that is used again needs a
// Reset first if its old destinations must not stay.
void SetHeader(CQVContainerMessage& container, uint16_t flags, uint32_t groupMask) noexcept
{
    container.SetFlags(flags);
    container.SetGroupMask(groupMask);
}

/** The single destination of a message to one device. When it cannot be set
    (full, no memory) the list still holds the previous container's
    destinations, so the builder must not add its message. */
bool SetSingleDestination(CQVContainerMessage& container, const QVNS::DeviceID& destination) noexcept
{
    // SetDestination replaces the list instead of adding to it, so the container ends up with
    // exactly this one destination, with endpoint number 0.
    return container.SetDestination(destination) == QVNS::kResultDone;
}

/** Header, source device and one destination for a system message to one device. */
bool AddressToDevice(CQVContainerMessage& container, uint16_t flags, uint32_t groupMask, const QVNS::DeviceID& source,
                     const QVNS::DeviceID& destination) noexcept
{
    SetHeader(container, flags, groupMask);
    // Only maker, model, device and sub-device are replaced; the source's endpoint number and
    // disabled flag stay as the container had them.
    container.SetSourceDevice(source);
    return SetSingleDestination(container, destination);
}

/** A T answering transaction transactionId of peer: flags 0x2344, group mask
    0, source the device of source, destination peer. */
template <class T>
T* AddReplyToPeer(CQVContainerMessage& container, uint16_t transactionId, const QVNS::Endpoint& source,
                  const QVNS::DeviceID& peer) noexcept
{
    // Only the device part of source is used; its endpoint number does not reach the container.
    if (!AddressToDevice(container, kFlagsSMToDevice, 0, source.id, peer))
        return nullptr;
    // The peer serves twice, as destination and as the device in the transaction head, since a
    // reply repeats the identity that opened the transaction. Room, worked through for flags
    // 0x2344 and no recording destinations: 4 bytes for version and flags, 4 for the group mask,
    // 12 for the source, 2 + 2 + 12 for the lists and 4 for message count and zero make 40. A
    // message of 1379 bytes still fits (1419 < 1420), one of 1380 is refused.
    return container.AppendMessage(Make<T>(transactionId, peer));
}

/** A T continuing the enumeration from record: flags 0x2340, group mask 0,
    source device, no destination. */
template <class T>
T* AddEnumerationStep(CQVContainerMessage& container, uint16_t transactionId, const QVNS::DeviceID& source,
                      const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
{
    // In 0x2340 the addressing mode bits are (0x2340 & 0x000C) >> 2 = 0, which is kAddressingNone;
    // 0x2344 gives 1, kAddressingListed. The addressing block itself is present in both, because
    // both contain 0x0200.
    SetHeader(container, kFlagsSMNoDestination, 0);
    container.SetSourceDevice(source);
    // The source goes into the message as well as the header, so that replies can be matched by
    // transaction id and requester.
    return container.AppendMessage(Make<T>(transactionId, source, record, attempt));
}

} // namespace

// --- SM device control -------------------------------------------------------

CQVMessage_SM_Learn* AddSMLearn(CQVContainerMessage& container, const QVNS::DeviceID& destination, uint16_t mode,
                                uint16_t controllerId) noexcept
{
    // No source is set here. The container keeps the one it already holds, which also survives
    // Reset, so the caller must have set it once before.
    SetHeader(container, kFlagsSMToDevice, 0);
    if (!SetSingleDestination(container, destination))
        return nullptr;
    // Reached only with the new destination in place, so the message cannot go out to a device
    // left over from an earlier use.
    return container.AppendMessage(Make<CQVMessage_SM_Learn>(mode, controllerId));
}

CQVMessage_SM_D_AssignController* AddSMDAssignController(CQVContainerMessage& container,
                                                         const QVNS::DeviceID& destination, uint16_t operation,
                                                         uint16_t controllerId, const QVNS::ControllerInfo& info) noexcept
{
    // As in AddSMLearn, the source is left to the caller and the group mask is 0.
    SetHeader(container, kFlagsSMToDevice, 0);
    if (!SetSingleDestination(container, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_D_AssignController>(operation, controllerId, info));
}

// The signal without a listed destination: the group mask from the caller goes into the header,
// and the message is built with false as its first argument, where AddSMBinarySignalTo passes
// true. The two have to stay in step with the flags they set.
CQVMessage_SM_BinarySignal* AddSMBinarySignal(CQVContainerMessage& container, uint32_t groupMask,
                                              const QVNS::DeviceID& source, uint16_t signalCode, const void* bytes,
                                              uint32_t n) noexcept
{
    // A body the message cannot announce is refused here rather than sent empty.
    if (n > CQVMessage_SM_BinarySignal::kMaxDataLength)
        return nullptr;
    // The length test comes before this, so a refused body leaves the container's header
    // untouched. A body of exactly kMaxDataLength bytes passes.
    SetHeader(container, kFlagsSMToAll, groupMask);
    container.SetSourceDevice(source);
    return container.AppendMessage(Make<CQVMessage_SM_BinarySignal>(false, signalCode, bytes, n));
}

CQVMessage_SM_BinarySignal* AddSMBinarySignalTo(CQVContainerMessage& container, uint32_t groupMask,
                                                const QVNS::DeviceID& source, const QVNS::DeviceID& destination,
                                                uint16_t signalCode, const void* bytes, uint32_t n) noexcept
{
    // Tested before addressing for the same reason as in AddSMBinarySignal: on refusal neither
    // header nor destination has changed.
    if (n > CQVMessage_SM_BinarySignal::kMaxDataLength)
        return nullptr;
    if (!AddressToDevice(container, kFlagsSMToDevice, groupMask, source, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_BinarySignal>(true, signalCode, bytes, n));
}

// The form without a destination. The target is part of the message body and has no effect on
// where the container goes; the header carries just the group mask and the source device.
CQVMessage_SM_Signal* AddSMSignal(CQVContainerMessage& container, uint32_t groupMask, const QVNS::DeviceID& source,
                                  uint16_t signalCode, uint16_t value1, uint16_t value2, uint16_t value3,
                                  uint16_t value4, const char* text, const QVNS::Endpoint& target) noexcept
{
    SetHeader(container, kFlagsSMToAll, groupMask);
    container.SetSourceDevice(source);
    return container.AppendMessage(
        Make<CQVMessage_SM_Signal>(false, signalCode, value1, value2, value3, value4, text, target));
}

// The destination addresses the container while the target travels inside the message, so the two
// may name different devices.
CQVMessage_SM_Signal* AddSMSignalTo(CQVContainerMessage& container, uint32_t groupMask, const QVNS::DeviceID& source,
                                    const QVNS::DeviceID& destination, uint16_t signalCode, uint16_t value1,
                                    uint16_t value2, uint16_t value3, uint16_t value4, const char* text,
                                    const QVNS::Endpoint& target) noexcept
{
    // A failure here has already replaced flags, group mask and source, but adds no message; the
    // caller should not treat the container as unchanged.
    if (!AddressToDevice(container, kFlagsSMToDevice, groupMask, source, destination))
        return nullptr;
    return container.AppendMessage(
        Make<CQVMessage_SM_Signal>(true, signalCode, value1, value2, value3, value4, text, target));
}

// Adds a further signal to a container that is already addressed. It sets no header, so on an
// empty container with flag word 0 the message is refused and the result is null. The first
// argument is true as in AddSMSignalTo, so it belongs behind a header with a destination, not
// behind the one AddSMSignal sets.
CQVMessage_SM_Signal* AppendSMSignal(CQVContainerMessage& container, uint16_t signalCode, uint16_t value1,
                                     uint16_t value2, uint16_t value3, uint16_t value4, const char* text,
                                     const QVNS::Endpoint& target) noexcept
{
    return container.AppendMessage(
        Make<CQVMessage_SM_Signal>(true, signalCode, value1, value2, value3, value4, text, target));
}

CQVMessage_SM_D_RestoreSetupDataReply* AddSMDRestoreSetupDataReply(CQVContainerMessage& container,
                                                                   uint16_t transactionId,
                                                                   const QVNS::Endpoint& source,
                                                                   const QVNS::DeviceID& peer) noexcept
{
    // The group mask is 0 and the peer becomes both destination and requester, as AddReplyToPeer
    // does for its other replies.
    return AddReplyToPeer<CQVMessage_SM_D_RestoreSetupDataReply>(container, transactionId, source, peer);
}

CQVMessage_SM_D_RestoreSetupDataRequest* AddSMDRestoreSetupDataRequest(CQVContainerMessage& container,
                                                                       uint32_t groupMask, uint16_t transactionId,
                                                                       const QVNS::DeviceID& own,
                                                                       const QVNS::DeviceID& destination) noexcept
{
    // For a request the roles are the reverse of a reply: own is the source and also the requester
    // in the transaction head, and the other device appears only as destination.
    if (!AddressToDevice(container, kFlagsSMToDevice, groupMask, own, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_D_RestoreSetupDataRequest>(transactionId, own));
}

// The reply is returned with just its transaction and requester given, so the caller puts in the
// remaining fields through the pointer. This has to happen before the first GetBlob, which keeps
// its serialisation and does not see later changes.
CQVMessage_SM_D_CollectSetupDataReply* AddSMDCollectSetupDataReply(CQVContainerMessage& container,
                                                                   uint16_t transactionId,
                                                                   const QVNS::Endpoint& source,
                                                                   const QVNS::DeviceID& peer) noexcept
{
    return AddReplyToPeer<CQVMessage_SM_D_CollectSetupDataReply>(container, transactionId, source, peer);
}

CQVMessage_SM_D_CollectSetupDataRequest* AddSMDCollectSetupDataRequest(CQVContainerMessage& container,
                                                                       uint32_t groupMask, uint16_t transactionId,
                                                                       const QVNS::DeviceID& own,
                                                                       const QVNS::DeviceID& destination,
                                                                       uint8_t dataType, uint32_t offset,
                                                                       uint32_t continuation,
                                                                       uint16_t maximumLength) noexcept
{
    // Own is used as source and as requester, so the answering device can send its reply back to
    // the identity found in the message.
    if (!AddressToDevice(container, kFlagsSMToDevice, groupMask, own, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_D_CollectSetupDataRequest>(transactionId, own, dataType, offset,
                                                                                 continuation, maximumLength));
}

CQVMessage_SM_Remote_GenericChange* AddSMRemoteGenericChange(CQVContainerMessage& container,
                                                             const QVNS::DeviceID& destination, const char* name,
                                                             uint8_t allowRenumber, uint32_t newDevice,
                                                             uint32_t newGroupMask) noexcept
{
    // The container's source is used as it stands; only flags, group mask 0 and the destination
    // are set. The new device number and new group mask are message contents and do not alter this
    // container's own addressing.
    SetHeader(container, kFlagsSMToDevice, 0);
    if (!SetSingleDestination(container, destination))
        return nullptr;
    return container.AppendMessage(
        Make<CQVMessage_SM_Remote_GenericChange>(name, allowRenumber, newDevice, newGroupMask));
}

CQVMessage_SM_Remote_Destination* AddSMRemoteDestination(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source,
                                                         const QVNS::DeviceID& destination, uint16_t operation,
                                                         uint16_t objectId, const QVNS::Endpoint& a,
                                                         const QVNS::Endpoint& b) noexcept
{
    // The destination is the device that receives the message; the two endpoints passed on below
    // are contents of the message and are not added to the container's lists.
    if (!AddressToDevice(container, kFlagsSMToDevice, groupMask, source, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_Remote_Destination>(operation, objectId, a, b));
}

CQVMessage_SM_D_RecordingControl* AddSMDRecordingControl(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source,
                                                         const QVNS::DeviceID& destination, uint16_t command,
                                                         uint16_t endpointId) noexcept
{
    // Shares kFlagsSMService with AddSMServiceDevice, so a change to that constant affects both
    // builders, although only this one lists a destination.
    if (!AddressToDevice(container, kFlagsSMService, groupMask, source, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_D_RecordingControl>(command, endpointId));
}

CQVMessage_SM_B_RecordingControl* AddSMBRecordingControl(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source, uint16_t command) noexcept
{
    // The counterpart of AddSMDRecordingControl without a destination: it has flags of its own,
    // and the message carries a command but no endpoint number.
    SetHeader(container, kFlagsSMRecordingToAll, groupMask);
    container.SetSourceDevice(source);
    return container.AppendMessage(Make<CQVMessage_SM_B_RecordingControl>(command));
}

CQVMessage_SM_ServiceDevice* AddSMServiceDevice(CQVContainerMessage& container, uint32_t groupMask,
                                                const QVNS::DeviceID& source, uint16_t kind) noexcept
{
    // No destination is set, so receivers are picked by flags and group mask alone.
    SetHeader(container, kFlagsSMService, groupMask);
    container.SetSourceDevice(source);
    return container.AppendMessage(Make<CQVMessage_SM_ServiceDevice>(kind));
}

// --- SM search and enumeration ----------------------------------------------------

CQVMessage_SM_FilteredDeviceSearchRequest* AddSMFilteredDeviceSearchRequest(CQVContainerMessage& container,
                                                                           uint16_t transactionId,
                                                                           const QVNS::DeviceID& source,
                                                                           uint8_t number,
                                                                           const DeviceSearchFilter& filter,
                                                                           uint8_t attempt) noexcept
{
    // The filter's value doubles as the container's group mask, and the same filter also travels
    // whole in the message. A filter value of 4, for example, gives group mask 4, so changing the
    // filter in the returned message later would leave the header behind.
    SetHeader(container, kFlagsSMNoDestination, filter.value);
    container.SetSourceDevice(source);
    return container.AppendMessage(
        Make<CQVMessage_SM_FilteredDeviceSearchRequest>(transactionId, source, number, filter, attempt));
}

CQVMessage_SM_DeviceEnumerationFindPreviousRequest* AddSMDeviceEnumerationFindPreviousRequest(
    CQVContainerMessage& container, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
{
    // Differs from the find-next builder only in the message type; header, source and arguments
    // are the same, with group mask 0.
    return AddEnumerationStep<CQVMessage_SM_DeviceEnumerationFindPreviousRequest>(container, transactionId,
                                                                                  source, record, attempt);
}

CQVMessage_SM_DeviceEnumerationFindNextRequest* AddSMDeviceEnumerationFindNextRequest(
    CQVContainerMessage& container, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
{
    return AddEnumerationStep<CQVMessage_SM_DeviceEnumerationFindNextRequest>(container, transactionId,
                                                                              source, record, attempt);
}

CQVMessage_SM_DeviceEnumerationFindFirstRequest* AddSMDeviceEnumerationFindFirstRequest(
    CQVContainerMessage& container, uint32_t groupMask, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept
{
    // The first step takes its group mask from the caller, while the find-previous and find-next
    // steps send 0. That is why it does not go through AddEnumerationStep.
    SetHeader(container, kFlagsSMNoDestination, groupMask);
    container.SetSourceDevice(source);
    // Starts from the default constructor, which sets the class's code and leaves the fields zero,
    // so the four values must be filled in by the setters below.
    std::unique_ptr<CQVMessage_SM_DeviceEnumerationFindFirstRequest> message =
        Make<CQVMessage_SM_DeviceEnumerationFindFirstRequest>();
    // Without memory the message is empty and must not be touched; it still goes to AppendMessage,
    // which refuses it and returns null.
    if (message)
    {
        message->SetTransactionID(transactionId);
        message->SetRequester(source);
        message->SetRecord(record);
        message->SetAttempt(attempt);
    }
    // Appended only once it is filled, so the container does not hold a half-set request at any
    // point.
    return container.AppendMessage(std::move(message));
}

// --- SM device information -------------------------------------------------------

CQVMessage_SM_GetDeviceInfoReply* AddSMGetDeviceInfoReply(CQVContainerMessage& container, uint16_t transactionId,
                                                          const QVNS::Endpoint& source,
                                                          const QVNS::DeviceID& peer) noexcept
{
    // The reply comes back without its answer filled in. Data added through the pointer grows the
    // message after AddMessage has checked its size, so the caller has to keep the container below
    // kMaxSize itself.
    return AddReplyToPeer<CQVMessage_SM_GetDeviceInfoReply>(container, transactionId, source, peer);
}

CQVMessage_SM_GetDeviceInfoRequest* AddSMGetDeviceInfoRequest(CQVContainerMessage& container, uint16_t transactionId,
                                                              const QVNS::Endpoint& source,
                                                              const QVNS::DeviceID& destination, uint16_t infoCode,
                                                              uint16_t argument1, uint16_t argument2,
                                                              uint16_t argument3, uint16_t argument4,
                                                              const QVNS::SectionID& section,
                                                              const QVNS::ParameterID& parameter) noexcept
{
    // Has its own flag constant, unlike the other requests to one device. The source's device part
    // is used for the header and again as requester below; its endpoint number is dropped.
    if (!AddressToDevice(container, kFlagsSMDeviceInfoRequest, 0, source.id, destination))
        return nullptr;
    return container.AppendMessage(Make<CQVMessage_SM_GetDeviceInfoRequest>(
        transactionId, source.id, infoCode, argument1, argument2, argument3, argument4, section, parameter));
}

// --- HM, APP ---------------------------------------------------------------------------

CQVMessage_HM_Warning* AddHMWarning(CQVContainerMessage& container, uint32_t groupMask, const QVNS::Endpoint& source,
                                    bool broadcast, uint16_t code, uint16_t level, const char* title,
                                    const char* text) noexcept
{
    // Broadcast changes only the flag word. In neither case is a destination set here.
    SetHeader(container, broadcast ? kFlagsHMWarningBroadcast : kFlagsHMWarning, groupMask);
    // Sets the whole endpoint, unlike SetSourceDevice, so the endpoint number and disabled flag of
    // the warning's sender reach the receivers too.
    container.SetSource(source);
    return container.AppendMessage(Make<CQVMessage_HM_Warning>(code, level, title, text));
}

namespace
{

/** Gives the message its body before it is appended: a message without one
    is never added. */
template <class T>
T* AppendWithBody(CQVContainerMessage& container, std::unique_ptr<T> message, uint16_t n, uint8_t** body) noexcept
{
    // Cleared first, so that on each refusal below the caller finds null and not an old pointer.
    if (body != nullptr)
        *body = nullptr;
    if (!message || n == 0)
        return nullptr;
    // The body must exist before the append, because AddMessage checks the room with the message's
    // size at that moment; a body allocated later would not be counted. If the allocation fails,
    // the message is deleted on return and the container has not changed.
    uint8_t* buffer = message->AllocateBody(n);
    if (buffer == nullptr)
        return nullptr;
    // The container takes the message over here. When it refuses, the message is deleted, so the
    // buffer may be handed out only after the result has been tested.
    T* added = container.AppendMessage(std::move(message));
    if (added != nullptr && body != nullptr)
        *body = buffer;
    return added;
}

} // namespace

// Sets no header: flags, source and destinations have to be in the container already, or the
// append is refused. On success body points at n bytes for the caller to fill, which must be done
// before the first GetBlob, since the kept blob would not show later writes. A length of 0 is
// refused.
CQVMessage_APP_Generic* AddAPPGeneric(CQVContainerMessage& container, uint8_t number, uint16_t n, bool flowControlled,
                                      bool returnDirection, uint8_t** body) noexcept
{
    return AppendWithBody(container, Make<CQVMessage_APP_Generic>(number, flowControlled, returnDirection), n, body);
}

CQVMessage_APP_Generic_Reply* AddAPPGenericReply(CQVContainerMessage& container, uint16_t value, uint16_t n,
                                                 bool flowControlled, bool returnDirection, uint8_t** body) noexcept
{
    // Follows the same rules as AddAPPGeneric, with a value from the caller in the place of the
    // message number.
    return AppendWithBody(container, Make<CQVMessage_APP_Generic_Reply>(value, flowControlled, returnDirection), n,
                          body);
}

// --- LM -------------------------------------------------------------------------------

CQVMessage_LM_GetKSRInfoRequest* AddLMGetKSRInfoRequest(CQVContainerMessage& container,
                                                        const QVNS::DeviceID& device) noexcept
{
    // The device is the subject of the question and goes into the message. Neither source nor
    // destination is set here, so the container keeps what it holds.
    SetHeader(container, kFlagsLMToManager, 0);
    return container.AppendMessage(Make<CQVMessage_LM_GetKSRInfoRequest>(device));
}

CQVMessage_LM_SubDeviceDeclared* AddLMSubDeviceDeclared(CQVContainerMessage& container, const QVNS::DeviceID& device,
                                                        const QVNS::DeviceID& root,
                                                        const QVNS::Endpoint& endpointRecord,
                                                        const DeviceDescriptionWords& words,
                                                        const QVNS::UTF8String& name, uint8_t changeValue) noexcept
{
    // The declaration builders below use this same flag word with group mask 0, so several
    // declarations can follow one another in one container without changing each other's header.
    SetHeader(container, kFlagsLMDeclaration, 0);
    return container.AppendMessage(
        Make<CQVMessage_LM_SubDeviceDeclared>(device, root, endpointRecord, words, name, changeValue));
}

CQVMessage_LM_DeviceRemoved* AddLMDeviceRemoved(CQVContainerMessage& container, const QVNS::DeviceID& device) noexcept
{
    // A removal needs just the device's identity; the source is not set from it and stays the
    // container's own.
    SetHeader(container, kFlagsLMDeclaration, 0);
    return container.AppendMessage(Make<CQVMessage_LM_DeviceRemoved>(device));
}

namespace
{

// Declared and modified messages share one class and one layout and differ by the message number,
// so both public builders come through here. A field added to that class has to be passed on by
// both.
CQVMessage_LM_DeviceDeclaredOrModified* AddLMDeclaration(CQVContainerMessage& container, uint8_t number,
                                                         const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
                                                         const DeviceDescriptionWords& words,
                                                         const QVNS::UTF8String& name, uint8_t changeValue) noexcept
{
    SetHeader(container, kFlagsLMDeclaration, 0);
    return container.AppendMessage(
        Make<CQVMessage_LM_DeviceDeclaredOrModified>(number, device, parent, words, name, changeValue));
}

} // namespace

CQVMessage_LM_DeviceDeclaredOrModified* AddLMDeviceDeclared(CQVContainerMessage& container,
                                                            const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
                                                            const DeviceDescriptionWords& words,
                                                            const QVNS::UTF8String& name) noexcept
{
    // A first declaration has no change to report, so the change value is fixed at 0;
    // AddLMDeviceModified lets the caller give it.
    return AddLMDeclaration(container, CQVMessage_LM_DeviceDeclaredOrModified::kNumberDeclared, device, parent, words,
                            name, 0);
}

CQVMessage_LM_DeviceDeclaredOrModified* AddLMDeviceModified(CQVContainerMessage& container,
                                                            const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
                                                            const DeviceDescriptionWords& words,
                                                            const QVNS::UTF8String& name, uint8_t changeValue) noexcept
{
    return AddLMDeclaration(container, CQVMessage_LM_DeviceDeclaredOrModified::kNumberModified, device, parent, words,
                            name, changeValue);
}

CQVMessage_LM_RootDeviceDuplicateResolutionRequest* AddLMRootDeviceDuplicateResolutionRequest(
    CQVContainerMessage& container, const QVNS::DeviceID& device, bool fixed) noexcept
{
    // Sent with the declaration flags although it is a request, so it can share a container with
    // the declarations of the same device.
    SetHeader(container, kFlagsLMDeclaration, 0);
    return container.AppendMessage(Make<CQVMessage_LM_RootDeviceDuplicateResolutionRequest>(device, fixed));
}

CQVMessage_LM_SetFitness* AddLMSetFitness(CQVContainerMessage& container, uint8_t fitness) noexcept
{
    // Uses the same header as AddLMGetKSRInfoRequest, flags to the manager and group mask 0, so
    // the two messages can travel in one container.
    SetHeader(container, kFlagsLMToManager, 0);
    return container.AppendMessage(Make<CQVMessage_LM_SetFitness>(fitness));
}

} // namespace QVG
