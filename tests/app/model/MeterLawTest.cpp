#include "app/model/MeterLaw.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST(MeterLawTest, MapsLinearLevelsToHundredthsOfADecibel)
{
    const PiecewiseLinearMap law = MakeMeterLaw();
    struct Case
    {
        int32_t linear;
        int32_t centiDecibels;
    };
    const Case cases[] = {
        {-1, -6400},   // below the first point
        {0, -6400},    {500, -5015},  {1000, -3630}, {1500, -3330},
        {40000, -455}, {65534, -1},   // only full scale reaches 0 dB
        {65535, 0},    {70000, 0},    // above the last point
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.linear);
        EXPECT_EQ(law.Map(c.linear), c.centiDecibels);
    }
}

TEST(MeterLawTest, NoSegmentProductOverflows32Bits)
{
    // The largest product of a segment is its y rise times its x run; each
    // must stay inside int32 or Map would wrap for levels near a point.
    const PiecewiseLinearMap law = MakeMeterLaw();
    int32_t previous = law.Map(0);
    for (int32_t x = 1; x <= 65535; ++x)
    {
        const int32_t y = law.Map(x);
        ASSERT_GE(y, previous) << "at " << x;
        previous = y;
    }
}

TEST(PiecewiseLinearMapTest, AnEmptyMapGivesZeroAndOnePointGivesItsY)
{
    PiecewiseLinearMap map;
    EXPECT_EQ(map.Map(12), 0);
    map.AddPoint(10, 7);
    EXPECT_EQ(map.Map(std::numeric_limits<int32_t>::min()), 7);
    EXPECT_EQ(map.Map(10), 7);
    EXPECT_EQ(map.Map(std::numeric_limits<int32_t>::max()), 7);
}

TEST(PiecewiseLinearMapTest, InterpolationTruncatesTowardZero)
{
    PiecewiseLinearMap map;
    map.AddPoint(0, 0);
    map.AddPoint(3, -10);
    EXPECT_EQ(map.Map(1), -3); // -10/3 truncated toward zero, not floored to -4
    EXPECT_EQ(map.Map(2), -6);
}

} // namespace
