#include "ToneFilters.h"

#include "BlockValues.h"

#include <cmath>

namespace
{
    constexpr float lowPassFloorHz = 2500.0f;
    constexpr float lowPassCeilingHz = 19000.0f;
    // Below 38 kHz the ceiling would pass Nyquist; keep every corner under this share of the rate.
    constexpr double maxCornerShareOfRate = 0.45;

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
    template <typename Coefficients, typename State>
    float filterSample (const Coefficients& q, State& state, float input) noexcept
    {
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

    c.lowPassHz = c.lowPassHz < lowPassFloorHz ? lowPassFloorHz : std::min (c.lowPassHz, lowPassCeilingHz);

    const auto limit = (float) (maxCornerShareOfRate * sampleRate);
    c.lowPassHz = std::min (c.lowPassHz, limit);
    c.highPassHz = std::min (c.highPassHz, limit);
    return c;
}

ToneFilters::Biquad ToneFilters::lowPassFor (float frequency, double sampleRate) noexcept
{
    const auto n = 1.0f / std::tan (juce::MathConstants<float>::pi * frequency / (float) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * n + nSquared);
    return { c1, 2.0f * c1, c1, 2.0f * c1 * (1.0f - nSquared),
             c1 * (1.0f - juce::MathConstants<float>::sqrt2 * n + nSquared) };
}

ToneFilters::Biquad ToneFilters::highPassFor (float frequency, double sampleRate) noexcept
{
    const auto n = std::tan (juce::MathConstants<float>::pi * frequency / (float) sampleRate);
    const auto nSquared = n * n;
    const auto c1 = 1.0f / (1.0f + juce::MathConstants<float>::sqrt2 * n + nSquared);
    return { c1, -2.0f * c1, c1, 2.0f * c1 * (nSquared - 1.0f),
             c1 * (1.0f - juce::MathConstants<float>::sqrt2 * n + nSquared) };
}

void ToneFilters::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void ToneFilters::reset() noexcept
{
    highPassState.fill ({});
    lowPassState.fill ({});
}

void ToneFilters::updateToneFilters (int character, int focus, float effort) noexcept
{
    const auto corners = cornersFor (character, focus, effort, sampleRate);
    lowPass = lowPassFor (corners.lowPassHz, sampleRate);
    highPass = highPassFor (corners.highPassHz, sampleRate);
}

template <int numChannels>
void ToneFilters::processFrames (float* const* channels, int numSamples) noexcept
{
    const auto hp = highPass;
    const auto lp = lowPass;
    auto hpState = highPassState;
    auto lpState = lowPassState;

    for (int i = 0; i < numSamples; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            channels[c][i] = filterSample (lp, lpState[c], filterSample (hp, hpState[c], channels[c][i]));

    for (auto* state : { &hpState, &lpState })
        for (auto& s : *state)
        {
            juce::dsp::util::snapToZero (s.lv1);
            juce::dsp::util::snapToZero (s.lv2);
        }

    highPassState = hpState;
    lowPassState = lpState;
}

void ToneFilters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumSamples() == 0)
        return;

    if (buffer.getNumChannels() >= 2)
        processFrames<2> (buffer.getArrayOfWritePointers(), buffer.getNumSamples());
    else if (buffer.getNumChannels() == 1)
        processFrames<1> (buffer.getArrayOfWritePointers(), buffer.getNumSamples());
}
