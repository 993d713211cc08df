/*
 * Declares the plugin's editor, which keeps a reference to the processor it edits, opens at a
 * fixed base size and lays out nothing when resized.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrlaventAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 1448;
    static constexpr int baseHeight = 1051;

    explicit OrlaventAudioProcessorEditor (OrlaventAudioProcessor&);
    ~OrlaventAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    OrlaventAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrlaventAudioProcessorEditor)
};
