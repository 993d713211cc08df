#pragma once

#include "engine/BlockValues.h"
#include "FastMath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_core/juce_core.h>

// Per-sample waveshaper chosen by the character: the first colour of the chain.
class CharacterShaper
{
public:
    // shapeTanh(g, v) = tanh(g v) / tanh(g), with g fixed for the block so that
    // tanh(g) is computed once. Maps +-1 to +-1 for g >= 1, saturates beyond.
    struct Curve
    {
        Curve() = default;
        explicit Curve (float g) noexcept;

        // One value or four lanes, with the same result per value.
        template <typename Value>
        Value operator() (Value v) const noexcept { return fastTanh (gain * v) * normalise; }

        // The same curve by rationalTanh, for the oversampled shaper.
        FloatLanes byRationalTanh (FloatLanes v) const noexcept { return rationalTanh (gain * v) * normalise; }

        float gain = 1.0f;
        float normalise = 1.0f;   // 1 / tanh(gain)
    };

    struct Settings
    {
        int character = Characters::warm;
        float drive = 0.62f;
        Curve warm, wide, deep, alive, dusty, pre, strange;
        float cWarm = 0, kDeep = 1, depthAlive = 0;
        double lfoIncrement = 0;
        int holdDusty = 2;
        float blendDusty = 0, levels = 1, noisePre = 0, noisePost = 0;
        float foldStrange = 0, mixStrange = 0;
        bool oversampled = false;   // eight times the samples to shape: the lanes use rationalTanh
    };

    // rateMultiple: how many times the host's rate the shaper runs at (the
    // high-quality mode's oversampling); Dusty's hold lasts as long in time.
    static Settings settingsFor (const BlockValues&, double sampleRate, int rateMultiple = 1) noexcept;

    // The Dusty noise shares the processor's one generator.
    explicit CharacterShaper (juce::Random& sharedRandom) noexcept : random (sharedRandom) {}

    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

private:
    // Warm, Wide, Deep and Strange keep no state from sample to sample: they
    // shape four samples at a time. Alive and Dusty go sample by sample.
    static bool shapesInLanes (int character) noexcept;
    static void shapeInLanes (float* samples, int numSamples, const Settings&) noexcept;
    float shapeSample (float x, int channel, int index, juce::AudioBuffer<float>&, const Settings&) noexcept;

    // Alive and Dusty four samples at a time, for the oversampled shaper: the
    // same curves, by rationalTanh; Dusty's noise from four generators of its own.
    void shapeAliveInLanes (float* samples, int numSamples, int channel, const Settings&) noexcept;
    void shapeDustyInLanes (juce::AudioBuffer<float>&, int channel, const Settings&) noexcept;
    void advanceLfo (const Settings&, int steps) noexcept;

    juce::Random& random;
    double characterLfoPhase = 0.0;
    float dustyHeld[2] {};
    int dustyHoldCounter = 0;
};
