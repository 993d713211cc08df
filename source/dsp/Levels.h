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

    // Eight running sums (four pairs of lanes): one would make every addition wait for the one before.
    double sums[8] {};
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += (double) samples[i + k] * (double) samples[i + k];
    for (; i < numSamples; ++i)
        sums[0] += (double) samples[i] * (double) samples[i];

    const auto sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    return (float) std::sqrt (sum / numSamples);
}
