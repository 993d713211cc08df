#pragma once

#include <juce_dsp/juce_dsp.h>

// A 2nd-order high-pass then a 2nd-order low-pass per channel, corners chosen by
// character and focus. Coefficients are rewritten in place every block, so the
// audio thread never creates coefficient objects.
class ToneFilters
{
public:
    struct Corners { float lowPassHz, highPassHz; };
    struct Biquad { float b0, b1, b2, a1, a2; };   // a0 is 1

    static Corners cornersFor (int character, int focus, float effort, double sampleRate) noexcept;
    static Biquad lowPassFor (float frequency, double sampleRate) noexcept;
    static Biquad highPassFor (float frequency, double sampleRate) noexcept;

    ToneFilters();

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void updateToneFilters (int character, int focus, float effort) noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;

private:
    static void write (juce::dsp::IIR::Coefficients<float>&, const Biquad&) noexcept;

    double sampleRate = 44100.0;
    juce::dsp::IIR::Coefficients<float>::Ptr highPassCoefficients, lowPassCoefficients;
    juce::dsp::IIR::Filter<float> toneHighPass[2], toneLowPass[2];
};
