/*
 * Sends the prepared reply of a task whose request came from a peer, or, when OnTick finds the
 * wait too long, reports that and finishes the task.
 */
#include "host/tasks/BaseTaskProcess.h"

#include "host/core/MOXICore.h"
#include "net/platform/Log.h"

namespace QVMOXI
{

bool CBaseTaskProcess::SendReply() noexcept
{
    const bool sent = SendContainer(reply_, false);
    MarkDone();
    return sent;
}

void CBaseTaskProcess::Send(uint32_t /*attempt*/) {}

void CBaseTaskProcess::OnTick(uint32_t sinceSend)
{
    if (sinceSend <= kNoReplyGuard)
        return;
    ReportNoReply();
    // ReportNoReply is virtual and may itself end the task in an override, so the state is tested
    // again before Finish.
    if (!IsFinishing() && !IsDone())
        Finish(true, false);
}

void CBaseTaskProcess::ReportNoReply() noexcept
{
    QVG::Log("The task %s (TID:0x%04x) has no Reply for its Request after 60 seconds.\n", GetName(), GetTID());
    // On a host, the watchdog's warning goes out too.
    if (auto* core = dynamic_cast<CMOXICore*>(GetHandler()))
        static_cast<void>(core->GetWarningSender().WarnTaskNoReply(GetName(), GetTID()));
}

} // namespace QVMOXI
