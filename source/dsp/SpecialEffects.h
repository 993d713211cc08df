#pragma once

#include "BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Reverse grain, glitch and micro loop over a capture of the recent audio.
// The slot of the chain where they run; a pass-through until they are built.
class SpecialEffects
{
public:
    void prepare (double sampleRate, const BlockValues&) noexcept;
    void process (juce::AudioBuffer<float>&, const BlockValues&, double hostBpm) noexcept;
};
