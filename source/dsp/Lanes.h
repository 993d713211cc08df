#pragma once

#include <cstdint>

// Four floats worked on side by side (GCC's vector extensions: SSE on x86,
// NEON on ARM, plain loops elsewhere), and the few functions the stages need
// on them. Each lane gets exactly the operations a scalar loop would do.
using FloatLanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

inline FloatLanes broadcast (float value) noexcept { return FloatLanes { value, value, value, value }; }

inline FloatLanes loadLanes (const float* source) noexcept
{
    FloatLanes lanes;
    __builtin_memcpy (&lanes, source, sizeof (lanes));
    return lanes;
}

inline void storeLanes (float* destination, FloatLanes lanes) noexcept
{
    __builtin_memcpy (destination, &lanes, sizeof (lanes));
}

// Rows become columns: lane k of rows[j] moves to lane j of rows[k].
inline void transpose (FloatLanes (&rows)[4]) noexcept
{
   #if defined (__clang__)
    #define ORLAVENT_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector (a, b, i, j, k, l)
   #else
    #define ORLAVENT_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle (a, b, IntLanes { i, j, k, l })
   #endif

    const auto low01 = ORLAVENT_SHUFFLE (rows[0], rows[1], 0, 4, 1, 5);
    const auto high01 = ORLAVENT_SHUFFLE (rows[0], rows[1], 2, 6, 3, 7);
    const auto low23 = ORLAVENT_SHUFFLE (rows[2], rows[3], 0, 4, 1, 5);
    const auto high23 = ORLAVENT_SHUFFLE (rows[2], rows[3], 2, 6, 3, 7);
    rows[0] = ORLAVENT_SHUFFLE (low01, low23, 0, 1, 4, 5);
    rows[1] = ORLAVENT_SHUFFLE (low01, low23, 2, 3, 6, 7);
    rows[2] = ORLAVENT_SHUFFLE (high01, high23, 0, 1, 4, 5);
    rows[3] = ORLAVENT_SHUFFLE (high01, high23, 2, 3, 6, 7);

    #undef ORLAVENT_SHUFFLE
}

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
