#include "FocusEmphasis.h"

#include <cmath>

FocusEmphasis::Settings FocusEmphasis::settingsFor (const BlockValues& v, double sampleRate) noexcept
{
    const auto sr = (float) sampleRate;
    return { v.focus,
             0.46f + 0.36f * v.effort,
             std::exp (-5654.8667f / sr),     // 2 pi 900
             std::exp (-26389.3789f / sr) };  // 2 pi 4200
}

void FocusEmphasis::reset() noexcept
{
    focusLow900[0] = focusLow900[1] = 0.0f;
    focusLow4200[0] = focusLow4200[1] = 0.0f;
}

// Both channels in one pass: each low-pass waits for its own last value, so
// four independent chains keep the processor busy where two would leave it idle.
template <size_t numChannels, typename Emphasis>
void FocusEmphasis::runChannels (juce::AudioBuffer<float>& buffer, float a900, float a4200, Emphasis emphasise) noexcept
{
    float* samples[numChannels];
    float low900[numChannels], low4200[numChannels];
    for (size_t c = 0; c < numChannels; ++c)
    {
        samples[c] = buffer.getWritePointer ((int) c);
        low900[c] = focusLow900[c];
        low4200[c] = focusLow4200[c];
    }

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto x = samples[c][i];
            low900[c] = a900 * low900[c] + (1.0f - a900) * x;
            low4200[c] = a4200 * low4200[c] + (1.0f - a4200) * x;
            samples[c][i] = emphasise (x, low900[c], low4200[c]);
        }

    for (size_t c = 0; c < numChannels; ++c)
    {
        focusLow900[c] = low900[c];
        focusLow4200[c] = low4200[c];
    }
}

void FocusEmphasis::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (s.focus == Focuses::full || numSamples == 0 || numChannels == 0)
        return;

    // The settings go in as copies: the compiler cannot tell them apart from
    // the samples it writes, and would read them again for every sample.
    const auto amount = s.amount;
    const auto run = [&] (auto emphasise)
    {
        if (numChannels == 2)
            runChannels<2> (buffer, s.a900, s.a4200, emphasise);
        else
            runChannels<1> (buffer, s.a900, s.a4200, emphasise);
    };

    switch (s.focus)
    {
        case Focuses::transient: run ([amount] (float x, float low900, float) { return x + 0.68f * amount * (x - low900); }); break;
        case Focuses::body:      run ([amount] (float x, float low900, float) { return x + 0.56f * amount * low900; }); break;
        default:                 run ([amount] (float x, float low900, float low4200)
                                      { return x + 0.86f * amount * (x - low4200) - 0.12f * amount * low900; }); break;
    }
}
