/*
 * Tail stages, each applied to the block in place. StereoWidth rescales the side signal.
 * LoudnessMatch compares the processed level with the dry copy's level and ramps a gain towards
 * it. PeakGuard scales the whole block down when its peak passes the ceiling. OutputGain ramps
 * between decibel settings, and DryWetMix blends the block with the dry copy. LoudnessMatch and
 * OutputGain keep their last gain, so each block's ramp starts where the previous block's ended.
 */
#include "OutputStage.h"

#include "Levels.h"

#include <cmath>

namespace
{
    // A gain moving in a straight line over the block, every channel, as
    // juce::AudioBuffer::applyGainRamp does. Each sample's gain is worked out
    // from its index rather than added up from the one before, so that the
    // samples go in lanes; a gain that stays the same is one product (none at 1).
    void applyGainRamp (juce::AudioBuffer<float>& buffer, float startGain, float endGain) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        if (numSamples == 0 || (juce::exactlyEqual (startGain, 1.0f) && juce::exactlyEqual (endGain, 1.0f)))
            return;

        // The last sample gets start + increment × (n − 1), just short of endGain, and the next
        // block starts at endGain. For example, 1 → 0.5 over 4 samples gives 1, 0.875, 0.75,
        // 0.625.
        const auto increment = (endGain - startGain) / (float) numSamples;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= startGain + increment * (float) i;
        }
    }
}

float StereoWidth::sideFor (const BlockValues& v) noexcept
{
    float factor = 1.0f;

    switch (v.character)
    {
        // Width 1 with effort 0.5 gives a side gain of 1.68.
        case Characters::wide:    factor = 1.42f + 0.52f * v.effort; break;
        case Characters::deep:    factor = 0.72f; break;
        case Characters::alive:   factor = 1.18f + 0.24f * v.effort; break;
        case Characters::dusty:   factor = 0.8f; break;
        case Characters::strange: factor = 1.22f + 0.34f * v.effort; break;
        default:      break;
    }

    return clampRange (v.width * factor, 0.0f, 2.0f);
}

void StereoWidth::process (juce::AudioBuffer<float>& buffer, float side) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto m = 0.5f * (left[i] + right[i]);
        // A side gain of 1 leaves both channels as they were, 0 makes them mono, and 2 doubles
        // their difference.
        const auto s = 0.5f * (left[i] - right[i]) * side;
        left[i] = m + s;
        right[i] = m - s;
    }
}

float LoudnessMatch::levelOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    float sumOfSquares = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto rms = channelRms (buffer, channel);
        sumOfSquares += rms * rms;
    }

    // A buffer with no channels divides by 1 and gives 0.
    return std::sqrt (sumOfSquares / (float) std::max (numChannels, 1));
}

float LoudnessMatch::targetGain (float dryLevel, float wetLevel) noexcept
{
    // Quiet dry input or a near-silent result keeps unity gain. Otherwise the ratio is clamped:
    // dry 0.1 against wet 0.05 gives 2, which is capped at 1.72.
    if (dryLevel > 0.0015f && wetLevel > 0.00005f)
        return clampRange (dryLevel / wetLevel, 0.56f, 1.72f);

    return 1.0f;
}

void LoudnessMatch::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry) noexcept
{
    const auto dryLevel = levelOf (dry);
    // The processed level only matters when there is a dry level to match.
    const auto target = dryLevel > 0.0015f ? targetGain (dryLevel, levelOf (buffer)) : 1.0f;
    // One-pole smoothing: heading from 1 towards 1.72, the gain becomes 1 + 0.28 × 0.72 = 1.2016.
    const auto next = 0.72f * loudnessGain + 0.28f * target;

    applyGainRamp (buffer, loudnessGain, next);

    loudnessGain = next;
}

void PeakGuard::process (juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    // One gain for the whole block, not a per-sample limiter: a peak of 2.2 scales everything by
    // 0.5.
    if (peak > ceiling)
        buffer.applyGain (ceiling / peak);
}

void OutputGain::jumpTo (float gainDb) noexcept
{
    // Sets the gain with no ramp, so the next process() starts from it: −6 dB gives about 0.501.
    outputGainLinear = std::pow (10.0f, gainDb / 20.0f);
}

void OutputGain::process (juce::AudioBuffer<float>& buffer, float gainDb) noexcept
{
    const auto target = std::pow (10.0f, gainDb / 20.0f);

    // Ramps from the previous block's gain to this one's; an unchanged gain of 1 leaves the block
    // alone.
    applyGainRamp (buffer, outputGainLinear, target);

    outputGainLinear = target;
}

void DryWetMix::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, float mix) noexcept
{
    // All wet (the default): the block stays as it is.
    if (juce::exactlyEqual (mix, 1.0f))
        return;

    // Only channels and samples present in both buffers are mixed.
    const auto numChannels = std::min (buffer.getNumChannels(), dry.getNumChannels());
    const auto numSamples = std::min (buffer.getNumSamples(), dry.getNumSamples());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* wet = buffer.getWritePointer (channel);
        const auto* drySamples = dry.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            wet[i] = mix * wet[i] + (1.0f - mix) * drySamples[i];
    }
}
