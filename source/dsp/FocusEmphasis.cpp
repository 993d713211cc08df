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

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto low900 = focusLow900[channel];
        auto low4200 = focusLow4200[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            low900 = s.a900 * low900 + (1.0f - s.a900) * x;
            low4200 = s.a4200 * low4200 + (1.0f - s.a4200) * x;

            switch (s.focus)
            {
                case Focuses::transient: samples[i] = x + 0.68f * s.amount * (x - low900); break;
                case Focuses::body:      samples[i] = x + 0.56f * s.amount * low900; break;
                default:        samples[i] = x + 0.86f * s.amount * (x - low4200) - 0.12f * s.amount * low900; break;
            }
        }

        focusLow900[channel] = low900;
        focusLow4200[channel] = low4200;
    }
}
