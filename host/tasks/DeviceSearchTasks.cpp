/*
 * Runs the host's device searches as asynchronous tasks that send a request and turn the first
 * reply into one result for the application's handler. A creation function builds the task and
 * Enlist attaches the handler and registers it; after that, Send builds a fresh container per
 * attempt, OnReply takes the answer and OnFinish reports a failure or timeout. Results go through
 * SearchReturn, which drops its handler after the first report, so later reports are silent. A
 * found device also yields a context holding the position, from which a further search can
 * continue.
 */
#include "host/tasks/DeviceSearchTasks.h"

#include "host/core/MOXICore.h"
#include "host/devices/RemoteDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "net/platform/Log.h"
#include "net/wire/CQVContainerMessage.h"
#include "net/wire/ContainerBuilders.h"
#include "net/wire/SMSearchMessages.h"

#include <new>

namespace QVG
{

namespace
{

/** The attempt number on the wire: 1 for the first send, one more for each resend. */
uint8_t WireAttempt(uint32_t attempt) noexcept
{
    // Attempts are counted from zero: 0 goes out as 1, 3 as 4. The cast keeps only the low eight
    // bits, so attempt 255 would go out as 0.
    return static_cast<uint8_t>(attempt + 1);
}

} // namespace

DeviceEnumerationRecord CTaskFindFirstDevice::MakeRecord(const Request& request) noexcept
{
    // The array starts uninitialised. The loop fills slots 0 to 5 and the group mask slot 6, so a
    // larger kValueCount would need further assignments here.
    uint32_t values[DeviceEnumerationRecord::kValueCount];
    for (uint32_t i = 0; i < 6; ++i)
        values[i] = request.masks[i];
    values[6] = request.groupMask;
    const uint16_t* id = request.identity;
    return DeviceEnumerationRecord(request.start, values, id[0], id[1], id[2], id[3], request.withMachineName,
                                   request.withName, true, true, true);
}

// Each attempt rebuilds the container and the record from the stored request, so a resend repeats
// the same values under a new attempt number.
void CTaskFindFirstDevice::Send(uint32_t attempt)
{
    CQVContainerMessage container;
    if (AddSMDeviceEnumerationFindFirstRequest(container, request_.groupMask, GetTID(), request_.source,
                                               MakeRecord(), WireAttempt(attempt)) == nullptr)
    {
        Log("%s: the find-first request could not be built\n", GetName());
        // A request that cannot be built ends the task here, and the return keeps the incomplete
        // container from being sent.
        Finish(true, false);
        return;
    }
    // The send result is discarded: a container that does not go out is treated like one that gets
    // no answer, and the next attempt covers it.
    static_cast<void>(SendContainer(container, false));
}

void CTaskFindFirstDevice::OnReply(const CQVMessage_Generic& message)
{
    if (message.GetCode() == CQVMessage_SM_DeviceEnumerationReply::kCode)
        OnDeviceFound(message);
    else
        OnSearchEnd(message);
    // The result is reported before the task is marked done, because the hooks pass the task
    // itself along with the result.
    MarkDone();
}

void CTaskFindForeignDevice::Send(uint32_t attempt)
{
    CQVContainerMessage container;
    // Only direction 1 selects find-next; every other value takes the find-previous branch.
    const bool built =
        direction_ == kDirectionNext
            ? AddSMDeviceEnumerationFindNextRequest(container, GetTID(), source_, record_, WireAttempt(attempt)) !=
                  nullptr
            : AddSMDeviceEnumerationFindPreviousRequest(container, GetTID(), source_, record_,
                                                        WireAttempt(attempt)) != nullptr;
    if (!built)
    {
        Log("%s: the continuing request could not be built\n", GetName());
        Finish(true, false);
        return;
    }
    static_cast<void>(SendContainer(container, false));
}

void CTaskFindForeignDevice::OnReply(const CQVMessage_Generic& message)
{
    if (message.GetCode() == CQVMessage_SM_DeviceEnumerationReply::kCode)
        OnDeviceFound(message);
    else
        OnSearchEnd(message);
    MarkDone();
}

} // namespace QVG

