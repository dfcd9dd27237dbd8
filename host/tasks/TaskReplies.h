#pragma once

namespace QVG
{
class CQVContainerMessage;
class CQVMessage_Generic;
} // namespace QVG

namespace QVMOXI
{

class CMOXICore;

/** An internal-control reply (APP 8 with the reply mark, its value word the
    TID) goes to the task with that TID when the task takes replies from the
    container's source and is a smart-connect session (types 0x1003 and
    0x1004); otherwise it is dropped. Protocol thread, core lock. */
void DeliverInternalControlReply(CMOXICore& core, const QVG::CQVContainerMessage& container,
                                 const QVG::CQVMessage_Generic& message) noexcept;

} // namespace QVMOXI
