/*
 * Surrounds the character shaper with the oversampler and gives the dry path a matching delay.
 * process() raises the block, lets the shaper work on the raised copy, then lowers the result back
 * into the buffer. DryDelay keeps, for each of two channels, a ring as long as the delay set in
 * prepare(). Each incoming sample trades places with the one stored that many samples earlier, so
 * the output lags by exactly that many.
 */
#include "ShaperOversampling.h"

void ShaperOversampling::prepare (const juce::dsp::ProcessSpec& spec)
{
    oversampler.prepare ((int) spec.maximumBlockSize);
}

void ShaperOversampling::reset() noexcept
{
    oversampler.reset();
}

void ShaperOversampling::process (juce::AudioBuffer<float>& buffer, CharacterShaper& shaper,
                                  const CharacterShaper::Settings& settings) noexcept
{
    // An empty buffer skips the oversampler entirely.
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    auto raised = oversampler.up (buffer);
    shaper.process (raised, settings);
    oversampler.down (buffer);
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
        // Every channel starts at the same index and moves by the same count, so one final index
        // serves them all. For example, length 3 with a block of 4 moves 0 to 1.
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
