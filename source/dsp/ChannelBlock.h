#pragma once

#include <juce_dsp/juce_dsp.h>

// A JUCE dsp block over the channels the chain processes: at most two.
inline juce::dsp::AudioBlock<float> processedChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    return { buffer.getArrayOfWritePointers(), (size_t) std::min (buffer.getNumChannels(), 2), (size_t) buffer.getNumSamples() };
}
