#include "app/model/MeterLaw.h"

#include "net/types/Contract.h"

void PiecewiseLinearMap::AddPoint(int32_t x, int32_t y)
{
    MORVIK_ASSERT(xs_.empty() || x > xs_.back());
    xs_.push_back(x);
    ys_.push_back(y);
}

int32_t PiecewiseLinearMap::Map(int32_t x) const noexcept
{
    if (xs_.empty())
        return 0;
    if (x <= xs_.front())
        return ys_.front();
    if (x >= xs_.back())
        return ys_.back();
    size_t i = 1;
    while (x >= xs_[i])
        ++i;
    return ys_[i - 1] + ((ys_[i] - ys_[i - 1]) * (x - xs_[i - 1])) / (xs_[i] - xs_[i - 1]);
}

PiecewiseLinearMap MakeMeterLaw()
{
    static constexpr int32_t kPoints[][2] = {
        {0, -6400},      {1000, -3630},  {2000, -3030},  {5000, -2230}, {10000, -1630},
        {20000, -1030},  {30000, -680},  {50000, -230},  {65535, 0},
    };
    PiecewiseLinearMap law;
    for (const auto& point : kPoints)
        law.AddPoint(point[0], point[1]);
    return law;
}
