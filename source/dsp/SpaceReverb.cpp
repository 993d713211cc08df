#include "SpaceReverb.h"

namespace
{
    // Freeverb's tunings at 44.1 kHz, and the right channel's extra length.
    constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr int allPassTunings[] { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;

    int scaledLength (int sampleRate, int tuning) noexcept
    {
        return std::max (1, (sampleRate * tuning) / 44100);
    }
}

juce::Reverb::Parameters SpaceReverb::settingsFor (const BlockValues& v) noexcept
{
    const auto room = 0.14f + 0.55f * v.space + 0.22f * v.effortHigh;

    juce::Reverb::Parameters p;
    p.roomSize = room < 0.05f ? 0.05f : std::min (room, 0.96f);
    p.damping = v.character == Characters::deep ? 0.62f : (v.character == Characters::warm || v.character == Characters::dusty ? 0.72f : 0.5f);
    p.wetLevel = clampRange (v.space * (0.04f + 0.19f * v.effortMid + 0.2f * v.effortHigh), 0.0f, 0.46f);
    p.dryLevel = 1.0f;
    p.width = v.character == Characters::wide ? 1.0f : 0.78f + 0.2f * v.effortMid;
    p.freezeMode = 0.0f;
    return p;
}

void SpaceReverb::prepare (double sampleRate)
{
    const auto rate = (int) sampleRate;
    const auto combLength = [rate] (size_t channel, size_t j) { return scaledLength (rate, combTunings[j] + (int) channel * stereoSpread); };
    const auto allPassLength = [rate] (size_t channel, size_t j) { return scaledLength (rate, allPassTunings[j] + (int) channel * stereoSpread); };

    size_t total = 0;
    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (size_t j = 0; j < numCombs; ++j)
            total += (size_t) combLength (channel, j);
        for (size_t j = 0; j < numAllPasses; ++j)
            total += (size_t) allPassLength (channel, j);
    }

    storage.assign (total, 0.0f);
    auto* next = storage.data();
    const auto place = [&next] (Ring& ring, int length)
    {
        ring = { next, length, 0 };
        next += length;
    };

    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (size_t j = 0; j < numCombs; ++j)
            place (combs[channel][j].ring, combLength (channel, j));
        for (size_t j = 0; j < numAllPasses; ++j)
            place (allPasses[channel][j].ring, allPassLength (channel, j));
    }

    for (auto* smoother : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoother->reset (sampleRate, 0.01);

    reset();
}

void SpaceReverb::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);

    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            comb.ring.index = 0;
            comb.last = 0.0f;
        }

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            allPass.ring.index = 0;
}

void SpaceReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const auto wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    inputGain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

template <size_t numChannels>
void SpaceReverb::processFrames (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = (numChannels == 2 ? left[i] + right[i] : left[i]) * inputGain;
        float out[2] {};

        const auto damp = damping.getNextValue();
        const auto feedbackNow = feedback.getNextValue();

        for (size_t j = 0; j < numCombs; ++j)
            for (size_t c = 0; c < numChannels; ++c)
                out[c] += combs[c][j].process (input, damp, feedbackNow);

        for (size_t j = 0; j < numAllPasses; ++j)
            for (size_t c = 0; c < numChannels; ++c)
                out[c] = allPasses[c][j].process (out[c]);

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();

        if constexpr (numChannels == 2)
        {
            const auto wet2 = wetGain2.getNextValue();
            left[i] = out[0] * wet1 + out[1] * wet2 + left[i] * dry;
            right[i] = out[1] * wet1 + out[0] * wet2 + right[i] * dry;
        }
        else
        {
            left[i] = out[0] * wet1 + left[i] * dry;
        }
    }
}

void SpaceReverb::process (juce::AudioBuffer<float>& buffer, const juce::Reverb::Parameters& p) noexcept
{
    setParameters (p);

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    if (buffer.getNumChannels() >= 2)
        processFrames<2> (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        processFrames<1> (buffer.getWritePointer (0), nullptr, numSamples);
}