namespace QVMOXI
{

// --- Enumeration context ---------------------------------------------------------------

CDeviceEnumerationContext::CDeviceEnumerationContext(CMOXICore& core) noexcept : CMOXIObject(kObjectType, &core) {}

// Takes over the caller's reference. Null passes straight through, so both Create functions can
// hand over the outcome of a failed allocation without a check of their own.
CDeviceEnumerationContext* CDeviceEnumerationContext::Admit(CDeviceEnumerationContext* context) noexcept
{
    if (context == nullptr)
        return nullptr;
    if (!context->Register(kReleaseLevel))
    {
        QVG::Log("DeviceEnumerationContext: could not be registered\n");
        // The reference is given up here, so after a null return the context must not be touched.
        context->Release();
        return nullptr;
    }
    return context;
}

CDeviceEnumerationContext* CDeviceEnumerationContext::Create(CMOXICore& core,
                                                             const QVG::DeviceEnumerationRecord& record) noexcept
{
    auto* context = new (std::nothrow) CDeviceEnumerationContext(core);
    // The record is filled in before Admit registers the context, so whoever reaches it through
    // the registration finds it complete.
    if (context != nullptr)
        context->record_ = record;
    return Admit(context);
}

CDeviceEnumerationContext* CDeviceEnumerationContext::Create(CMOXICore& core,
                                                             const QVG::DeviceSearchFilter& filter) noexcept
{
    auto* context = new (std::nothrow) CDeviceEnumerationContext(core);
    if (context != nullptr)
    {
        // The flag tells a reader which of the two members holds the position: here filter_ does
        // and record_ keeps its defaults.
        context->filtered_ = true;
        context->filter_ = filter;
    }
    return Admit(context);
}

// --- The shared result path ------------------------------------------------------------

SearchReturn::SearchReturn(CMOXICore& core) noexcept : core_(core), returns_(core.GetNotificationQueue()) {}

bool SearchReturn::Attach(QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler) noexcept
{
    // A null handler is refused before the return manager sees it. Enlist answers false by
    // deleting the task, so a search without a handler is not started.
    return handler != nullptr && returns_.SetHandler(handler);
}

void SearchReturn::Report(QVG::IAsyncTask* task, bool queue, uint32_t status, QVNS::IRemoteDevice* device,
                          QVNS::IDeviceEnumerationContext* context) noexcept
{
    // The attached handler doubles as the "not yet reported" mark. If OnFinish follows a found
    // result, ReportFinish gets here, sees no handler and posts nothing.
    if (returns_.GetHandler() == nullptr)
        return;
    if (!returns_.PostReturn(queue, task, status, device, context))
        QVG::Log("DeviceSearch: result %u could not be posted\n", status);
    // Cleared even when posting failed: a lost result is logged but neither repeated nor followed
    // by another one.
    returns_.ClearHandler();
}

void SearchReturn::ReportFinish(QVG::IAsyncTask* task, bool queue, bool timedOut) noexcept
{
    Report(task, queue, timedOut ? QVNS::kAsyncStatusTimedOut : QVNS::kAsyncStatusFailed, nullptr, nullptr);
}

// The context comes from a callable so that each search can store its own kind of position, and so
// that it is created only once a proxy exists.
template <class MakeContext>
void SearchReturn::ReportFound(QVG::IAsyncTask* task, const QVG::CQVMessage_SM_DeviceFoundReply& reply,
                               const QVG::CTransportAddress& address, bool markDeclared, uint32_t found,
                               MakeContext makeContext) noexcept
{
    CRemoteDeviceCollection& devices = core_.GetRemoteDevices();
    // Looking up the device ID first lets a device that is already known keep its proxy; a new one
    // is made only when the lookup finds none.
    CRemoteDevice* proxy = devices.Find(reply.GetDeviceID());
    if (proxy == nullptr)
        proxy = devices.NewRemoteDevice();
    // Adopt takes over the reference that came with the proxy and releases it on every way out,
    // including the failure below.
    QVNS::ObjectRef<CRemoteDevice> heldProxy = QVNS::ObjectRef<CRemoteDevice>::Adopt(proxy);
    if (proxy != nullptr)
    {
        RemoteDeviceDeclaration declaration;
        declaration.identity = reply.GetDeviceID();
        declaration.parent = reply.GetParentID();
        declaration.words = reply.GetWords();
        declaration.name = reply.GetName();
        declaration.machineName = reply.GetMachineName();
        declaration.machineAddress = address;
        // Read before Declare and put back afterwards when markDeclared is false. Find-next and
        // find-previous thus refresh names, parent and address but leave the status as it was,
        // while find-first and filtered searches keep the status Declare leaves.
        const uint8_t status = proxy->GetStatus();
        proxy->Declare(declaration);
        if (!markDeclared)
            proxy->SetStatus(status);
    }
    QVNS::ObjectRef<CDeviceEnumerationContext> context =
        QVNS::ObjectRef<CDeviceEnumerationContext>::Adopt(proxy != nullptr ? makeContext() : nullptr);
    // Both objects are needed for a found result. When only the context is lacking, the values
    // already declared on the proxy are not undone.
    if (proxy == nullptr || !context)
    {
        // Nobody would hear of this search again: it fails instead.
        QVG::Log("DeviceSearch: no proxy or context for a found device\n");
        Report(task, true, QVNS::kAsyncStatusFailed, nullptr, nullptr);
        return;
    }
    Report(task, true, found, proxy, context.Get());
}

// --- The enumeration tasks -------------------------------------------------------------

template <class Search, bool markDeclared>
void EnumerationSearch<Search, markDeclared>::OnDeviceFound(const QVG::CQVMessage_Generic& message)
{
    // OnReply chose this path by message code alone; the cast also checks the type, and a mismatch
    // is reported as a failed search.
    const auto* reply = dynamic_cast<const QVG::CQVMessage_SM_DeviceEnumerationReply*>(&message);
    if (reply == nullptr)
        return return_.Report(this, true, QVNS::kAsyncStatusFailed, nullptr, nullptr);
    // The context keeps the record from the reply, not the one that was sent, so a find-next or
    // find-previous built from it continues at the found device. The lambda may capture by
    // reference because ReportFound calls it before returning.
    return_.ReportFound(this, *reply, reply->GetRecord().transportAddress, markDeclared,
                        resentStatuses_ ? QVNS::kAsyncStatusFoundAfterResend : QVNS::kAsyncStatusFound,
                        [&] { return CDeviceEnumerationContext::Create(return_.GetCore(), reply->GetRecord()); });
}

// The reply's content is not read: any code other than the enumeration reply's counts as the end
// of the search.
template <class Search, bool markDeclared>
void EnumerationSearch<Search, markDeclared>::OnSearchEnd(const QVG::CQVMessage_Generic&)
{
    return_.Report(this, true, resentStatuses_ ? QVNS::kAsyncStatusEndAfterResend : QVNS::kAsyncStatusEnd, nullptr,
                   nullptr);
}

template <class Search, bool markDeclared>
void EnumerationSearch<Search, markDeclared>::OnFinish(bool queue, bool timedOut)
{
    return_.ReportFinish(this, queue, timedOut);
}

// The member templates are defined in this source file, so these instantiations supply the code
// for other users of the header. A new combination of search and flag needs its own line here.
template class EnumerationSearch<QVG::CTaskFindFirstDevice, true>;
template class EnumerationSearch<QVG::CTaskFindForeignDevice, false>;

// --- The filtered search ---------------------------------------------------------------

CTaskFilteredDeviceSearch::CTaskFilteredDeviceSearch(CMOXICore& core, const QVG::DeviceSearchFilter& filter,
                                                     uint32_t kind) noexcept
    : CBaseTask(QVG::TaskType::kFilteredDeviceSearch, "CTaskFilteredDeviceSearch"), return_(core), filter_(filter),
      kind_(kind)
{
}

void CTaskFilteredDeviceSearch::Send(uint32_t attempt)
{
    // The mark is never taken back: once attempt 1 has gone out, even a late answer to attempt 0
    // is reported as found or ended after a resend.
    if (attempt != 0)
        resent_ = true;
    // Nothing is sent for a kind above 2, which keeps the sum below within the three request
    // numbers.
    if (kind_ > kKindPrevious)
        return;
    // Kinds 0, 1 and 2 map to consecutive request numbers from kNumberFirst, so renumbering the
    // kind constants would change what goes on the wire.
    const auto number = static_cast<uint8_t>(QVG::CQVMessage_SM_FilteredDeviceSearchRequest::kNumberFirst + kind_);
    QVG::CQVContainerMessage container;
    if (QVG::AddSMFilteredDeviceSearchRequest(container, GetTID(), return_.GetCore().GetOwnDeviceID(), number, filter_,
                                              static_cast<uint8_t>(attempt + 1)) == nullptr)
    {
        QVG::Log("%s: the request could not be built\n", GetName());
        Finish(true, false);
        return;
    }
    static_cast<void>(SendContainer(container, false));
}

void CTaskFilteredDeviceSearch::OnReply(const QVG::CQVMessage_Generic& message)
{
    // The type alone decides here: any message that is not a filtered search reply counts as the
    // end of the search.
    const auto* reply = dynamic_cast<const QVG::CQVMessage_SM_FilteredDeviceSearchReply*>(&message);
    if (reply != nullptr)
    {
        // The position moves to the found device: the next search continues after it.
        QVG::DeviceSearchFilter position = filter_;
        // Only the identity and address change. The other criteria, including the mode bit and
        // group mask set for a kind 0 search, travel along, so the context's filter can serve
        // kinds 1 and 2 as it is.
        position.secondIdentity = reply->GetDeviceID();
        position.transportAddress = reply->GetTransportAddress();
        return_.ReportFound(this, *reply, reply->GetTransportAddress(), true,
                            resent_ ? QVNS::kAsyncStatusFoundAfterResend : QVNS::kAsyncStatusFound,
                            [&] { return CDeviceEnumerationContext::Create(return_.GetCore(), position); });
    }
    else
    {
        return_.Report(this, true, resent_ ? QVNS::kAsyncStatusEndAfterResend : QVNS::kAsyncStatusEnd, nullptr,
                       nullptr);
    }
    MarkDone();
}

void CTaskFilteredDeviceSearch::OnFinish(bool queue, bool timedOut)
{
    return_.ReportFinish(this, queue, timedOut);
}

// --- Creation --------------------------------------------------------------------------

namespace
{

/** Attaches the handler and registers task with the retry scheme; deletes
    it and gives null on failure. */
template <class Task>
Task* Enlist(CMOXICore& core, Task* task, QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
             uint32_t userValue, uint32_t retryInterval, uint32_t resendLimit) noexcept
{
    if (task == nullptr)
        return nullptr;
    // The handler is attached first, and if that fails Register is not called at all. Once
    // registered, the task therefore already has somewhere to report to.
    if (!task->GetReturn().Attach(handler) ||
        !task->Register(nullptr, QVNS::DeviceID(), core.GetTaskManager(), userValue, retryInterval, resendLimit,
                        task))
    {
        QVG::Log("%s: could not be started\n", task->GetName());
        // The task is owned here until it is returned, so on failure the caller's pointer is dead
        // and only the null result may be used.
        delete task;
        return nullptr;
    }
    return task;
}

} // namespace

QVG::CTaskFindFirstDevice::Request MakeFindFirstRequest(CMOXICore& core, const QVNS::DeviceID& source,
                                                        const QVNS::DeviceID& start, uint16_t options,
                                                        const uint32_t (&masks)[6], const uint16_t* identity) noexcept
{
    QVG::CTaskFindFirstDevice::Request request;
    request.source = source;
    // The two bits are independent: options 3 asks for both names, 2 for the device name only.
    // Other bits are ignored.
    request.withMachineName = (options & 0x01) != 0;
    request.withName = (options & 0x02) != 0;
    request.start = start;
    for (uint32_t i = 0; i < 6; ++i)
        request.masks[i] = masks[i];
    // Read once while the request is built, so resends carry the same mask even if the core's
    // changes meanwhile.
    request.groupMask = core.GetGroupMask();
    // A null identity leaves the four 0xFFFF defaults, which match any device. Otherwise it must
    // point to at least four words.
    if (identity != nullptr)
        for (uint32_t i = 0; i < 4; ++i)
            request.identity[i] = identity[i];
    return request;
}

CTaskMOXIFindFirstDevice* CreateFindFirst(CMOXICore& core, const QVNS::DeviceID& source, const QVNS::DeviceID& start,
                                          uint16_t options, const uint32_t (&masks)[6], const uint16_t* identity,
                                          QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                          uint32_t userValue) noexcept
{
    auto* task = new (std::nothrow) CTaskMOXIFindFirstDevice(core);
    // Checked here rather than left to Enlist, because SetRequest is called on the task first.
    if (task == nullptr)
        return nullptr;
    task->SetRequest(MakeFindFirstRequest(core, source, start, options, masks, identity));
    return Enlist(core, task, handler, userValue, kEnumerationRetryInterval, kEnumerationResendLimit);
}

CTaskMOXIFindForeignDevice* CreateFindForeign(CMOXICore& core, const QVNS::DeviceID& source, uint8_t direction,
                                              const QVG::DeviceEnumerationRecord& record,
                                              QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                              uint32_t userValue) noexcept
{
    auto* task = new (std::nothrow) CTaskMOXIFindForeignDevice(core);
    // A failed allocation only skips this step; Enlist then passes the null on.
    if (task != nullptr)
        task->SetRequest(source, direction, record);
    return Enlist(core, task, handler, userValue, kEnumerationRetryInterval, kEnumerationResendLimit);
}

CTaskFilteredDeviceSearch* CreateFilteredSearch(CMOXICore& core, const QVG::DeviceSearchFilter& filter, uint32_t kind,
                                                QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                                uint32_t userValue) noexcept
{
    QVG::DeviceSearchFilter built = filter;
    if (kind == CTaskFilteredDeviceSearch::kKindFirst)
    {
        // A mode of 0x0003 becomes 0x8003, and a bit already set stays set. The value the caller
        // put in the filter is overwritten by the group mask.
        built.mode = static_cast<uint16_t>(built.mode | 0x8000);
        built.value = core.GetGroupMask();
    }
    auto* task = new (std::nothrow) CTaskFilteredDeviceSearch(core, built, kind);
    return Enlist(core, task, handler, userValue, kFilteredRetryInterval, kFilteredResendLimit);
}

} // namespace QVMOXI
