#pragma once

#include "BlockValues.h"

#include <juce_dsp/juce_dsp.h>

// JUCE's chorus, set from motion, effort and character.
class MotionChorus
{
public:
    struct Settings { float rate, depth, feedback, mix; };

    static Settings settingsFor (const BlockValues&) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept { chorus.reset(); }
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    juce::dsp::Chorus<float> chorus;
};
