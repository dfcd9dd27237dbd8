#pragma once

#include "host/core/MOXIObject.h"
#include "host/core/ObjectRef.h"
#include "host/devices/IOutput.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <map>

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;

/** The sending half of outputs and controllers: destinations, recording
    destinations, the send container and the hold. Owned by its device's
    output or controller tree. The entry points below run with the core lock
    held. */
class CBaseOutput : public CMOXIObject, public QVNS::IBaseOutput
{
  public:
    /** Type bits the device reads. */
    static constexpr uint32_t kTypeLocked = 0x01000000;   ///< destinations locked against the network
    static constexpr uint32_t kTypeInternal = 0x00010000; ///< out of the flag and count sums

    // QVNS::IBaseOutput
    QVNS::IBaseLocalDevice* GetDevice() noexcept override;
    void SetSnapshotExcluded(bool excluded) noexcept override;
    QVNS::UTF8String GetName() noexcept override;
    void SetName(const char* name) noexcept override;
    QVNS::Endpoint GetEndpoint() noexcept override;
    void SetSectionID(const QVNS::SectionID& section) noexcept override;
    QVNS::SectionID GetSectionID() noexcept override;
    bool IsTypeCompatible(uint32_t inputType) noexcept override;
    uint32_t GetType() noexcept override;
    bool HasRecordingDestination() noexcept override;
    void ClearRecordingDestinations() noexcept override;
    uint16_t AddRecordingDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t RemoveRecordingDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t GetRecordingDestinationCount() noexcept override;
    QVNS::Endpoint GetRecordingDestination(uint16_t index) noexcept override;
    void SetSendDuringLearn(bool allowed) noexcept override;
    void ClearHeaderOptions() noexcept override;
    void SetHeaderFlag80() noexcept override;
    void SetHeaderValue(uint32_t value) noexcept override;
    void SetHeaderTimestamp(uint64_t time) noexcept override;
    void SetHeaderTimestampNow() noexcept override;
    void SetAutoTimestamp(bool enabled) noexcept override;
    uint16_t RequestRefresh() noexcept override;
    uint16_t RequestParameterValue(const QVNS::ParameterID& parameter) noexcept override;

    // --- What the device calls (core lock held) ---
    uint16_t GetEndpointNumber() const noexcept { return id_; }
    uint32_t GetTypeWord() const noexcept { return type_; }
    const QVNS::SectionID& GetSection() const noexcept { return section_; }
    /** Sends the pending message: 0 sent or nothing pending, 1 port failure, 21 no destination, 30 not ready.
     */
    uint16_t FlushPending() noexcept;
    /** 0 added, 38 null endpoint, 23 full. */
    uint16_t AddDestinationEntry(const QVNS::Endpoint& endpoint) noexcept;
    /** 0 removed, 2 not found. */
    uint16_t RemoveDestinationEntry(const QVNS::Endpoint& endpoint) noexcept;
    /** 21 empty new endpoint, 2 old not found, else 0. */
    uint16_t ReplaceDestinationEntry(const QVNS::Endpoint& oldEndpoint,
                                     const QVNS::Endpoint& newEndpoint) noexcept;
    uint16_t ReplaceRecordingDestinationEntry(const QVNS::Endpoint& oldEndpoint,
                                              const QVNS::Endpoint& newEndpoint) noexcept;
    /** Removes every destination (goodbye and code 1 each). */
    void RemoveAllDestinations() noexcept;
    uint16_t CountDestinationEntries() const noexcept;
    uint16_t CountRecordingDestinationEntries() const noexcept;
    /** Whether a destination (or recording destination) is reachable or unconfirmed. */
    bool HasActiveDestination(bool recording) const noexcept;
    /** Flushes, then sets or clears the recording flag. */
    void SetRecording(bool recording) noexcept;
    /** The periodic step: hold countdown, expiry (removing unreachable destinations when asked). */
    void Step(bool removeUnreachable) noexcept;
    /** Recomputes the ready flag: 0 unchanged, 1 became ready, 2 became not ready. */
    uint8_t UpdateFlowState() noexcept;
    /** Flushes; every destination of that device is reported lost; true when one matched. */
    bool OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    /** Flushes and greets again the destinations of that device; true when one matched. */
    bool OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    /** Destinations of the old identity take the new device number; then all are greeted again. */
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
    /** An internal-control message with the return mark addressed to this object. */
    virtual void OnInternalControl(CAppInternalControlMessage& message) noexcept = 0;
    /** Empties the handler sets. */
    virtual void ReleaseHandlers() noexcept = 0;
    bool IsSetupExcluded() const noexcept;
    CBaseLocalDevice& GetOwnerDevice() const noexcept { return device_; }

  protected:
    CBaseOutput(uint16_t objectType, CBaseLocalDevice& device, uint16_t id, const char* name,
                uint32_t typeWord, const QVNS::SectionID& section) noexcept;

    CBaseLocalDevice& device_;
    QVNS::UTF8String name_;
    QVNS::SectionID section_;
    uint32_t type_ = 0;
    uint16_t id_ = 0xFFFF;
    uint8_t state_ = 0x25;
};

/** A plain output of a local device, with the application's handlers and
    the clock role. */
class COutput final : public CBaseOutput, public QVNS::IOutput
{
  public:
    static constexpr uint16_t kObjectType = 3;

