#pragma once

#include <chrono>
#include <thread>

namespace TestSupport
{

/** Polls predicate every millisecond until it holds or limit has passed: the
    bounded wait of threaded tests. True when the predicate held. */
template <class Predicate>
bool WaitUntil(Predicate&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace TestSupport
