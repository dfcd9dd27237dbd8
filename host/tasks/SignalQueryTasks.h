#pragma once

#include "host/core/ObjectRef.h"
#include "host/tasks/BaseTask.h"
#include "host/tasks/IAsync.h"
#include "net/types/DeviceTypes.h"

#include <cstdint>
#include <functional>
#include <set>

namespace QVNS
{

/** The answer to a destination-count query; called directly, once, on the
    protocol thread with the core lock held (timed as a call into the
    application). Status 129 with the object ID and its count, 128 another
    answer, 132 failed or cancelled, 135 no answer. */
class IRemoteDevice_QueryDestinationCount_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_QueryDestinationCount_Return(IAsync* request, uint32_t status,
                                                             uint16_t objectId, uint16_t count) = 0;

  protected:
    virtual ~IRemoteDevice_QueryDestinationCount_AsyncReturnHandler() = default;
};

/** The answers to a connected-devices query; called directly on the
    protocol thread with the core lock held (timed): status 2 once per
    connected device (the answering device, or sub-device, and the device
    connected to it), then 128 with null identities at the end; 132 failed
    or cancelled, 135 no (further) answer. */
class IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler
{
  public:
    virtual void OnRemoteDevice_QueryConnectedDevices_Return(IAsync* request, uint32_t status,
                                                             DeviceID answering, DeviceID connected) = 0;

  protected:
    virtual ~IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler() = default;
};

} // namespace QVNS

namespace QVMOXI
{

class CBaseLocalDevice;
class CMOXICore;
class CRemoteDevice;

/** A question to a remote device by system signal, sent from the host's
    own device: its destination count (0x5201, answered by one 0x9202) or
    the devices connected to it (0x5208, answered by 0x9209 signals with
    first value 1, one per device, and a closing one with first value 0).
    Signals carry no transaction: an answer is taken by its code, for 0x9202
    its first value (the object asked), and only from the asked device (the
    full identity for 0x9202; maker, model and device number for 0x9209).
    Registered with the proxy as owner and destination; retry interval
    500 ms and one resend while the core's device-information retry flag is
    on, each connected-devices answer restarting the wait. Type 0x1001.
    Core lock. */
class CTaskMOXIDevice_SignalQuery final : public QVG::CBaseTask, public QVNS::IAsync
{
  public:
    static constexpr uint16_t kQueryDestinationCount = 0x5201;
    static constexpr uint16_t kAnswerDestinationCount = 0x9202;
    static constexpr uint16_t kQueryConnectedDevices = 0x5208;
    static constexpr uint16_t kAnswerConnectedDevices = 0x9209;
    static constexpr uint32_t kRetryInterval = 500;
    static constexpr uint32_t kResendLimit = 1;

    /** The destination-count query of objectId; a started task, or null (no
        handler, lost device, no TID). Takes the core lock. */
    static CTaskMOXIDevice_SignalQuery*
    CreateQuery5201(CRemoteDevice& proxy, uint16_t objectId,
                    QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler,
                    uint32_t userValue) noexcept;
    /** The connected-devices query with value (0 the device, 1 with its
        sub-devices, 2 all of them); as CreateQuery5201. */
    static CTaskMOXIDevice_SignalQuery*
    CreateQuery5208(CRemoteDevice& proxy, uint16_t value,
                    QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler,
                    uint32_t userValue) noexcept;

    uint32_t GetUserData() const noexcept override { return GetUserValue(); }
    /** Whether an answer signal of code with first value from source is this task's. */
    bool Matches(uint16_t code, uint16_t firstValue, const QVNS::DeviceID& source) const noexcept;
    /** Takes a matching answer: values, the signal's target address, its source. */
    void OnAnswer(uint16_t code, const uint16_t (&values)[4], const QVNS::Endpoint& target,
                  const QVNS::DeviceID& source) noexcept;

