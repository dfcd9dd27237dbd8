/*
 * Wraps a recursive mutex with a hold count and an owner id, both changed only while the mutex is
 * held.
 */
#include "net/platform/NamedMutex.h"

namespace QVG
{

CNamedMutex::CNamedMutex(const char* name) noexcept : name_(name != nullptr ? name : "")
{
    waits_.Reset();
}

CNamedMutex::~CNamedMutex()
{
    MORVIK_ASSERT(busyCount_.load() == 0);
}

void CNamedMutex::Lock() noexcept
{
    waits_.Start();
    mutex_.lock();
    if (busyCount_.fetch_add(1) == 0)
        owner_.store(std::this_thread::get_id());
    waits_.Stop();
}

void CNamedMutex::Unlock() noexcept
{
    AssertHeld();
    // The last release clears the owner before unlocking; later, it could erase the next owner's
    // id.
    if (busyCount_.fetch_sub(1) == 1)
        owner_.store(std::thread::id());
    mutex_.unlock();
}

} // namespace QVG
