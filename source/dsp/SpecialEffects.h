#pragma once

#include "engine/BlockValues.h"
#include "CaptureRing.h"
#include "EffectSettings.h"
#include "GlitchSlicer.h"
#include "MicroLoop.h"
#include "ReverseGrain.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_core/juce_core.h>

// Reverse grain, glitch and micro loop, three peers in one per-sample pass
// over a capture ring of the recent audio. Each switch fades its effect in
// and out over 35 ms.
class SpecialEffects
{
public:
    using Settings = EffectSettings;

    static Settings settingsFor (const BlockValues&, double sampleRate, double hostBpm, int captureSize) noexcept;

    // The effects' events draw from the processor's one generator.
    explicit SpecialEffects (juce::Random& sharedRandom) noexcept : random (sharedRandom) {}

    // Every effect silent until startRamps.
    void prepare (const juce::dsp::ProcessSpec&);
    // A switch that is on when playback starts is heard at once, not faded in.
    void startRamps (const BlockValues&) noexcept;
    void process (juce::AudioBuffer<float>&, const Settings&) noexcept;

    int getCaptureSize() const noexcept { return capture.size(); }
    float getRamp (int effect) const noexcept { return effect == 0 ? reverseRamp : (effect == 1 ? glitchRamp : microRamp); }
    int getGlitchCountdown() const noexcept { return glitch.getCountdown(); }
    int getGlitchSlicePosition() const noexcept { return glitch.getSlicePosition(); }
    int getGlitchSliceLength() const noexcept { return glitch.getSliceLength(); }
    int getGlitchDirection() const noexcept { return glitch.getDirection(); }
    float getGlitchRatio() const noexcept { return glitch.getRatio(); }
    const MicroLoop& getMicroLoop() const noexcept { return microLoop; }

private:
    template <bool reverseLive, bool glitchLive>
    void runSamples (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;
    // The channel count fixed at compile time, so that the loop over channels
    // unrolls and the micro loop's cloud stays in registers.
    template <bool reverseLive, bool glitchLive, int numChannels>
    void runFrames (float* const* channels, int numSamples, const Settings&) noexcept;

    juce::Random& random;
    double currentSampleRate = 44100.0;
    CaptureRing capture;
    float reverseRamp = 0, glitchRamp = 0, microRamp = 0;
    RampGain reverseGain, glitchGain, microGain;
    ReverseGrain reverseGrain;
    GlitchSlicer glitch;
    MicroLoop microLoop;
};
