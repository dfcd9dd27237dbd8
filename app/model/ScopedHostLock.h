#pragma once

#include "host/core/IMOXI.h"
#include "host/tasks/IAsync.h"

/** Holds the host's core lock for a scope; nothing when there is no host.
    The lock is re-entrant, so a scope may nest in a host callback. */
class ScopedHostLock
{
  public:
    explicit ScopedHostLock(QVNS::IMOXI* host) noexcept : host_(host)
    {
        if (host_ != nullptr)
            host_->Lock();
    }
    ~ScopedHostLock()
    {
        if (host_ != nullptr)
            host_->Unlock();
    }
    ScopedHostLock(const ScopedHostLock&) = delete;
    ScopedHostLock& operator=(const ScopedHostLock&) = delete;

  private:
    QVNS::IMOXI* const host_;
};

/** Forgets the stored request first, then cancels it on host: a cancel may
    answer before it returns, and that answer must find no request of its
    own. Nothing when none is stored or there is no host. With the core lock
    held. */
inline void CancelStoredRequest(QVNS::IMOXI* host, QVNS::IAsync*& stored) noexcept
{
    QVNS::IAsync* pending = stored;
    stored = nullptr;
    if (pending != nullptr && host != nullptr)
        host->CancelAsync(pending);
}
