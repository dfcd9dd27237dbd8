#pragma once

#include "host/tasks/BaseTask.h"
#include "net/wire/CQVContainerMessage.h"

#include <cstdint>

namespace QVMOXI
{

/** The base of the tasks that answer a peer's request once the local
    device (and through it the application) has supplied the answer. The
    request arrives with the task, so it sends nothing on its own; its
    class prepares the reply container at creation and sends it with
    SendReply. Registered with the addressed local device as owner, that
    device's identity as destination and itself as handle.

    A task that has waited more than 60 s since its reference time (the
    retry scheme is off, or its interval longer) is reported and finished
    (queued, not timed out). Core lock, like every task. */
class CBaseTaskProcess : public QVG::CBaseTask
{
  public:
    /** More than this (ms) without an answer ends the task. */
    static constexpr uint32_t kNoReplyGuard = 60000;

    using CBaseTask::CBaseTask;

    /** The reply that SendReply sends; the class fills it. */
    QVG::CQVContainerMessage& GetReplyContainer() noexcept { return reply_; }

    /** Sends the reply container through the core (not delayed), stamps
        the elapsed time and is done. A refused send finishes the task
        (status 132) first. True when sent. Core lock. */
    bool SendReply() noexcept;

  protected:
    /** Nothing: the request came with the task. */
    void Send(uint32_t attempt) override;
    /** The 60-second guard. */
    void OnTick(uint32_t sinceSend) override;
    /** The guard expired: reports the task without reply (logged, and on a
        host sent as the 0x3010 warning) unless a class reports it otherwise. */
    virtual void ReportNoReply() noexcept;

  private:
    QVG::CQVContainerMessage reply_;
};

} // namespace QVMOXI
