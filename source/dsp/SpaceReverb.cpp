#include "SpaceReverb.h"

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
    reverb.setSampleRate (sampleRate);
    reverb.reset();
}

void SpaceReverb::process (juce::AudioBuffer<float>& buffer, const juce::Reverb::Parameters& p) noexcept
{
    reverb.setParameters (p);

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    if (buffer.getNumChannels() >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);
}
