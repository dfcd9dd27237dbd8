#pragma once

#include <atomic>
#include <climits>

/** Hands meter levels from any thread to the message thread: keeps the highest
    level put since the last take and the last overflow flag. Lock-free. */
class LevelCell
{
public:
    /** Nothing was put since the last take. */
    static constexpr int kEmpty = INT_MIN;

    /** Folds `level` (hundredths of a dB) and its flag in. Any thread. */
    void Put(int level, bool overflowFlag) noexcept
    {
        // The flag goes first: a take that sees this level also sees its flag.
        overflow.store(overflowFlag);
        int waiting = level_.load();
        while (level > waiting && !level_.compare_exchange_weak(waiting, level))
        {
        }
    }

    /** The highest level since the last take (kEmpty: none), emptying the cell. */
    int Take() noexcept { return level_.exchange(kEmpty); }
    /** The last flag put. */
    bool Overflow() const noexcept { return overflow.load(); }

private:
    std::atomic<int> level_{kEmpty};
    std::atomic<bool> overflow{false};
};
