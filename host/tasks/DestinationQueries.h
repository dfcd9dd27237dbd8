#pragma once

#include "host/core/ObjectRef.h"
#include "host/devices/IRemoteDevice.h"
#include "host/tasks/DeviceInfoHandlers.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "host/tasks/IAsync.h"

#include <cstdint>

namespace QVG
{
class CQVMessage_SM_GetDeviceInfoReply;
}

namespace QVMOXI
{

class CBaseLocalDevice;
class CMOXICore;
class CRemoteDevice;

/** One destination (info code 1541) or recording destination (1542) of an
    output or controller of a remote device, by index. The name handler
    hears "Destination #<index>" and the endpoint; the information handler
    hears the endpoint and, unless the destination is disabled, what the
    destination device answers about that input (through a proxy made for
    the endpoint, while which the task neither resends nor times out).
    Results are direct calls, timed. Type 0x2008. Core lock. */
class CTaskDeviceInfoGetDestination final : public QVG::CTaskGetDeviceInfo,
                                            public QVNS::IAsync,
                                            public QVNS::IRemoteDevice_NotificationHandler2
{
  public:
    static constexpr uint16_t kInfoDestination = 1541;
    static constexpr uint16_t kInfoRecordingDestination = 1542;

    /** A started task asking proxy, or null (no handler, lost device, no
        TID). Exactly one of the two handlers is set. Takes the core lock. */
    static CTaskDeviceInfoGetDestination*
    Create(CRemoteDevice& proxy, uint16_t outputId, uint16_t index, bool recording,
           QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* name,
           QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* info, uint32_t userValue) noexcept;

    uint32_t GetUserData() const noexcept override { return GetUserValue(); }
    /** The destination's proxy answered (its information handler). */
    void OnRemoteDevice_InfoReceived(QVNS::IRemoteDevice* device, bool ok, const char* name,
                                     const char* machineName) override;

  protected:
    bool OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply) override;
    void OnFinish(bool queue, bool timedOut) override;

  private:
    CTaskDeviceInfoGetDestination(CMOXICore& core, uint16_t outputId, uint16_t index, bool recording,
                                  QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* name,
                                  QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* info) noexcept;
    /** Asks the destination device about the endpoint; false when it cannot. */
    bool AskDestinationDevice() noexcept;
    /** The one result call (the handlers are forgotten), timed. */
    void CallName(uint32_t status, const char* name, const QVNS::Endpoint* endpoint) noexcept;
    void CallInfo(uint32_t status, const QVNS::Endpoint* endpoint, QVNS::IRemoteDevice* device,
                  const char* text1, const char* text2) noexcept;
    /** The set handler hears status without a destination. */
    void CallFailure(uint32_t status) noexcept;
    /** The information result of an unreachable destination. */
    void CallUnreachable() noexcept;
    void ForgetHandlers() noexcept;

    CMOXICore& core_;
    QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* nameHandler_;
    QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* infoHandler_;
    const uint16_t outputId_;
    const uint8_t recording_;
    const uint16_t index_;
    QVNS::Endpoint destination_;
    QVNS::ObjectRef<CRemoteDevice> destinationDevice_; // while its information is asked
};

/** The answer to a destination question (1541, or 1542 for a recording
    destination) about device: the destination at index of the output or
    controller with objectId, as reply kind 5 (disabled when its device is
    not reachable). Nothing is set when there is none: the empty reply.
    Core lock. */
void AnswerDestinationQuestion(CBaseLocalDevice& device, QVG::CQVMessage_SM_GetDeviceInfoReply& reply,
                               bool recording, uint16_t objectId, uint16_t index) noexcept;

} // namespace QVMOXI
