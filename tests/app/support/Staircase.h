#pragma once

#include "app/model/Morvik.h"

#include <array>
#include <functional>

/** The linear meter value whose level lies closest to `level` from above. */
inline uint16_t LinearValueFor(int level)
{
    const PiecewiseLinearMap law = MakeMeterLaw();
    int value = 0;
    while (value < 65535 && law.Map(value) < level)
        ++value;
    return static_cast<uint16_t>(value);
}

/** Channel i at (-48 + 2i) dB. */
inline std::array<uint16_t, Morvik::kChannelCount> StaircaseValues()
{
    std::array<uint16_t, Morvik::kChannelCount> values{};
    for (int i = 0; i < Morvik::kChannelCount; ++i)
        values[static_cast<size_t>(i)] = LinearValueFor(-4800 + 200 * i);
    return values;
}

/** Makes every channel active (the device-unavailable state), lets the views
    hear it through `pump`, then feeds channel i at (-48 + 2i) dB. */
inline void ShowStaircase(Morvik& model, const std::function<void()>& pump)
{
    model.Lock();
    model.state.transportState = 7;
    model.Unlock();
    model.NotifyStatusChanged();
    pump();
    model.SetMeterValues(StaircaseValues());
}
