#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The dice: writes a random but musically bounded sound, drawing from the
// given generator in a fixed order. "output" and "mix" are never touched; an
// effect amount changes only when its switch comes out on.
void rollSurprise (juce::AudioProcessorValueTreeState&, juce::Random&);
