#pragma once

#include <cstdint>

namespace QVG
{

/** The generator's modulus, 2^31 - 1. */
constexpr int32_t kRandomModulus = 2147483647;

/** One step of the process-wide minimal standard generator (multiplier
    16807, modulus 2^31 - 1): gives the new state, 1 to 2^31 - 2 once seeded
    with a usable seed. The state starts at 1. Any thread (the step is
    atomic). */
int32_t Random() noexcept;

/** Sets the generator's state to seed, read as a signed 32-bit value. A seed
    that is 0 or a multiple of 2^31 - 1 would hold the generator at its fixed
    point 2^31 - 1 for ever, so it is replaced by 1. Any thread. */
void SeedRandom(uint32_t seed) noexcept;

} // namespace QVG
