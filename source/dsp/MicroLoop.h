#pragma once

#include "engine/BlockValues.h"
#include "EffectShared.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Repeats a tempo-related slice of the capture ring a few times, then takes the
// next one; adds layers, a stereo read offset and a cloud of feedback taps.
// Runs inside the special effects' per-sample pass at four points.
class MicroLoop
{
public:
    static constexpr int minimumLength = 192;

    struct Settings
    {
        float micC = 0;   // the micro loop amount through amountCurve, 0..1
        int baseLength = minimumLength;
        float microWet = 0, cloudLevel = 0, edgeFraction = 0.14f, fadeSeconds = 0.18f;
        int repeatBase = 4, repeatSpread = 2;
        float halveChance = 0.06f, reverseChance = 0, silentChance = 0;
        float halfLayerChance = 0, doubleLayerChance = 0, quadLayerChance = 0;
        float layerWeight[3] {};
        float stereoSpread = 0;
        float loopRatioBase = 0.58f;
        bool loopRatioWide = false;
        float tapRatioBase[4] {};
        bool tapRatioWide[4] {};
        float cloudSmoothing = 0, cloudBlend = 0, rewrite = 0;
        // The feedback's soft clip is 1.62 tanh (0.46 (0.72 feed + selfFeed
        // previous)), feed mixing the blend with the other channel's previous
        // by crossFeed: its argument as one weight per input, so that the
        // sample-to-sample chain is two products and a sum.
        float driveFromBlend = 0, driveFromOther = 0, driveFromSelf = 0;
    };

    // What every channel of one sample shares: gains and where the reads lie
    // in the capture ring. The cloud taps lie elsewhere for the right channel.
    struct SampleValues
    {
        int workingLength = minimumLength;
        float cloudNow = 0, loopGain = 0, tailGain = 0;
        float layerNormaliser = 1;   // 1 / the loop's and its layers' summed weights
        float cloudGain = 0;          // what the cloud's feedback adds to the output, per unit of its tanh
        bool active = false;
        bool fading = false;
        float fadeIn = 0, fadeOut = 0;
        RingPoint mainPoint, stereoPoint, fadePoint;
        RingPoint layerPoint[3];
        RingLanes tapPoints[2] {};   // left (or mono), right
    };

    static Settings settingsFor (const BlockValues&, double sampleRate, double hostBpm, int captureSize) noexcept;

    MicroLoop() noexcept;
    void reset() noexcept;

    void schedule (const Settings&, juce::Random&, double sampleRate, int captureWriteIndex, int captureSize, float microRamp) noexcept;
    // The values of the next sample, kept until the one after. microGain is
    // the ramp's fade gain, sin (microRamp pi / 2).
    const SampleValues& sampleValues (const Settings&, float microRamp, float microGain, int captureSize) noexcept;
    // Returns the channel's output and writes part of it back into the capture ring.
    float processChannel (int channel, bool stereo, float x, float y, const Settings&, const SampleValues&,
                          float* captureChannel, int captureSize, int captureWriteIndex) noexcept;
    void advanceFade() noexcept;
    void advanceLoop (const SampleValues&, float microRamp) noexcept;
    void clearWhenOff (bool switchOn, float microRamp) noexcept;

    int getLoopLength() const noexcept { return loopLength; }
    bool isSilentFirst() const noexcept { return loopSilentFirst; }
    float getCloudFeedback (int channel) const noexcept { return cloudPeak * cloudTanh[channel]; }
    float getCloudSmooth (int channel) const noexcept { return cloudSmooth[channel]; }
    int getFadeLength() const noexcept { return loopFadeLength; }

private:
    void addReadPositions (int captureSize) noexcept;

    struct PreviousLoop { int start = 0, length = 0; float ratio = 1.0f; bool reversed = false; };

    int loopPosition = 0, loopStart = 0, loopLength = 0, loopRepeat = 0, loopRepeats = 4;
    float loopRatio = 1.0f;
    bool loopReversed = false, loopSilentFirst = false;
    bool loopLayers[3] { true, false, false };
    PreviousLoop previousLoop;
    int loopFadePosition = 0, loopFadeLength = 0;
    float loopStereoOffset = 0.0f;
    float cloudTapOffset[4] {};
    float cloudTapRatio[4] { 1.0f, 1.5f, 0.75f, 0.5f };
    // The feedback is kept as its tanh, cloudPeak times less.
    static constexpr float cloudPeak = 1.62f;
    float cloudTanh[2] {}, cloudSmooth[2] {};
    SampleValues current;
};
