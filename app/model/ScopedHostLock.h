#pragma once

#include "host/core/IMOXI.h"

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
