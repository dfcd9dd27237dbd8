/*
 * Asks a remote device for one of its destinations, and fills the reply when a peer asks the same
 * of a local device. Create starts the task; OnDeviceInfoReply stores the endpoint in destination_
 * and answers at once or, for the information handler, starts a second stage in which a new proxy
 * asks the destination device. OnRemoteDevice_InfoReceived or OnFinish closes that stage, and
 * destinationDevice_ is set while it runs. Both result calls clear the handlers first, so at most
 * one result is delivered.
 */
#include "host/tasks/DestinationQueries.h"

#include "host/core/MOXICore.h"
#include "host/devices/BaseOutput.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/SMDeviceInfoMessages.h"

#include <new>
#include <string>
#include <utility>

namespace QVMOXI
{

namespace
{

constexpr const char* kUnreachable = "[Unreachable]";

/** The failure status of a task that ends without a reply. */
uint32_t EndStatus(bool timedOut) noexcept
{
    return timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed;
}

} // namespace

CTaskDeviceInfoGetDestination::CTaskDeviceInfoGetDestination(
    CMOXICore& core, uint16_t outputId, uint16_t index, bool recording,
    QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* name,
    QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* info) noexcept
    : CTaskGetDeviceInfo(QVG::TaskType::kDeviceInfoGetDestination, "CTaskDeviceInfoGetDestination"),
      core_(core), nameHandler_(name), infoHandler_(info), outputId_(outputId), recording_(recording ? 1 : 0),
      index_(index)
{
    LeaveOutOfTaskTime();
}

CTaskDeviceInfoGetDestination*
CTaskDeviceInfoGetDestination::Create(CRemoteDevice& proxy, uint16_t outputId, uint16_t index, bool recording,
                                      QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* name,
                                      QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* info,
                                      uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOfProxy(proxy);
    // The two null tests are equal when both handlers are given or both are missing; either case
    // is refused before a task exists.
    if (core == nullptr || (name == nullptr) == (info == nullptr))
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task =
        new (std::nothrow) CTaskDeviceInfoGetDestination(*core, outputId, index, recording, name, info);
    Request request;
    request.infoCode = recording ? kInfoRecordingDestination : kInfoDestination;
    request.arguments[1] = outputId;
    request.arguments[2] = index;
    // StartDeviceInfoTask accepts a null task and deletes one it cannot register, so the pointer
    // may be used only after a true result.
    return StartDeviceInfoTask(*core, proxy, task, request, userValue, task) ? task : nullptr;
}

void CTaskDeviceInfoGetDestination::ForgetHandlers() noexcept
{
    nameHandler_ = nullptr;
    infoHandler_ = nullptr;
}

void CTaskDeviceInfoGetDestination::CallName(uint32_t status, const char* name,
                                             const QVNS::Endpoint* endpoint) noexcept
{
    // The handler is copied and forgotten before the call. If the application ends the task from
    // inside it, OnFinish finds no handler and reports nothing more.
    QVNS::IRemoteDevice_GetDestinationName_AsyncReturnHandler* handler = nameHandler_;
    ForgetHandlers();
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_GetDestinationName_Return(this, status, outputId_, recording_, index_, name,
                                                      endpoint);
    probe.Stop();
}

void CTaskDeviceInfoGetDestination::CallInfo(uint32_t status, const QVNS::Endpoint* endpoint,
                                             QVNS::IRemoteDevice* device, const char* text1,
                                             const char* text2) noexcept
{
    QVNS::IRemoteDevice_GetDestinationInfo_AsyncReturnHandler* handler = infoHandler_;
    ForgetHandlers();
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_GetDestinationInfo_Return(this, status, outputId_, recording_, index_, endpoint,
                                                      device, text1, text2);
    probe.Stop();
}

void CTaskDeviceInfoGetDestination::CallFailure(uint32_t status) noexcept
{
    // After a result both handlers are null; the call then goes to CallInfo, which returns without
    // telling anyone.
    if (nameHandler_ != nullptr)
        CallName(status, nullptr, &QVNS::kNullEndpoint);
    else
        CallInfo(status, &QVNS::kNullEndpoint, nullptr, nullptr, nullptr);
}

void CTaskDeviceInfoGetDestination::CallUnreachable() noexcept
{
    destination_.disabled = 1;
    const QVNS::UTF8String text = destination_.ToString();
    // The status still says found, because the endpoint itself is known. The null device pointer
    // and the fixed second text tell the handler that its device gave no information.
    CallInfo(QVNS::kAsyncStatusFound, &destination_, nullptr, text.GetText(), kUnreachable);
}

bool CTaskDeviceInfoGetDestination::OnDeviceInfoReply(const QVG::CQVMessage_SM_GetDeviceInfoReply* reply)
{
    if (destinationDevice_)
        return false; // the destination device is being asked: later replies are not this task's
    if (reply == nullptr || reply->GetPresence() != QVG::CQVMessage_SM_GetDeviceInfoReply::kPresenceKind5)
    {
        CallFailure(QVNS::kAsyncStatusEnd);
        return true;
    }
    destination_ = QVNS::Endpoint(reply->GetDeviceID(), reply->GetWord3());
    destination_.disabled = reply->GetWord4() != 0 ? 1 : 0;
    if (nameHandler_ != nullptr)
    {
        // The name is built here from the index, so index 3 gives "Destination #3" and the
        // destination device is not asked.
        const std::string name = "Destination #" + std::to_string(index_);
        CallName(QVNS::kAsyncStatusFound, name.c_str(), &destination_);
        return true;
    }
    if (destination_.disabled != 0)
    {
        CallUnreachable();
        return true;
    }
    // False keeps the task open, since OnReply marks it done only on true. The result then comes
    // from the proxy's answer or from OnFinish.
    if (AskDestinationDevice())
        return false;
    const QVNS::UTF8String text = destination_.ToString();
    QVG::Log("%s: the destination device %s cannot be asked\n", GetName(),
             text.GetText() != nullptr ? text.GetText() : "");
    CallFailure(QVNS::kAsyncStatusEnd); // the caller hears the end rather than waiting
    return true;
}

bool CTaskDeviceInfoGetDestination::AskDestinationDevice() noexcept
{
    // From here the task waits for another device, so repeating the first question would serve
    // nothing.
    StopRetrying();
    auto proxy = QVNS::ObjectRef<CRemoteDevice>::Adopt(core_.GetRemoteDevices().NewRemoteDevice());
    if (!proxy)
        return false;
    // Set before InitForEndpoint, so that an answer arriving during that call is recognised as
    // this task's. The local proxy keeps its own reference, which is still needed below after the
    // member has been reset.
    destinationDevice_ = QVNS::ObjectRef<CRemoteDevice>::Share(proxy.Get());
    if (proxy->InitForEndpoint(destination_, false, this))
        return true;
    destinationDevice_.Reset();
    proxy->CancelInfoRequest();
    return false;
}

void CTaskDeviceInfoGetDestination::OnRemoteDevice_InfoReceived(QVNS::IRemoteDevice* device, bool ok,
                                                                const char* name, const char* machineName)
{
    // Drops answers of another proxy and answers that come after the task was cancelled or done.
    if (!destinationDevice_ || device != destinationDevice_.Get() || IsDone())
        return;
    // Released after the call: the handler sees the proxy while it runs.
    const QVNS::ObjectRef<CRemoteDevice> asked = std::move(destinationDevice_);
    if (ok)
        CallInfo(QVNS::kAsyncStatusFound, &destination_, device, name, machineName);
    else
        CallUnreachable();
    MarkDone();
}

void CTaskDeviceInfoGetDestination::OnFinish(bool, bool timedOut)
{
    if (destinationDevice_)
    {
        // Emptying the member first makes OnRemoteDevice_InfoReceived ignore whatever the
        // cancellation may trigger, so the handler hears only the failure below.
        const QVNS::ObjectRef<CRemoteDevice> asked = std::move(destinationDevice_);
        asked->CancelInfoRequest(); // its answer no longer reaches this task
    }
    CallFailure(EndStatus(timedOut));
}

void AnswerDestinationQuestion(CBaseLocalDevice& device, QVG::CQVMessage_SM_GetDeviceInfoReply& reply,
                               bool recording, uint16_t objectId, uint16_t index) noexcept
{
    CBaseOutput* object = device.FindOutputOrController(objectId);
    if (object == nullptr)
        return;
    const QVNS::Endpoint destination = object->GetDestinationAt(recording, index);
    // With the reply left unset, the asking task does not see kind 5 and reports status 128.
    if (destination.IsNull())
        return;
    static_cast<void>(reply.SetKind5(objectId, index, destination, destination.number, destination.disabled));
}

} // namespace QVMOXI
