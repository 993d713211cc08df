#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// A few partials under a slow envelope, different per channel: enough to
// exercise every stage and to make the displays move. Used by the tests, the
// benchmarks and the snapshot tool.
inline void fillMusicLike (juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 startSample = 0)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (startSample + i) / sampleRate;
            const auto envelope = 0.6 + 0.4 * std::sin (twoPi * 1.3 * t);
            const auto tone = 0.5 * std::sin (twoPi * 220.0 * t + channel)
                            + 0.2 * std::sin (twoPi * 1375.0 * t)
                            + 0.08 * std::sin (twoPi * 6100.0 * t + 0.5 * channel);
            buffer.setSample (channel, i, (float) (0.5 * envelope * tone));
        }
}
