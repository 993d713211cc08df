#pragma once

#include "Lanes.h"

#include <cmath>

// The approximations the stages use in place of libm: exp and pow on four
// lanes, exp on one value, tanh and sin. Each is within a few float
// roundings at a fraction of libm's cost.

// 1.5 * 2^23: added to a float and taken away again, it leaves the float
// rounded to a whole number (for magnitudes below 2^22).
inline constexpr float roundingShift = 12582912.0f;

// e^x to about one float rounding: 2^n by the exponent bits times a short
// series for the rest (|r| <= ln 2 / 2). x is limited to where e^x is a
// normal float; the stages never go near those ends.
inline FloatLanes expLanes (FloatLanes x) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;

    x = minLanes (maxLanes (x, broadcast (-87.0f)), broadcast (88.0f));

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

// base^power for bases from 1 to a few hundred and powers between -1 and 0
// (the glue compressor's gains), as 2^(power log2 base): the logarithm from
// the exponent bits and the mantissa centred on 1, through s = (m - 1) / (m + 1),
// in which it is an odd series that three terms in s^2 give to 4e-10; 2^x
// from its whole part by the exponent bits and a polynomial on [-1/2, 1/2]
// (within 3e-9). What remains is float rounding. In two halves for a pass
// over many values: powerOfTwo (powerExponent (base, power)) is
// powLanes (base, power) exactly.
inline FloatLanes powerExponent (FloatLanes base, float power) noexcept
{
    constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;

    // base = 2^exponent m, with m in [sqrt(1/2), sqrt(2)).
    const auto bits = (IntLanes) base;
    const auto exponent = (bits - sqrtHalfBits) >> 23;
    const auto m = (FloatLanes) (bits - (exponent << 23));
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto log2m = s * (2.885390079803f + s2 * (9.617988388022e-1f + s2 * (5.767151860174e-1f + s2 * 4.317176974421e-1f)));
    return power * (__builtin_convertvector (exponent, FloatLanes) + log2m);
}

inline FloatLanes powerOfTwo (FloatLanes x) noexcept
{
    const auto whole = (x + roundingShift) - roundingShift;
    const auto f = x - whole;
    auto series = 1.546144469563e-4f * f + 1.340042817742e-3f;
    series = series * f + 9.618056678532e-3f;
    series = series * f + 5.550327226671e-2f;
    series = series * f + 2.402265092229e-1f;
    series = series * f + 6.931472067028e-1f;
    series = series * f + 1.0f;

    const auto scaleBits = (__builtin_convertvector (whole, IntLanes) + 127) << 23;
    return series * (FloatLanes) scaleBits;
}

inline FloatLanes powLanes (FloatLanes base, float power) noexcept
{
    return powerOfTwo (powerExponent (base, power));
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

// fastTanh on lanes in two halves, for a pass that works out the
// exponentials of several groups before it finishes any:
// tanhFromExponential (x, tanhExponential (x)) is fastTanh (x) exactly.
inline FloatLanes tanhExponential (FloatLanes x) noexcept
{
    return expLanes (2.0f * (FloatLanes) ((IntLanes) x & 0x7fffffff));
}

inline FloatLanes tanhFromExponential (FloatLanes x, FloatLanes expOfTwiceMagnitude) noexcept
{
    using namespace fast_math_detail;
    const auto sign = (IntLanes) x & (IntLanes) broadcast (-0.0f);
    const auto ax = (FloatLanes) ((IntLanes) x & ~sign);

    auto magnitude = tanhOfMagnitude (expOfTwiceMagnitude);
    magnitude = ax > saturation ? broadcast (1.0f) : magnitude;
    const auto signedTanh = (FloatLanes) ((IntLanes) magnitude | sign);
    return ax < seriesLimit ? tanhSeries (x) : signedTanh;
}

inline FloatLanes fastTanh (FloatLanes x) noexcept
{
    return tanhFromExponential (x, tanhExponential (x));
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
