#pragma once

#include "engine/BlockValues.h"

#include <juce_dsp/juce_dsp.h>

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
