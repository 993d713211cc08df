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

ToneFilters::ToneFilters()
    : highPassCoefficients (juce::dsp::IIR::Coefficients<float>::makeHighPass (44100.0, 30.0)),
      lowPassCoefficients (juce::dsp::IIR::Coefficients<float>::makeLowPass (44100.0, 5000.0))
{
    // One coefficient set per filter type, shared by both channels.
    for (int channel = 0; channel < 2; ++channel)
    {
        toneHighPass[channel].coefficients = highPassCoefficients;
        toneLowPass[channel].coefficients = lowPassCoefficients;
    }
}

void ToneFilters::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const juce::dsp::ProcessSpec mono { spec.sampleRate, spec.maximumBlockSize, 1 };

    for (int channel = 0; channel < 2; ++channel)
    {
        toneHighPass[channel].prepare (mono);
        toneLowPass[channel].prepare (mono);
    }
}

void ToneFilters::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        toneHighPass[channel].reset();
        toneLowPass[channel].reset();
    }
}

void ToneFilters::write (juce::dsp::IIR::Coefficients<float>& target, const Biquad& q) noexcept
{
    auto* raw = target.getRawCoefficients();   // b0 b1 b2 a1 a2, already divided by a0 = 1
    raw[0] = q.b0;
    raw[1] = q.b1;
    raw[2] = q.b2;
    raw[3] = q.a1;
    raw[4] = q.a2;
}

void ToneFilters::updateToneFilters (int character, int focus, float effort) noexcept
{
    const auto corners = cornersFor (character, focus, effort, sampleRate);
    write (*lowPassCoefficients, lowPassFor (corners.lowPassHz, sampleRate));
    write (*highPassCoefficients, highPassFor (corners.highPassHz, sampleRate));
}

void ToneFilters::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = (size_t) buffer.getNumSamples();

    if (numSamples == 0)
        return;

    // Each filter runs over the whole channel in turn: the same arithmetic as
    // low-pass(high-pass(x)) sample by sample, without the per-sample dispatch.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples[] { buffer.getWritePointer (channel) };
        juce::dsp::AudioBlock<float> block (samples, 1, numSamples);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        toneHighPass[channel].process (context);
        toneLowPass[channel].process (context);
    }
}
