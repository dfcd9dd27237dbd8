#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/PointerSet.h"
#include "host/devices/AddressTables.h"
#include "host/devices/ILocalDevice.h"
#include "host/devices/Input.h"
#include "host/devices/Output.h"
#include "host/devices/Pipe.h"
#include "host/devices/SectionNames.h"
#include "host/devices/SetupDataBlock.h"
#include "net/types/BinaryData.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_Generic;
} // namespace QVG

namespace QVMOXI
{

class CAppInternalControlMessage;
class CController;
class CDeviceManager;
class CMOXICore;

/** What every local device shares: identity, names, flag words, endpoints
    (outputs, controllers, inputs, pipes), the address tables they use, the
    handlers, its place in the tree of sub-devices and its declaration
    state. Created by a kind's factory through the device manager, which
    owns it (one reference) and releases it when the device is removed.

    The interface operations take the core lock themselves (see
    IBaseLocalDevice); the entry points below are called with it held,
    mostly on the protocol thread. */
class CBaseLocalDevice : public CMOXIObject, public virtual QVNS::IBaseLocalDevice, public IAddressProbeSender
{
  public:
    /** Kind codes of the device classes. */
    static constexpr uint16_t kKindLocal = 256;
    static constexpr uint16_t kKindMIDI2QV = 257;
    static constexpr uint16_t kKindQV2MIDI = 258;
    static constexpr uint16_t kKindHybridMIDI = 259;
    static constexpr uint16_t kKindSharedDisplay = 260;
    static constexpr uint16_t kKindSharedDisplayClient = 261;
    static constexpr uint16_t kKindVMIDILinkIn = 262;
    static constexpr uint16_t kKindVMIDILinkOut = 263;
    static constexpr uint16_t kKindVMIDILinkHybrid = 264;
    static constexpr uint32_t kReleaseLevel = 10;

    /** State bits. */
    static constexpr uint8_t kStateAutoRemove = 0x01;
    static constexpr uint8_t kStateInputsPending = 0x02;
    static constexpr uint8_t kStateSetupExcluded = 0x04;
    static constexpr uint8_t kStateChanged = 0x08;

    /** Declaration states. */
    static constexpr uint32_t kUndeclared = 0;
    static constexpr uint32_t kResolving = 1;
    static constexpr uint32_t kDeclarable = 2;

    /** Object kinds of the ID classifiers. */
    static constexpr uint16_t kObjectNone = 32514;
    static constexpr uint16_t kObjectOutput = 3;
    static constexpr uint16_t kObjectInput = 4;
    static constexpr uint16_t kObjectPipe = 5;
    static constexpr uint16_t kObjectController = 6;
    /** Sending side: 0xFFFF none/all, 0x0000-0x3FFF output, top bit pipe, else controller. */
    static constexpr uint16_t ClassifySendingID(uint16_t id) noexcept
    {
        return id == 0xFFFF         ? kObjectNone
               : id < 0x4000        ? kObjectOutput
               : (id & 0x8000) != 0 ? kObjectPipe
                                    : kObjectController;
    }
    /** Receiving side: 0xFFFF none/all, top bit pipe, else input. */
    static constexpr uint16_t ClassifyReceivingID(uint16_t id) noexcept
    {
        return id == 0xFFFF ? kObjectNone : (id & 0x8000) != 0 ? kObjectPipe : kObjectInput;
    }

    ~CBaseLocalDevice() override;

