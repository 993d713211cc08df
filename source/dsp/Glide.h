#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// The next `count` values of a glide, exactly as getNextValue gives them one
// by one; a glide at rest (most blocks) fills them at once.
inline void nextGlideValues (juce::LinearSmoothedValue<float>& glide, float* values, int count) noexcept
{
    if (! glide.isSmoothing())
    {
        std::fill (values, values + count, glide.getTargetValue());
        return;
    }

    for (int i = 0; i < count; ++i)
        values[i] = glide.getNextValue();
}
