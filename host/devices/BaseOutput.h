#pragma once

#include "host/core/MOXIObject.h"
#include "host/devices/EndpointCollections.h"
#include "host/devices/IOutput.h"
#include "host/devices/OutputOwner.h"
#include "net/types/DeviceTypes.h"
#include "net/types/UTF8String.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

namespace QVMOXI
{

class CAppInternalControlMessage;
class CBaseAppMessage;

/** The sending half of every output and controller of a local device: two
    destination lists (32 destinations, 4 recording destinations) over the
    device's address table, one pending container per burst of messages
    naming every active destination, the acknowledgement hold of heavy
    transfers, the ready state and the expiry of unreachable destinations.
    A counted host object; the device holds one reference and releases it at
    its teardown. Every operation runs under the core lock (taken here,
    re-entrant); the plain flag setters take none. */
class CBaseOutput : public CMOXIObject, public QVNS::IBaseOutput
{
  public:
    static constexpr uint16_t kMaxDestinations = 32;
    static constexpr uint16_t kMaxRecordingDestinations = 4;

    /** Type word bits. */
    static constexpr uint32_t kTypeMessageKinds = 0x00000FFF;
    static constexpr uint32_t kTypeSignals = 0x00001000;
    static constexpr uint32_t kTypeClockGenerator = 0x00008000;
    static constexpr uint32_t kTypeUncounted = 0x00010000;
    static constexpr uint32_t kTypeClockOutput = 0x00080000;
    static constexpr uint32_t kTypeLocked = 0x01000000;
    static constexpr uint32_t kTypeNoValues = 0x02000000;
    static constexpr uint32_t kTypeSingleDestination = 0x04000000;
    static constexpr uint32_t kTypeCompatible40 = 0x40000000;
    static constexpr uint32_t kTypeCompatible80 = 0x80000000;

    /** State flags. */
    static constexpr uint8_t kStateHeaderDirty = 0x01;
    static constexpr uint8_t kStateRecording = 0x02;
    static constexpr uint8_t kStateReady = 0x04;
    static constexpr uint8_t kStateSendDuringLearn = 0x08;
    static constexpr uint8_t kStateSetupExcluded = 0x10;
    static constexpr uint8_t kStateAutoTimestamp = 0x20;
    static constexpr uint8_t kStateAtCreation = 0x25;

    /** Header options. */
    static constexpr uint16_t kOptionValue = 0x0001;
    static constexpr uint16_t kOptionTime = 0x0002;
    static constexpr uint16_t kOptionFlag80 = 0x8000;

    /** Ticks a heavy transfer is held for its acknowledgements. */
    static constexpr uint8_t kHoldTicks = 2;

    /** Change codes of the ready state. */
    static constexpr uint8_t kReadyUnchanged = 0;
    static constexpr uint8_t kReadyBecameReady = 1;
    static constexpr uint8_t kReadyBecameNotReady = 2;

    // QVNS::IBaseOutput
    QVNS::IBaseLocalDevice* GetDevice() noexcept override { return owner_.GetOutputDeviceInterface(); }
    void SetSnapshotExcluded(bool excluded) noexcept override { SetStateFlag(kStateSetupExcluded, excluded); }
    QVNS::UTF8String GetName() noexcept override { return name_; }
    void SetName(const char* name) noexcept override;
    QVNS::Endpoint GetEndpoint() noexcept override;
    void SetSectionID(const QVNS::SectionID& section) noexcept override { section_ = section; }
    QVNS::SectionID GetSectionID() noexcept override { return section_; }
    bool IsTypeCompatible(uint32_t type) noexcept override;
    uint32_t GetType() noexcept override { return type_; }
    bool HasRecordingDestination() noexcept override;
    void ClearRecordingDestinations() noexcept override { ClearList(true); }
    uint16_t AddRecordingDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t RemoveRecordingDestination(const QVNS::Endpoint& endpoint) noexcept override;
    uint16_t GetRecordingDestinationCount() noexcept override;
    QVNS::Endpoint GetRecordingDestination(uint16_t index) noexcept override;
    void SetSendDuringLearn(bool allowed) noexcept override { SetStateFlag(kStateSendDuringLearn, allowed); }
    void ClearHeaderOptions() noexcept override;
    void SetHeaderFlag80() noexcept override { headerOptions_ |= kOptionFlag80; }
    void SetHeaderValue(uint32_t value) noexcept override;
    void SetHeaderTimestamp(uint64_t timeUs) noexcept override;
    void SetHeaderTimestampNow() noexcept override;
    void SetAutoTimestamp(bool enabled) noexcept override { SetStateFlag(kStateAutoTimestamp, enabled); }
    uint16_t RequestRefresh() noexcept override;
    uint16_t RequestParameterValue(const QVNS::ParameterID& reference) noexcept override;

