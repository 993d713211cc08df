#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// What the three special effects share: the amount shaping, the speed draw
// and reading the capture ring at a fractional position.

// Rises gently to 0.48 at 0.6, a smooth step to 0.74 at 0.85, a parabola to 1.
float amountCurve (float amount) noexcept;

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

// q brought into 0..length by adding or subtracting length as often as needed.
inline float wrapPosition (float q, float length) noexcept
{
    while (q < 0.0f)
        q += length;
    while (q >= length)
        q -= length;
    return q;
}

// A fractional position in a ring of `size` samples, located once and then
// read from any channel: q is first brought into 0..size.
struct RingPoint
{
    int index = 0, next = 0;
    float fraction = 0.0f;
};

inline RingPoint locateInRing (int size, float q) noexcept
{
    q = wrapPosition (q, (float) size);

    // Rounding can leave q a hair below 0 or at `size`; the index stays inside either way.
    const auto whole = (int) q;
    const auto index = whole < 0 ? 0 : (whole < size ? whole : size - 1);
    return { index, index + 1 == size ? 0 : index + 1, q - (float) whole };
}

// Linear interpolation between a point's two samples.
inline float readAt (const float* ring, RingPoint point) noexcept
{
    return ring[point.index] + (ring[point.next] - ring[point.index]) * point.fraction;
}

inline float readRing (const float* ring, int size, float q) noexcept
{
    return readAt (ring, locateInRing (size, q));
}

// An integer index brought into 0..size-1.
inline int wrapIndex (int index, int size) noexcept
{
    index %= size;
    return index < 0 ? index + size : index;
}
