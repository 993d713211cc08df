#include "GlueCompressor.h"

#include "FastMath.h"

#include <cmath>
#include <cstring>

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

    // Levels of a run first, the two channels' side by side in two lanes
    // (left, right, left, right...: each waits for its own previous level, not
    // for the other's), then the gains in lanes; a short run's last lanes are
    // padded with silence (gain 1). A mono buffer runs its one channel in both.
    constexpr int runLength = 64;
    alignas (16) float levels[2 * runLength], gains[2 * runLength];
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (numChannels == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += runLength)
    {
        const auto length = std::min (runLength, buffer.getNumSamples() - start);
        for (int i = 2 * length; i % 8 != 0; ++i)
            levels[i] = 0.0f;

        // Peak ballistics: rising levels follow with the attack, falling ones
        // with the release. Both are worked out and the right one kept without
        // a branch, which the sound would mispredict: level' - input is the
        // time's coefficient times level - input, so a rising level moves
        // further with the faster time, a falling one less, and the larger
        // (or smaller) is the one the direction picks. Each is one product and
        // one sum on the level before (JUCE's form, input + c (level - input),
        // waits on three), which every sample waits on.
        const auto* left = buffer.getReadPointer (0, start);
        const auto* right = buffer.getReadPointer (numChannels - 1, start);
        const auto follow = [&] (auto keep)
        {
            // The level is a local through the loop: as a member it could share
            // memory with the samples, and each sample would wait on a store.
            FloatLanes level { envelope[0], envelope[1], 0.0f, 0.0f };
            for (int i = 0; i < length; ++i)
            {
                const auto input = absLanes (FloatLanes { left[i], right[i], 0.0f, 0.0f });
                level = keep (attack * level + (1.0f - attack) * input, release * level + (1.0f - release) * input);
                std::memcpy (levels + 2 * i, &level, 2 * sizeof (float));
            }
            return level;
        };
        const auto level = attack <= release ? follow ([] (FloatLanes a, FloatLanes b) { return maxLanes (a, b); })
                                             : follow ([] (FloatLanes a, FloatLanes b) { return minLanes (a, b); });
        envelope[0] = level[0];
        if (numChannels == 2)
            envelope[1] = level[1];

        // Eight at a time: two groups whose long chains overlap.
        for (int i = 0; i < 2 * length; i += 8)
            for (int group = i; group < i + 8; group += 4)
            {
                const auto four = loadLanes (levels + group);
                storeLanes (gains + group, four < threshold ? broadcast (1.0f) : powLanes (four * thresholdInverse, power));
            }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* run = buffer.getWritePointer (channel, start);
            for (int i = 0; i < length; ++i)
                run[i] *= gains[2 * i + channel];
        }
    }
}
