/*
 * Derives high-pass and low-pass corners from character, focus and effort, turns them into
 * Butterworth biquad coefficients, and runs both filters over at most two channels.
 * process(buffer) uses whatever coefficients the last updateToneFilters left, which are identity
 * filters before the first update. Both high-pass precisions are computed each block, and the
 * sample rate decides which one runs, each with its own state. Filter state carries across blocks
 * and is cleared only by prepare and reset.
 */
#include "ToneFilters.h"

#include "engine/BlockValues.h"

#include <cmath>

namespace
{
    constexpr float lowPassFloorHz = 2500.0f;
    constexpr float lowPassCeilingHz = 19000.0f;
    // Below 38 kHz the ceiling would pass Nyquist; keep every corner under this share of the rate.
    constexpr double maxCornerShareOfRate = 0.45;

    // Warm at effort 0.5 gives 6200 + 1600 = 7800 Hz. Any unknown character takes the strange
    // formula.
    float lowPassBaseHz (int character, float effort) noexcept
    {
        switch (character)
        {
            case Characters::warm:    return 6200.0f + 3200.0f * effort;
            case Characters::wide:    return 17200.0f;
            case Characters::deep:    return 7600.0f + 2100.0f * effort;
            case Characters::alive:   return 15800.0f;
            case Characters::dusty:   return 3000.0f + 1500.0f * effort;
            case Characters::strange:
            default:      return 10800.0f + 3700.0f * effort;
        }
    }

    // One sample through a biquad, in juce::dsp::IIR::Filter's order of operations.
    template <typename Coefficients, typename State, typename Sample>
    Sample filterSample (const Coefficients& q, State& state, Sample input) noexcept
    {
        // Transposed direct form II with a0 taken as 1: the output comes from the input plus lv1,
        // and then both state values are updated from the input and the output.
        const auto output = (input * q.b0) + state.lv1;
        state.lv1 = (input * q.b1) - (output * q.a1) + state.lv2;
        state.lv2 = (input * q.b2) - (output * q.a2);
        return output;
    }
}

ToneFilters::Corners ToneFilters::cornersFor (int character, int focus, float effort, double sampleRate) noexcept
{
    const auto base = lowPassBaseHz (character, effort);
    Corners c {};

    switch (focus)
    {
        case Focuses::transient: c = { base * 0.92f, 45.0f }; break;
        case Focuses::body:      c = { base * 0.82f, 30.0f }; break;
        case Focuses::air:       c = { std::max (base, 15500.0f), 70.0f }; break;
        case Focuses::full:
        default:        c = { base, 24.0f }; break;
    }

    // For example, dusty at effort 0 with body focus gives 3000 × 0.82 = 2460 Hz, which is raised
    // to 2500.
    c.lowPassHz = c.lowPassHz < lowPassFloorHz ? lowPassFloorHz : std::min (c.lowPassHz, lowPassCeilingHz);

    // This limit applies after the floor, so it can pull a corner below 2500. At 32 kHz both
    // corners are held to 14.4 kHz, and the 19 kHz ceiling only sits under the limit from about
    // 42.2 kHz up.
    const auto limit = (float) (maxCornerShareOfRate * sampleRate);
    c.lowPassHz = std::min (c.lowPassHz, limit);
    c.highPassHz = std::min (c.highPassHz, limit);
    return c;
}

ToneFilters::Biquad ToneFilters::lowPassFor (float frequency, double sampleRate) noexcept
{
    // This is a prewarped bilinear transform in which n is the cotangent of π f / rate, and the √2
    // terms give a Q of 1/√2.
    const auto n = 1.0f / std::tan (juce::MathConstants<float>::pi * frequency / (float) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * n + nSquared);
    return { c1, 2.0f * c1, c1, 2.0f * c1 * (1.0f - nSquared),
             c1 * (1.0f - juce::MathConstants<float>::sqrt2 * n + nSquared) };
}

template <typename Sample>
ToneFilters::BiquadOf<Sample> ToneFilters::highPassFor (Sample frequency, double sampleRate) noexcept
{
    const Sample one = 1, two = 2;
    // Here n is the tangent rather than its reciprocal, which with b1 = −2 c1 gives the high-pass
    // response.
    const auto n = std::tan (juce::MathConstants<Sample>::pi * frequency / (Sample) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = one / (one + juce::MathConstants<Sample>::sqrt2 * n + nSquared);
    return { c1, -two * c1, c1, two * c1 * (nSquared - one), c1 * (one - juce::MathConstants<Sample>::sqrt2 * n + nSquared) };
}

// process runs the float high-pass at ordinary rates and the double one above
// preciseHighPassAboveRate, so it needs both.
template ToneFilters::BiquadOf<float> ToneFilters::highPassFor (float, double) noexcept;
template ToneFilters::BiquadOf<double> ToneFilters::highPassFor (double, double) noexcept;

void ToneFilters::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // The coefficients keep their old values until the next updateToneFilters, which uses this
    // rate.
    reset();
}

void ToneFilters::reset() noexcept
{
    highPassState.fill ({});
    lowPassState.fill ({});
    preciseHighPassState.fill ({});
}

void ToneFilters::updateToneFilters (int character, int focus, float effort) noexcept
{
    const auto corners = cornersFor (character, focus, effort, sampleRate);
    lowPass = lowPassFor (corners.lowPassHz, sampleRate);
    highPass = highPassFor (corners.highPassHz, sampleRate);
    preciseHighPass = highPassFor ((double) corners.highPassHz, sampleRate);
}

template <int numChannels, typename HighPassSample>
void ToneFilters::processFrames (float* const* channels, int numSamples, const BiquadOf<HighPassSample>& hp,
                                 std::array<StateOf<HighPassSample>, 2>& highPassStates) noexcept
{
    // The coefficients and states are worked on as locals for the block and written back at the
    // end.
    const auto lp = lowPass;
    auto hpState = highPassStates;
    auto lpState = lowPassState;

    for (int i = 0; i < numSamples; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            channels[c][i] = filterSample (lp, lpState[c], (float) filterSample (hp, hpState[c], (HighPassSample) channels[c][i]));

    // Tiny state values are zeroed once per block rather than after every sample.
    const auto snapToZero = [] (auto& states)
    {
        for (auto& s : states)
        {
            juce::dsp::util::snapToZero (s.lv1);
            juce::dsp::util::snapToZero (s.lv2);
        }
    };
    snapToZero (hpState);
    snapToZero (lpState);

    highPassStates = hpState;
    lowPassState = lpState;
}

void ToneFilters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numSamples == 0 || numChannels == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    // The test is strictly greater than, so at exactly 192 kHz the float high-pass runs.
    const bool precise = sampleRate > preciseHighPassAboveRate;

    // Only the first two channels are filtered, and any further ones pass through unchanged.
    if (numChannels >= 2)
    {
        if (precise) processFrames<2> (channels, numSamples, preciseHighPass, preciseHighPassState);
        else         processFrames<2> (channels, numSamples, highPass, highPassState);
    }
    else
    {
        if (precise) processFrames<1> (channels, numSamples, preciseHighPass, preciseHighPassState);
        else         processFrames<1> (channels, numSamples, highPass, highPassState);
    }
}
