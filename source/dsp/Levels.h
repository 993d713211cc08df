#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// RMS of one channel, summed and divided in double precision. A missing
// channel, an empty block or a buffer marked clear measures 0.
inline float channelRms (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (channel >= buffer.getNumChannels() || numSamples == 0 || buffer.hasBeenCleared())
        return 0.0f;

    const auto* samples = buffer.getReadPointer (channel);
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return (float) std::sqrt (sum / numSamples);
}