  protected:
    void Send(uint32_t attempt) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskMOXIDevice_SignalQuery(CMOXICore& core, const QVNS::Endpoint& device, uint16_t code, uint16_t value1,
                                uint16_t value2) noexcept;
    using Self = CTaskMOXIDevice_SignalQuery;
    /** A task for proxy sending code with the two values, its answer set by
        expect, registered and started; null (nothing left) without a
        handler, for a lost device or without a TID. Takes the core lock. */
    static Self* Start(CRemoteDevice& proxy, bool hasHandler, uint16_t code, uint16_t value1, uint16_t value2,
                       uint32_t userValue, const std::function<void(Self&)>& expect) noexcept;
    void CallValue(uint32_t status, uint16_t objectId, uint16_t count) noexcept;
    void CallList(uint32_t status, const QVNS::DeviceID& answering, const QVNS::DeviceID& connected) noexcept;

    CMOXICore& core_;
    const QVNS::Endpoint device_;
    const uint16_t code_;
    uint16_t values_[4] = {};
    uint16_t expectedCode_ = 0;
    uint16_t expectedFirst_ = 0;
    bool checkFirst_ = false;
    bool deviceOnly_ = false;
    QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* valueHandler_ = nullptr;
    QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* listHandler_ = nullptr;
};

/** Answers a peer's connected-devices query (0x5208) to a local device:
    one 0x9209 signal (1, 0, 0, 0) per step for each device reachable in the
    destination table of the device and, for a query value other than 0,
    of its sub-devices depth first (those with device flag bit 0 only for
    value 2), each device once per table, sent from the device whose table
    holds it, the destination device as the signal's target address; then
    the closing 0x9209 (0, 0, 0, 0) from the device asked. Each signal
    restarts the 2000 ms wait of the retry scheme; when it runs out the
    walk ends with the closing signal too. Owner: the device asked. Type
    0x3103. Core lock, protocol thread. */
class CTaskProcessSIGConnectedDevices final : public QVG::CBaseTask
{
  public:
    static constexpr uint32_t kRetryInterval = 2000;
    static constexpr uint16_t kSignal = CTaskMOXIDevice_SignalQuery::kAnswerConnectedDevices;

    /** Registers the walk over root's tables for requester's query of
        value; the first signal goes out on the next tick. Null when it
        cannot be registered (logged). Core lock. */
    static CTaskProcessSIGConnectedDevices* Create(CBaseLocalDevice& root, const QVNS::Endpoint& requester,
                                                   uint16_t value, QVG::CTaskManager& manager) noexcept;

  protected:
    /** Nothing: the request came with the task. */
    void Send(uint32_t attempt) override;
    /** One step of the walk: one signal, or the closing one. */
    void OnTick(uint32_t sinceSend) override;
    /** Ended otherwise (time-out, cancel): the closing signal. */
    void OnFinish(bool queue, bool timedOut) override;

  private:
    struct Less
    {
        bool operator()(const QVNS::DeviceID& a, const QVNS::DeviceID& b) const noexcept
        {
            return a.Compare(b) < 0;
        }
    };
    CTaskProcessSIGConnectedDevices(CBaseLocalDevice& root, const QVNS::Endpoint& requester,
                                    uint16_t value) noexcept;
    /** Reports the next reachable device of the current table not yet
        reported; false when the table is exhausted. */
    bool ReportNext() noexcept;
    /** The next device of the walk after the current one; null at the end. */
    CBaseLocalDevice* NextDevice() const noexcept;
    void SendClosing() noexcept;

    const QVNS::Endpoint requester_;
    const uint16_t value_;
    QVNS::ObjectRef<CBaseLocalDevice> root_;
    QVNS::ObjectRef<CBaseLocalDevice> current_;
    uint16_t position_ = 0;
    std::set<QVNS::DeviceID, Less> reported_;
    bool closed_ = false;
};

/** An answer signal (0x9202 or 0x9209) at the host's own device: to the
    first waiting signal query in list order that it matches. False when
    none does (dropped). Core lock, protocol thread. */
bool DispatchSignalQueryAnswer(CMOXICore& core, uint16_t code, const uint16_t (&values)[4],
                               const QVNS::Endpoint& target, const QVNS::DeviceID& source) noexcept;

} // namespace QVMOXI
