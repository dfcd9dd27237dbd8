/*
 * Keeps an intrusive list of threads, with mutex_ held around each access. The links live in the
 * thread objects themselves, so a listed thread has to be removed before it is destroyed.
 */
#include "net/platform/ThreadManager.h"

#include "net/platform/Thread.h"

namespace QVG
{

CThreadManager::CThreadManager() noexcept = default;

CThreadManager::~CThreadManager()
{
    CNamedMutexLock lock(mutex_);
    // RemoveFirst returns null once the list is empty, which ends the loop.
    while (threads_.RemoveFirst() != nullptr)
    {
    }
}

bool CThreadManager::Add(CThread* thread) noexcept
{
    if (thread == nullptr)
        return false;
    CNamedMutexLock lock(mutex_);
    // A second Append would corrupt the intrusive links.
    if (!ContainsLocked(thread))
        threads_.Append(thread);
    return true;
}

void CThreadManager::Remove(CThread* thread) noexcept
{
    if (thread == nullptr)
        return;
    CNamedMutexLock lock(mutex_);
    if (ContainsLocked(thread))
        threads_.Remove(thread);
}

bool CThreadManager::Contains(const CThread* thread) noexcept
{
    CNamedMutexLock lock(mutex_);
    return ContainsLocked(thread);
}

uint32_t CThreadManager::GetCount() noexcept
{
    CNamedMutexLock lock(mutex_);
    return threads_.GetCount();
}

// The caller must already hold mutex_, so that the links stay put during the walk.
bool CThreadManager::ContainsLocked(const CThread* thread) const noexcept
{
    for (const CThread* listed = threads_.GetFirst(); listed != nullptr; listed = listed->GetNext())
        if (listed == thread)
            return true;
    return false;
}

} // namespace QVG
