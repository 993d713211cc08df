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

void FocusEmphasis::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (s.focus == Focuses::full || numSamples == 0 || numChannels == 0)
        return;

    // The settings are copied first: the compiler cannot tell them apart from
    // the samples it writes, and would read them again for every sample.
    const auto amount = s.amount, a900 = s.a900, a4200 = s.a4200;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto run = [&, samples = buffer.getWritePointer (channel)] (auto emphasise)
        {
            auto low900 = focusLow900[channel];
            auto low4200 = focusLow4200[channel];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                low900 = a900 * low900 + (1.0f - a900) * x;
                low4200 = a4200 * low4200 + (1.0f - a4200) * x;
                samples[i] = emphasise (x, low900, low4200);
            }

            focusLow900[channel] = low900;
            focusLow4200[channel] = low4200;
        };

        switch (s.focus)
        {
            case Focuses::transient: run ([amount] (float x, float low900, float) { return x + 0.68f * amount * (x - low900); }); break;
            case Focuses::body:      run ([amount] (float x, float low900, float) { return x + 0.56f * amount * low900; }); break;
            default:                 run ([amount] (float x, float low900, float low4200)
                                          { return x + 0.86f * amount * (x - low4200) - 0.12f * amount * low900; }); break;
        }
    }
}
