#pragma once

#include <cmath>

// tanh to within a few float roundings at a fraction of libm's cost (the
// shaper calls it for every sample). Near zero a Taylor series keeps full
// relative precision; elsewhere one expf does the work.
inline float fastTanh (float x) noexcept
{
    const auto ax = std::abs (x);

    if (ax < 0.3f)
    {
        const auto x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f
                  + x2 * (62.0f / 2835.0f + x2 * (-1382.0f / 155925.0f))))));
    }

    if (ax > 9.0f)
        return std::copysign (1.0f, x);

    const auto t = 1.0f - 2.0f / (std::exp (2.0f * ax) + 1.0f);
    return std::copysign (t, x);
}
