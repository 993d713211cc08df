#pragma once

#include "engine/BlockValues.h"

#include <juce_dsp/juce_dsp.h>

// The end of the chain after the glue: width, loudness match, peak guard,
// output gain and the dry/wet mix, each a small stage of its own.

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

    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }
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