    // QVNS::IBaseLocalDevice (lock rules there)
    QVNS::ILocalDevice* GetLocalDevice() noexcept override;
    QVNS::IMIDI2QVLocalDevice* GetMIDI2QVLocalDevice() noexcept override;
    QVNS::IQV2MIDILocalDevice* GetQV2MIDILocalDevice() noexcept override;
    QVNS::IHybridMIDILocalDevice* GetHybridMIDILocalDevice() noexcept override;
    QVNS::IVMIDILinkInLocalDevice* GetVMIDILinkInLocalDevice() noexcept override;
    QVNS::IVMIDILinkOutLocalDevice* GetVMIDILinkOutLocalDevice() noexcept override;
    QVNS::IVMIDILinkHybridLocalDevice* GetVMIDILinkHybridLocalDevice() noexcept override;
    QVNS::ISharedDisplayLocalDevice* GetSharedDisplayLocalDevice() noexcept override;
    QVNS::ISharedDisplayClientLocalDevice* GetSharedDisplayClientLocalDevice() noexcept override;
    void SetAutoRemoveUnreachableDestinations(bool remove) noexcept override;
    void SetSetupDataExcluded(bool excluded, bool recursive) noexcept override;
    void SetSectionName(const QVNS::SectionID& section, const char* name) noexcept override;
    QVNS::UTF8String GetSectionName(const QVNS::SectionID& section) noexcept override;
    void PauseIncomingFlow(bool pause) noexcept override;
    uint16_t GetHighestSubDeviceNumber() noexcept override;
    QVNS::ILocalDevice* CreateSubLocalDevice(uint16_t subDeviceNumber, bool flag, uint32_t deviceClass,
                                             const char* name) noexcept override;
    QVNS::IMIDI2QVLocalDevice* CreateSubMIDI2QVLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                           uint32_t deviceClass,
                                                           const char* name) noexcept override;
    QVNS::IQV2MIDILocalDevice* CreateSubQV2MIDILocalDevice(uint16_t subDeviceNumber, bool flag,
                                                           uint32_t deviceClass,
                                                           const char* name) noexcept override;
    QVNS::IHybridMIDILocalDevice* CreateSubHybridMIDILocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                 uint32_t deviceClass,
                                                                 const char* name) noexcept override;
    QVNS::IVMIDILinkOutLocalDevice* CreateSubVMIDILinkOutLocalDevice(uint16_t subDeviceNumber,
                                                                     const char* name) noexcept override;
    QVNS::IVMIDILinkInLocalDevice* CreateSubVMIDILinkInLocalDevice(uint16_t subDeviceNumber,
                                                                   const char* name) noexcept override;
    QVNS::IVMIDILinkHybridLocalDevice*
    CreateSubVMIDILinkHybridLocalDevice(uint16_t subDeviceNumber, const char* name) noexcept override;
    QVNS::ISharedDisplayLocalDevice* CreateSubSharedDisplayLocalDevice(uint16_t subDeviceNumber, bool flag,
                                                                       uint32_t deviceClass,
                                                                       const char* name) noexcept override;
    QVNS::ISharedDisplayClientLocalDevice*
    CreateSubSharedDisplayClientLocalDevice(uint16_t subDeviceNumber, bool flag, uint32_t deviceClass,
                                            const char* name) noexcept override;
    QVNS::IBaseLocalDevice* GetFirstSubDevice() noexcept override;
    QVNS::IBaseLocalDevice* GetNextSiblingDevice() noexcept override;
    QVNS::IBaseLocalDevice* GetParentDevice() noexcept override;
    uint32_t GetAggregateFlags() noexcept override;
    uint32_t GetAggregateOutputFlags() noexcept override;
    uint32_t GetAggregateInputFlags() noexcept override;
    uint32_t GetDeviceFlags() noexcept override;
    uint32_t GetOutputFlags() noexcept override;
    uint32_t GetInputFlags() noexcept override;
    uint32_t GetTypeFlags() noexcept override;
    void AddNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IBaseLocalDevice_NotificationHandler* handler) noexcept override;
    void SetSetupDataHandler(QVNS::IBaseLocalDevice_SetupDataHandler* handler) noexcept override;
    void SetSmartConnectHandler(QVNS::IBaseLocalDevice_SmartConnectHandler* handler) noexcept override;
    QVNS::DeviceID GetDeviceID() noexcept override;
    uint16_t SetDeviceType(uint32_t typeWord) noexcept override;
    uint32_t GetDeviceType() noexcept override;
    QVNS::DeviceID GetParentDeviceID() noexcept override;
    bool IsDescendantOf(QVNS::IBaseLocalDevice* device) noexcept override;
    QVNS::UTF8String GetVendorName() noexcept override;
    QVNS::UTF8String GetName() noexcept override;
    uint16_t SetUserName(const char* name) noexcept override;
    QVNS::UTF8String GetUserName() noexcept override;
    QVNS::UTF8String GetNameByKind(uint32_t kind) noexcept override;
    QVNS::UTF8String GetPath() noexcept override;
    uint32_t GetAllowRenumber() noexcept override;
    uint16_t SetFlagBit0(bool set) noexcept override;
    uint16_t SetPropertyText(uint16_t code, const char* text) noexcept override;
    uint16_t SetPropertyNumeric(uint16_t code, uint64_t value) noexcept override;
    uint16_t SetPropertyBinary(uint16_t code, const QVNS::DynamicBinaryData* data) noexcept override;
    uint16_t GetPropertyText(uint16_t code, QVNS::UTF8String* text) noexcept override;
    uint16_t GetPropertyNumeric(uint16_t code, uint64_t* value) noexcept override;
    uint16_t GetPropertyBinary(uint16_t code, QVNS::BaseBinaryData* data) noexcept override;
    QVNS::IOutput* CreateOutput(uint32_t typeWord, const char* name,
                                const QVNS::SectionID& section) noexcept override;
    void RemoveAllOutputs() noexcept override;
    uint16_t GetOutputCount() noexcept override;
    QVNS::IOutput* GetFirstOutput() noexcept override;
    QVNS::IOutput* GetLastOutput() noexcept override;
    QVNS::IOutput* GetPreviousOutput(uint16_t id) noexcept override;
    QVNS::IOutput* GetNextOutput(uint16_t id) noexcept override;
    QVNS::IOutput* GetOutput(uint16_t id) noexcept override;
    uint16_t FlushOutputs() noexcept override;
    QVNS::IInput* CreateInput(uint32_t typeWord, const char* name,
                              const QVNS::SectionID& section) noexcept override;
    void RemoveAllInputs() noexcept override;
    uint16_t GetInputCount() noexcept override;
    QVNS::IInput* GetFirstInput() noexcept override;
    QVNS::IInput* GetLastInput() noexcept override;
    QVNS::IInput* GetPreviousInput(uint16_t id) noexcept override;
    QVNS::IInput* GetNextInput(uint16_t id) noexcept override;
    QVNS::IInput* GetInput(uint16_t id) noexcept override;
    QVNS::IController* CreateController(const char* name, uint16_t flags, uint32_t defaultTargetKind,
                                        uint16_t defaultTargetParameter, uint16_t value,
                                        const QVNS::SectionID& section) noexcept override;
    void RemoveAllControllers() noexcept override;
    uint16_t GetControllerCount() noexcept override;
    QVNS::IController* GetFirstController() noexcept override;
    QVNS::IController* GetLastController() noexcept override;
    QVNS::IController* GetPreviousController(uint16_t id) noexcept override;
    QVNS::IController* GetNextController(uint16_t id) noexcept override;
    QVNS::IController* GetController(uint16_t id) noexcept override;
    void ResetControllerAssignments(bool recursive) noexcept override;
    void StopLearn() noexcept override;
    bool IsLearning() noexcept override;
    QVNS::IPipe* CreatePipe(uint32_t kind) noexcept override;
    void RemoveAllPipes() noexcept override;
    uint16_t GetPipeCount() noexcept override;
    QVNS::IPipe* GetLastPipe() noexcept override;
    QVNS::IPipe* GetPreviousPipe(uint16_t id) noexcept override;
    QVNS::IPipe* GetPipe(uint16_t id) noexcept override;
    void
    AddSignalNotificationHandler(QVNS::IBaseLocalDevice_SignalNotificationHandler* handler) noexcept override;
    void RemoveSignalNotificationHandler(
        QVNS::IBaseLocalDevice_SignalNotificationHandler* handler) noexcept override;
    uint16_t SendSignalTo(const QVNS::Endpoint& target, uint32_t code, uint16_t value1, uint16_t value2,
                          uint16_t value3, uint16_t value4, const char* text,
                          const QVNS::Endpoint* record) noexcept override;
    uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                        const char* text, const QVNS::Endpoint* record) noexcept override;
    uint16_t SendBinarySignalTo(const QVNS::Endpoint& target, uint32_t code, const uint8_t* bytes,
                                uint16_t length) noexcept override;
    uint16_t SendBinarySignal(uint32_t code, const uint8_t* bytes, uint16_t length) noexcept override;
    uint16_t SmartConnectSendSource0(uint16_t session, const QVNS::DeviceID& peer) noexcept override;
    uint16_t SmartConnectSendSource1(uint16_t session, const QVNS::DeviceID& peer,
                                     const QVNS::DeviceID& device) noexcept override;
    uint16_t SmartConnectSendSource2(uint16_t session, const QVNS::DeviceID& peer, uint16_t value,
                                     const QVNS::ControllerInfo& info) noexcept override;
    uint16_t SmartConnectSendSource3(uint16_t session, const QVNS::DeviceID& peer,
                                     const QVNS::DeviceID& device,
                                     const QVNS::Endpoint& address) noexcept override;
    uint16_t SmartConnectCloseSession(uint16_t session, uint16_t result) noexcept override;
    uint32_t GetSetupDataSize() noexcept override;
    uint16_t GetSetupData(uint8_t* buffer, uint32_t size) noexcept override;
    uint16_t RestoreSetupData(const uint8_t* bytes, uint32_t length) noexcept override;
    uint16_t SendCollectSetupDataChunk(uint16_t requestKey, uint16_t status, uint32_t nextOffset,
                                       uint32_t length, bool last, const uint8_t* bytes) noexcept override;
    uint16_t SendRestoreSetupDataReply(uint16_t requestKey, uint16_t status,
                                       uint32_t nextOffset) noexcept override;
    uint16_t CompleteSetupDataRequest(uint16_t requestKey) noexcept override;

    /** Identity, names and flags after construction (vendor 1 for negative
        flags, else the core's); registers the device. False when the
        registration failed. */
    bool Initialize(uint16_t model, uint32_t deviceNumber, uint16_t subDeviceNumber, uint32_t allowRenumber,
                    int32_t flags, uint32_t typeWord, const char* name) noexcept;
    /** Links the device after its parent's last child, or after the last root device (null). */
    void AttachToParent(CBaseLocalDevice* parent) noexcept;
    void DetachFromParent() noexcept;

    // --- What the endpoints need of their owner (core lock held) ---
    CMOXICore& GetMOXICore() const noexcept;
    CDeviceManager& GetDeviceManager() const noexcept { return manager_; }
    const QVNS::DeviceID& GetIdentity() const noexcept { return id_; }
    CDeviceIDDestinationCollection& GetDestinationTable() noexcept { return destinations_; }
    CDeviceIDSourceCollection& GetSourceTable() noexcept { return sources_; }
    CBaseOutputTree& GetOutputTree() noexcept { return outputs_; }
    CBaseOutputTree& GetControllerTree() noexcept { return controllers_; }
    CInputTree& GetInputTree() noexcept { return inputs_; }
    CPipeTree& GetPipeTree() noexcept { return pipes_; }
    /** The device and every ancestor get state bit 3 (the next declaration carries the change). */
    void MarkTreeChanged() noexcept;
    /** An input has changes to report: state bit 1 and the manager's input flag. */
    void MarkInputsPending() noexcept;
    /** Calls every device-event handler with the code (each timed); the walk survives removals. */
    void NotifyEvent(uint16_t eventCode) noexcept;
    /** Destination-change watch notification and event 11. */
    void OnDestinationsChanged() noexcept;
    /** Source-change watch notification and event 12. */
    void OnSourcesChanged() noexcept;
    /** Whether a controller of this host is learning (outputs refuse to send then). */
    bool IsHostLearning() const noexcept;
    /** Puts the controller in learn mode: the learn beacon (signal 0x3030,
        value 1, the controller's endpoint as record) and the manager's active
        endpoint; a learning controller of this device is stopped first. */
    void StartLearn(CController& controller) noexcept;
    /** The device kind's own listener of the signals that reach the device,
        called before the registered handlers (null: none). Not owned. */
    void SetInternalSignalListener(QVNS::IBaseLocalDevice_SignalNotificationHandler* listener) noexcept
    {
        internalSignalListener_ = listener;
    }
    /** A peer's or the application's assignment: an assignment with a kind
        (F1 not 0) is applied with mode as change code, else the
        controller's assignment is reset. Nothing for an unknown ID. */
    void AssignController(uint32_t mode, uint16_t controllerID, const QVNS::ControllerInfo& info) noexcept;

    // --- Called by the device manager and the port (core lock held, protocol thread) ---
    void DispatchSystemMessage(const QVG::CQVContainerMessage& container,
                               QVG::CQVMessage_Generic& message) noexcept;
    void DispatchRequest(const QVG::CQVContainerMessage& container,
                         QVG::CQVMessage_Generic& message) noexcept;
    void DispatchInternalControl(uint16_t objectID, CAppInternalControlMessage& message) noexcept;
    /** The container's typed application messages to the object (0xFFFF every input). */
    void DeliverAppMessage(uint16_t objectID, const QVG::CQVContainerMessage& container) noexcept;
    /** The container reached the object as a recording destination. */
    void DeliverRecordingMessage(uint16_t objectID, const QVG::CQVContainerMessage& container) noexcept;
    void DeliverPipeData(uint16_t objectID, QVNS::IBaseMessage& message) noexcept;
    void DeliverToInputs(uint16_t objectID, QVNS::IBaseMessage& message) noexcept;
    /** The periodic step; false (no pending work to report). */
    bool Tick(uint32_t now) noexcept;

    // --- The destination table's probe of a new entry (core lock held) ---
    /** This device's identity: the probe's source and requester. */
    QVNS::DeviceID GetProbeSource() noexcept override { return id_; }
    /** Sends the probe at once through the port; false when refused. */
    bool SendProbe(QVG::CQVContainerMessage& container) noexcept override;

    // --- The watchdog's traffic counters, fed by the endpoints (core lock held) ---
    /** One message of bytes appended by an output or pipe send. */
    void CountSentMessage(uint32_t bytes) noexcept;
    /** One application message received by an input or pipe. */
    void CountReceivedMessage() noexcept;
    /** One internal-control message taken by an input or pipe. */
    void CountTakenControl() noexcept;
    /** Runs the input tree's step when state bit 1 is set (clearing it); true when it ran. */
    bool RunInputStep() noexcept;
    void AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept;
    void AnnounceIndexListChange(QVNS::IIndexList* list) noexcept;

    // --- A smart-connect session on this device tells the application (core lock held, timed) ---
    /** items: itemCount 10-byte device addresses. */
    void OnSmartConnectSessionOpened(uint16_t session, uint16_t itemCount, const uint8_t* items) noexcept;
    /** records: count 20-byte endpoint descriptions from peer. */
    void OnSmartConnectRecordList(uint16_t session, const QVNS::Endpoint& peer, uint16_t count,
                                  const uint8_t* records) noexcept;
    /** addresses: count 10-byte entries from peer. */
    void OnSmartConnectAddressList(uint16_t session, const QVNS::Endpoint& peer, uint16_t count,
                                   const uint8_t* addresses) noexcept;
    void OnSmartConnectSessionClosed(uint16_t session) noexcept;

    // --- Declaration (see the device manager) ---
    uint32_t GetDeclarationState() const noexcept { return declarationState_; }
    /** Stores the state and raises the event (0xFFFF: none). */
    void SetState(uint32_t state, uint16_t eventCode) noexcept;
    /** Recomputes the own and aggregate flag words from the endpoints and sub-devices. */
    void UpdateFlags() noexcept;
    /** State 1 and the duplicate-resolution request; false when not sent. */
    bool RequestDuplicateResolution() noexcept;
    /** The declaration (LM_DeviceDeclared or LM_SubDeviceDeclared); false when not sent. */
    bool SendDeclaration() noexcept;
    /** The declaration update after an identity change; false when not sent. */
    bool SendDeclarationUpdate(bool renumbered) noexcept;
    void SetDeviceNumber(uint32_t deviceNumber) noexcept;
    /** The sub-devices take this root's device number. */
    void SyncSubDeviceNumbers() noexcept;
    /** Every destination pointing at the old identity takes the new number. */
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
    /** The remote device is reachable again; true when a table entry changed. */
    bool OnRemoteDeviceHeard(const QVNS::DeviceID& device, bool all) noexcept;
    /** The remote device was lost; true when a destination or source changed. */
    bool OnRemoteDeviceLost(const QVNS::DeviceID& device) noexcept;
    /** Withdraws the declaration (LM_DeviceRemoved) when connected. */
    void SendRemoved() noexcept;
    /** Both address tables shrink to their last entry in use (at least 2). */
    void TrimAddressTables() noexcept;
    /** The outputs' flow states again: event 9 when one became ready, 10 when one became blocked. */
    void UpdateFlowStates() noexcept;

    // --- Properties and device-information navigation ---
    /** Property value types. */
    static constexpr uint32_t kPropertyNumeric = 0;
    static constexpr uint32_t kPropertyText = 1;
    static constexpr uint32_t kPropertyBinary = 2;
    /** One answer of the property walk. binary points into the device's record (valid under the lock). */
    struct PropertyAnswer
    {
        uint16_t code = 0;
        uint32_t type = kPropertyNumeric;
        int64_t numeric = 0;
        QVNS::UTF8String text;
        const QVNS::BaseBinaryData* binary = nullptr;
    };
    /** The own records: 17 for a code of another type, 22 when a binary copy
        comes out empty, else 0 (the record replaced or appended). */
    uint16_t SetPropertyTextRecord(uint16_t code, const char* text) noexcept;
    uint16_t SetPropertyNumericRecord(uint16_t code, int64_t value) noexcept;
    uint16_t SetPropertyBinaryRecord(uint16_t code, const QVNS::DynamicBinaryData& data) noexcept;
    /** Built-in codes 1-6 (text) and 128-137 (numeric) first; 2 unknown or of another type. */
    uint16_t GetPropertyTextByCode(uint16_t code, QVNS::UTF8String& text) noexcept;
    uint16_t GetPropertyNumericByCode(uint16_t code, int64_t& value) noexcept;
    /** The property walk: mode 1 the first, 2 the one after code, 5 (or any
        other) code itself; built-in properties first, then the own records.
        False when there is none. */
    bool FindPropertyAnswer(uint32_t mode, uint16_t code, PropertyAnswer& answer) noexcept;
    /** Information codes: inputs 36 first, 65 last, 516 by ID, 549 next, 554
        previous; outputs 38, 66, 515, 551, 555; controllers 56, 4414, 571,
        570, 569. Null for another code, an unknown ID or no neighbour. */
    CInput* NavigateInputs(uint16_t code, uint16_t id) noexcept;
    CBaseOutput* NavigateOutputs(uint16_t code, uint16_t id) noexcept;
    CBaseOutput* NavigateControllers(uint16_t code, uint16_t id) noexcept;
    /** By the sending-side classifier; null for pipes, 0xFFFF and unknown IDs. */
    CBaseOutput* FindOutputOrController(uint16_t id) noexcept;
    /** A setup-data collect request: data type 1 is the built-in block
        (refused while excluded), others go to the application's handler
        (timed); true when taken. */
    bool OnCollectSetupData(uint16_t requestKey, uint32_t dataType, uint32_t offset, uint32_t continuation,
                            uint32_t maximumLength) noexcept;
    /** A setup-data restore chunk, routed as the collect request. */
    bool OnRestoreSetupData(uint16_t requestKey, uint32_t dataType, uint32_t offset, bool last,
                            const uint8_t* bytes, uint32_t length) noexcept;

    // --- The tree of devices ---
    CBaseLocalDevice* GetParent() const noexcept { return parent_; }
    CBaseLocalDevice* GetRoot() const noexcept { return root_; }
    CBaseLocalDevice* GetFirstChild() const noexcept { return firstChild_; }
    CBaseLocalDevice* GetNextSibling() const noexcept { return nextSibling_; }
    uint8_t GetStateBits() const noexcept { return stateBits_.load(); }
    uint16_t GetKindCode() const noexcept { return GetKind(); }

  protected:
    /** Sends a container built by build (the header and messages) at once or delayed; true when sent. */
    template <class Build> bool SendBuilt(bool delayed, Build build) noexcept;
    void DeliverSignal(const QVG::CQVMessage_Generic& message, const QVNS::Endpoint& sender) noexcept;
    void CallSignalHandlers(uint32_t code, const uint16_t (&values)[4], const char* text,
                            const QVNS::Endpoint& record, const QVNS::Endpoint& sender,
                            bool registered) noexcept;
    void HandleRemoteDestination(const QVG::CQVMessage_Generic& message) noexcept;
    void HandleGenericChange(const QVG::CQVMessage_Generic& message) noexcept;
    void HandleRecordingControl(const QVG::CQVMessage_Generic& message) noexcept;
    void HandleServiceDevice(const QVG::CQVMessage_Generic& message, const QVNS::Endpoint& sender) noexcept;
    void AnswerDestinationQuery(const QVNS::Endpoint& sender, uint16_t objectID, uint16_t mask) noexcept;
    void SendServiceProbes(uint32_t state, uint16_t kind) noexcept;
    void ClearDestinationsRecursive(bool destinations, bool recordingDestinations, bool subDevices) noexcept;
    QVNS::UTF8String GetShownName() const;
    QVNS::UTF8String GetNameWithNumber() const;
    bool IsOwnDevice() const noexcept { return id_.maker == 1 && id_.model == 1; }
    /** An own property record. */
    struct PropertyRecord
    {
        uint16_t code = 0;
        uint32_t type = kPropertyNumeric;
        int64_t numeric = 0;
        QVNS::UTF8String text;
        QVNS::BaseBinaryData binary;
    };
    PropertyRecord* FindRecord(uint16_t code) noexcept;
    /** The stored or appended record of that code and type; null for another type (17) or no memory. */
    PropertyRecord* RecordFor(uint16_t code, uint32_t type, uint16_t& result) noexcept;
    bool BuiltInText(uint16_t code, QVNS::UTF8String& text) noexcept;
    bool BuiltInNumeric(uint16_t code, int64_t& value) noexcept;
    bool HasActiveDestinationsInTree() const noexcept;
    bool AnswerOwnRecord(uint32_t mode, uint16_t code, PropertyAnswer& answer) noexcept;
    /** Other data types than 1 to the application's handler through call (timed). */
    template <class Call> bool RouteSetupData(Call call) noexcept;
    /** The built-in block (data type 1) answers a collect request or a restore chunk. */
    bool CollectBuiltInSetupData(uint16_t requestKey, uint32_t offset, uint32_t continuation,
                                 uint32_t maximumLength) noexcept;
    bool RestoreBuiltInSetupData(uint16_t requestKey, uint32_t offset, bool last, const uint8_t* bytes,
                                 uint32_t length) noexcept;
    /** The image's size and its records (outputs, then controllers); false when they do not fit. */
    uint32_t SetupImageSize() const noexcept;
    bool WriteSetupImage(uint8_t* buffer, uint32_t size) const noexcept;
    /** The learn beacon of the learning controller and the manager's active endpoint. */
    void SendLearnBeacon(bool learning) noexcept;
    /** Signal 0x2031 from sender: the learning controller takes the announced parameter. */
    void OnLearnAnnouncement(const QVNS::Endpoint& sender, const uint16_t (&values)[4],
                             const QVNS::Endpoint& record) noexcept;
    void HandleAssignController(const QVG::CQVMessage_Generic& message) noexcept;
    void HandleLearn(const QVG::CQVMessage_Generic& message) noexcept;

    /** A sub-device made by the kind's factory through the device manager
        under the core lock, then its kind interface (kind: the accessor);
        null on failure. */
    template <class Interface>
    Interface*
    CreateSubDeviceOfKind(CBaseLocalDevice* (*factory)(CDeviceManager&, uint16_t, uint32_t, uint16_t,
                                                       uint32_t, int32_t, uint32_t, const char*),
                          Interface* (CBaseLocalDevice::*kind)() noexcept, uint16_t subDeviceNumber,
                          uint32_t flags, uint32_t deviceClass, const char* name) noexcept;

    /** Members at their defaults; kind code and owning manager. */
    CBaseLocalDevice(uint16_t kind, CDeviceManager& manager) noexcept;
    /** The common teardown of the kinds' clean-up: handlers and endpoints. */
    void Teardown() noexcept;

    CDeviceManager& manager_;
    QVNS::DeviceID id_;
    QVNS::UTF8String name_;
    QVNS::UTF8String userName_;
    std::atomic<uint32_t> allowRenumber_{1};
    uint32_t declarationState_ = kUndeclared;
    std::atomic<uint32_t> deviceFlags_{0};
    uint32_t aggregateFlags_ = 0;
    uint32_t outputFlags_ = 0;
    uint32_t aggregateOutputFlags_ = 0;
    uint32_t inputFlags_ = 0;
    uint32_t aggregateInputFlags_ = 0;
    std::atomic<uint32_t> typeWord_{0};
    CBaseOutputTree outputs_;
    CBaseOutputTree controllers_;
    CInputTree inputs_;
    CPipeTree pipes_;
    CDeviceIDSourceCollection sources_;
    CDeviceIDDestinationCollection destinations_;
    CPointerSet eventHandlers_;
    CPointerSet signalHandlers_;
    QVNS::IBaseLocalDevice_SetupDataHandler* setupDataHandler_ = nullptr;
    QVNS::IBaseLocalDevice_SmartConnectHandler* smartConnectHandler_ = nullptr;
    QVNS::IBaseLocalDevice_SignalNotificationHandler* internalSignalListener_ = nullptr;
    CBaseLocalDevice* parent_ = nullptr;
    CBaseLocalDevice* root_ = nullptr;
    CBaseLocalDevice* firstChild_ = nullptr;
    CBaseLocalDevice* nextSibling_ = nullptr;
    std::array<uint32_t, 6> stepTimes_{};
    CController* learningController_ = nullptr; // one reference held while learning
    uint32_t learnStart_ = 0;
    std::atomic<uint8_t> stateBits_{kStateInputsPending};
    SectionNameCollection sections_;
    std::vector<PropertyRecord> properties_;
    /** The image of the setup-data request in progress (data type 1). */
    CSetupDataBlock setupBlock_;
};

/** The generic kind (256): the application's devices and the host's own "MOXI". */
class CLocalDevice final : public CBaseLocalDevice, public QVNS::ILocalDevice
{
  public:
    /** The factory: constructs and initialises; null when initialisation fails. */
    static CBaseLocalDevice* Create(CDeviceManager& manager, uint16_t model, uint32_t deviceNumber,
                                    uint16_t subDeviceNumber, uint32_t allowRenumber, int32_t flags,
                                    uint32_t typeWord, const char* name) noexcept;

    QVNS::IBaseLocalDevice* GetBaseLocalDevice() noexcept override { return this; }

  private:
    explicit CLocalDevice(CDeviceManager& manager) noexcept : CBaseLocalDevice(kKindLocal, manager) {}
    void Cleanup() override;
};

} // namespace QVMOXI
