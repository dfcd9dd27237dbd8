#pragma once

#include "net/platform/NamedMutex.h"
#include "net/types/QVList.h"

#include <cstdint>

namespace QVG
{

class CThread;

/** The list of the host's running threads, guarded by "ThreadManagerMtx".
    Threads add themselves when they start and remove themselves when they
    end. The manager owns none of them. Any thread. */
class CThreadManager
{
  public:
    CThreadManager() noexcept;
    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;
    /** Unlinks every thread (they are neither stopped nor deleted). */
    virtual ~CThreadManager();

    /** Appends the thread at the end of the list; a thread already listed
        stays where it is. False for none. */
    bool Add(CThread* thread) noexcept;
    /** Unlinks the thread; nothing when it is not listed. */
    void Remove(CThread* thread) noexcept;
    /** Whether the thread is listed. */
    bool Contains(const CThread* thread) noexcept;
    uint32_t GetCount() noexcept;

    CNamedMutex& GetMutex() noexcept { return mutex_; }

  private:
    bool ContainsLocked(const CThread* thread) const noexcept;

    QVList<CThread> threads_;
    CNamedMutex mutex_{"ThreadManagerMtx"};
};

} // namespace QVG
