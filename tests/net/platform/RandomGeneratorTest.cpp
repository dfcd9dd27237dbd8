/*
 * Checks a pseudo-random generator whose state is shared by the whole process: its exact sequence,
 * its handling of edge seeds and its stepping from several threads. The value returned is the new
 * state, 16807 times the old one modulo 2^31 - 1. Each test seeds first, so the results do not
 * depend on the order of the tests.
 */
#include "net/platform/RandomGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST(RandomGenerator, FollowsTheMinimalStandardSequenceFromOne)
{
    QVG::SeedRandom(1);
    EXPECT_EQ(QVG::Random(), 16807);
    // 16807 x 16807 = 282475249, still below the modulus. The next step is the first one here that
    // needs the reduction.
    EXPECT_EQ(QVG::Random(), 282475249);
    EXPECT_EQ(QVG::Random(), 1622650073);
}

TEST(RandomGenerator, TheTenThousandthValueFromOneIsTheKnownCheckValue)
{
    // The generator's published self-test: from state 1 the 10000th state is 1043618065.
    QVG::SeedRandom(1);
    int32_t value = 0;
    // Only the last value is kept, so an error in any earlier step would carry through to the
    // check.
    for (int i = 0; i < 10000; ++i)
        value = QVG::Random();
    EXPECT_EQ(value, 1043618065);
}

struct SeedCase
{
    uint32_t seed;
    // The first value after seeding. For seed 127773 the plain product 127773 x 16807 = 2147480811
    // is just below the modulus 2147483647, so it must come out unreduced.
    int32_t next;
    const char* why;
};

TEST(RandomGenerator, SeedsAtTheEdgesStayInRangeAndNeverStick)
{
    const SeedCase cases[] = {
        {0u, 16807, "0 would stick at 2^31 - 1; replaced by 1"},
        {0x7FFFFFFFu, 16807, "2^31 - 1 is the fixed point itself; replaced by 1"},
        {0x80000001u, 16807, "-(2^31 - 1) as a signed seed would stick too; replaced by 1"},
        {0x7FFFFFFEu, 2147466840, "the largest usable seed: 16807 x (-1) mod (2^31 - 1)"},
        {0x80000000u, 2147466840, "the most negative seed goes into range after one step"},
        {0xFFFFFFFFu, 2147466840, "-1 as a signed seed: -16807 + (2^31 - 1)"},
        {127773u, 2147480811, "quotient boundary: 16807 x 0 - 2836 x 1 + modulus"},
    };
    for (const SeedCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        QVG::SeedRandom(c.seed);
        const int32_t first = QVG::Random();
        EXPECT_EQ(first, c.next);
        int32_t previous = first;
        for (int i = 0; i < 100; ++i)
        {
            const int32_t value = QVG::Random();
            // 0 and the modulus are the states that would repeat for ever, so the valid range is 1
            // to kRandomModulus - 1.
            ASSERT_GE(value, 1);
            ASSERT_LT(value, QVG::kRandomModulus);
            // The value is the whole state, so two equal values in a row would mean that all later
            // ones are equal too.
            ASSERT_NE(value, previous) << "stuck at a fixed point";
            previous = value;
        }
    }
}

TEST(RandomGenerator, ConcurrentStepsNeitherLoseNorRepeatAState)
{
    // Each step must advance the shared state exactly once: 4 x 2000 steps
    // from seed 1 give 8000 distinct values (the period is 2^31 - 2).
    QVG::SeedRandom(1);
    constexpr int kThreads = 4;
    constexpr int kSteps = 2000;
    // Sized before the threads start. Each thread appends only to its own inner vector, so the
    // collection needs no lock and does not order the threads' steps.
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kSteps; ++i)
                seen[static_cast<size_t>(t)].push_back(QVG::Random());
        });
    for (std::thread& thread : threads)
        thread.join();
    // A set, because the order between threads is open. A state handed out twice would leave fewer
    // than 8000 entries.
    std::set<int32_t> all;
    for (const auto& values : seen)
        all.insert(values.begin(), values.end());
    // The same number of steps on one thread gives the reference set.
    QVG::SeedRandom(1);
    std::set<int32_t> expected;
    for (int i = 0; i < kThreads * kSteps; ++i)
        expected.insert(QVG::Random());
    EXPECT_EQ(all, expected) << "the threads together took exactly the first 8000 states";
}

} // namespace
