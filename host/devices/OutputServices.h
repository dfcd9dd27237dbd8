#pragma once

// What the device model's local devices call of their outputs and
// controllers. The calling surfaces only; the bodies come with the outputs.

#include "net/types/DeviceTypes.h"

#include <cstdint>

namespace QVNS
{
class IBaseOutput;
class IOutput;
struct SectionID;
struct ControllerInfo;

/** An output's notifications as the output calls them, on the protocol
    thread under the core lock; the other slots have empty defaults. */
class IOutput_NotificationHandler
{
  public:
    /** Slot 1: the output may send again after holding messages back. */
    virtual void OnReadyToSend(IOutput* /*output*/) {}
    /** Slot 2: after every change of the output's destination list. */
    virtual void OnDestinationChange(IOutput* /*output*/, const Endpoint& /*endpoint*/, uint16_t /*changeCode*/) {}

  protected:
    virtual ~IOutput_NotificationHandler() = default;
};
} // namespace QVNS

namespace QVMOXI
{

class CBaseLocalDevice;
class COutput;
class CController;

/** The base of outputs and controllers, as the tree and the device use it. */
class CBaseOutput
{
  public:
    /** Sends the pending message: 0 sent or nothing pending, 21 no
        destination, 30 a destination list is not flow-ready. */
    uint16_t Flush() noexcept;
    void RemoveAllDestinations() noexcept;
    /** 38 for the empty endpoint. */
    uint16_t AddDestination(const QVNS::Endpoint& endpoint) noexcept;
    /** 0 removed, 2 not found. */
    uint16_t RemoveDestination(const QVNS::Endpoint& endpoint) noexcept;
    /** 21 empty new endpoint, 2 old not found, else 0. */
    uint16_t ReplaceDestination(const QVNS::Endpoint& oldEndpoint, const QVNS::Endpoint& newEndpoint) noexcept;
    /** The owning device's identity with the object's ID, not disabled. */
    QVNS::Endpoint GetEndpoint() const noexcept;
    /** Bit 0x01000000: out of remote destination changes and setup data;
        0x10000: out of the flag and count sums. */
    uint32_t GetType() const noexcept;
};

/** A local device's outputs (IDs 0x0000-0x3FFF) or controllers
    (0x4000-0x7FFF), keyed by object ID. Every call under the core lock. */
class CBaseOutputTree
{
  public:
    /** Null when 0x3FFF objects exist or the name is null; "/" and "\" become
        "-"; ID = the object count; an all-zero SectionID gets the next free
        section number under 0x4FFFFFFF/0xFFFFFFFF. */
    COutput* CreateOutput(CBaseLocalDevice& device, const char* name, uint32_t typeWord,
                          const QVNS::SectionID& section) noexcept;
    /** As CreateOutput; ID 0x4000 plus the controller count. */
    CController* CreateController(CBaseLocalDevice& device, const char* name, uint16_t flags,
                                  uint32_t defaultTargetKind, uint16_t defaultTargetParameter, uint16_t value,
                                  const QVNS::SectionID& section) noexcept;
    void ReleaseAll() noexcept;
    void ClearDestinations(bool destinations, bool recordingDestinations) noexcept;
    uint16_t CountDestinations(bool destinations, bool recordingDestinations) const noexcept;
    bool HasActiveDestinations(bool recordingDestinations) const noexcept;
    void CollectFlags(uint32_t& typeWords, uint8_t& inSetupData) const noexcept;
    /** Per object a countdown; with removeUnreachable, destinations that
        stayed unreachable go with a warning. */
    void Step(bool removeUnreachable) noexcept;
    /** Flushes in ID order; stops at the first result other than 0. */
    uint16_t FlushAll() noexcept;
    void SetSetupDataExcluded(bool excluded) noexcept;
    uint32_t SetupDataSize() const noexcept;
    /** 16 when a record's object is missing or a record is malformed; else 0. */
    uint16_t RestoreSetupData(const uint8_t* bytes, uint32_t length) noexcept;
    void StartRecording() noexcept;
    void StopRecording() noexcept;
    void RenumberDestinations(const QVNS::DeviceID& oldIdentity, uint32_t newDeviceNumber) noexcept;
};

/** An output's internal-control handling (messages with the return mark). */
class COutput : public CBaseOutput
{
  public:
    /** 0 without destination, else 2, plus 1 when the destination input's type word lacks 0x200000. */
    uint16_t GetConnectionState() const noexcept;
    uint16_t GetID() const noexcept;
};

/** A controller, as the local device calls it. */
class CController : public CBaseOutput
{
  public:
    /** Tells the controller's handlers that learn mode ended. */
    void EndLearn() noexcept;
    /** Stores the assignment, adds its endpoint as destination when not empty, queues the watch notification. */
    void SetAssignment(const QVNS::ControllerInfo& info, uint32_t mode) noexcept;
    /** Removes all destinations and stores the default assignment (mode 3). */
    void ClearAssignment() noexcept;
    bool IsDefaultAssignment() const noexcept;
    uint16_t GetID() const noexcept;
};

} // namespace QVMOXI
