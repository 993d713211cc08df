#pragma once

#include "engine/BlockValues.h"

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
    struct Settings { int character, focus; float effort; };
    template <typename Sample>
    struct BiquadOf { Sample b0, b1, b2, a1, a2; };   // a0 is 1
    using Biquad = BiquadOf<float>;

    // Above this rate the high-pass runs in double precision: its poles lie
    // so close to 1 that single precision can put them on or past it, and the
    // filter then grows without bound (seen from about 675 kHz on).
    static constexpr double preciseHighPassAboveRate = 192000.0;

    static Settings settingsFor (const BlockValues& v) noexcept { return { v.character, v.focus, v.effort }; }
    static Corners cornersFor (int character, int focus, float effort, double sampleRate) noexcept;
    static Biquad lowPassFor (float frequency, double sampleRate) noexcept;
    template <typename Sample>
    static BiquadOf<Sample> highPassFor (Sample frequency, double sampleRate) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    // New coefficients for the block, then the filtering.
    void process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
    {
        updateToneFilters (s.character, s.focus, s.effort);
        process (buffer);
    }
    void updateToneFilters (int character, int focus, float effort) noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;

private:
    template <typename Sample>
    struct StateOf { Sample lv1 = 0, lv2 = 0; };

    template <int numChannels, typename HighPassSample>
    void processFrames (float* const* channels, int numSamples, const BiquadOf<HighPassSample>& hp,
                        std::array<StateOf<HighPassSample>, 2>& highPassState) noexcept;

    double sampleRate = 44100.0;
    Biquad highPass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, lowPass { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };   // until the first update
    BiquadOf<double> preciseHighPass { 1.0, 0.0, 0.0, 0.0, 0.0 };
    std::array<StateOf<float>, 2> highPassState, lowPassState;
    std::array<StateOf<double>, 2> preciseHighPassState;
};
