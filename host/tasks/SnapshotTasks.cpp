/*
 * Sends single requests to a remote device to read or to write one chunk of snapshot data, and
 * reports the outcome to the application's handler. Create checks its arguments, takes the core
 * lock and registers the task, and Send puts the request on its way. Either OnReply or OnFinish
 * then reports through CallHandler, which gives up the handler pointer first, so a task reports at
 * most once. The next offset in a reply goes to the handler; no task here goes on to the next
 * chunk by itself.
 */
#include "host/tasks/SnapshotTasks.h"

#include "host/core/IMOXI.h"
#include "host/core/MOXICore.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMControlMessages.h"

#include <new>
#include <utility>

namespace QVMOXI
{

CSnapshotTask::CSnapshotTask(uint16_t type, const char* name, CMOXICore& core, const QVNS::DeviceID& device,
                             QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept
    : CBaseTask(type, name), core_(core), device_(device), handler_(handler)
{
}

// Matches on maker, model and device number; other parts of the DeviceID are not compared.
bool CSnapshotTask::IsReplySource(const QVNS::DeviceID& source) const noexcept
{
    return source.maker == device_.maker && source.model == device_.model && source.device == device_.device;
}

template <class Call> void CSnapshotTask::CallHandler(Call call) noexcept
{
    // Emptied before the call, so a cancel made from inside the handler finds null and reports
    // nothing a second time.
    QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler = std::exchange(handler_, nullptr);
    if (handler == nullptr)
        return;
    // The probe times the application's code alone, without the task's own work before and after
    // it.
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    call(*handler);
    probe.Stop();
}

// Registers without an owner and with a default DeviceID; the real destination stays in device_
// for Send and IsReplySource. On false the task was not taken over, and the caller must delete it.
bool CSnapshotTask::Enlist(uint32_t userValue) noexcept
{
    const bool retry = core_.GetDeviceInfoRetry();
    if (!Register(nullptr, QVNS::DeviceID(), core_.GetTaskManager(), userValue, retry ? kRetryInterval : 0, 0, this))
        return false;
    StartNow();
    return true;
}

// --- Collect ---------------------------------------------------------------------------

CTaskCollectSnapshotData::CTaskCollectSnapshotData(CMOXICore& core, const QVNS::DeviceID& device,
                                                   QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept
    : CSnapshotTask(QVG::TaskType::kCollectSnapshotData, "CTaskCollectSnapshotData", core, device, handler)
{
}

CTaskCollectSnapshotData* CTaskCollectSnapshotData::Create(CRemoteDevice& proxy, uint8_t dataType, uint32_t offset,
                                                           uint32_t continuation, uint16_t maximumLength,
                                                           QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                                           uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOfProxy(proxy);
    if (core == nullptr || handler == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    // Asked under the core lock, which is kept until the task is enlisted. An absent device gives
    // null at once, with no call to the handler.
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task = new (std::nothrow) CTaskCollectSnapshotData(*core, proxy.GetIdentity().id, handler);
    if (task == nullptr)
        return nullptr;
    // These four fields must be set before Enlist, which starts the task; Send builds the request
    // from them.
    task->dataType_ = dataType;
    task->offset_ = offset;
    task->continuation_ = continuation;
    task->maximumLength_ = maximumLength;
    if (!task->Enlist(userValue))
    {
        delete task;
        return nullptr;
    }
    return task;
}

void CTaskCollectSnapshotData::Send(uint32_t)
{
    // Built afresh for each attempt from the stored fields, in contrast to the restore task, which
    // keeps its container as a member.
    QVG::CQVContainerMessage container;
    if (QVG::AddSMDCollectSetupDataRequest(container, core_.GetGroupMask(), GetTID(), core_.GetOwnDeviceID(), device_,
                                           dataType_, offset_, continuation_, maximumLength_) == nullptr)
    {
        QVG::Log("%s: the request could not be built\n", GetName());
        // Ends the task as failed, so that OnFinish reports kAsyncStatusFailed instead of leaving
        // the handler waiting.
        Finish(true, false);
        return;
    }
    static_cast<void>(SendContainer(container, false));
}

void CTaskCollectSnapshotData::OnReply(const QVG::CQVMessage_Generic& message)
{
    // Null when the message is of another type; that is still taken as the answer and ends the
    // task.
    const auto* reply = dynamic_cast<const QVG::CQVMessage_SM_D_CollectSetupDataReply*>(&message);
    CallHandler([&](QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler& handler) {
        // Three outcomes: result 0 gives kAsyncStatusFound with the chunk, any other result gives
        // kAsyncStatusEnd, and a message of another type gives kAsyncStatusFailed. The last two
        // carry zeros and no data.
        if (reply != nullptr && reply->GetResult() == 0)
            handler.OnRemoteDevice_CollectSnapshotData_Return(this, QVNS::kAsyncStatusFound, reply->GetStatus(),
                                                              reply->GetDataType(), reply->GetOffset(),
                                                              reply->GetNextOffset(), reply->GetDataLength(),
                                                              reply->GetLastChunk() != 0, reply->GetData());
        else
            handler.OnRemoteDevice_CollectSnapshotData_Return(
                this, reply != nullptr ? QVNS::kAsyncStatusEnd : QVNS::kAsyncStatusFailed, 0, 0, 0, 0, 0, false,
                nullptr);
    });
    // Comes after the handler call, which is given this task as its request.
    MarkDone();
}

void CTaskCollectSnapshotData::OnFinish(bool, bool timedOut)
{
    CallHandler([&](QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler& handler) {
        // No reply means no chunk, so the statuses differ only by cause: timed out, or failed for
        // any other end.
        handler.OnRemoteDevice_CollectSnapshotData_Return(
            this, timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed, 0, 0, 0, 0, 0, false, nullptr);
    });
}

// --- Restore ---------------------------------------------------------------------------

CTaskRestoreSnapshotData::CTaskRestoreSnapshotData(CMOXICore& core, const QVNS::DeviceID& device,
                                                   QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler) noexcept
    : CSnapshotTask(QVG::TaskType::kRestoreSnapshotData, "CTaskRestoreSnapshotData", core, device, handler)
{
}

CTaskRestoreSnapshotData* CTaskRestoreSnapshotData::Create(CRemoteDevice& proxy, uint8_t dataType, uint32_t offset,
                                                           uint32_t secondValue, uint16_t length, uint8_t lastChunk,
                                                           const void* data,
                                                           QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler* handler,
                                                           uint32_t userValue) noexcept
{
    CMOXICore* core = CoreOfProxy(proxy);
    // Accepts 1 to kMaxDataLength bytes. Longer data is refused, not split, so the caller has to
    // divide it and start one task for each piece.
    if (core == nullptr || handler == nullptr || data == nullptr || length == 0 ||
        length > QVG::CQVMessage_SM_D_RestoreSetupDataRequest::kMaxDataLength)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task = new (std::nothrow) CTaskRestoreSnapshotData(*core, proxy.GetIdentity().id, handler);
    if (task == nullptr)
        return nullptr;
    // Must come before the request is built, because the request carries the TID. The core lock is
    // held across both steps.
    if (!task->Enlist(userValue))
    {
        delete task;
        return nullptr;
    }
    QVG::CQVMessage_SM_D_RestoreSetupDataRequest* request = QVG::AddSMDRestoreSetupDataRequest(
        task->container_, core->GetGroupMask(), task->GetTID(), core->GetOwnDeviceID(), task->device_);
    // Covers both a request that could not be added to the container and data that SetData
    // refuses.
    if (request == nullptr || !request->SetData(dataType, offset, secondValue, length, lastChunk, data))
    {
        // Never sent, never reported: the caller gets null.
        QVG::Log("%s: the request could not be prepared\n", task->GetName());
        // The task is registered by now and belongs to the task manager, so it is marked done and
        // not deleted as above. Dropping the handler first keeps any later ending from reporting a
        // task the caller was not given.
        task->ForgetHandler();
        task->MarkDone();
        return nullptr;
    }
    return task;
}

void CTaskRestoreSnapshotData::Send(uint32_t)
{
    // Prepared with the task's TID; the scheme has no resend that would need another.
    static_cast<void>(SendContainer(container_, false));
}

void CTaskRestoreSnapshotData::OnReply(const QVG::CQVMessage_Generic& message)
{
    const auto* reply = dynamic_cast<const QVG::CQVMessage_SM_D_RestoreSetupDataReply*>(&message);
    CallHandler([&](QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler& handler) {
        // The device's status goes to the handler unchanged, refusals included. kResultOtherReply
        // stands in for it when the message is of another type.
        if (reply != nullptr)
            handler.OnRemoteDevice_RestoreSnapshotData_Return(this, reply->GetStatus(), reply->GetValue(),
                                                              reply->GetNextOffset());
        else
            handler.OnRemoteDevice_RestoreSnapshotData_Return(this, kResultOtherReply, 0, 0);
    });
    MarkDone();
}

void CTaskRestoreSnapshotData::OnFinish(bool, bool timedOut)
{
    CallHandler([&](QVNS::IRemoteDevice_Snapshot_AsyncReturnHandler& handler) {
        // Uses the status argument for results made on this side, kResultTimedOut or
        // kResultFailed, with value and next offset 0.
        handler.OnRemoteDevice_RestoreSnapshotData_Return(this, timedOut ? kResultTimedOut : kResultFailed, 0, 0);
    });
}

} // namespace QVMOXI
