#pragma once

#include "Lanes.h"

#include <cmath>

// The approximations the stages use in place of libm: exp, log and pow on
// four lanes, exp on one value, tanh and sin. Each is within a few float
// roundings at a fraction of libm's cost.

// e^x to about one float rounding: 2^n by the exponent bits times a short
// series for the rest (|r| <= ln 2 / 2). x is limited to where e^x is a
// normal float; the stages never go near those ends.
inline FloatLanes expLanes (FloatLanes x) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
    constexpr float roundingShift = 12582912.0f;   // 1.5 * 2^23: adding it leaves no bits below the units

    x = x < -87.0f ? broadcast (-87.0f) : x;
    x = x > 88.0f ? broadcast (88.0f) : x;

    const auto n = (x * log2e + roundingShift) - roundingShift;
    auto r = x - n * ln2High;
    r = r - n * ln2Low;

    const auto r2 = r * r;
    auto series = 1.9875691500e-4f * r + 1.3981999507e-3f;
    series = series * r + 8.3334519073e-3f;
    series = series * r + 4.1665795894e-2f;
    series = series * r + 1.6666665459e-1f;
    series = series * r + 5.0000001201e-1f;
    series = series * r2 + r + 1.0f;

    const auto scaleBits = (__builtin_convertvector (n, IntLanes) + 127) << 23;
    return series * (FloatLanes) scaleBits;
}

// ln x for positive, normal, finite x, to about one float rounding: the
// exponent from the bits and a series for the mantissa around 1.
inline FloatLanes logLanes (FloatLanes x) noexcept
{
    constexpr float sqrtHalf = 0.707106781186547524f;
    constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;

    const auto bits = (IntLanes) x;
    auto exponent = ((bits >> 23) & 0xff) - 126;
    const auto mantissa = (FloatLanes) ((bits & 0x007fffff) | 0x3f000000);   // in [0.5, 1)

    // Centre the mantissa on 1: below sqrt(1/2) it is doubled and the exponent lowered.
    const auto low = mantissa < sqrtHalf;
    exponent = exponent + low;
    const auto m = low ? (mantissa + mantissa) - 1.0f : mantissa - 1.0f;
    const auto e = __builtin_convertvector (exponent, FloatLanes);

    const auto m2 = m * m;
    auto series = 7.0376836292e-2f * m - 1.1514610310e-1f;
    series = series * m + 1.1676998740e-1f;
    series = series * m - 1.2420140846e-1f;
    series = series * m + 1.4249322787e-1f;
    series = series * m - 1.6668057665e-1f;
    series = series * m + 2.0000714765e-1f;
    series = series * m - 2.4999993993e-1f;
    series = series * m + 3.3333331174e-1f;
    series = series * m * m2;

    series = series + e * ln2Low;
    series = series - 0.5f * m2;
    return (m + series) + e * ln2High;
}

// base^power for positive, normal, finite bases and moderate results.
inline FloatLanes powLanes (FloatLanes base, float power) noexcept
{
    return expLanes (power * logLanes (base));
}

// e^x for one value, by the lanes' arithmetic: the same result as in a lane.
inline float fastExp (float x) noexcept
{
    return expLanes (broadcast (x))[0];
}

// tanh for one value or four lanes, with the same result either way; the
// shaper needs one per sample.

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

// tanh for a recursion that waits on each result (the micro loop's feedback):
// below |x| = 2, where such a loop lives, a rational form (Pade 7/6, off by
// at most 1.2e-8 of the value), a short chain of multiply-adds and one
// division, within 3.2e-7 of tanh's value (a few float roundings); beyond,
// fastTanh.
inline float fastTanhInRecursion (float x) noexcept
{
    if (! (std::abs (x) < 2.0f))
        return fastTanh (x);

    // Each polynomial in x^2 as two halves joined by x^4 (two steps deep, not three).
    const auto x2 = x * x, x4 = x2 * x2;
    return x * ((135135.0f + 17325.0f * x2) + x4 * (378.0f + x2))
             / ((135135.0f + 62370.0f * x2) + x4 * (3150.0f + 28.0f * x2));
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

// tanh at a fraction of fastTanh's cost, for the shaper when it runs at
// eight times the rate: the Pade 9/8 form on |x| <= 6.29, where it has
// reached 1, and 1 beyond. Within 6.8e-6 of tanh (near the ends), within
// 1e-9 of the value below |x| = 3.
inline FloatLanes rationalTanh (FloatLanes x) noexcept
{
    constexpr float limit = 6.29f;
    x = maxLanes (minLanes (x, broadcast (limit)), broadcast (-limit));

    // Each polynomial in x^2 as halves joined by x^4: fewer steps that wait on each other.
    const auto x2 = x * x, x4 = x2 * x2;
    const auto numerator = (1.0f + x2 * 1.3725490196e-1f) + x4 * ((3.9215686275e-3f + x2 * 2.8729440494e-5f) + x4 * 2.9019636863e-8f);
    const auto denominator = (1.0f + x2 * 4.7058823529e-1f) + x4 * ((2.7450980392e-2f + x2 * 4.0221216692e-4f) + x4 * 1.3058836588e-6f);
    return x * numerator / denominator;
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
