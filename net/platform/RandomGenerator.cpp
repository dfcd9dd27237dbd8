/*
 * Steps one process-wide atomic state through a multiplicative generator. Random advances it and
 * SeedRandom replaces it, both without a lock.
 */
#include "net/platform/RandomGenerator.h"

#include <atomic>

namespace QVG
{

namespace
{

constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;  // modulus div multiplier
constexpr int32_t kRemainder = 2836;   // modulus mod multiplier

std::atomic<int32_t> state{1};

// Schrage's method: 16807 * state mod (2^31 - 1) without a 32-bit overflow.
int32_t Step(int32_t current) noexcept
{
    // 127773 gives 16807 * 0 - 2836 * 1 = -2836, and adding the modulus yields 2147480811.
    const int32_t next = kMultiplier * (current % kQuotient) - kRemainder * (current / kQuotient);
    return next > 0 ? next : next + kRandomModulus;
}

int32_t AsSigned(uint32_t value) noexcept
{
    // Avoids an out-of-range cast: 0xFFFFFFFF becomes -0 - 1 = -1.
    return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

} // namespace

int32_t Random() noexcept
{
    int32_t current = state.load(std::memory_order_relaxed);
    int32_t next = Step(current);
    // A failed exchange reloads current, so next must be computed again from it.
    while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = Step(current);
    return next;
}

void SeedRandom(uint32_t seed) noexcept
{
    const int32_t value = AsSigned(seed);
    state.store(value % kRandomModulus == 0 ? 1 : value, std::memory_order_relaxed);
}

} // namespace QVG
