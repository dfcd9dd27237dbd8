#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/core/PointerSet.h"
#include "host/devices/EndpointCollections.h"
#include "host/devices/IInput.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>
#include <atomic>
#include <map>
#include <vector>

namespace QVG
{
class CQVContainerMessage;
}

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseAppMessage;
class CBaseLocalDevice;
class CParameter;
class IAppMessageHost;

/** A receiving endpoint of a local device: its sources, parameters,
    handlers, pending value reports and clock-listener state. Owned by its
    device's input tree. Every entry point below runs with the core lock held. */
class CInput final : public CMOXIObject, public QVNS::IInput
{
  public:
    static constexpr uint16_t kObjectType = 4;
    static constexpr uint32_t kReleaseLevel = 30;
    /** At most this many sources: a sender past it is refused (its message dropped). */
    static constexpr uint16_t kMaximumSources = 4096;
    /** Type word bits the input uses. */
    static constexpr uint32_t kTypeClockListener = 0x8000;
    static constexpr uint32_t kTypeClockHandlers = 0x88000;
    static constexpr uint32_t kTypeInternal = 0x10000;
    static constexpr uint32_t kTypeParameters = 0x40000;
    static constexpr uint32_t kTypeRecording = 0x100000;
    /** Result codes. */
    static constexpr uint8_t kResultRefused = 1;
    static constexpr uint8_t kResultNotClockListener = 7;
    static constexpr uint8_t kResultSignalNotAllowed = 20;
    static constexpr uint8_t kResultFull = 23;
    static constexpr uint8_t kResultNoSource = 41;