    // The device's and the tree's operations (core lock held or taken).
    uint16_t GetEndpointNumber() const noexcept { return id_; }
    uint32_t GetTypeWord() const noexcept { return type_; }
    const QVNS::SectionID& GetSection() const noexcept { return section_; }
    bool IsSetupExcluded() const noexcept { return (state_ & kStateSetupExcluded) != 0; }
    uint8_t GetStateFlags() const noexcept { return state_; }
    bool IsLocked() const noexcept { return (type_ & kTypeLocked) != 0; }
    bool IsReady() const noexcept { return (state_ & kStateReady) != 0; }
    uint8_t GetHoldCount() const noexcept { return holdCount_; }
    uint8_t GetPendingAcknowledgements() const noexcept { return pendingAcks_; }
    /** Sends one message (the sender keeps its reference): see the codes of IOutput. */
    [[nodiscard]] uint16_t Send(const CBaseAppMessage& message, bool flushNow) noexcept;
    /** Sends the pending container: 0, 1 port failure, 21 no destination, 30 not ready. */
    [[nodiscard]] uint16_t FlushPending() noexcept;
    /** Adds a destination: 38 null, 23 full, else 0 (greeted when new). */
    [[nodiscard]] uint16_t AddDestinationTo(bool recording, const QVNS::Endpoint& endpoint) noexcept;
    /** 0 removed (goodbye sent), 2 not found. */
    [[nodiscard]] uint16_t RemoveDestinationFrom(bool recording, const QVNS::Endpoint& endpoint) noexcept;
    /** A remote request: 21 new endpoint null, 2 old not found, else 0. */
    [[nodiscard]] uint16_t ReplaceDestination(bool recording, const QVNS::Endpoint& oldEndpoint,
                                              const QVNS::Endpoint& newEndpoint) noexcept;
    /** Goodbye and code 1 per entry, then the list is empty. */
    void ClearList(bool recording) noexcept;
    /** The device's remote requests on the destination list. */
    [[nodiscard]] uint16_t AddDestinationEntry(const QVNS::Endpoint& endpoint) noexcept
    {
        return AddDestinationTo(false, endpoint);
    }
    [[nodiscard]] uint16_t RemoveDestinationEntry(const QVNS::Endpoint& endpoint) noexcept
    {
        return RemoveDestinationFrom(false, endpoint);
    }
    [[nodiscard]] uint16_t ReplaceDestinationEntry(const QVNS::Endpoint& oldEndpoint,
                                                   const QVNS::Endpoint& newEndpoint) noexcept
    {
        return ReplaceDestination(false, oldEndpoint, newEndpoint);
    }
    [[nodiscard]] uint16_t ReplaceRecordingDestinationEntry(const QVNS::Endpoint& oldEndpoint,
                                                            const QVNS::Endpoint& newEndpoint) noexcept
    {
        return ReplaceDestination(true, oldEndpoint, newEndpoint);
    }
    void RemoveAllDestinations() noexcept { ClearList(false); }
    uint16_t CountDestinationEntries() noexcept { return CountDestinations(false); }
    uint16_t CountRecordingDestinationEntries() noexcept { return CountDestinations(true); }
    /** The destination (or recording destination) at index, disabled when
        its device is not reachable; the null endpoint when there is none. */
    QVNS::Endpoint GetDestinationAt(bool recording, uint16_t index) noexcept
    {
        return GetList(recording).GetEndpoint(index);
    }
    /** Entries of one list. */
    uint16_t CountDestinations(bool recording) noexcept;
    bool HasActiveDestination(bool recording) noexcept;
    /** The periodic step: the hold counts down; with autoRemove expired destinations go. */
    void Step(bool autoRemove) noexcept;
    /** Recomputes the ready flag; kReadyUnchanged, or, when nobody took the
        news, kReadyBecameReady / kReadyBecameNotReady. */
    uint8_t UpdateFlowState() noexcept;
    /** Flushes; code 2 for each destination of the lost device; true when one matched. Entries stay. */
    bool OnDeviceLost(const QVNS::DeviceID& device) noexcept;
    /** Flushes, marks the header dirty and greets the destinations of the found device again; true when one matched. */
    bool OnDeviceFound(const QVNS::DeviceID& device) noexcept;
    /** Destinations of oldIdentity take newNumber; then all are greeted again. */
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newNumber) noexcept;
    /** Recording on or off: flush, then state flag 0x02. */
    void SetRecording(bool active) noexcept;
    /** An internal-control message with the return mark addressed to this
        object: taken only from a destination or recording destination (the
        rest is dropped with a rate-limited log line); the acknowledgement
        (70) is handled here, the rest by the class. */
    void OnInternalControl(CAppInternalControlMessage& message) noexcept;
    /** Empties the class's handler sets. */
    virtual void ReleaseHandlers() noexcept = 0;
    /** The device lets the object go: its table references are given back
        at once, without goodbyes, so that a reference the application still
        holds never reaches the device's table later. */
    void DetachFromDevice() noexcept;

