#pragma once

#include "BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

// JUCE's reverb, set from space, effort and character.
class SpaceReverb
{
public:
    static juce::Reverb::Parameters settingsFor (const BlockValues&) noexcept;

    SpaceReverb() { reverb.setSampleRate (44100.0); }

    void prepare (double sampleRate);
    void reset() noexcept { reverb.reset(); }
    void process (juce::AudioBuffer<float>&, const juce::Reverb::Parameters&) noexcept;

private:
    juce::Reverb reverb;
};
