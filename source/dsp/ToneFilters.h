#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// A 2nd-order high-pass then a 2nd-order low-pass per channel, corners chosen by
// character and focus, with new coefficients every block. Each filter computes
// exactly what juce::dsp::IIR::Filter does (transposed direct form II), but both
// channels run in one pass, so that their four filters overlap in time.
class ToneFilters
{
public:
    struct Corners { float lowPassHz, highPassHz; };
    struct Biquad { float b0, b1, b2, a1, a2; };   // a0 is 1

    static Corners cornersFor (int character, int focus, float effort, double sampleRate) noexcept;
    static Biquad lowPassFor (float frequency, double sampleRate) noexcept;
    static Biquad highPassFor (float frequency, double sampleRate) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void updateToneFilters (int character, int focus, float effort) noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;

private:
    struct State { float lv1 = 0.0f, lv2 = 0.0f; };
    template <int numChannels>
    void processFrames (float* const* channels, int numSamples) noexcept;

    double sampleRate = 44100.0;
    Biquad highPass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, lowPass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };   // until the first update
    std::array<State, 2> highPassState, lowPassState;
};
