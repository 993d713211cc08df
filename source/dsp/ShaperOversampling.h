#pragma once

#include "CharacterShaper.h"
#include "HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The high-quality mode: the character shaper runs at eight times the rate,
// between half-band filters, so that the harmonics it makes
// above the Nyquist frequency are filtered away instead of folding back as
// inharmonic lines. It delays the sound by a whole number of samples, which
// the processor reports to the host and gives the dry path too.
class ShaperOversampling
{
public:
    static constexpr int factor = HalfBandOversampler::factor;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    int getLatencySamples() const noexcept { return oversampler.getLatencySamples(); }

    // settings: the shaper's, worked out for the raised rate.
    void process (juce::AudioBuffer<float>&, CharacterShaper&, const CharacterShaper::Settings&) noexcept;

private:
    HalfBandOversampler oversampler;
};

// Delays the dry copy by the wet path's latency, so that the dry/wet mix and
// the loudness match compare the same moment of the sound.
class DryDelay
{
public:
    void prepare (const juce::dsp::ProcessSpec&, int delaySamples);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;

private:
    std::vector<float> rings[2];
    int writeIndex = 0;
};
