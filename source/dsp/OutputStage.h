#pragma once

#include "engine/BlockValues.h"

#include <juce_dsp/juce_dsp.h>

// The end of the chain: glue, width, loudness match, peak guard, output gain
// and the dry/wet mix, each a small stage of its own.

// JUCE's compressor (peak ballistics, then the gain (env / threshold)^(1/ratio - 1)
// above the threshold), with the gains of a run of samples worked out four at
// a time: the power per sample and channel was the most costly sum of the chain.
class GlueCompressor
{
public:
    struct Settings { float thresholdDb, ratio, attackMs, releaseMs; };

    static Settings settingsFor (const BlockValues&) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept { envelope[0] = envelope[1] = 0.0f; }
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    // juce::dsp::BallisticsFilter's coefficient for a time in milliseconds.
    float ballisticsCoefficient (float timeMs) const noexcept;

    double sampleRate = 44100.0;
    float envelope[2] {};
};

struct StereoWidth
{
    // The side gain: the width control scaled by the character, kept in 0..2.
    static float sideFor (const BlockValues&) noexcept;
    static void process (juce::AudioBuffer<float>&, float side) noexcept;
};

// Pulls the processed level towards the dry input's, 28% of the way per block.
class LoudnessMatch
{
public:
    // Level of a whole buffer: the root of the mean of the channels' squared RMS.
    static float levelOf (const juce::AudioBuffer<float>&) noexcept;
    static float targetGain (float dryLevel, float wetLevel) noexcept;

    void reset() noexcept { loudnessGain = 1.0f; }
    void process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>& dry) noexcept;
    float currentGain() const noexcept { return loudnessGain; }

private:
    float loudnessGain = 1.0f;
};

struct PeakGuard
{
    static constexpr float ceiling = 1.1f;
    static void process (juce::AudioBuffer<float>&) noexcept;
};

class OutputGain
{
public:
    void jumpTo (float gainDb) noexcept;
    void process (juce::AudioBuffer<float>&, float gainDb) noexcept;

private:
    float outputGainLinear = 1.0f;
};

struct DryWetMix
{
    static void process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>& dry, float mix) noexcept;
};
