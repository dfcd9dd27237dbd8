/*
 * Routes an internal-control reply to the smart-connect task it answers: the reply's value word
 * selects the task, which stays held during the call.
 */
#include "host/tasks/TaskReplies.h"

#include "host/core/MOXICore.h"
#include "host/tasks/TaskManager.h"
#include "net/wire/AppMessages.h"
#include "net/wire/CQVContainerMessage.h"

namespace QVMOXI
{

void DeliverInternalControlReply(CMOXICore& core, const QVG::CQVContainerMessage& container,
                                 const QVG::CQVMessage_Generic& message) noexcept
{
    const auto* reply = dynamic_cast<const QVG::CQVMessage_APP_Generic_Reply*>(&message);
    if (reply == nullptr)
        return;
    QVG::CHeldTask task = core.GetTaskManager().FindByTID(reply->GetValue(), container.GetSource().id);
    if (!task)
        return;
    const uint16_t type = task->GetType();
    // The static_cast is valid only for task classes derived from CBaseTaskQuery, so this type
    // check must come before it and cover just such types.
    if (type == QVG::TaskType::kSmartConnectInitiator || type == QVG::TaskType::kSmartConnectTarget)
        static_cast<QVG::CBaseTaskQuery*>(task.Get())->OnInternalControlReply(message, container.GetSource());
}

} // namespace QVMOXI
