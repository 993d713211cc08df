#pragma once

#include "engine/BlockValues.h"
#include "MicroLoop.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_core/juce_core.h>

// Reverse grain, glitch and micro loop, in one per-sample pass over a capture
// ring of the recent audio. Each switch fades its effect in and out over 35 ms.
class SpecialEffects
{
public:
    struct Settings
    {
        bool reverseOn = false, glitchOn = false, microOn = false;
        float revC = 0, glC = 0;   // the reverse and glitch amounts through amountCurve, 0..1
        int grainLength = 256;
        float revWet = 0, glWet = 0, rampStep = 1;
        float sliceMinMs = 66, sliceMaxMs = 222, reachSeconds = 0.14f, reverseChance = 0.05f;
        float glitchBase = 0.58f;
        bool glitchWide = false;
        float gapMs = 760;
        MicroLoop::Settings micro;
    };

    static int captureSizeFor (double sampleRate) noexcept;
    static Settings settingsFor (const BlockValues&, double sampleRate, double hostBpm, int captureSize) noexcept;

    // The effects' events draw from the processor's one generator.
    explicit SpecialEffects (juce::Random& sharedRandom) noexcept : random (sharedRandom) {}

    // Every effect silent until startRamps.
    void prepare (const juce::dsp::ProcessSpec&);
    // A switch that is on when playback starts is heard at once, not faded in.
    void startRamps (const BlockValues&) noexcept;
    void process (juce::AudioBuffer<float>&, const BlockValues&, double hostBpm) noexcept;

    int getCaptureSize() const noexcept { return captureSize; }
    float getRamp (int effect) const noexcept { return effect == 0 ? reverseRamp : (effect == 1 ? glitchRamp : microRamp); }
    int getGlitchCountdown() const noexcept { return glitchCountdown; }
    int getGlitchSlicePosition() const noexcept { return glitchSlicePosition; }
    int getGlitchSliceLength() const noexcept { return glitchSliceLength; }
    int getGlitchDirection() const noexcept { return glitchDirection; }
    float getGlitchRatio() const noexcept { return glitchRatio; }
    const MicroLoop& getMicroLoop() const noexcept { return microLoop; }

private:
    void scheduleGlitch (const Settings&, bool glitchActive) noexcept;
    void record (const float* const* channels, int numChannels, int numSamples) noexcept;

    juce::Random& random;
    double currentSampleRate = 44100.0;
    juce::AudioBuffer<float> captureBuffer;   // captureSize samples and the copy of the first (writeRing)
    int captureSize = 0, captureWriteIndex = 0;
    float reverseRamp = 0, glitchRamp = 0, microRamp = 0;
    RampGain reverseGain, glitchGain, microGain;
    float grainPosition = 0;
    int glitchCountdown = 0, glitchSlicePosition = 0, glitchSliceLength = 0, glitchSliceStart = 0;
    int glitchDirection = 1;
    float glitchRatio = 1.0f;
    MicroLoop microLoop;
};
