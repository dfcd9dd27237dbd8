#include "host/core/Cerbere.h"

#include "host/core/WarningSender.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/TrashCan.h"

namespace QVMOXI
{

bool CCerbere::Grew(uint32_t count, uint32_t& last, uint16_t& growth) noexcept
{
    const bool grew = count > last;
    last = count;
    if (!grew)
    {
        growth = 0;
        return false;
    }
    if (growth != 0xFFFF)
        ++growth;
    return growth == kGrowthLimit;
}

void CCerbere::Check(uint32_t now) noexcept
{
    if (now - lastCheck_ < kCheckInterval)
        return;
    lastCheck_ = now;
    const uint32_t objects = registry_.GetCount();
    if (Grew(objects, lastRegistryCount_, registryGrowth_))
        static_cast<void>(warnings_.WarnTrashCanGrowing(objects));
    const uint32_t tasks = tasks_.GetCount();
    if (Grew(tasks, lastTaskCount_, taskGrowth_))
        static_cast<void>(warnings_.WarnTaskCountGrowing(tasks));
    CheckWaitingTasks(now);
}

void CCerbere::CheckWaitingTasks(uint32_t now) noexcept
{
    // By position, each task held while it is looked at: a warning may reach
    // the application, which may end tasks meanwhile.
    for (uint16_t index = 0; index < 0xFFFF; ++index)
    {
        QVG::CHeldTask task = tasks_.GetTaskAt(index);
        if (!task)
            return;
        if (!task->IsSent() || task->IsDone())
            continue;
        const uint32_t waited = now - task->GetReferenceTime();
        if (waited > kTaskWaitLimit)
            static_cast<void>(warnings_.WarnTaskRunningLong(task->GetName(), task->GetTID(), waited,
                                                            task->GetDescription()));
    }
}

} // namespace QVMOXI
