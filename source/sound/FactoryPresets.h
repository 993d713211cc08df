#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The fourteen built-in sounds, in preset-box order (item id = index + 1).
struct FactoryPreset
{
    const char* name;
    float effort, motion, space, glue, width;
    int character, focus;
    bool reverseGrain, microLoop;
};

extern const std::array<FactoryPreset, 14> factoryPresets;

// The preset's item id (1..14) for a name, or 0.
int factoryPresetIdFor (const juce::String& name);

// Writes a factory preset one parameter at a time: output, mix and the three
// switches first, then the row. The three effect amounts are left alone. An id
// outside 1..14 writes nothing.
void applyFactoryPreset (juce::AudioProcessorValueTreeState&, int id);
