#pragma once

#include "FastMath.h"
#include "Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

// What the three special effects share: the amount shaping, the speed draw
// and reading the capture ring at a fractional position.

// Rises gently to 0.48 at 0.6, a smooth step to 0.74 at 0.85, a parabola to 1.
float amountCurve (float amount) noexcept;

// Below this an effect's fade ramp counts as silent: it neither sounds nor starts events.
inline constexpr float rampFloor = 0.0005f;

// Draws a playback speed: mostly 1, else musical intervals (fifths, fourths,
// and octaves when wide). One draw, and a second for the direction of the interval.
float pickRatio (juce::Random&, float base, bool wide) noexcept;

// sin (ramp pi / 2), the gain of a switch's fade, remembered: a ramp rests at
// 0 or 1 far more often than it moves.
class RampGain
{
public:
    float operator() (float ramp) noexcept
    {
        if (! juce::exactlyEqual (ramp, lastRamp))
        {
            lastRamp = ramp;
            lastGain = std::sin (ramp * juce::MathConstants<float>::halfPi);
        }
        return lastGain;
    }

private:
    float lastRamp = 0.0f, lastGain = 0.0f;
};

// The Hann window's value at a position of a window `length` samples long:
// 0.5 - 0.5 cos (2 pi phase), worked as sin^2 (pi phase) without libm.
inline float hannAt (float position, int length) noexcept
{
    const auto phase = length > 1 ? position / (float) (length - 1) : 0.0f;
    const auto sine = fastSin (broadcast (juce::MathConstants<float>::pi * phase))[0];
    return sine * sine;
}

// q brought into 0..length by adding or subtracting length as often as needed.
inline float wrapPosition (float q, float length) noexcept
{
    while (q < 0.0f)
        q += length;
    while (q >= length)
        q -= length;
    return q;
}

// The capture rings hold one sample more than their size: a copy of the
// first after the last, so that reading between two samples never wraps.
// Every write goes through writeRing to keep the copy.
inline void writeRing (float* ring, int size, int index, float value) noexcept
{
    ring[index] = value;
    if (index == 0)
        ring[size] = value;
}

// A fractional position in a ring of `size` samples, located once and then
// read from any channel: q is first brought into 0..size.
struct RingPoint
{
    int index = 0;
    float fraction = 0.0f;
};

inline RingPoint locateInRing (int size, float q) noexcept
{
    q = wrapPosition (q, (float) size);

    // Rounding can leave q a hair below 0 or at `size`; the index stays inside either way.
    const auto whole = (int) q;
    const auto index = whole < 0 ? 0 : (whole < size ? whole : size - 1);
    return { index, q - (float) whole };
}

// Linear interpolation between a point's sample and the next.
inline float readAt (const float* ring, RingPoint point) noexcept
{
    return ring[point.index] + (ring[point.index + 1] - ring[point.index]) * point.fraction;
}

inline float readRing (const float* ring, int size, float q) noexcept
{
    return readAt (ring, locateInRing (size, q));
}

// Four positions in a ring, located and read side by side: each lane gets
// exactly what locateInRing and readAt give for it.
struct RingLanes
{
    IntLanes index;
    FloatLanes fraction;

    RingPoint at (int lane) const noexcept { return { index[lane], fraction[lane] }; }
};

inline bool anyLane (IntLanes mask) noexcept
{
   #if defined (__SSE__)
    return __builtin_ia32_movmskps ((FloatLanes) mask) != 0;   // the lanes' sign bits, one instruction
   #else
    std::uint64_t halves[2];
    std::memcpy (halves, &mask, sizeof (halves));
    return (halves[0] | halves[1]) != 0;
   #endif
}

inline FloatLanes wrapLanes (FloatLanes q, float length) noexcept
{
    while (anyLane (q < 0.0f))
        q = q < 0.0f ? q + length : q;
    while (anyLane (q >= length))
        q = q >= length ? q - length : q;
    return q;
}

inline RingLanes locateLanes (int size, FloatLanes q) noexcept
{
    q = wrapLanes (q, (float) size);

    const auto whole = __builtin_convertvector (q, IntLanes);
    auto index = whole < 0 ? IntLanes {} : whole;
    index = index < size ? index : IntLanes {} + (size - 1);
    return { index, q - __builtin_convertvector (whole, FloatLanes) };
}

// locateLanes for positions known to lie in 0..2 size, such as a point read
// forward from a loop's start: at most one wrap, and no index to hold inside.
inline RingLanes locateForwardLanes (int size, FloatLanes q) noexcept
{
    q = q >= (float) size ? q - (float) size : q;
    const auto whole = __builtin_convertvector (q, IntLanes);
    return { whole, q - __builtin_convertvector (whole, FloatLanes) };
}

inline FloatLanes readLanes (const float* ring, const RingLanes& points) noexcept
{
    const auto& i = points.index;
    const FloatLanes here { ring[i[0]], ring[i[1]], ring[i[2]], ring[i[3]] };
    const FloatLanes next { ring[i[0] + 1], ring[i[1] + 1], ring[i[2] + 1], ring[i[3] + 1] };
    return here + (next - here) * points.fraction;
}

// An integer index brought into 0..size-1.
inline int wrapIndex (int index, int size) noexcept
{
    index %= size;
    return index < 0 ? index + size : index;
}
