/*
 * Watches the host's health and answers peers' timing queries. Check compares the registry and
 * task counts with those of its previous pass, then walks the task list, and hands what it finds
 * to the warning sender. AnswerTimingQuery runs apart from that path: it decodes a query and sends
 * back the host's times with the counters that endpoints have added up.
 */
#include "host/core/Cerbere.h"

#include "host/core/MOXICore.h"
#include "host/core/WarningSender.h"
#include "host/messages/AppInternalControlMessage.h"
#include "host/messages/AppMessageSending.h"
#include "host/messages/AppPayloadStreams.h"
#include "host/messages/InternalControlPayloads.h"
#include "host/tasks/TaskManager.h"
#include "net/platform/Log.h"
#include "net/platform/TrashCan.h"
#include "net/wire/AppMessages.h"

namespace QVMOXI
{

// A level or falling count ends the run. The first count is compared with 0, so objects already
// present make the first step.
bool CCerbere::Grew(uint32_t count, uint32_t& last, uint16_t& growth) noexcept
{
    const bool grew = count > last;
    last = count;
    if (!grew)
    {
        growth = 0;
        return false;
    }
    // Held at 0xFFFF: a wrap to 0 would let one long run reach the limit again and warn twice.
    if (growth != 0xFFFF)
        ++growth;
    // Equality gives one warning per run: the 12th rise in a row returns true, the 13th false.
    return growth == kGrowthLimit;
}

void CCerbere::Check(uint32_t now) noexcept
{
    // Unsigned subtraction stays right when the clock wraps: now 500 and a last check at
    // 0xFFFFFE0C give 1000, still too early.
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
        // The growth warnings come once per run, but this one is raised again at each check while
        // the task keeps waiting.
        const uint32_t waited = now - task->GetReferenceTime();
        if (waited > kTaskWaitLimit)
            static_cast<void>(warnings_.WarnTaskRunningLong(task->GetName(), task->GetTID(), waited,
                                                            task->GetDescription()));
    }
}

namespace
{

bool WriteU64(CAppPayloadWriter& writer, uint64_t value) noexcept
{
    // Low half first: 0x100000002 goes out as 2, then 1.
    return writer.WriteU32Pair(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

} // namespace

void CCerbere::AnswerTimingQuery(CMOXICore& core, const QVG::CQVContainerMessage& container,
                                 const QVG::CQVMessage_Generic& message) noexcept
{
    const auto* app = dynamic_cast<const QVG::CQVMessage_APP_Generic*>(&message);
    if (app == nullptr || app->GetBody() == nullptr)
        return;
    const uint8_t* body = app->GetBody();
    auto decoded = QVNS::ObjectRef<CAppInternalControlMessage>::Adopt(
        DecodeInternalControlPayload(&core, body, body + app->GetBodyLength(), false, false));
    // Null for a failed decode and also for a decoded message of another type.
    const auto* query = dynamic_cast<const AppIntCtrlMsgPayload_MOXIInfo*>(decoded.Get());
    if (query == nullptr)
    {
        QVG::Log("Cerbere: a diagnostic query that does not decode, ignored\n");
        return;
    }
    if (query->GetFirstWord() != kTimingQueryCode)
        return; // an answer finds no query of this host; other codes ask nothing
    CAppPayloadWriter writer;
    bool written = writer.WriteU16(1) && writer.WriteU16(0) && writer.WriteU16(0) && writer.WriteU16(0) &&
                   WriteU64(writer, core.GetLocalTimeUs()) && WriteU64(writer, core.GetNetworkTimeUs());
    // The port keeps no traffic counters of its own: its four go out as 0.
    for (int i = 0; i < 4 && written; ++i)
        written = WriteU64(writer, 0);
    // Sent in the order of the Counter enum, so reordering it changes what the peer reads.
    for (uint64_t counter : counters_)
        written = written && WriteU64(writer, counter);
    if (!written || !SendMOXIInfoPayload(core, kTimingAnswerCode, query->GetSecondWord(), core.GetOwnDeviceID(),
                                         container.GetSource().id, &writer))
        QVG::Log("Cerbere: the diagnostic answer could not be sent\n");
}

} // namespace QVMOXI
