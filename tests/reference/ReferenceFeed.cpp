/*
 * Recomputes meter and analyzer values in double precision from audio blocks: per-channel input
 * and output RMS levels, a 96-point scope of each output channel and, on every fourth
 * publishOutput call, a 32-band spectrum. The spectrum is smoothed across calls, so its values
 * depend on how many publishOutput calls came before.
 */
#include "ReferenceFeed.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // RMS in dB, never below -60.
    double levelDb (const float* samples, int numSamples)
    {
        if (samples == nullptr || numSamples < 1)
            return -60.0;
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];
        const auto rms = std::sqrt (sum / numSamples);
        // The floor is reached at an RMS of 0.001; an RMS of 0.5 gives about -6 dB.
        return rms > 0.0 ? std::max (20.0 * std::log10 (rms), -60.0) : -60.0;
    }

}

void ReferenceFeed::publishInput (const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < 2; ++c)
        inputDb[(size_t) c] = c < std::min (block.getNumChannels(), 2) ? levelDb (block.getReadPointer (c), block.getNumSamples()) : -60.0;
}

int ReferenceFeed::stageFor (float effort)
{
    // The boundaries belong to the higher stage: 0.33 is stage 1 and 0.67 is stage 2.
    return effort < 0.33f ? 0 : effort < 0.67f ? 1 : 2;
}

void ReferenceFeed::publishOutput (const juce::AudioBuffer<float>& block)
{
    const auto channels = std::min (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();
    for (int c = 0; c < 2; ++c)
        outputDb[(size_t) c] = c < channels ? levelDb (block.getReadPointer (c), n) : -60.0;

    if (n < 1 || channels < 1)
        return;

    const auto sampleAt = [&] (int channel, int index) { return (double) block.getSample (channel, std::clamp (index, 0, n - 1)); };
    for (int i = 0; i < 96; ++i)
    {
        // Spreads the 96 points from the first to the last sample; with 512 samples, point 95
        // reads sample 511.
        const auto j = (int) ((n - 1) * i / 95.0);
        scopeLeft[(size_t) i] = sampleAt (0, j);
        scopeRight[(size_t) i] = sampleAt (channels > 1 ? 1 : 0, j);
    }

    // The counter advances before the test, so the first spectrum comes on the fourth call.
    if (++analysisBlockCounter % 4 != 0)
        return;

    std::array<double, 128> frame {};
    for (int j = 0; j < 128; ++j)
    {
        const auto index = (int) ((n - 1) * j / 127.0);
        const auto s = channels > 1 ? 0.5 * (sampleAt (0, index) + sampleAt (1, index)) : sampleAt (0, index);
        frame[(size_t) j] = s * (0.5 - 0.5 * std::cos (twoPi * j / 127.0));
    }

    for (int b = 0; b < 32; ++b)
    {
        // Warped bin choice: band 0 reads bin 1 and band 31 reads bin 63, just below the 64th bin
        // of this 128-point transform.
        const auto k = std::min ((int) std::round (std::pow (b / 31.0, 1.65) * 62.0), 62) + 1;
        double re = 0.0, im = 0.0;
        for (int j = 0; j < 128; ++j)
        {
            re += frame[(size_t) j] * std::cos (twoPi * k * j / 128.0);
            im -= frame[(size_t) j] * std::sin (twoPi * k * j / 128.0);
        }
        const auto magnitude = std::min (std::sqrt (re * re + im * im) / 9.0, 1.0);
        // One-pole smoothing: a steady magnitude of 1, starting from zero, shows 0.28 and then
        // about 0.48.
        spectrum[(size_t) b] = 0.72 * spectrum[(size_t) b] + 0.28 * magnitude;
    }
}
