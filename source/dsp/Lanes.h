#pragma once

#include <cstdint>

// Four floats worked on side by side (GCC's vector extensions: SSE on x86,
// NEON on ARM, plain loops elsewhere): the lane types, loads, stores and the
// 4 x 4 transpose. Each lane gets exactly the operations a scalar loop would do.
using FloatLanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

using NoiseLanes = std::uint32_t __attribute__ ((vector_size (16)));

// Four xorshift generators (none may start at zero): uniform in [-1, 1).
inline FloatLanes nextNoise (NoiseLanes& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return __builtin_convertvector ((IntLanes) state, FloatLanes) * (1.0f / 2147483648.0f);
}

inline FloatLanes broadcast (float value) noexcept { return FloatLanes { value, value, value, value }; }

// a < b ? a : b and a > b ? a : b, lane by lane (one instruction on SSE).
inline FloatLanes minLanes (FloatLanes a, FloatLanes b) noexcept
{
   #if defined (__SSE__)
    return __builtin_ia32_minps (a, b);
   #else
    return a < b ? a : b;
   #endif
}

inline FloatLanes maxLanes (FloatLanes a, FloatLanes b) noexcept
{
   #if defined (__SSE__)
    return __builtin_ia32_maxps (a, b);
   #else
    return a > b ? a : b;
   #endif
}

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

#if defined (__clang__)
 #define ORLAVENT_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector (a, b, i, j, k, l)
#else
 #define ORLAVENT_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle (a, b, IntLanes { i, j, k, l })
#endif

// Rows become columns: lane k of rows[j] moves to lane j of rows[k].
inline void transpose (FloatLanes (&rows)[4]) noexcept
{
    const auto low01 = ORLAVENT_SHUFFLE (rows[0], rows[1], 0, 4, 1, 5);
    const auto high01 = ORLAVENT_SHUFFLE (rows[0], rows[1], 2, 6, 3, 7);
    const auto low23 = ORLAVENT_SHUFFLE (rows[2], rows[3], 0, 4, 1, 5);
    const auto high23 = ORLAVENT_SHUFFLE (rows[2], rows[3], 2, 6, 3, 7);
    rows[0] = ORLAVENT_SHUFFLE (low01, low23, 0, 1, 4, 5);
    rows[1] = ORLAVENT_SHUFFLE (low01, low23, 2, 3, 6, 7);
    rows[2] = ORLAVENT_SHUFFLE (high01, high23, 0, 1, 4, 5);
    rows[3] = ORLAVENT_SHUFFLE (high01, high23, 2, 3, 6, 7);
}

// Lanes as two pairs (a stereo frame each): a pair given twice, two pairs joined.
inline FloatLanes lowPairTwice (FloatLanes v) noexcept  { return ORLAVENT_SHUFFLE (v, v, 0, 1, 0, 1); }
inline FloatLanes highPairTwice (FloatLanes v) noexcept { return ORLAVENT_SHUFFLE (v, v, 2, 3, 2, 3); }
inline FloatLanes lowPairs (FloatLanes first, FloatLanes second) noexcept { return ORLAVENT_SHUFFLE (first, second, 0, 1, 4, 5); }

// {a0, a1, a2, a3} -> {a0, a2, a1, a3}: two frames {l, r, l', r'} as the pairs {l, l'} and {r, r'}.
inline FloatLanes framesToChannelPairs (FloatLanes v) noexcept { return ORLAVENT_SHUFFLE (v, v, 0, 2, 1, 3); }

#undef ORLAVENT_SHUFFLE
