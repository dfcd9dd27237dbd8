#pragma once

#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/DeviceDescriptionWords.h"
#include "net/wire/DeviceSearchRecords.h"
#include "net/wire/LMMessages.h"
#include "net/wire/SMControlMessages.h"
#include "net/wire/SMDeviceInfoMessages.h"
#include "net/wire/SMSearchMessages.h"

#include <cstdint>

// One building operation per message the host sends. Each sets the
// container's header (flag word, group mask, source), sets the single
// destination where the message goes to one device, creates the message from
// its arguments and appends it. It returns the new message, still owned by the
// container so that the caller can fill further fields, or none when the
// message could not be added; the container's message list is then as it was.
//
// Source "device": the source endpoint's maker, model, device and sub-device
// are set, its endpoint number and disabled flag stay (0 in a new container).
// Where no source is taken the builder leaves it as the caller set it.
//
// A builder that sets a destination returns none when that fails (container
// full, no memory): the destination list then still holds the previous
// destinations, which the message must never reach.
//
// AppendSMSignal, AddAPPGeneric and AddAPPGenericReply leave the header alone:
// the caller sets the flag word (and the rest of the header) first, else they
// return none.
//
// Free functions on the container, not members: the container knows nothing of
// the message families. Called on the thread that owns the container (under
// the core lock in the host).

