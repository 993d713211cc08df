#pragma once

#include "engine/BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Adds back one band (transients, body or air) built from two one-pole low-passes.
class FocusEmphasis
{
public:
    // a900, a4200: the one-pole coefficients of the low-passes at 900 Hz and 4200 Hz.
    struct Settings { int focus; float amount, a900, a4200; };

    static Settings settingsFor (const BlockValues&, double sampleRate) noexcept;

    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    template <size_t numChannels, typename Emphasis>
    void runChannels (juce::AudioBuffer<float>&, float a900, float a4200, Emphasis) noexcept;

    float focusLow900[2] {};
    float focusLow4200[2] {};
};