    /** A new input with that ID, registered at its release level; one
        reference for the caller; null on failure. */
    static CInput* Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
                          const QVNS::SectionID& section) noexcept;

    // QVNS::IInput
    QVNS::IBaseLocalDevice* GetDevice() noexcept override;
    void AddNotificationHandler(QVNS::IInput_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IInput_NotificationHandler* handler) noexcept override;
    void AddMessageHandler(QVNS::IInput_NotificationHandler* handler) noexcept override;
    void RemoveMessageHandler(QVNS::IInput_NotificationHandler* handler) noexcept override;
    void
    AddClockListenerHandler(QVNS::IInput_ClockListenerControlNotificationHandler* handler) noexcept override;
    void RemoveClockListenerHandler(
        QVNS::IInput_ClockListenerControlNotificationHandler* handler) noexcept override;
    void AddParameterHandler(QVNS::IInput_ParameterNotificationHandler* handler) noexcept override;
    void RemoveParameterHandler(QVNS::IInput_ParameterNotificationHandler* handler) noexcept override;
    uint16_t GetID() noexcept override { return id_; }
    void SetType(uint32_t typeWord) noexcept override;
    uint32_t GetType() noexcept override;
    void SetName(const char* name) noexcept override;
    QVNS::UTF8String GetName() noexcept override;
    QVNS::UTF8String GetPath() noexcept override;
    void SetSectionID(const QVNS::SectionID& section) noexcept override;
    QVNS::SectionID GetSectionID() noexcept override;
    bool IsTypeCompatible(uint32_t outputType) noexcept override;
    QVNS::Endpoint GetEndpoint() noexcept override;
    QVNS::IParameter* CreateModifierParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                              uint16_t attribute1, uint16_t attribute2, uint16_t attribute3,
                                              const char* text1, const char* text2, const char* text3,
                                              uint16_t attribute4, uint16_t attribute5) noexcept override;
    QVNS::IParameter* CreateSelectorParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                              QVNS::ISelectorItemList* items, uint16_t attribute1,
                                              uint16_t attribute2, uint16_t attribute3) noexcept override;
    QVNS::IParameter* CreateTextParameter(const char* name, uint32_t number, QVNS::IIndexList* indexList,
                                          uint16_t attribute1, uint16_t attribute2,
                                          uint16_t attribute3) noexcept override;
    void CreateNumberedTextParameter(const char* name, uint16_t attribute1) noexcept override;
    void RemoveAllParameters() noexcept override;
    uint8_t NotifySources() noexcept override;
    QVNS::IParameter* FindParameter(uint32_t kind, uint16_t number, uint16_t index) noexcept override;
    void SendChangedParameterValues() noexcept override;
    bool HasSource() noexcept override;
    uint8_t DisconnectSource(const QVNS::Endpoint& source) noexcept override;
    uint16_t GetSourceCount() noexcept override;
    QVNS::Endpoint GetSource(uint16_t index) noexcept override;
    uint8_t SendSignal(uint16_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                       const char* text, const QVG::EndpointRecord* record) noexcept override;
    uint8_t SendSourceControl70() noexcept override;
    uint8_t SetClockRate(uint8_t rate) noexcept override;

    // --- What the device calls (core lock held) ---
    /** The container's typed application messages addressed to this input. */
    void DeliverAppMessages(const QVG::CQVContainerMessage& container) noexcept;
    /** The same, reaching the input as a recording destination. */
    void DeliverRecordingMessages(const QVG::CQVContainerMessage& container) noexcept;
    /** One received data message (APP 9). */
    void DeliverMessage(QVNS::IBaseMessage& message) noexcept;
    /** An internal-control message without the return mark. */
    void OnInternalControl(CAppInternalControlMessage& message) noexcept;
    /** The input step: prepares and sends the changed values when pending. */
    void FlushChanges() noexcept;
    /** The source ageing step (every 1050 ms). */
    void AgeSources() noexcept;
    void AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept;
    void AnnounceIndexListChange(QVNS::IIndexList* list) noexcept;
    /** Every source of that device gets a fresh time to live; true when one had. */
    bool RefreshSourceDevice(const QVNS::DeviceID& device) noexcept;
    /** Every source of that device (sub-devices included for sub-number 0) expires; true when one did. */
    bool OnSourceDeviceLost(const QVNS::DeviceID& device) noexcept;
    /** Empties the four handler sets. */
    void ReleaseHandlers() noexcept;
    CBaseLocalDevice& GetOwnerDevice() const noexcept { return device_; }
    /** The first of the input's parameters (each links to the next); null when none. */
    CParameter* GetFirstParameter() const noexcept { return parameters_; }
    /** Notes a sender as source (time to live 4); a new one is announced.
        False when it is new and cannot be held (the list is full). */
    bool NoteSource(const QVNS::Endpoint& source) noexcept;
    const CSourceCollection& GetSources() const noexcept { return sources_; }
    QVNS::Endpoint GetClockSource() const noexcept { return clockSource_; }

    // --- What the parameters call (core lock held) ---
    IAppMessageHost& GetMessageHost() const noexcept;
    QVG::CQVContainerMessage& GetPendingContainer() noexcept { return pending_; }
    /** Whether the pending container has its head. */
    bool IsPendingPrepared() const noexcept { return pending_.GetFlags() != 0; }
    /** Sends what the container holds, empties it and writes the head and
        one destination per source that wants values (the warning when they
        do not fit). */
    void PreparePending() noexcept;
    /** Sends the container when it holds messages for somebody; empties it. */
    void SendPending() noexcept;
    /** A parameter change waits for the input step. */
    void MarkPending() noexcept;
    void NotifyParameterWanted(CParameter& parameter, uint16_t index) noexcept;
    void NotifyModifierReceived(CParameter& parameter, uint16_t value, QVNS::IModifierMessage& message) noexcept;
    void NotifySelectorReceived(CParameter& parameter, const char* text, QVNS::ISelectorMessage& message) noexcept;
    void NotifyTextReceived(CParameter& parameter, QVNS::ITextMessage& message) noexcept;

    /** A clock command from an output of this host that has this input as
        its local clock listener: the clock-listener handlers get it as from
        source (commands 4 and 5 as song positions). Core lock held. */
    void TakeLocalClockCommand(uint32_t command, const QVNS::Endpoint& source, uint32_t position) noexcept
    {
        DispatchClockCommand(command, source, position);
    }

  private:
    class ReceivedSink;

    CInput(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
           const QVNS::SectionID& section) noexcept;
    void Cleanup() override;
    void Deliver(const QVG::CQVContainerMessage& container, bool recording) noexcept;
    /** A built message to a parameter (true) or to nobody of them (false). */
    bool DeliverToParameter(CBaseAppMessage& message) noexcept;
    void CallMessageHandlers(const CPointerSet& handlers, QVNS::IBaseMessage& message, bool recording) noexcept;
    void CallSourceChange(const QVNS::Endpoint& source, uint32_t code) noexcept;
    void SourceGone(const QVNS::Endpoint& source) noexcept;
    /** Head and destinations of the pending container anew, its reports kept. */
    void AddressPending() noexcept;
    /** AddressPending when reports wait: the sources that want them changed. */
    void ReaddressPending() noexcept;
    void OnHello(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept;
    void OnClockFormat(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept;
    void OnDisconnectNotice(const QVNS::Endpoint& sender) noexcept;
    void OnParameterRequest(const CAppInternalControlMessage& message, const QVNS::Endpoint& sender) noexcept;
    void OnClockControl(const CAppInternalControlMessage& message) noexcept;
    void DispatchClockCommand(uint32_t command, const QVNS::Endpoint& source, uint32_t value) noexcept;
    void SendClockRate() noexcept;
    /** A container of its own from this input, built by build and sent at once; false when not sent. */
    template <class Build> bool SendOwn(Build build) noexcept;
    void SetTypeBits(uint32_t bits, bool set) noexcept;

    CBaseLocalDevice& device_;
    CPointerSet notificationHandlers_;
    CPointerSet recordingHandlers_;
    CPointerSet clockHandlers_;
    CPointerSet parameterHandlers_;
    CParameter* parameters_ = nullptr;
    CSourceCollection sources_;
    QVNS::UTF8String name_;
    QVNS::SectionID section_;
    QVG::CQVContainerMessage pending_;
    QVNS::Endpoint clockSource_;
    std::atomic<uint32_t> type_{0};
    uint16_t id_ = 0xFFFF;
    uint16_t nextNumber_ = 0x8000;
    uint16_t clockFormat_ = 0;
    uint8_t clockValue_ = 0;
    uint8_t clockRate_ = 1;
    uint8_t pendingFlag_ = 0;
};

/** A local device's inputs keyed by ID (0x0000-0x7FFE). Every call under the core lock. */
class CInputTree
{
  public:
    static constexpr uint16_t kMaximumCount = 0x7FFF;

    CInputTree() noexcept = default;
    CInputTree(const CInputTree&) = delete;
    CInputTree& operator=(const CInputTree&) = delete;
    ~CInputTree() { ReleaseAll(); }

    /** A new input with ID = the count; null when full, for a duplicate
        section index or on failure. Owned by the tree. */
    CInput* Create(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                   const QVNS::SectionID& section) noexcept;
    CInput* Get(uint16_t id) const noexcept;
    CInput* GetFirst() const noexcept;
    CInput* GetLast() const noexcept;
    /** Null when id is unknown or has no neighbour. */
    CInput* GetNext(uint16_t id) const noexcept;
    CInput* GetPrevious(uint16_t id) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(inputs_.size()); }

    /** The input step over every input. */
    void Tick() noexcept;
    /** The source ageing over every input. */
    void AgeSources() noexcept;
    /** 0xFFFF: every input in ID order; else that input. */
    void DeliverToAll(uint16_t id, QVNS::IBaseMessage& message) noexcept;
    /** The sources of the inputs without type bit 0x10000. */
    uint16_t CountSourceValues() const noexcept;
    /** OR of the type words of the inputs without bit 0x10000. */
    uint32_t GetInputFlags() const noexcept;
    bool RefreshSourceDevice(const QVNS::DeviceID& device) noexcept;
    bool OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    void AnnounceSelectorListChange(QVNS::ISelectorItemList* list, uint16_t itemIndex) noexcept;
    void AnnounceIndexListChange(QVNS::IIndexList* list) noexcept;
    void ReleaseHandlers() noexcept;
    /** Section searches: an input whose section matches the filter (id 0
        only filter id 0; all-ones ids match any; else equal top four bits
        and a shared bit below, and equal indexes or one of them 0xFFFF). */
    CInput* FindFirstMatching(const QVNS::SectionID& filter) const noexcept;
    CInput* FindLastMatching(const QVNS::SectionID& filter) const noexcept;
    CInput* FindNextMatching(const CInput& after, const QVNS::SectionID& filter) const noexcept;
    CInput* FindPreviousMatching(const CInput& before, const QVNS::SectionID& filter) const noexcept;
    /** Releases every input and empties the tree. */
    void ReleaseAll() noexcept;

  private:
    std::map<uint16_t, QVNS::ObjectRef<CInput>> inputs_;
};

} // namespace QVMOXI
