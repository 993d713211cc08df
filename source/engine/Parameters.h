#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters as the processor holds them: JUCE's value tree state.

// The tree's type, and the root tag of every saved state and user preset.
inline constexpr const char* stateRootTag = "PARAMETERS";

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

// Writes a plain value the way the editor's own logic must (presets, dice,
// flip, mode buttons): setValue with the normalised value, then notify the
// host; no change gesture. An unknown id is skipped.
void writeParameterFromEditor (juce::AudioProcessorValueTreeState& parameters,
                               const juce::String& id, float plainValue);

// The same with a normalised value (0..1), as the parameter itself holds it.
void writeNormalisedFromEditor (juce::AudioProcessorValueTreeState& parameters,
                                const juce::String& id, float normalised);

// The current plain value of a parameter, read from its atomic.
float readParameter (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id);

// Makes a restored tree the whole state. A parameter that the tree does not
// mention keeps its current value (JUCE alone would reset it to its default).
void replaceParameterState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState);
