#include "ShaperOversampling.h"

namespace
{
    // The stage next to the host's rate is the steep one: at 48 kHz the fifth
    // harmonic of a 5 kHz tone (24.9 kHz) must be stopped while the fourth
    // (19.9 kHz) passes within 0.5 dB, a transition of 0.019 of the doubled
    // rate. The stages above it only keep their images out of the audio band.
    constexpr float steepTransition = 0.019f, laterTransition = 0.1f;
    constexpr float stopbandDb = -95.0f;
}

ShaperOversampling::ShaperOversampling() : oversampling (2)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    for (int stage = 1; stage < factor; stage *= 2)
    {
        const auto transition = stage == 1 ? steepTransition : laterTransition;
        oversampling.addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, transition, stopbandDb, transition, stopbandDb);
    }
    oversampling.setUsingIntegerLatency (true);
    prepare ({ 44100.0, 512, 2 });
}

void ShaperOversampling::prepare (const juce::dsp::ProcessSpec& spec)
{
    oversampling.initProcessing (spec.maximumBlockSize);
    latency = (int) std::lround (oversampling.getLatencyInSamples());
    reset();
}

void ShaperOversampling::reset() noexcept
{
    oversampling.reset();
}

void ShaperOversampling::process (juce::AudioBuffer<float>& buffer, CharacterShaper& shaper,
                                  const CharacterShaper::Settings& settings) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    if (numChannels == 0 || buffer.getNumSamples() == 0)
        return;

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) buffer.getNumSamples());
    auto raised = oversampling.processSamplesUp (block);

    float* channels[2] { raised.getChannelPointer (0), raised.getChannelPointer ((size_t) numChannels - 1) };
    juce::AudioBuffer<float> view (channels, numChannels, (int) raised.getNumSamples());
    shaper.process (view, settings);

    oversampling.processSamplesDown (block);
}

void DryDelay::prepare (const juce::dsp::ProcessSpec&, int delaySamples)
{
    for (auto& ring : rings)
        ring.assign ((size_t) std::max (delaySamples, 0), 0.0f);
    writeIndex = 0;
}

void DryDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

void DryDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto length = (int) rings[0].size();
    if (length == 0)
        return;

    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    int index = writeIndex;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto* ring = rings[channel].data();
        index = writeIndex;

        // The ring holds the last `length` samples: each sample swaps with the one that long ago.
        for (int i = 0; i < numSamples; ++i)
        {
            std::swap (samples[i], ring[index]);
            if (++index == length)
                index = 0;
        }
    }
    writeIndex = index;
}