    /** A new output with that ID, registered; one reference for the caller; null on failure. */
    static COutput* Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
                           const QVNS::SectionID& section) noexcept;

    // QVNS::IOutput
    QVNS::IBaseOutput* GetBaseOutput() noexcept override { return this; }
    uint16_t GetID() noexcept override { return id_; }
    void SetType(uint32_t typeWord) noexcept override;
    void AddNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IOutput_NotificationHandler* handler) noexcept override;
    void AddClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept override;
    void
    RemoveClockGeneratorHandler(QVNS::IOutput_ClockGeneratorNotificationHandler* handler) noexcept override;
    uint16_t SetClockFormat(uint16_t format, uint8_t rate) noexcept override;
    uint16_t SendClockSync(uint16_t position) noexcept override;
    uint16_t SetLocalClockListener(QVNS::IInput* input) noexcept override;
    uint16_t SendClockValue(uint32_t value) noexcept override;
    uint16_t SendClockStart(uint8_t value) noexcept override;
    uint16_t SendClockStop(uint8_t value) noexcept override;
    uint16_t SendClockContinue(uint8_t value) noexcept override;
    uint16_t SendClockCommand7(uint8_t value) noexcept override;
    uint16_t SendClockCommand8(uint8_t value, bool command8) noexcept override;
    uint16_t SendSongPosition(uint8_t value, uint32_t position) noexcept override;
    uint16_t SendSongPositionNoFlag(uint8_t value, uint32_t position) noexcept override;
    uint16_t SendClockCommand6(uint8_t value) noexcept override;
    bool HasDestination() noexcept override;
    void ClearDestinations() noexcept override;
    uint16_t AddDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t RemoveDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t GetDestinationCount() noexcept override;
    QVNS::Endpoint GetDestination(uint16_t index) noexcept override;
    uint16_t GetConnectionState() noexcept override;
    bool UpdateReachability() noexcept override;
    uint16_t SendMessage(QVNS::IBaseMessage* message) noexcept override;
    uint16_t SendMessageEx(QVNS::IBaseMessage* message, bool flushNow) noexcept override;
    uint16_t Flush() noexcept override;
    uint16_t SendSignal(uint32_t code, uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4,
                        const char* text, const QVG::EndpointRecord* record) noexcept override;

    void OnInternalControl(CAppInternalControlMessage& message) noexcept override;
    void ReleaseHandlers() noexcept override;

  private:
    COutput(CBaseLocalDevice& device, uint16_t id, const char* name, uint32_t typeWord,
            const QVNS::SectionID& section) noexcept;
    void Cleanup() override;
};

/** A local device's outputs (IDs 0x0000-0x3FFE) or controllers
    (0x4000-0x7FFE) keyed by ID, visited in ID order. Every call under the
    core lock. */
class CBaseOutputTree
{
  public:
    static constexpr uint16_t kMaximumCount = 0x3FFF;

    CBaseOutputTree() noexcept = default;
    CBaseOutputTree(const CBaseOutputTree&) = delete;
    CBaseOutputTree& operator=(const CBaseOutputTree&) = delete;
    ~CBaseOutputTree() { ReleaseAll(); }

    /** A new output with ID = the count: null when full or the name is
        null; an all-zero section gets id 0x4FFFFFFFFFFFFFFF and the next
        free number. Owned by the tree. */
    COutput* CreateOutput(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                          const QVNS::SectionID& section) noexcept;
    CBaseOutput* Get(uint16_t id) const noexcept;
    CBaseOutput* GetFirst() const noexcept;
    CBaseOutput* GetLast() const noexcept;
    /** Null when id is unknown or has no neighbour. */
    CBaseOutput* GetNext(uint16_t id) const noexcept;
    CBaseOutput* GetPrevious(uint16_t id) const noexcept;
    uint16_t GetCount() const noexcept { return static_cast<uint16_t>(objects_.size()); }

    /** Removes destinations and/or recording destinations of the objects without the lock bit. */
    void ClearDestinations(bool destinations, bool recordingDestinations) noexcept;
    /** Summed counts over the objects with neither the lock nor the internal bit. */
    uint16_t CountDestinations(bool destinations, bool recordingDestinations) const noexcept;
    bool HasActiveDestinations(bool recordingDestinations) const noexcept;
    /** OR of the type words without the internal bit; inSetupData set when an
        object lacks the lock bit and is not excluded from setup data. */
    void CollectFlags(uint32_t& typeWords, uint8_t& inSetupData) const noexcept;
    void Step(bool removeUnreachable) noexcept;
    /** Flushes in ID order; the first result other than 0 stops and is returned. */
    uint16_t FlushAll() noexcept;
    void StartRecording() noexcept;
    void StopRecording() noexcept;
    void SetSetupDataExcluded(bool excluded) noexcept;
    /** The highest change code of UpdateFlowState over the objects. */
    uint8_t UpdateFlowState() noexcept;
    bool OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    bool OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
    uint32_t SetupDataSize() const noexcept;
    /** False when size is below SetupDataSize; else the records one after the other. */
    bool WriteSetupData(uint8_t* buffer, uint32_t size) const noexcept;
    /** 16 when a record's object is missing or a record is malformed; else 0. */
    uint16_t RestoreSetupData(const uint8_t* bytes, uint32_t length) noexcept;
    void ReleaseHandlers() noexcept;
    void ReleaseAll() noexcept;

  private:
    std::map<uint16_t, QVNS::ObjectRef<CBaseOutput>> objects_;
};

} // namespace QVMOXI
