#pragma once

#include "Lanes.h"

#include <cmath>

// tanh and sin to within a few float roundings at a fraction of libm's cost:
// the shaper needs one per sample. tanh comes for one value or four lanes,
// with the same result either way.

namespace fast_math_detail
{
    // Near zero a Taylor series keeps full relative precision...
    template <typename Value>
    Value tanhSeries (Value x) noexcept
    {
        const auto x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f
                  + x2 * (62.0f / 2835.0f + x2 * (-1382.0f / 155925.0f))))));
    }

    // ...elsewhere tanh |x| = 1 - 2 / (e^(2|x|) + 1).
    template <typename Value>
    Value tanhOfMagnitude (Value expOfTwiceMagnitude) noexcept
    {
        return 1.0f - 2.0f / (expOfTwiceMagnitude + 1.0f);
    }

    constexpr float seriesLimit = 0.3f, saturation = 9.0f;
}

inline float fastTanh (float x) noexcept
{
    using namespace fast_math_detail;
    const auto ax = std::abs (x);

    if (ax < seriesLimit)
        return tanhSeries (x);

    if (ax > saturation)
        return std::copysign (1.0f, x);

    return std::copysign (tanhOfMagnitude (fastExp (2.0f * ax)), x);
}

inline FloatLanes fastTanh (FloatLanes x) noexcept
{
    using namespace fast_math_detail;
    const auto sign = (IntLanes) x & (IntLanes) broadcast (-0.0f);
    const auto ax = (FloatLanes) ((IntLanes) x & ~sign);

    auto magnitude = tanhOfMagnitude (expLanes (2.0f * ax));
    magnitude = ax > saturation ? broadcast (1.0f) : magnitude;
    const auto signedTanh = (FloatLanes) ((IntLanes) magnitude | sign);
    return ax < seriesLimit ? tanhSeries (x) : signedTanh;
}

// sin x for |x| up to a few hundred: x less the nearest multiple of pi (in
// three parts, so that the difference is exact enough), a series on
// [-pi/2, pi/2], and the sign of the multiple.
inline FloatLanes fastSin (FloatLanes x) noexcept
{
    constexpr float inversePi = 0.318309886183790671f;
    constexpr float piHigh = 3.140625f, piMiddle = 9.67502593994140625e-4f, piLow = 1.509957990978376432e-7f;
    constexpr float roundingShift = 12582912.0f;

    const auto n = (x * inversePi + roundingShift) - roundingShift;
    auto r = x - n * piHigh;
    r = r - n * piMiddle;
    r = r - n * piLow;

    const auto r2 = r * r;
    auto series = -2.3889859e-8f * r2 + 2.7525562e-6f;
    series = series * r2 - 1.9840874e-4f;
    series = series * r2 + 8.3333310e-3f;
    series = series * r2 - 1.6666667e-1f;
    series = r + r * r2 * series;

    const auto oddMultiple = __builtin_convertvector (n, IntLanes) << 31;
    return (FloatLanes) ((IntLanes) series ^ oddMultiple);
}