    /** The type word after a handler change (clock generator bit). */
    void SetTypeWord(uint32_t type) noexcept { type_ = type; }

    // Setup data (host/devices/OutputSetupData.cpp; core lock held).
    /** Bytes of this object's record: 0 when it has no destinations, is
        excluded or has type bits 0x01010000. */
    uint32_t GetSetupRecordSize() noexcept;
    /** Writes the record at cursor and lowers remaining; false, nothing
        written, when it does not fit. */
    bool WriteSetupRecord(uint8_t*& cursor, uint32_t& remaining) noexcept;

  protected:
    /** owner outlives the object; the name is copied with "/" and "\" as "-". */
    CBaseOutput(IOutputOwner& owner, uint16_t id, uint32_t type, const char* name,
                const QVNS::SectionID& section) noexcept;
    ~CBaseOutput() override;

    // The class's part, in slot order.
    virtual void NotifyDestinationExpired(bool recording, const QVNS::Endpoint& endpoint) noexcept = 0;
    virtual void NotifyDestinationLost(bool recording, const QVNS::Endpoint& endpoint) noexcept = 0;
    virtual void NotifyDestinationRemoved(bool recording, const QVNS::Endpoint& endpoint) noexcept = 0;
    virtual void NotifyDestinationAdded(bool recording, const QVNS::Endpoint& endpoint) noexcept = 0;
    virtual void NotifyDestinationsCleared(bool recording) noexcept = 0;
    /** A message from a destination or recording destination (70 excepted). */
    virtual void HandleInternalControl(CAppInternalControlMessage& message) noexcept = 0;
    virtual void OnReannounce() noexcept = 0;
    virtual void OnConnected() noexcept = 0;
    /** Whether someone took the news. */
    virtual bool NotifyReachability(bool ready) noexcept = 0;
    virtual void NotifyReadyToSend() noexcept = 0;

    void Cleanup() override;

    IOutputOwner& GetOwner() noexcept { return owner_; }
    CDestinationCollection& GetList(bool recording) noexcept { return recording ? recording_ : destinations_; }
    /** Whether the first destination announced 0x200000 in its HelloReturn. */
    bool FirstDestinationAnnounced() const noexcept;
    /** A container from this output (head, group mask) to every active
        destination (and recording destination when asked); 21 none, 23 too
        many (warning raised), 13 one unconfirmed, else 0. */
    uint16_t AddressAllActive(QVG::CQVContainerMessage& container, uint16_t flags) noexcept;
    /** Sends a container at once through the port; false when refused. */
    bool SendNow(QVG::CQVContainerMessage& container) noexcept;

    /** Holds the core lock for a scope. */
    class CoreLock
    {
      public:
        explicit CoreLock(CBaseOutput& output) noexcept : output_(output) { output_.LockCore(); }
        ~CoreLock() { output_.UnlockCore(); }
        CoreLock(const CoreLock&) = delete;
        CoreLock& operator=(const CoreLock&) = delete;

      private:
        CBaseOutput& output_;
    };

  private:
    void SetStateFlag(uint8_t flag, bool set) noexcept;
    uint16_t RebuildHeader() noexcept;
    uint16_t AddRecordingToHeader() noexcept;
    uint16_t OfferMessage(const CBaseAppMessage& message) noexcept;
    /** Sends the container, resets it and marks the header dirty; false on a port failure. */
    bool SendPending() noexcept;
    void SendGoodbye(const QVNS::Endpoint& endpoint) noexcept;
    void Greet(const QVNS::Endpoint& endpoint) noexcept;
    /** One Hello to the destinations of device (its maker, model and number),
        or to every active one for null. */
    void GreetAgain(const QVNS::DeviceID* device) noexcept;
    void ExpireDestinations(bool recording) noexcept;
    void RemoveOthers(const QVNS::Endpoint& endpoint) noexcept;

    CDestinationCollection destinations_;
    CDestinationCollection recording_;
    uint32_t type_;
    IOutputOwner& owner_;
    QVNS::UTF8String name_;
    uint64_t headerTime_ = 0;
    uint32_t headerValue_ = 0;
    QVG::CQVContainerMessage container_;
    QVNS::SectionID section_;
    uint16_t headerOptions_ = 0;
    const uint16_t id_;
    uint16_t headerResult_ = 0; // the last rebuild's 0 or 13, for the messages that follow under it
    uint8_t holdCount_ = 0;
    uint8_t pendingAcks_ = 0;
    uint8_t state_ = kStateAtCreation;
};

/** Copies name with every "/" and "\" as "-". */
QVNS::UTF8String CleanEndpointName(const char* name) noexcept;

} // namespace QVMOXI
