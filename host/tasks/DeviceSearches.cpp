/*
 * Starts a device search for the application, or continues one from the context that an earlier
 * search delivered. Each entry point checks its pointers, takes the core lock and hands the
 * criteria to a task, which it starts and returns as the handle; results come later through the
 * handler. Without a connection only the plain search is answered, from the local device list and
 * before the call returns, while the other two give null. A continued search takes its criteria
 * from the context, and whether that context is filtered decides which kind of task carries on.
 */
#include "host/tasks/DeviceSearches.h"

#include "host/core/MOXICore.h"
#include "host/devices/LocalDevice.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceSearchTasks.h"
#include "net/platform/Clock.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/TimingStatistics.h"
#include "net/wire/DeviceSearchMatch.h"

#include <tuple>

namespace QVMOXI
{

namespace
{

/** The handle of a request answered before its operation returned. */
class CFakeIAsync final : public QVNS::IAsync
{
  public:
    explicit CFakeIAsync(uint32_t userValue) noexcept : userValue_(userValue) {}
    uint32_t GetUserData() const noexcept override { return userValue_; }

  private:
    const uint32_t userValue_;
};

/** The first of this host's local devices after the request's start that
    the request's record matches, or null. Core lock. */
CBaseLocalDevice* FirstLocalMatch(CMOXICore& core, const QVG::DeviceEnumerationRecord& record) noexcept
{
    CDeviceManager& devices = core.GetDeviceManager();
    // The second identity is an exclusive lower bound; a null identity switches the bound off and
    // lets every local device be tested.
    const QVNS::DeviceID& start = record.secondIdentity;
    for (CBaseLocalDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext(*device))
    {
        const QVNS::DeviceID id = device->GetDeviceID();
        // The tuples compare field by field, maker first. With start 1/2/3/0, device 1/2/3/0 is
        // skipped as equal and 1/2/2/9 as lower, while 1/2/3/1 goes on to the match.
        if (!start.IsNull() && std::tie(id.maker, id.model, id.device, id.subDevice) <=
                                   std::tie(start.maker, start.model, start.device, start.subDevice))
            continue;
        QVG::DeviceDescriptionWords words;
        words.aggregateFlags = device->GetAggregateFlags();
        words.aggregateInputFlags = device->GetAggregateInputFlags();
        words.aggregateOutputFlags = device->GetAggregateOutputFlags();
        if (QVG::MatchesEnumerationRecord(record, id, words))
            return device;
    }
    return nullptr;
}

/** Nothing on the network to ask: the host's own local devices answer at
    once, on the calling thread: 129 with the device's proxy and a context,
    or 128. Core lock. */
void FindLocally(CMOXICore& core, const QVG::CTaskFindFirstDevice::Request& request,
                 QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    QVG::DeviceEnumerationRecord record = QVG::CTaskFindFirstDevice::MakeRecord(request);
    QVNS::ObjectRef<QVNS::IRemoteDevice> proxy;
    QVNS::ObjectRef<CDeviceEnumerationContext> context;
    if (CBaseLocalDevice* device = FirstLocalMatch(core, record))
    {
        proxy = QVNS::ObjectRef<QVNS::IRemoteDevice>::Adopt(core.GetLocalDeviceAsRemote(device));
        // The record must name the found device before the context is made from it, because a
        // later search continues from that record.
        record.firstIdentity = device->GetDeviceID();
        if (proxy)
            context = QVNS::ObjectRef<CDeviceEnumerationContext>::Adopt(CDeviceEnumerationContext::Create(core, record));
    }
    // A hit needs both objects. If the proxy or the context could not be made, the handler gets
    // 128 with two null pointers, as if no device had matched.
    const bool found = proxy && context;
    // This handle lives on the stack, so it is valid only during the callback below.
    // StartDeviceFind returns null in this case, which leaves the caller no handle to keep.
    CFakeIAsync handle(userValue);
    const int64_t start = QVG::GetTimeMicroseconds();
    handler->OnMOXI_RemoteDevice_Find_Return(&handle, found ? QVNS::kAsyncStatusFound : QVNS::kAsyncStatusEnd,
                                             found ? proxy.Get() : nullptr, found ? context.Get() : nullptr);
    // Only the handler's own time goes into the sample; the search before it is not counted.
    core.GetApplicationCallProbe().AddSample(static_cast<uint64_t>(QVG::GetTimeMicroseconds() - start));
}

// Keeps the concrete task type, so that one function can both start the task and convert it to the
// handle. A null from a creator passes through as the caller's null.
template <class Task> QVNS::IAsync* Started(Task* task) noexcept
{
    if (task == nullptr)
        return nullptr;
    task->StartNow();
    return task;
}

} // namespace

QVNS::IAsync* StartDeviceFind(CMOXICore& core, uint32_t options, const QVNS::DeviceID* parent,
                              const uint32_t (&masks)[6], const uint16_t* identity,
                              QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler, uint32_t userValue) noexcept
{
    if (handler == nullptr)
        return nullptr;
    // The lock covers the connection test and what follows from it, so the handler of a local
    // answer also runs with the core lock held.
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    if (!core.IsConnected())
    {
        // Both branches build the same criteria: options cut to its low 16 bits, and a null parent
        // turned into a null identity, which means from the start.
        FindLocally(core, MakeFindFirstRequest(core, core.GetOwnDeviceID(),
                                               parent != nullptr ? *parent : QVNS::DeviceID(),
                                               static_cast<uint16_t>(options), masks, identity),
                    handler, userValue);
        return nullptr;
    }
    return Started(CreateFindFirst(core, core.GetOwnDeviceID(), parent != nullptr ? *parent : QVNS::DeviceID(),
                                   static_cast<uint16_t>(options), masks, identity, handler, userValue));
}

QVNS::IAsync* StartFilteredDeviceFind(CMOXICore& core, const QVG::DeviceSearchFilter* filter,
                                      QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                      uint32_t userValue) noexcept
{
    if (handler == nullptr || filter == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    if (!core.IsConnected())
        return nullptr;
    return Started(CreateFilteredSearch(core, *filter, CTaskFilteredDeviceSearch::kKindFirst, handler, userValue));
}

QVNS::IAsync* ContinueDeviceFind(CMOXICore& core, QVNS::IDeviceEnumerationContext* context, bool next,
                                 QVNS::IMOXI_RemoteDevice_Find_AsyncReturnHandler* handler,
                                 uint32_t userValue) noexcept
{
    if (handler == nullptr || context == nullptr)
        return nullptr;
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    // The context comes from the application, so its type is checked at run time. A foreign object
    // gives null here, and the core comparison below refuses a context that belongs to another
    // core.
    auto* found = dynamic_cast<CDeviceEnumerationContext*>(context->GetObject());
    if (!core.IsConnected() || found == nullptr || found->GetCore() != &core)
        return nullptr;
    if (found->IsFiltered())
        return Started(CreateFilteredSearch(core, found->GetFilter(),
                                            next ? CTaskFilteredDeviceSearch::kKindNext
                                                 : CTaskFilteredDeviceSearch::kKindPrevious,
                                            handler, userValue));
    // The same record serves both directions; next selects only which side of its position is
    // searched.
    return Started(CreateFindForeign(core, core.GetOwnDeviceID(),
                                     next ? QVG::CTaskFindForeignDevice::kDirectionNext
                                          : QVG::CTaskFindForeignDevice::kDirectionPrevious,
                                     found->GetRecord(), handler, userValue));
}

} // namespace QVMOXI
