#pragma once

#include "host/core/PointerSet.h"
#include "host/devices/BaseOutput.h"
#include "host/devices/IOutput.h"
#include "host/devices/Output.h"

#include <cstdint>

namespace QVMOXI
{

class CBaseLocalDevice;
class CBaseOutputTree;

/** Signals of learn mode: the beacon of a learning controller (value 1
    learning, 0 ended) and the announcement of the parameter a user touched. */
constexpr uint16_t kSignalLearnBeacon = 0x3030;
constexpr uint16_t kSignalLearnAnnouncement = 0x2031;

/** A controller of a local device: the sending half of CBaseOutput with one
    destination, the assigned target input, plus its assignment, learn mode,
    value and text sends and the handlers that hear the target's reports.
    A counted host object held by the device's controller tree. Every
    operation takes the core lock (re-entrant); handlers run with it held,
    in registration order, each call timed. */
class CController final : private COutputOwnerHolder, public CBaseOutput, public QVNS::IController
{
  public:
    static constexpr uint16_t kObjectType = 6;
    static constexpr uint32_t kReleaseLevel = 20;
    static constexpr uint32_t kTypeWord = 0x04040000;

    /** Assignment change codes. */
    static constexpr uint16_t kChangeSet = 0;
    static constexpr uint16_t kChangeLearnt = 2;
    static constexpr uint16_t kChangeAssigned = 3;
    static constexpr uint16_t kChangeReset = 4;
    static constexpr uint16_t kChangeDestinationGone = 5;
    static constexpr uint16_t kChangeRestored = 6;

    /** A registered controller of device with the default assignment; null
        without memory or when the core cannot register it. The caller holds
        its one reference. */
    static CController* Create(CBaseLocalDevice& device, uint16_t id, const char* name, uint16_t flags,
                               uint32_t defaultKind, uint16_t defaultParameter, uint16_t subKind,
                               const QVNS::SectionID& section) noexcept;
    /** The default assignment of a controller with that default kind and parameter. */
    static QVNS::ControllerInfo DefaultAssignment(uint32_t defaultKind, uint16_t defaultParameter) noexcept;

    // QVNS::IController
    QVNS::IBaseOutput* GetBaseOutput() noexcept override { return this; }
    uint16_t GetID() noexcept override { return GetEndpointNumber(); }
    uint16_t GetFlags() noexcept override { return flags_; }
    uint16_t GetSubKind() noexcept override { return subKind_; }
    uint32_t GetDefaultTargetKind() noexcept override { return defaultKind_; }
    uint16_t GetDefaultTargetParameter() noexcept override { return defaultParameter_; }
    QVNS::ControllerInfo GetAssignment() noexcept override;
    bool IsDefaultAssignment() noexcept override;
    void RequestTargetPath() noexcept override;
    void RequestTargetValue() noexcept override;
    void AddNotificationHandler(QVNS::IController_NotificationHandler* handler) noexcept override;
    void RemoveNotificationHandler(QVNS::IController_NotificationHandler* handler) noexcept override;
    void SetAssignment(const QVNS::ControllerInfo& assignment) noexcept override
    {
        ApplyAssignment(assignment, kChangeSet);
    }
    void ResetAssignment() noexcept override;
    uint16_t Learn() noexcept override;
    uint16_t SendValue(uint16_t value, uint16_t mode) noexcept override;
    uint16_t SendValueEx(uint16_t value, uint16_t mode, bool bit3, bool bit2, uint16_t wordMode) noexcept override;
    uint16_t SendOnValue() noexcept override;
    uint16_t SendOffValue() noexcept override;
    uint16_t SendText(const char* text) noexcept override;
    uint16_t SendTextEx(const char* text, bool bit3, bool bit2, uint16_t wordMode) noexcept override;
    void ReleaseHandlers() noexcept override;

    /** Stores the record and, when its target is not null, makes that the
        one destination; watchers are told and the handlers hear code. */
    void ApplyAssignment(const QVNS::ControllerInfo& assignment, uint16_t code) noexcept;
    /** Learn mode ended: OnLearn (false). */
    void EndLearn() noexcept;
    /** The target's reports, passed on when the reference names the
        assigned input, kind, parameter number and index. */
    void OnTargetModifierValue(const QVNS::ParameterID& reference, const QVNS::Value& value, const char* text,
                               uint16_t flags) noexcept;
    void OnTargetSelectorValue(const QVNS::ParameterID& reference, uint16_t value, const char* text,
                               uint16_t flags, uint16_t index) noexcept;
    void OnTargetTextValue(const QVNS::ParameterID& reference, const char* text, uint16_t flags) noexcept;

    // Setup data: a 34-byte record of the assignment.
    uint32_t GetSetupRecordSize() noexcept override;
    bool WriteSetupRecord(uint8_t*& cursor, uint32_t& remaining) noexcept override;
    void ApplySetupRecord(const SetupRecord& record) noexcept override;

  protected:
    void NotifyDestinationExpired(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationLost(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationRemoved(bool recording, const QVNS::Endpoint& endpoint) noexcept override;
    void NotifyDestinationAdded(bool, const QVNS::Endpoint&) noexcept override {}
    void NotifyDestinationsCleared(bool recording) noexcept override;
    void HandleInternalControl(CAppInternalControlMessage& message) noexcept override;
    void OnReannounce() noexcept override {}
    void OnConnected() noexcept override;
    bool NotifyReachability(bool) noexcept override { return true; }
    void NotifyReadyToSend() noexcept override {}

  private:
    CController(std::unique_ptr<IOutputOwner> held, IOutputOwner& owner, CBaseLocalDevice& device, uint16_t id,
                const char* name, uint16_t flags, uint32_t defaultKind, uint16_t defaultParameter,
                uint16_t subKind, const QVNS::SectionID& section) noexcept;

    template <class Call> void ForEachHandler(Call call) noexcept;
    /** The core's watchers hear of an assignment change. */
    void QueueAssignmentChange() noexcept;
    void TellDisconnected(bool recording) noexcept;
    /** True when the report names the assigned target parameter. */
    bool MatchesAssignment(const QVNS::ParameterID& reference) const noexcept;
    /** 135 or 136 with the assigned parameter to the first destination. */
    void RequestFromTarget(uint8_t subCode) noexcept;
    /** A modifier or selector message of the assigned parameter with the value. */
    CBaseAppMessage* MakeValueMessage(uint16_t kind, uint16_t value, uint16_t mode) noexcept;
    /** Builds, sends and releases a value or text message (17 for the wrong kind). */
    template <class Fill> uint16_t SendBuilt(bool text, Fill fill) noexcept;

    CBaseLocalDevice& device_;
    CPointerSet handlers_;
    QVNS::ControllerInfo assignment_;
    uint32_t defaultKind_;
    uint16_t flags_;
    uint16_t defaultParameter_;
    uint16_t subKind_;
};

/** The output-flag bits the controllers of a tree add: 0x4 for flag 0x1000,
    0x8 for 0x2000, 0x20 for 0x4000, and 0x4000000 when there is one. */
uint32_t ControllerOutputFlags(const CBaseOutputTree& controllers) noexcept;

} // namespace QVMOXI
