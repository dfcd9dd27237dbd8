#include "host/tasks/BaseTaskProcess.h"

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
    if (!IsFinishing() && !IsDone())
        Finish(true, false);
}

void CBaseTaskProcess::ReportNoReply() noexcept
{
    QVG::Log("The task %s (TID:0x%04x) has no Reply for its Request after 60 seconds.\n", GetName(), GetTID());
}

} // namespace QVMOXI
