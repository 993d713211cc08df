#pragma once

#include "ReferenceControls.h"
#include "ReferenceEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <optional>
#include <vector>

// The whole signal path written out again from its definitions: the block
// driver's snapshot, glide and block values and every stage in its order. The
// arithmetic is double precision; the chorus, the
// reverb and the glue compressor are the JUCE classes the definitions name,
// handed settings computed here. It shares no code with the product apart
// from the parameter ids, and draws from its own generator in the defined
// order (the Dusty noise, then the effects' events), so that with the same
// seed it meets the same noise and the same events.
class ReferenceChain
{
public:
    ReferenceChain (double sampleRate, int maximumBlockSize, juce::int64 seed, const reference::Controls& atStart);

    // What the next block's snapshot reads.
    void setControls (const reference::Controls& controls) { target = controls; }
    // What the host's play head reports from the next block on; nothing keeps the last tempo.
    void setHostTempo (std::optional<double> bpm) { hostTempo = bpm; }

    void process (juce::AudioBuffer<float>& block);

    // The smoothed effort of the last block, which the stage readout shows.
    float lastEffort() const noexcept { return blockEffort; }
    const ReferenceEffects::Coverage& effectsCoverage() const noexcept { return effects.coverage(); }

private:
    using Lines = std::vector<std::vector<double>>;

    reference::Values snapshotAndGlide (int numSamples);
    void shape (Lines&, const reference::Values&);
    void filterTone (Lines&, const reference::Values&);
    void chorus (Lines&, const reference::Values&);
    void echo (Lines&, const reference::Values&);
    void reverb (Lines&, const reference::Values&);
    void emphasiseFocus (Lines&, const reference::Values&);
    void glue (Lines&, const reference::Values&);
    void widen (Lines&, const reference::Values&);
    void matchLoudness (Lines&, const Lines& dry);
    void guardPeaks (Lines&);
    void applyOutputGain (Lines&, const reference::Values&);
    void mixWithDry (Lines&, const Lines& dry, const reference::Values&);
    void crossfadeModeChange (Lines&);

    // The JUCE stages run on single-precision copies of the lines, the effects on a double one.
    template <typename Sample, typename Run>
    static void throughBuffer (Lines&, Run&&);

    double sampleRate;
    int maximumBlockSize;
    juce::Random random;
    reference::Controls target;
    std::optional<double> hostTempo;
    double hostBpm = 120.0;

    // Block driver.
    std::array<float, 10> smoothed {};
    int lastCharacter = -1, lastFocus = -1;
    int declickLength = 1, declickRemaining = 0;
    std::array<double, 2> declickHeld {}, lastOutputSample {};

    // Shaper.
    double characterLfoPhase = 0.0;
    std::array<double, 2> dustyHeld {};
    int dustyHoldCounter = 0;

    // Tone filters, high-pass then low-pass, per channel.
    std::array<juce::dsp::IIR::Filter<float>, 2> toneHighPass, toneLowPass;

    juce::dsp::Chorus<float> motionChorus;
    std::vector<std::vector<double>> echoLine;
    int echoWriteIndex = 0;
    juce::Reverb spaceReverb;
    std::array<double, 2> focusLow900 {}, focusLow4200 {};
    ReferenceEffects effects;
    juce::dsp::Compressor<float> glueCompressor;
    double loudnessGain = 1.0, outputGainLinear = 1.0;
    float blockEffort = 0.0f;
};
