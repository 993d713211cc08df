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
    // in lanes; a short run's last lanes are padded with silence (gain 1).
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

        // Peak ballistics: rising levels follow with the attack, falling ones
        // with the release. Both are worked out and the right one kept without
        // a branch, which the sound would mispredict: level' - input is the
        // time's coefficient times level - input, so a rising level moves
        // further with the faster time, a falling one less, and the larger
        // (or smaller) is the one the direction picks. Each is one product and
        // one sum on the level before (JUCE's form, input + c (level - input),
        // waits on three), which every sample waits on.
        const auto follow = [attack, release, attackIsFaster = attack <= release] (float& level, float sample)
        {
            const auto input = std::abs (sample);
            const auto attacked = attack * level + (1.0f - attack) * input;
            const auto released = release * level + (1.0f - release) * input;
            level = attackIsFaster ? std::max (attacked, released) : std::min (attacked, released);
            return level;
        };

        // The levels are locals through the loop: as members they could share
        // memory with the samples, and each sample would wait on a store.
        const auto* left = buffer.getReadPointer (0, start);
        auto leftLevel = envelope[0];
        if (numChannels == 2)
        {
            const auto* right = buffer.getReadPointer (1, start);
            auto rightLevel = envelope[1];
            for (int i = 0; i < length; ++i)
            {
                levels[0][i] = follow (leftLevel, left[i]);
                levels[1][i] = follow (rightLevel, right[i]);
            }
            envelope[1] = rightLevel;
        }
        else
        {
            for (int i = 0; i < length; ++i)
                levels[0][i] = follow (leftLevel, left[i]);
        }
        envelope[0] = leftLevel;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // The powers in two passes over the run, the exponents first: each
            // power is one long chain, and the processor holds too few
            // instructions waiting to overlap many of them; cut in two, twice
            // as many overlap.
            alignas (16) float exponents[runLength];
            for (int i = 0; i < length; i += 4)
                storeLanes (exponents + i, powerExponent (loadLanes (levels[channel] + i) * thresholdInverse, power));
            for (int i = 0; i < length; i += 4)
            {
                const auto four = loadLanes (levels[channel] + i);
                storeLanes (gains + i, four < threshold ? broadcast (1.0f) : powerOfTwo (loadLanes (exponents + i)));
            }

            auto* run = buffer.getWritePointer (channel, start);
            for (int i = 0; i < length; ++i)
                run[i] *= gains[i];
        }
    }
}
