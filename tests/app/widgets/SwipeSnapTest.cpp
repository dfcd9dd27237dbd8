/*
 * Checks SnapToStep, which turns a dragged offset into the offset where the content comes to rest.
 * The target is rounded to a multiple of the step, a fast velocity moves it one step on, and the
 * result is kept between the minimum and 0. One loop runs the whole table and traces each case by
 * its label.
 */
#include "app/widgets/SwipeComponent.h"

#include <gtest/gtest.h>

namespace
{

struct SnapCase
{
    const char* what;
    // Offset before rounding. An exact half goes away from 0: -55.5 / 37 = -1.5 gives two steps,
    // -74.
    float target;
    float step;
    // Counts as a flick only beyond 10 either way: -200 rounds to -222, and -11 takes it on to
    // -333.
    int velocity;
    // Lowest offset allowed; it need not be a multiple of the step.
    int minimum;
    int expected;
};

// Offsets are negative (the content moves up or left); 37-pixel rows, pages of
// one row and of three rows (111).
const SnapCase kSnapCases[] = {
    {"nearest multiple below", -50.0f, 37.0f, 0, -1000, -37},
    {"nearest multiple above", -20.0f, 37.0f, 0, -1000, -37},
    {"just under a half stays", -18.0f, 37.0f, 0, -1000, 0},
    {"exact half goes more negative", -18.5f, 37.0f, 0, -1000, -37},
    {"exact half of the second row", -55.5f, 37.0f, 0, -1000, -74},
    {"three-row page", -200.0f, 111.0f, 0, -5000, -222},
    {"velocity -10 is no flick", -200.0f, 111.0f, -10, -5000, -222},
    {"velocity -11 flicks one page on", -200.0f, 111.0f, -11, -5000, -333},
    {"velocity 10 is no flick", -200.0f, 111.0f, 10, -5000, -222},
    {"velocity 11 flicks one page back", -200.0f, 111.0f, 11, -5000, -111},
    {"flick back from the start stays at 0", 0.0f, 37.0f, 11, -1000, 0},
    {"target above 0 below a half", 30.0f, 37.0f, 0, -1000, 0},
    {"target above 0 past a half", 50.0f, 37.0f, 0, -1000, 0},
    {"target two rows above 0", 100.0f, 37.0f, 0, -1000, 0},
    {"target below the minimum", -2000.0f, 37.0f, 0, -1500, -1500},
    {"flick past the minimum", -1500.0f, 37.0f, -11, -1500, -1500},
    {"minimum that is no multiple", -1480.0f, 37.0f, 0, -1490, -1480},
    {"single pixels round to the nearest", -10.4f, 1.0f, 0, -100, -10},
    {"single pixels, exact half", -10.5f, 1.0f, 0, -100, -11},
    {"content that fits (minimum 0)", -40.0f, 37.0f, -11, 0, 0},
};

TEST(SwipeSnap, SnapsToTheTable)
{
    for (const auto& c : kSnapCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SnapToStep(c.target, c.step, c.velocity, c.minimum), c.expected);
    }
}

} // namespace
