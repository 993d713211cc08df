#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The meter and analyzer feed written out again from its definitions, in
// double precision: levels of the block coming in and going out, the stage
// readout, the 96-point scope and the 32-band spectrum.
struct ReferenceFeed
{
    std::array<double, 2> inputDb { -60.0, -60.0 }, outputDb { -60.0, -60.0 };
    std::array<double, 32> spectrum {};
    std::array<double, 96> scopeLeft {}, scopeRight {};

    static int stageFor (float effort);
    void publishInput (const juce::AudioBuffer<float>&);
    void publishOutput (const juce::AudioBuffer<float>&);

private:
    int analysisBlockCounter = 0;
};
