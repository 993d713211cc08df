#pragma once

#include "engine/BlockValues.h"
#include "EffectShared.h"
#include "FastMath.h"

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
        float microWet = 0, cloudLevel = 0, fadeSeconds = 0.18f;
        float edgeScale = 1.0f / 0.14f;   // 1 / the share of the loop at each end over which it fades
        int repeatBase = 4, repeatSpread = 2;
        float halveChance = 0.06f, reverseChance = 0, silentChance = 0;
        float halfLayerChance = 0, doubleLayerChance = 0, quadLayerChance = 0;
        float layerWeight[3] {};
        // By the set of layers a loop plays (bit k for layer k): 1 / the
        // summed weights of the loop and its layers, and the cloud's share of
        // the output, 1.62 / (1 + 0.24 layers).
        float layerNormaliser[8] {}, cloudTailScale[8] {};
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

    // What every channel of one sample shares: gains, and which lane of the
    // points worked out ahead is this sample's (where the reads lie in the
    // capture ring; the cloud taps lie elsewhere for the right channel). All
    // but workingLength, cloudNow and active are worked out only for an
    // active sample.
    struct SampleValues
    {
        int workingLength = minimumLength;
        float cloudNow = 0, loopGain = 0, tailGain = 0;
        float layerNormaliser = 1;   // 1 / the loop's and its layers' summed weights
        float cloudGain = 0;          // what the cloud's feedback adds to the output, per unit of its tanh
        bool active = false;
        bool fading = false;
        int lane = 0;
    };

    // The feedback cloud's state. The block loop works on a copy of its own
    // (takeCloud, keepCloud), which the compiler holds in registers across
    // the samples: each sample's feedback waits on the one before.
    struct Cloud
    {
        float tanh[2] {}, smooth[2] {};   // the feedback kept as its tanh, cloudPeak times less
    };
    static constexpr float cloudPeak = 1.62f;

    static Settings settingsFor (const BlockValues&, double sampleRate, double hostBpm, int captureSize) noexcept;

    MicroLoop() noexcept;
    void reset() noexcept;

    // Takes the next loop when the last one has played all its repeats. Runs
    // every sample: the drawing itself is out of line.
    void schedule (const Settings& s, juce::Random& random, double sampleRate, int captureWriteIndex, int captureSize,
                   float microRamp) noexcept
    {
        if (microRamp > rampFloor && loopPosition == 0 && loopRepeat == 0)
            drawNextLoop (s, random, sampleRate, captureWriteIndex, captureSize);
    }
    // The values of the next sample, kept until the one after. microGain is
    // the ramp's fade gain, sin (microRamp pi / 2). Inline, so that the
    // cloud's state stays in registers across it.
    forcedinline const SampleValues& sampleValues (const Settings& s, float microRamp, float microGain, int captureSize) noexcept
    {
        auto& v = current;
        v.workingLength = std::max (minimumLength, loopLength > 0 ? loopLength : s.baseLength);

        const auto wetNow = s.microWet * microGain;
        v.cloudNow = s.cloudLevel * microGain;
        v.active = microRamp > rampFloor && wetNow > 0.0001f;

        // The gains and points matter only to a loop that sounds.
        if (v.active)
        {
            // Both channels read at the same points; only the right one's cloud taps lie elsewhere.
            v.fading = loopFadeLength >= 1 && loopFadePosition < loopFadeLength && previousLoop.length >= 2;
            const auto k = v.lane = laneAhead (s, captureSize);
            v.loopGain = loopSilentFirst ? 0.0f : wetNow * ahead.loopShape[k];
            v.tailGain = ahead.tailGain[k];
            v.layerNormaliser = s.layerNormaliser[loopLayerSet];
            v.cloudGain = v.cloudNow * s.cloudTailScale[loopLayerSet] * v.tailGain;
        }

        return v;
    }
    // Returns the channel's output and writes part of it back into the capture ring.
    // Always inlined: called, it would take the cloud's state through memory,
    // and each sample's feedback would wait on a store as well.
    forcedinline float processChannel (int channel, bool stereo, float x, float y, const Settings& s, const SampleValues& v, Cloud& cloud,
                                       float* capture, int captureSize, int captureWriteIndex) const noexcept
    {
        if (! v.active)
            return y;

        const bool rightOfStereo = stereo && channel == 1;
        const auto k = v.lane;

        auto loop = readAt (capture, ahead.loopReads[0].at (k));
        for (int layer = 0; layer < 3; ++layer)
            if (playsLayer (layer))
                loop += s.layerWeight[layer] * readAt (capture, ahead.loopReads[layer + 1].at (k));
        loop *= v.layerNormaliser;

        if (rightOfStereo && s.micC > 0.3f)
            loop = 0.74f * loop + 0.26f * readAt (capture, ahead.stereo.at (k));

        if (v.fading)
            loop = loop * ahead.fadeIn[k] + readAt (capture, ahead.fade.at (k)) * ahead.fadeOut[k];

        const auto taps = readLanes (capture, ahead.taps[k][rightOfStereo ? 1 : 0]);
        const auto tapCloud = 0.25f * (((taps[0] + taps[1]) + taps[2]) + taps[3]);

        auto& smooth = cloud.smooth[channel];
        smooth += (tapCloud - smooth) * s.cloudSmoothing;
        const auto blend = s.cloudBlend * tapCloud + (1.0f - s.cloudBlend) * smooth;

        // 1.62 tanh (0.46 (0.72 feed + selfFeed previous)), feed mixing the
        // blend with the other channel's feedback: its newest part, the other
        // channel's (the left's of this sample, for the right), is added last.
        const auto other = stereo ? 1 - channel : channel;
        const auto settled = s.driveFromBlend * blend + s.driveFromSelf * cloud.tanh[channel];
        cloud.tanh[channel] = fastTanhInRecursion (settled + s.driveFromOther * cloud.tanh[other]);

        const auto out = y + (loop - y) * v.loopGain + v.cloudGain * cloud.tanh[channel];
        writeRing (capture, captureSize, captureWriteIndex, (1.0f - s.rewrite) * x + s.rewrite * out);
        return out;
    }

    void advanceFade() noexcept
    {
        if (loopFadeLength >= 1 && loopFadePosition < loopFadeLength)
            if (++loopFadePosition == loopFadeLength)
                previousLoop.length = 0;
    }

    void advanceLoop (const SampleValues& v, float microRamp, Cloud& cloud) noexcept
    {
        if (microRamp > rampFloor)
        {
            if (++loopPosition >= v.workingLength)
            {
                loopPosition = 0;
                if (++loopRepeat >= std::max (loopRepeats, 1))
                    loopRepeat = 0;
                loopSilentFirst = false;
            }
            return;
        }

        loopPosition = loopRepeat = loopLength = 0;
        for (int channel = 0; channel < 2; ++channel)
        {
            cloud.tanh[channel] *= 0.9965f;
            cloud.smooth[channel] *= 0.9965f;
        }
    }

    Cloud takeCloud() const noexcept { return cloudState; }
    void keepCloud (const Cloud& cloud) noexcept { cloudState = cloud; }
    void clearWhenOff (bool switchOn, float microRamp) noexcept;

    int getLoopLength() const noexcept { return loopLength; }
    bool isSilentFirst() const noexcept { return loopSilentFirst; }
    float getCloudFeedback (int channel) const noexcept { return cloudPeak * cloudState.tanh[channel]; }
    float getCloudSmooth (int channel) const noexcept { return cloudState.smooth[channel]; }
    int getFadeLength() const noexcept { return loopFadeLength; }
    // Where a sample's loop and its stereo read lie, and its cloud taps (side
    // 0: left or mono, 1: right), as the sample values last given say.
    RingPoint loopPoint (const SampleValues& v) const noexcept { return ahead.loopReads[0].at (v.lane); }
    RingPoint stereoPoint (const SampleValues& v) const noexcept { return ahead.stereo.at (v.lane); }
    const RingLanes& tapPoints (const SampleValues& v, int side) const noexcept { return ahead.taps[v.lane][side]; }

