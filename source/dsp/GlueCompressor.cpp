#include "GlueCompressor.h"

#include "FastMath.h"

#include <cmath>

GlueCompressor::Settings GlueCompressor::settingsFor (const BlockValues& v) noexcept
{
    const auto g = v.glue * (0.3f + 0.7f * v.effort);
    const auto attack = v.focus == Focuses::transient ? 38.0f : (v.focus == Focuses::body ? 10.0f : 18.0f);
    return { -5.0f - 17.0f * g, 1.05f + 3.8f * g, attack, 90.0f + 100.0f * (1.0f - v.glue) };
}

void GlueCompressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

float GlueCompressor::ballisticsCoefficient (float timeMs) const noexcept
{
    const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
}

void GlueCompressor::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto attack = ballisticsCoefficient (s.attackMs);
    const auto release = ballisticsCoefficient (s.releaseMs);
    const auto threshold = juce::Decibels::decibelsToGain (s.thresholdDb, -200.0f);
    const auto thresholdInverse = 1.0f / threshold;
    const auto power = 1.0f / s.ratio - 1.0f;

    // Levels of a run first, both channels' ballistics side by side (each
    // waits for its own previous level, not for the other's), then the gains
    // four at a time; a short run's last lanes are padded with silence (gain 1).
    constexpr int runLength = 64;
    alignas (16) float levels[2][runLength], gains[runLength];
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += runLength)
    {
        const auto length = std::min (runLength, buffer.getNumSamples() - start);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = length; i % 4 != 0; ++i)
                levels[channel][i] = 0.0f;

        // Peak ballistics: rising levels follow with the attack, falling ones with the release.
        const auto follow = [attack, release] (float& level, float sample)
        {
            const auto input = std::abs (sample);
            level = input + (input > level ? attack : release) * (level - input);
            return level;
        };

        const auto* left = buffer.getReadPointer (0, start);
        if (numChannels == 2)
        {
            const auto* right = buffer.getReadPointer (1, start);
            for (int i = 0; i < length; ++i)
            {
                levels[0][i] = follow (envelope[0], left[i]);
                levels[1][i] = follow (envelope[1], right[i]);
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
                levels[0][i] = follow (envelope[0], left[i]);
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < length; i += 4)
            {
                const auto four = loadLanes (levels[channel] + i);
                storeLanes (gains + i, four < threshold ? broadcast (1.0f) : powLanes (four * thresholdInverse, power));
            }

            auto* run = buffer.getWritePointer (channel, start);
            for (int i = 0; i < length; ++i)
                run[i] *= gains[i];
        }
    }
}
