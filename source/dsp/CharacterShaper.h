#pragma once

#include "BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Per-sample waveshaper chosen by the character: the first colour of the chain.
class CharacterShaper
{
public:
    struct Settings
    {
        int character = Characters::warm;
        float drive = 0.62f;
        float gWarm = 1, cWarm = 0;
        float gWide = 1;
        float gDeep = 1, kDeep = 1;
        float gAlive = 1, depthAlive = 0;
        double lfoIncrement = 0;
        float gDusty = 1;
        int holdDusty = 2;
        float blendDusty = 0, levels = 1, noisePre = 0, noisePost = 0;
        float gPre = 1, foldStrange = 0, mixStrange = 0, gStrange = 1;
    };

    static Settings settingsFor (const BlockValues&, double sampleRate) noexcept;

    // tanh(g v) / tanh(g): maps +-1 to +-1 for g >= 1 and saturates beyond.
    static float shapeTanh (float g, float v) noexcept;

    // The Dusty noise shares the processor's one generator.
    explicit CharacterShaper (juce::Random& sharedRandom) noexcept : random (sharedRandom) {}

    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    float shapeSample (float x, int channel, int index, juce::AudioBuffer<float>&, const Settings&) noexcept;

    juce::Random& random;
    double characterLfoPhase = 0.0;
    float dustyHeld[2] {};
    int dustyHoldCounter = 0;
};