private:
    void drawNextLoop (const Settings&, juce::Random&, double sampleRate, int captureWriteIndex, int captureSize) noexcept;
    // This sample's lane in the points worked out ahead, worked out anew
    // when they do not cover it: the same loop, moved on since by one a sample
    // (its fade moves with it), and the same edges.
    int laneAhead (const Settings& s, int captureSize) noexcept
    {
        const auto k = loopPosition - ahead.firstPosition;
        if (ahead.valid && ahead.workingLength == current.workingLength && juce::exactlyEqual (ahead.edgeScale, s.edgeScale)
            && k >= 0 && k < 4)
            return k;

        workOutPointsAhead (s, captureSize);
        return 0;
    }
    void workOutPointsAhead (const Settings&, int captureSize) noexcept;
    bool playsLayer (int layer) const noexcept { return (loopLayerSet >> layer) & 1; }

    // The read points and edge gains of four samples of a loop in a row,
    // worked out together (lane k: the k-th sample from firstPosition), each
    // lane exactly what the sample alone would give; the cloud taps per
    // sample, their lanes the taps.
    struct PointsAhead
    {
        bool valid = false;   // a new loop, or a reset, leaves them behind
        int firstPosition = 0, workingLength = 0;
        float edgeScale = 0;   // the settings' when they were worked out
        RingLanes loopReads[4] {};   // the loop's own, then its three layers'
        RingLanes stereo {}, fade {};
        FloatLanes fadeIn {}, fadeOut {};
        FloatLanes loopShape {}, tailGain {};   // the loop's gain per unit of its wet level, the cloud's tail gain
        RingLanes taps[4][2] {};   // per sample: left (or mono), right
    };

    struct PreviousLoop { int start = 0, length = 0; float ratio = 1.0f; bool reversed = false; };

    int loopPosition = 0, loopStart = 0, loopLength = 0, loopRepeat = 0, loopRepeats = 4;
    float loopRatio = 1.0f;
    bool loopReversed = false, loopSilentFirst = false;
    unsigned loopLayerSet = 1;   // bit k: the loop plays layer k
    PreviousLoop previousLoop;
    int loopFadePosition = 0, loopFadeLength = 0;
    float loopStereoOffset = 0.0f;
    float cloudTapOffset[4] {};
    float cloudTapRatio[4] { 1.0f, 1.5f, 0.75f, 0.5f };
    Cloud cloudState;
    SampleValues current;
    PointsAhead ahead;
};