namespace QVG
{

// Flag words of the builders' containers.
constexpr uint16_t kFlagsSMToDevice = 0x2344;       ///< system family, listed destinations
constexpr uint16_t kFlagsSMToAll = 0x2354;          ///< system family, source only, no lists
constexpr uint16_t kFlagsSMNoDestination = 0x2340;  ///< system family, lists present, addressing mode 0
constexpr uint16_t kFlagsSMDeviceInfoRequest = 0x2384;
constexpr uint16_t kFlagsSMService = 0x23C4;        ///< also the recording control to one device
constexpr uint16_t kFlagsSMRecordingToAll = 0x23D4;
constexpr uint16_t kFlagsLMToManager = 0x4248;
constexpr uint16_t kFlagsLMDeclaration = 0x42C8;
constexpr uint16_t kFlagsHMWarning = 0x6354;
constexpr uint16_t kFlagsHMWarningBroadcast = 0x6358; ///< addressing mode 2

// --- SM device control -------------------------------------------------------

/** Learn mode (mode, controller ID) to destination; flags 0x2344, group mask 0, source unchanged. */
CQVMessage_SM_Learn* AddSMLearn(CQVContainerMessage& container, const QVNS::DeviceID& destination, uint16_t mode,
                                uint16_t controllerId) noexcept;

/** Controller assignment (operation, controller ID, record) to destination;
    flags 0x2344, group mask 0, source unchanged. */
CQVMessage_SM_D_AssignController* AddSMDAssignController(CQVContainerMessage& container,
                                                         const QVNS::DeviceID& destination, uint16_t operation,
                                                         uint16_t controllerId,
                                                         const QVNS::ControllerInfo& info) noexcept;

/** Binary signal to every device (code 0x10002383) with a copy of n bytes;
    flags 0x2354 (no lists), source device. An empty body when the copy cannot
    be had for memory; none for n above CQVMessage_SM_BinarySignal::kMaxDataLength. */
CQVMessage_SM_BinarySignal* AddSMBinarySignal(CQVContainerMessage& container, uint32_t groupMask,
                                              const QVNS::DeviceID& source, uint16_t signalCode, const void* bytes,
                                              uint32_t n) noexcept;

/** Binary signal to one device (code 0x10002382); flags 0x2344, source device,
    destination device. Body as AddSMBinarySignal. */
CQVMessage_SM_BinarySignal* AddSMBinarySignalTo(CQVContainerMessage& container, uint32_t groupMask,
                                                const QVNS::DeviceID& source, const QVNS::DeviceID& destination,
                                                uint16_t signalCode, const void* bytes, uint32_t n) noexcept;

/** Signal to every device (code 0x10002381); flags 0x2354 (no lists), source
    device. text: a C string (copied; none for no text); target: the endpoint
    the signal carries. */
CQVMessage_SM_Signal* AddSMSignal(CQVContainerMessage& container, uint32_t groupMask, const QVNS::DeviceID& source,
                                  uint16_t signalCode, uint16_t value1, uint16_t value2, uint16_t value3,
                                  uint16_t value4, const char* text, const QVNS::Endpoint& target) noexcept;

/** Signal to one device (code 0x10002380); flags 0x2344, source device, destination device. */
CQVMessage_SM_Signal* AddSMSignalTo(CQVContainerMessage& container, uint32_t groupMask, const QVNS::DeviceID& source,
                                    const QVNS::DeviceID& destination, uint16_t signalCode, uint16_t value1,
                                    uint16_t value2, uint16_t value3, uint16_t value4, const char* text,
                                    const QVNS::Endpoint& target) noexcept;

/** Signal number 128 (code 0x10002380) appended under the header and
    destinations the caller has set. */
CQVMessage_SM_Signal* AppendSMSignal(CQVContainerMessage& container, uint16_t signalCode, uint16_t value1,
                                     uint16_t value2, uint16_t value3, uint16_t value4, const char* text,
                                     const QVNS::Endpoint& target) noexcept;

/** The reply to a restore chunk of transaction transactionId from peer
    (status 10 until the caller sets it); flags 0x2344, group mask 0, source
    the device of source, destination peer. */
CQVMessage_SM_D_RestoreSetupDataReply* AddSMDRestoreSetupDataReply(CQVContainerMessage& container,
                                                                   uint16_t transactionId,
                                                                   const QVNS::Endpoint& source,
                                                                   const QVNS::DeviceID& peer) noexcept;

/** A restore chunk request of transaction transactionId from own (requester
    and source device) to destination, without data until the caller's
    SetData; flags 0x2344. */
CQVMessage_SM_D_RestoreSetupDataRequest* AddSMDRestoreSetupDataRequest(CQVContainerMessage& container,
                                                                       uint32_t groupMask, uint16_t transactionId,
                                                                       const QVNS::DeviceID& own,
                                                                       const QVNS::DeviceID& destination) noexcept;

/** The reply to a collect request of transaction transactionId from peer
    (refused, no data, until the caller's SetData); flags 0x2344, group mask 0,
    source the device of source, destination peer. */
CQVMessage_SM_D_CollectSetupDataReply* AddSMDCollectSetupDataReply(CQVContainerMessage& container,
                                                                   uint16_t transactionId,
                                                                   const QVNS::Endpoint& source,
                                                                   const QVNS::DeviceID& peer) noexcept;

/** A collect request of transaction transactionId from own (requester and
    source device) to destination; flags 0x2344. */
CQVMessage_SM_D_CollectSetupDataRequest* AddSMDCollectSetupDataRequest(CQVContainerMessage& container,
                                                                       uint32_t groupMask, uint16_t transactionId,
                                                                       const QVNS::DeviceID& own,
                                                                       const QVNS::DeviceID& destination,
                                                                       uint8_t dataType, uint32_t offset,
                                                                       uint32_t continuation,
                                                                       uint16_t maximumLength) noexcept;

/** Rename / renumber / regroup destination; flags 0x2344, group mask 0, source
    unchanged. name: a C string (copied; none for no name). */
CQVMessage_SM_Remote_GenericChange* AddSMRemoteGenericChange(CQVContainerMessage& container,
                                                             const QVNS::DeviceID& destination, const char* name,
                                                             uint8_t allowRenumber, uint32_t newDevice,
                                                             uint32_t newGroupMask) noexcept;

/** A destination operation (operation, object ID, endpoints A and B with their
    disabled flags) to destination; flags 0x2344, source device. */
CQVMessage_SM_Remote_Destination* AddSMRemoteDestination(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source,
                                                         const QVNS::DeviceID& destination, uint16_t operation,
                                                         uint16_t objectId, const QVNS::Endpoint& a,
                                                         const QVNS::Endpoint& b) noexcept;

/** Recording control (command, endpoint ID) to destination; flags 0x23C4, source device. */
CQVMessage_SM_D_RecordingControl* AddSMDRecordingControl(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source,
                                                         const QVNS::DeviceID& destination, uint16_t command,
                                                         uint16_t endpointId) noexcept;

/** Recording control to every device; flags 0x23D4 (no lists), source device. */
CQVMessage_SM_B_RecordingControl* AddSMBRecordingControl(CQVContainerMessage& container, uint32_t groupMask,
                                                         const QVNS::DeviceID& source, uint16_t command) noexcept;

/** A service message of kind; flags 0x23C4, source device. The caller adds the
    destinations (ReserveDestinations, AddDestination). */
CQVMessage_SM_ServiceDevice* AddSMServiceDevice(CQVContainerMessage& container, uint32_t groupMask,
                                                const QVNS::DeviceID& source, uint16_t kind) noexcept;

// --- SM search and enumeration ----------------------------------------------------

/** A filtered search (number 22, 23 or 24) of transaction transactionId from
    source (requester and source device) with a copy of filter and the attempt
    number; flags 0x2340, no destination. The group mask is the filter's value
    word, which the search task fills with the host's group mask. */
CQVMessage_SM_FilteredDeviceSearchRequest* AddSMFilteredDeviceSearchRequest(CQVContainerMessage& container,
                                                                           uint16_t transactionId,
                                                                           const QVNS::DeviceID& source,
                                                                           uint8_t number,
                                                                           const DeviceSearchFilter& filter,
                                                                           uint8_t attempt) noexcept;

/** Find the device before record's position (code 0x10042313); flags 0x2340,
    group mask 0, source device, no destination. */
CQVMessage_SM_DeviceEnumerationFindPreviousRequest* AddSMDeviceEnumerationFindPreviousRequest(
    CQVContainerMessage& container, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept;

/** Find the device after record's position (code 0x10042312); as find-previous. */
CQVMessage_SM_DeviceEnumerationFindNextRequest* AddSMDeviceEnumerationFindNextRequest(
    CQVContainerMessage& container, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept;

/** Find the first device (code 0x10042310) of transaction transactionId from
    source (requester and source device) with a copy of record, which the
    caller builds with DeviceEnumerationRecord's value constructor; flags
    0x2340, no destination. */
CQVMessage_SM_DeviceEnumerationFindFirstRequest* AddSMDeviceEnumerationFindFirstRequest(
    CQVContainerMessage& container, uint32_t groupMask, uint16_t transactionId, const QVNS::DeviceID& source,
    const DeviceEnumerationRecord& record, uint8_t attempt) noexcept;

// --- SM device information -------------------------------------------------------

/** An empty device-information reply to transaction transactionId of peer, for
    the caller to fill; flags 0x2344, group mask 0, source the device of
    source, destination peer. */
CQVMessage_SM_GetDeviceInfoReply* AddSMGetDeviceInfoReply(CQVContainerMessage& container, uint16_t transactionId,
                                                          const QVNS::Endpoint& source,
                                                          const QVNS::DeviceID& peer) noexcept;

/** A device-information request of transaction transactionId from the device
    of source (requester) to destination: the info code, four arguments,
    section and parameter (their meaning per info code is the asking task's);
    flags 0x2384, group mask 0. */
CQVMessage_SM_GetDeviceInfoRequest* AddSMGetDeviceInfoRequest(CQVContainerMessage& container, uint16_t transactionId,
                                                              const QVNS::Endpoint& source,
                                                              const QVNS::DeviceID& destination, uint16_t infoCode,
                                                              uint16_t argument1, uint16_t argument2,
                                                              uint16_t argument3, uint16_t argument4,
                                                              const QVNS::SectionID& section,
                                                              const QVNS::ParameterID& parameter) noexcept;

// --- HM, APP ---------------------------------------------------------------------------

/** A health warning (code, level, title and text as C strings, copied) from
    source (the whole endpoint); flags 0x6358 (addressing mode 2) when
    broadcast, else 0x6354; no destination. */
CQVMessage_HM_Warning* AddHMWarning(CQVContainerMessage& container, uint32_t groupMask, const QVNS::Endpoint& source,
                                    bool broadcast, uint16_t code, uint16_t level, const char* title,
                                    const char* text) noexcept;

/** An application or internal-control message (code 0x10003700 plus number's
    bits 0-5, plus 0x40 when flowControlled and 0x80 when returnDirection) with
    a zeroed body of n bytes, appended under the header the caller has set.
    None for n = 0, without memory or when the container refuses it. body, when
    given, receives the body buffer (owned by the message) for the caller to
    write the message into, or none. */
CQVMessage_APP_Generic* AddAPPGeneric(CQVContainerMessage& container, uint8_t number, uint16_t n, bool flowControlled,
                                      bool returnDirection, uint8_t** body = nullptr) noexcept;

/** A reply to an application message (code 0x10023708 plus the two marks)
    with the replying side's value and a zeroed body of n bytes, appended under
    the header the caller has set. Failures and body as AddAPPGeneric. */
CQVMessage_APP_Generic_Reply* AddAPPGenericReply(CQVContainerMessage& container, uint16_t value, uint16_t n,
                                                 bool flowControlled, bool returnDirection,
                                                 uint8_t** body = nullptr) noexcept;

// --- LM -------------------------------------------------------------------------------

/** The manager-information query (transaction id 0, requester device); flags 0x4248, group mask 0. */
CQVMessage_LM_GetKSRInfoRequest* AddLMGetKSRInfoRequest(CQVContainerMessage& container,
                                                        const QVNS::DeviceID& device) noexcept;

/** A sub-device declaration: device, its root, the device part of its endpoint
    record, the description words, name and change value; flags 0x42C8, group mask 0. */
CQVMessage_LM_SubDeviceDeclared* AddLMSubDeviceDeclared(CQVContainerMessage& container, const QVNS::DeviceID& device,
                                                        const QVNS::DeviceID& root,
                                                        const QVNS::Endpoint& endpointRecord,
                                                        const DeviceDescriptionWords& words,
                                                        const QVNS::UTF8String& name, uint8_t changeValue) noexcept;

/** A device withdrawn (code 0x10004205); flags 0x42C8, group mask 0. */
CQVMessage_LM_DeviceRemoved* AddLMDeviceRemoved(CQVContainerMessage& container, const QVNS::DeviceID& device) noexcept;

/** A first declaration (code 0x10004204, change value 0); flags 0x42C8, group mask 0. */
CQVMessage_LM_DeviceDeclaredOrModified* AddLMDeviceDeclared(CQVContainerMessage& container,
                                                            const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
                                                            const DeviceDescriptionWords& words,
                                                            const QVNS::UTF8String& name) noexcept;

/** A declaration update (code 0x10004203) with its change value; flags 0x42C8, group mask 0. */
CQVMessage_LM_DeviceDeclaredOrModified* AddLMDeviceModified(CQVContainerMessage& container,
                                                            const QVNS::DeviceID& device, const QVNS::DeviceID& parent,
                                                            const DeviceDescriptionWords& words,
                                                            const QVNS::UTF8String& name, uint8_t changeValue) noexcept;

/** A duplicate-resolution request (code 0x10044201) for the root device;
    fixed: it does not allow renumbering; flags 0x42C8, group mask 0. */
CQVMessage_LM_RootDeviceDuplicateResolutionRequest* AddLMRootDeviceDuplicateResolutionRequest(
    CQVContainerMessage& container, const QVNS::DeviceID& device, bool fixed) noexcept;

/** The host's fitness (code 0x100042F6); flags 0x4248, group mask 0. */
CQVMessage_LM_SetFitness* AddLMSetFitness(CQVContainerMessage& container, uint8_t fitness) noexcept;

} // namespace QVG
