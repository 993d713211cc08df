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

// Linear interpolation at position q of one channel of a ring of `size` samples;
// q is first brought into 0..size.
float readRing (const float* ring, int size, float q) noexcept;

// An integer index brought into 0..size-1.
inline int wrapIndex (int index, int size) noexcept
{
    index %= size;
    return index < 0 ? index + size : index;
}
