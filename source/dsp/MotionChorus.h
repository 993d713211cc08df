#pragma once

#include "engine/BlockValues.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// JUCE's chorus, set from motion, effort and character. It computes exactly
// what juce::dsp::Chorus does: a sine LFO (rate, depth) sweeps a linearly
// interpolated delay around a 7.5 ms centre, with feedback and a dry/wet mix,
// all glided over 50 ms. Written out here, the delay line's ring positions
// wrap by comparison instead of by division, and nothing is called per sample
// through a pointer; the chorus had cost a fifth of the whole chain.
class MotionChorus
{
public:
    struct Settings { float rate, depth, feedback, mix; };

    static Settings settingsFor (const BlockValues&) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    static constexpr int maxChannels = 2;
    static constexpr float centreDelayMs = 7.5f, maximumModulationMs = 20.0f, depthScale = 0.5f, restingFeedback = 0.06f;

    void setTargets (const Settings&) noexcept;
    void computeDelays (int numSamples) noexcept;
    template <size_t numChannels>
    void processChannels (juce::AudioBuffer<float>&, int numSamples) noexcept;

    double sampleRate = 44100.0;
    Settings current { 1.0f, 0.25f, 0.0f, 0.5f };

    // The LFO: a phase in 0..2 pi that the sine reads shifted by pi.
    float phase = 0.0f, phaseIncrementPerHz = 0.0f;
    juce::LinearSmoothedValue<float> frequency { 440.0f }, lfoDepth;

    // Per block: each sample's delay (whole samples and fraction) and glided gains.
    std::vector<int> delayWholes;
    std::vector<float> delayFractions, blockFrequency, blockDepth, blockDry, blockWet;
    std::array<std::vector<float>, maxChannels> blockFeedback;

    // The delay line: the newest sample of each channel sits at position, older ones above it.
    juce::AudioBuffer<float> line;
    int lineSize = 4;
    int position = 0;
    std::array<float, maxChannels> lastOutput {};
    std::array<juce::LinearSmoothedValue<float>, maxChannels> feedbackGain;

    juce::LinearSmoothedValue<float> dryGain, wetGain;
};
