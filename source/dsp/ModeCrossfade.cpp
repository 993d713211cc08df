/*
 * Masks a switch by fading the samples just after it from a held value into the new signal.
 * start() holds the last output samples that process() recorded at the end of the previous block.
 * process() then fades from them over lengthFor() samples, across as many blocks as that takes,
 * and afterwards records the block's final samples. Only the first two channels are touched.
 */
#include "ModeCrossfade.h"

#include "engine/BlockValues.h"

#include <cmath>

int ModeCrossfade::lengthFor (double sampleRate) noexcept
{
    // Eight milliseconds, rounded and at least one sample: 48 kHz gives 384.
    return std::max (1, (int) std::lround (sampleRate * 0.008));
}

void ModeCrossfade::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    declickLength = lengthFor (spec.sampleRate);
    declickRemaining = 0;
    declickHeld[0] = declickHeld[1] = 0.0f;
    lastOutputSample[0] = lastOutputSample[1] = 0.0f;
}

void ModeCrossfade::start (double sampleRate) noexcept
{
    declickLength = declickRemaining = lengthFor (sampleRate);
    declickHeld[0] = lastOutputSample[0];
    declickHeld[1] = lastOutputSample[1];
}

void ModeCrossfade::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (declickRemaining > 0)
    {
        const auto n = std::min (declickRemaining, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            const auto held = declickHeld[channel];

            for (int i = 0; i < n; ++i)
            {
                // k runs 1..length across blocks, so the last faded sample reaches t = 1. With
                // length 384 and 100 samples left, this block starts at k = 285.
                const auto k = declickLength - declickRemaining + i + 1;
                const auto t = clamp01 ((float) k / (float) declickLength);
                const auto s = smoothStep (t);
                samples[i] = held + (samples[i] - held) * s;
            }
        }

        declickRemaining -= n;
    }

    if (numSamples > 0)
        for (int channel = 0; channel < numChannels; ++channel)
            lastOutputSample[channel] = buffer.getSample (channel, numSamples - 1);
}
