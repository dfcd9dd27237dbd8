/*
 * Asks remote devices questions by system signal, and answers a peer's question about connected
 * devices. On the asking side, Start registers a task whose Send emits the signal;
 * DispatchSignalQueryAnswer later finds the waiting task by code, first value and source, and
 * OnAnswer turns the signal into handler calls. On the answering side, a task walks destination
 * tables, sends at most one report per tick and finishes with a closing signal. Handler pointers
 * cleared before the last call, and the closed_ flag, keep a task from ending twice towards its
 * listener.
 */
#include "host/tasks/SignalQueryTasks.h"

#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceInfoTasks.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/Log.h"
#include "net/platform/TimingStatistics.h"

#include <functional>
#include <new>

namespace QVMOXI
{

namespace
{

uint32_t EndStatus(bool timedOut) noexcept
{
    return timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed;
}

} // namespace

CTaskMOXIDevice_SignalQuery::CTaskMOXIDevice_SignalQuery(CMOXICore& core, const QVNS::Endpoint& device,
                                                         uint16_t code, uint16_t value1,
                                                         uint16_t value2) noexcept
    : CBaseTask(QVG::TaskType::kSignalQuery, "CTaskMOXIDevice_SignalQuery"), core_(core), device_(device),
      code_(code)
{
    // Only two values are ever set; the other two stay 0 and are sent along, as a signal has four.
    values_[0] = value1;
    values_[1] = value2;
}

CTaskMOXIDevice_SignalQuery*
CTaskMOXIDevice_SignalQuery::Start(CRemoteDevice& proxy, bool hasHandler, uint16_t code, uint16_t value1,
                                   uint16_t value2, uint32_t userValue,
                                   const std::function<void(Self&)>& expect) noexcept
{
    CMOXICore* core = CoreOfProxy(proxy);
    if (core == nullptr || !hasHandler)
        return nullptr;
    QVG::CNamedMutexLock lock(core->GetCoreLock());
    // Presence is tested under the same lock that covers registration and start, so the three
    // steps form one unit.
    if (!proxy.IsPresentNow())
        return nullptr;
    auto* task =
        new (std::nothrow) CTaskMOXIDevice_SignalQuery(*core, proxy.GetIdentity(), code, value1, value2);
    if (task == nullptr)
        return nullptr;
    // The expected answer and the handler must be in place before StartNow, because Matches and
    // OnAnswer work from them.
    expect(*task);
    // With the flag on, the task gets a 500 ms interval and one resend; with it off, both are 0.
    const bool retry = core->GetDeviceInfoRetry();
    if (!task->Register(&proxy, proxy.GetIdentity().id, core->GetTaskManager(), userValue,
                        retry ? kRetryInterval : 0, retry ? kResendLimit : 0, task))
    {
        QVG::Log("%s: could not be started\n", task->GetName());
        // After a failed registration the task still belongs to this function. The caller learns
        // of the failure from the null.
        delete task;
        return nullptr;
    }
    task->StartNow();
    return task;
}

CTaskMOXIDevice_SignalQuery* CTaskMOXIDevice_SignalQuery::CreateQuery5201(
    CRemoteDevice& proxy, uint16_t objectId,
    QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    // The answer must repeat the object asked about: a query for object 7 takes a 0x9202 with
    // first value 7 and leaves one with 8 to other queries. The lambda may capture by reference
    // because Start calls it before returning.
    return Start(proxy, handler != nullptr, kQueryDestinationCount, objectId, 1, userValue,
                 [&](Self& task)
                 {
                     task.expectedCode_ = kAnswerDestinationCount;
                     task.expectedFirst_ = objectId;
                     task.checkFirst_ = true;
                     task.valueHandler_ = handler;
                 });
}

CTaskMOXIDevice_SignalQuery* CTaskMOXIDevice_SignalQuery::CreateQuery5208(
    CRemoteDevice& proxy, uint16_t value,
    QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    // The first value of a 0x9209 tells an item (1) from the end (0), so it is not compared and
    // checkFirst_ stays false.
    return Start(proxy, handler != nullptr, kQueryConnectedDevices, value, 0, userValue,
                 [&](Self& task)
                 {
                     task.expectedCode_ = kAnswerConnectedDevices;
                     task.deviceOnly_ = true; // the answers come from the device's sub-devices too
                     task.listHandler_ = handler;
                 });
}

// A resend repeats the same signal. The attempt number is not sent, so an answer to either attempt
// is accepted alike.
void CTaskMOXIDevice_SignalQuery::Send(uint32_t)
{
    // The host's own device asks; without one nothing goes out.
    static_cast<void>(core_.SendSignalTo(device_, code_, values_[0], values_[1], values_[2], values_[3],
                                         nullptr, &QVNS::kNullEndpoint));
}

bool CTaskMOXIDevice_SignalQuery::Matches(uint16_t code, uint16_t firstValue,
                                          const QVNS::DeviceID& source) const noexcept
{
    // A finished task can still be found in the list; refusing it here lets the search move on to
    // a later query that waits for the same answer.
    if (IsDone() || IsFinishing() || code != expectedCode_ || (checkFirst_ && firstValue != expectedFirst_))
        return false;
    const QVNS::DeviceID& asked = device_.id;
    // The sub-device is left out of the comparison: a query to 1/2/3/0 also takes answers from
    // 1/2/3/5.
    if (deviceOnly_)
        return source.maker == asked.maker && source.model == asked.model && source.device == asked.device;
    return source == asked;
}

void CTaskMOXIDevice_SignalQuery::CallValue(uint32_t status, uint16_t objectId, uint16_t count) noexcept
{
    // The only call: forgotten first, so a cancel from inside it calls nothing again.
    QVNS::IRemoteDevice_QueryDestinationCount_AsyncReturnHandler* handler = valueHandler_;
    valueHandler_ = nullptr;
    // Also null for a connected-devices query, since OnFinish calls this method for both kinds.
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_QueryDestinationCount_Return(this, status, objectId, count);
    probe.Stop();
}

void CTaskMOXIDevice_SignalQuery::CallList(uint32_t status, const QVNS::DeviceID& answering,
                                           const QVNS::DeviceID& connected) noexcept
{
    QVNS::IRemoteDevice_QueryConnectedDevices_AsyncReturnHandler* handler = listHandler_;
    // An item keeps the handler for the answers to come. Any other status clears it before the
    // call, so a cancel from inside the handler finds nothing left to call.
    if (status != QVNS::kAsyncStatusItem)
        listHandler_ = nullptr; // its last call
    if (handler == nullptr)
        return;
    QVG::CTimingStatistics& probe = core_.GetApplicationCallProbe();
    probe.Start();
    handler->OnRemoteDevice_QueryConnectedDevices_Return(this, status, answering, connected);
    probe.Stop();
}

void CTaskMOXIDevice_SignalQuery::OnAnswer(uint16_t code, const uint16_t (&values)[4],
                                           const QVNS::Endpoint& target,
                                           const QVNS::DeviceID& source) noexcept
{
    // The handler that is set tells which kind of query this is.
    if (valueHandler_ != nullptr)
    {
        // The object is in the first value and its count in the third: values 7, 0, 3, 0 report
        // object 7 with count 3.
        if (code == kAnswerDestinationCount)
            CallValue(QVNS::kAsyncStatusFound, values[0], values[2]);
        else
            CallValue(QVNS::kAsyncStatusEnd, 0, 0);
        MarkDone();
        return;
    }
    // The sender is the answering device, and the signal's target address names the device
    // connected to it. First values 1, 1, 0 give status 2 twice and then 128.
    if (code == kAnswerConnectedDevices && values[0] == 1)
    {
        CallList(QVNS::kAsyncStatusItem, source, target.id);
        ResetTimer(); // the walk goes on: wait afresh for its next answer
        return;
    }
    CallList(QVNS::kAsyncStatusEnd, QVNS::DeviceID(), QVNS::DeviceID());
    MarkDone();
}

void CTaskMOXIDevice_SignalQuery::OnFinish(bool, bool timedOut)
{
    // At most one of the two handlers is set, so at most one of these calls reaches the
    // application, and neither does after the query has had its last answer.
    CallValue(EndStatus(timedOut), 0, 0);
    CallList(EndStatus(timedOut), QVNS::DeviceID(), QVNS::DeviceID());
}

// --- The connected-devices walk --------------------------------------------------------

CTaskProcessSIGConnectedDevices::CTaskProcessSIGConnectedDevices(CBaseLocalDevice& root,
                                                                 const QVNS::Endpoint& requester,
                                                                 uint16_t value) noexcept
    : CBaseTask(QVG::TaskType::kProcessSIGConnectedDevices, "CTaskProcessSIGConnectedDevices"),
      requester_(requester), value_(value), root_(QVNS::ObjectRef<CBaseLocalDevice>::Share(&root)),
      current_(QVNS::ObjectRef<CBaseLocalDevice>::Share(&root))
{
}

CTaskProcessSIGConnectedDevices* CTaskProcessSIGConnectedDevices::Create(CBaseLocalDevice& root,
                                                                         const QVNS::Endpoint& requester,
                                                                         uint16_t value,
                                                                         QVG::CTaskManager& manager) noexcept
{
    auto* task = new (std::nothrow) CTaskProcessSIGConnectedDevices(root, requester, value);
    const bool retry = root.GetMOXICore().GetDeviceInfoRetry();
    // Both failures share one path: a null task skips Register, and deleting null does nothing.
    if (task == nullptr ||
        !task->Register(&root, root.GetDeviceID(), manager, 0, retry ? kRetryInterval : 0, 0, nullptr))
    {
        const QVNS::UTF8String asker = requester.ToString();
        QVG::Log("CTaskProcessSIGConnectedDevices: the answer to %s was not started\n",
                 asker.GetText() != nullptr ? asker.GetText() : "");
        delete task; // in no list
        return nullptr;
    }
    task->StartNow();
    return task;
}

void CTaskProcessSIGConnectedDevices::Send(uint32_t) {}

bool CTaskProcessSIGConnectedDevices::ReportNext() noexcept
{
    CDeviceIDDestinationCollection& table = current_->GetDestinationTable();
    // The position is a member, so the next tick resumes in the table where this one stopped.
    for (; position_ < table.GetCount(); ++position_)
    {
        // Three kinds of entry are passed over: those without references, those not reachable, and
        // addresses already reported from this table.
        const QVNS::DeviceID address = table.GetAddress(position_);
        if (table.GetReferences(position_) == 0 ||
            table.GetState(position_) != CDeviceIDDestinationCollection::kStateReachable ||
            reported_.count(address) != 0)
            continue;
        // Lack of memory costs only the duplicate check: the device is still reported, and could
        // be reported again if its address occurs later in the table. The catch is needed because
        // the method is noexcept.
        try
        {
            reported_.insert(address);
        }
        catch (const std::bad_alloc&)
        {
            QVG::Log("%s: no memory for the reported devices\n", GetName());
        }
        // The return below skips the loop's own increment. Without this step an address that could
        // not be stored would be reported again on each tick.
        ++position_;
        const QVNS::Endpoint target(address, 0);
        static_cast<void>(current_->SendSignalTo(requester_, kSignal, 1, 0, 0, 0, nullptr, &target));
        ResetTimer(); // a long walk does not run out of time while it answers
        return true;
    }
    return false;
}

CBaseLocalDevice* CTaskProcessSIGConnectedDevices::NextDevice() const noexcept
{
    // Depth first below the root; a skipped device takes its sub-devices along.
    const auto after = [this](CBaseLocalDevice* device, bool descend) -> CBaseLocalDevice*
    {
        if (descend && device->GetFirstChild() != nullptr)
            return device->GetFirstChild();
        // Climbs until some level has a next sibling and stops at the root, so the root's own
        // siblings stay outside the walk. With children A and B under the root and A1 under A, the
        // order is root, A, A1, B; from A1 the climb reaches A and returns B.
        for (CBaseLocalDevice* up = device; up != nullptr && up != root_.Get(); up = up->GetParent())
            if (up->GetNextSibling() != nullptr)
                return up->GetNextSibling();
        return nullptr;
    };
    CBaseLocalDevice* next = after(current_.Get(), true);
    // For values other than 2, a device with flag bit 0 is passed over without descending. If A in
    // that tree has the bit, the walk goes from the root straight to B and A1 is left out too.
    while (next != nullptr && value_ != 2 && (next->GetDeviceFlags() & 1) != 0)
        next = after(next, false);
    return next;
}

void CTaskProcessSIGConnectedDevices::OnTick(uint32_t)
{
    if (closed_ || IsFinishing())
        return;
    // Each pass leaves a table or the walk; the tree is finite, the guard a backstop.
    for (uint32_t guard = 0; guard <= 0xFFFF; ++guard)
    {
        // One report ends the tick. Tables with nothing to report are passed within the same tick,
        // so they cause no delay.
        if (ReportNext())
            return;
        // Duplicates count per table: a device connected to two sub-devices is reported once for
        // each of them.
        reported_.clear();
        // Value 0 asks about the root alone, so the walk ends after its table.
        CBaseLocalDevice* next = value_ != 0 ? NextDevice() : nullptr;
        if (next == nullptr)
            break;
        // The shared reference keeps the device alive until a later tick, and the position must
        // restart because it belonged to the previous table.
        current_ = QVNS::ObjectRef<CBaseLocalDevice>::Share(next);
        position_ = 0;
    }
    SendClosing();
    MarkDone();
}

void CTaskProcessSIGConnectedDevices::SendClosing() noexcept
{
    if (closed_)
        return;
    // Set before the signal goes out. OnFinish calls this method as well, so a walk that already
    // closed itself sends no second closing signal.
    closed_ = true;
    // Sent from the root even when the walk stopped at a sub-device, because the root is the
    // device that was asked.
    static_cast<void>(root_->SendSignalTo(requester_, kSignal, 0, 0, 0, 0, nullptr, &QVNS::kNullEndpoint));
}

void CTaskProcessSIGConnectedDevices::OnFinish(bool, bool)
{
    SendClosing();
}

bool DispatchSignalQueryAnswer(CMOXICore& core, uint16_t code, const uint16_t (&values)[4],
                               const QVNS::Endpoint& target, const QVNS::DeviceID& source) noexcept
{
    QVG::CTaskManager& manager = core.GetTaskManager();
    for (QVG::CHeldTask task = manager.FindSignalQuery(); task;
         task = manager.FindNextOfSameType(*task.Get()))
    {
        // The manager hands out base tasks, so the cast is needed to reach the query's own
        // methods.
        auto* query = dynamic_cast<CTaskMOXIDevice_SignalQuery*>(task.Get());
        if (query != nullptr && query->Matches(code, values[0], source))
        {
            // One answer serves one query. If two equal queries wait, the first 0x9202 ends the
            // earlier one in the list, and the next reaches the second because Matches refuses a
            // task that is done.
            query->OnAnswer(code, values, target, source);
            return true;
        }
    }
    const QVNS::UTF8String from = QVNS::Endpoint(source, 0).ToString();
    // The text can be null, which a %s must not receive, so an empty string takes its place.
    QVG::Log("SignalQuery: an answer 0x%04x from %s matches no query\n", code,
             from.GetText() != nullptr ? from.GetText() : "");
    return false;
}

} // namespace QVMOXI
