#include "host/tasks/DeviceSearches.h"

#include "host/core/MOXICore.h"
#include "host/tasks/AsyncStatus.h"
#include "host/tasks/DeviceSearchTasks.h"
#include "net/platform/Clock.h"
#include "net/platform/NamedMutex.h"
#include "net/platform/TimingStatistics.h"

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
    QVG::CNamedMutexLock lock(core.GetCoreLock());
    if (!core.IsConnected())
    {
        // Nothing on the network to ask: the answer comes at once.
        CFakeIAsync request(userValue);
        const int64_t start = QVG::GetTimeMicroseconds();
        handler->OnMOXI_RemoteDevice_Find_Return(&request, QVNS::kAsyncStatusEnd, nullptr, nullptr);
        core.GetApplicationCallProbe().AddSample(static_cast<uint64_t>(QVG::GetTimeMicroseconds() - start));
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
    auto* found = dynamic_cast<CDeviceEnumerationContext*>(context->GetObject());
    if (!core.IsConnected() || found == nullptr || found->GetCore() != &core)
        return nullptr;
    if (found->IsFiltered())
        return Started(CreateFilteredSearch(core, found->GetFilter(),
                                            next ? CTaskFilteredDeviceSearch::kKindNext
                                                 : CTaskFilteredDeviceSearch::kKindPrevious,
                                            handler, userValue));
    return Started(CreateFindForeign(core, core.GetOwnDeviceID(),
                                     next ? QVG::CTaskFindForeignDevice::kDirectionNext
                                          : QVG::CTaskFindForeignDevice::kDirectionPrevious,
                                     found->GetRecord(), handler, userValue));
}

} // namespace QVMOXI
