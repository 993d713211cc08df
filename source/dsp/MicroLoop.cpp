/*
 * Works out the loop's per-block settings and draws each new loop's length, start, repeats,
 * speeds, layers and cloud taps. settingsFor maps one block's values to a Settings that the
 * per-sample calls read. schedule calls drawNextLoop once a loop's position and repeat count are
 * both back at zero. sampleValues asks laneAhead for its lane, and laneAhead calls
 * workOutPointsAhead when the four lanes worked out ahead no longer cover the current position.
 * clearWhenOff drops the loop and the cloud once the effect is fully off.
 */
#include "MicroLoop.h"

#include "FastMath.h"

#include <cmath>

namespace
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    // Per cloud tap, how strongly the curved amount counts when that tap's ratio settings are
    // chosen.
    constexpr float tapScale[4] { 0.72f, 0.82f, 0.92f, 1.02f };
    // Per cloud tap, the share of the loop's length by which the right channel's tap lies further
    // along.
    constexpr float rightTapShift[4] { 0.016f, 0.028f, 0.04f, 0.052f };
    // The loop's own speed and its three layers'.
    constexpr float loopReadSpeed[4] { 1.0f, 0.5f, 2.0f, 4.0f };
    // The cloud's share of the output shrinks with each layer the loop plays:
    // 1.62 / (1 + 0.24 layers), per number of layers.
    constexpr float cloudShareByLayers[4] { MicroLoop::cloudPeak, MicroLoop::cloudPeak / 1.24f, MicroLoop::cloudPeak / 1.48f,
                                            MicroLoop::cloudPeak / 1.72f };

    FloatLanes clampLanes01 (FloatLanes v) noexcept { return maxLanes (broadcast (0.0f), minLanes (v, broadcast (1.0f))); }

    // std::fmod (q, length) lane by lane, for a whole-number length and a q a
    // few lengths long at most: each subtraction is exact, so the result is
    // fmod's, without the library call.
    FloatLanes remainderLanes (FloatLanes q, float length) noexcept
    {
        // The sign is kept and the magnitude reduced, as with fmod: 7.5 by 3 gives 4.5, then 1.5,
        // and -7.5 gives -1.5. Lanes already below length are left alone.
        const auto negative = q < 0.0f;
        auto magnitude = negative ? -q : q;
        while (anyLane (magnitude >= length))
            magnitude = magnitude >= length ? magnitude - length : magnitude;
        return negative ? -magnitude : magnitude;
    }
}

MicroLoop::Settings MicroLoop::settingsFor (const BlockValues& v, double sampleRate, double hostBpm, int captureSize) noexcept
{
    Settings s;
    const auto m = clamp01 (v.microAmount);
    const auto c = amountCurve (m);
    s.micC = c;

    // One beat in samples: 48000 Hz at 120 bpm gives 24000.
    const auto beat = sampleRate * 60.0 / juce::jlimit (HostTempo::minimumBpm, HostTempo::maximumBpm, hostBpm);
    const auto fraction = m >= 0.96f ? 0.125 : (m >= 0.82f ? 0.25 : (m >= 0.5f ? 0.5 : 1.0));
    const auto base = (int) std::round (beat * fraction);
    // At amount 0.6 that is half a beat, 12000, capped at a quarter of the capture ring.
    s.baseLength = base < minimumLength ? minimumLength : std::min (captureSize / 4, base);

    // Zero up to c = 0.18, so the cloud is silent there; it reaches 1 at c = 1.
    const auto depth = std::pow (clamp01 ((c - 0.18f) / 0.82f), 0.86f);
    s.microWet = std::min ((0.24f + 0.72f * v.effort) * c, 0.82f);
    s.cloudLevel = (0.28f + 0.66f * v.effort) * depth;
    // The faded share runs from 0.14 at c = 0 to 0.06 at c = 1, which gives a scale of about 7.1
    // to 16.7.
    s.edgeScale = 1.0f / std::max (0.06f + 0.08f * (1.0f - c), 0.001f);
    s.fadeSeconds = 0.085f + 0.095f * (1.0f - c);
    s.repeatBase = c < 0.55f ? 4 : 3;
    // At c = 0.7: a base of 3 and a spread of 3 + 1, so drawNextLoop gives 3 to 7 repeats.
    s.repeatSpread = std::max (0, (c < 0.55f ? 2 : 3) + (int) std::nearbyint (2.0f * c));
    s.halveChance = 0.06f + 0.16f * c;
    s.reverseChance = 0.025f + 0.12f * c;
    s.silentChance = 0.025f + 0.075f * c;
    s.halfLayerChance = 0.22f + 0.24f * c;
    s.doubleLayerChance = 0.12f + 0.24f * c;
    s.quadLayerChance = 0.025f + 0.08f * c;
    // Each layer fades in over its own range of c: 0.24 to 0.70, 0.42 to 0.82, then 0.78 to 1.
    s.layerWeight[0] = 0.68f * smoothStep (clamp01 ((c - 0.24f) / 0.46f));
    s.layerWeight[1] = 0.62f * smoothStep (clamp01 ((c - 0.42f) / 0.4f));
    s.layerWeight[2] = 0.42f * smoothStep (clamp01 ((c - 0.78f) / 0.22f));

    // For all eight layer sets: set 5 (layers 0 and 2) gets 1 / (1 + w0 + w2) and the cloud share
    // for two layers.
    for (unsigned layers = 0; layers < 8; ++layers)
    {
        auto weightSum = 1.0f;
        int count = 0;
        for (int layer = 0; layer < 3; ++layer)
            if ((layers >> layer) & 1)
            {
                ++count;
                weightSum += s.layerWeight[layer];
            }
        s.layerNormaliser[layers] = 1.0f / std::max (weightSum, 1.0f);
        s.cloudTailScale[layers] = cloudShareByLayers[count];
    }
    s.stereoSpread = 0.018f + 0.095f * c;
    s.loopRatioBase = 0.58f - 0.18f * clamp01 (c);
    s.loopRatioWide = c > 0.58f && clamp01 (c) > 0.45f;

    for (int k = 0; k < 4; ++k)
    {
        // At c = 0.8, tap 0 scales to 0.576, so its base is 0.476 and it is wide.
        const auto scaled = clamp01 (tapScale[k] * c);
        s.tapRatioBase[k] = 0.58f - 0.18f * scaled;
        s.tapRatioWide[k] = c > 0.72f && scaled > 0.45f;
    }

    s.cloudSmoothing = 0.095f + 0.075f * (1.0f - c);
    s.cloudBlend = 0.42f + 0.18f * c;
    s.rewrite = 0.06f + 0.22f * c;
    const auto crossFeed = 0.08f + 0.11f * c;
    const auto selfFeed = 0.72f + 0.1f * c;
    s.driveFromBlend = 0.46f * 0.72f * (1.0f - crossFeed);
    // The stored tanh is cloudPeak times less than the feedback it stands for, so the weights on
    // the previous values carry cloudPeak.
    s.driveFromOther = 0.46f * 0.72f * crossFeed * cloudPeak;
    s.driveFromSelf = 0.46f * selfFeed * cloudPeak;
    return s;
}

MicroLoop::MicroLoop() noexcept { reset(); }

void MicroLoop::reset() noexcept
{
    loopPosition = loopStart = loopLength = loopRepeat = 0;
    loopRepeats = 4;
    loopRatio = 1.0f;
    loopReversed = loopSilentFirst = false;
    loopLayerSet = 1;
    previousLoop = {};
    loopFadePosition = loopFadeLength = 0;
    loopStereoOffset = 0.0f;
    std::fill (std::begin (cloudTapOffset), std::end (cloudTapOffset), 0.0f);
    cloudState = {};
    // Marking the points invalid makes the next active sample work them out anew.
    ahead.valid = false;
}

void MicroLoop::drawNextLoop (const Settings& s, juce::Random& random, double sampleRate,
                              int captureWriteIndex, int captureSize) noexcept
{
    const auto c = s.micC;
    ahead.valid = false;

    // A loop that was playing is kept so the new one can crossfade from it. At 48 kHz, 0.18 s
    // gives 8640 samples, capped at 0.2 s (9600) and never below 1.
    if (loopLength >= 1)
    {
        previousLoop = { loopStart, loopLength, loopRatio, loopReversed };
        const auto f = (int) (sampleRate * s.fadeSeconds);
        loopFadeLength = f >= 1 ? std::min ((int) (sampleRate * 0.2), f) : 1;
        loopFadePosition = 0;
    }

    double factor = 1.0;
    // Halve, double, or above c = 0.9 rarely quarter. The second draw happens only when neither of
    // the first two cases applies.
    const auto r1 = random.nextFloat();
    if (r1 < s.halveChance)
        factor = 0.5;
    else if (r1 > 0.96f - 0.1f * c)
        factor = 2.0;
    else if (c > 0.9f)
        factor = random.nextFloat() < 0.05f ? 0.25 : 1.0;

    const auto length = (int) std::nearbyint (factor * s.baseLength);
    loopLength = length < minimumLength ? minimumLength : std::min (captureSize / 3, length);
    // The loop ends at the write point, so it covers the newest captured audio.
    loopStart = wrapIndex (captureWriteIndex - loopLength, captureSize);
    loopRepeats = s.repeatBase + random.nextInt (s.repeatSpread + 1);
    loopRatio = pickRatio (random, s.loopRatioBase, s.loopRatioWide);

    if (c > 0.94f && random.nextFloat() < 0.025f)
        loopRatio = random.nextBool() ? 2.0f : 0.5f;

    // The && skips each draw when c is below its threshold, so which random values follow depends
    // on c.
    loopReversed = c > 0.5f && random.nextFloat() < s.reverseChance;
    loopSilentFirst = c > 0.45f && random.nextFloat() < s.silentChance;
    const bool halfLayer = c > 0.3f && random.nextFloat() < s.halfLayerChance;
    const bool doubleLayer = c > 0.48f && random.nextFloat() < s.doubleLayerChance;
    const bool quadLayer = c > 0.86f && random.nextFloat() < s.quadLayerChance;
    loopLayerSet = (halfLayer ? 1u : 0u) | (doubleLayer ? 2u : 0u) | (quadLayer ? 4u : 0u);

    const auto ra = random.nextFloat();
    const auto rb = random.nextFloat();
    // Between -stereoSpread and +stereoSpread, as a share of the loop's length.
    loopStereoOffset = s.stereoSpread * (2.0f * ra - 1.0f);
    // Each tap starts 0.1 to 0.34 of the loop's length in.
    cloudTapOffset[0] = (float) loopLength * (0.1f + 0.24f * rb);

    for (int k = 0; k < 4; ++k)
    {
        if (k >= 1)
            cloudTapOffset[k] = (float) loopLength * (0.1f + 0.24f * random.nextFloat());

        cloudTapRatio[k] = pickRatio (random, s.tapRatioBase[k], s.tapRatioWide[k]);

        // A negated ratio makes the tap run backward through the loop.
        if (c > 0.9f && random.nextFloat() < 0.055f)
            cloudTapRatio[k] = -cloudTapRatio[k];
    }
}

void MicroLoop::workOutPointsAhead (const Settings& s, int captureSize) noexcept
{
    const auto& v = current;
    const auto length = (float) v.workingLength;
    const auto start = (float) loopStart;
    const FloatLanes steps { 0.0f, 1.0f, 2.0f, 3.0f };
    const auto positions = (float) loopPosition + steps;   // whole numbers: exact

    ahead.valid = true;
    ahead.firstPosition = loopPosition;
    ahead.workingLength = v.workingLength;
    ahead.edgeScale = s.edgeScale;

    // The loop fades to 0.58 over the share of it at each end that the
    // settings give, the cloud's tail rising as it does.
    const auto phase = positions / (float) (v.workingLength - 1);
    // Phase 0 is the first sample and 1 the last. With a scale of 7.14 and a length of 1001,
    // position 50 gives an edge of 0.357. Lanes past the end go below zero and clamp to 0.
    const auto edge = clampLanes01 (minLanes (phase, 1.0f - phase) * s.edgeScale);
    const auto edgeGain = 0.58f + 0.42f * smoothStep (edge);
    // The loop's gain is 0.664 at its ends and 1 in the middle. The tail is 0.7216 at the ends and
    // 0.52 in the middle.
    ahead.loopShape = 0.2f + 0.8f * edgeGain;
    ahead.tailGain = 0.52f + 0.48f * (1.0f - edgeGain);

    // The ratio reads at fractional points: ratio 0.5 at position 7 reads 3.5.
    auto o = remainderLanes (loopRatio * positions, length);
    if (loopReversed)
        o = (length - 1.0f) - o;

    // The loop's own read and its three layers' (a reversed read a hair
    // below zero is left as it is, and wrapped into the ring). A layer the
    // loop does not play is not read.
    for (int read = 0; read < 4; ++read)
    {
        // A layer the loop doesn't play keeps its stale reads, which processChannel never uses.
        if (read > 0 && ! playsLayer (read - 1))
            continue;

        // At speed 4 the reads can span several lengths, so the loop subtracts until every lane is
        // back inside.
        auto reads = o * loopReadSpeed[read];
        while (anyLane (reads >= length))
            reads = reads >= length ? reads - length : reads;
        ahead.loopReads[read] = locateLanes (captureSize, reads + start);
    }

    // Adding one length keeps a negative offset's sum positive before the wrap: with length 1000,
    // offset -50 and o = 20, the result is 970.
    ahead.stereo = locateLanes (captureSize, remainderLanes (o + loopStereoOffset * length + length, length) + start);

    if (v.fading)
    {
        const auto previousLength = (float) previousLoop.length;
        // The old loop is read at the same proportion of its own length: halfway through 1000
        // reads 1000 of a 2000-sample loop at ratio 1.
        auto q = remainderLanes (positions / std::max (length, 1.0f) * previousLength * previousLoop.ratio, previousLength);
        if (previousLoop.reversed)
            q = (previousLength - 1.0f) - q;

        // Lanes past the fade's end clamp to 1, which gives the new loop in full.
        const auto share = ((float) loopFadePosition + steps) / (float) loopFadeLength;
        const auto theta = clampLanes01 (share) * halfPi;
        ahead.fade = locateLanes (captureSize, q + (float) previousLoop.start);
        // Sine and cosine of the same angle, so the two gains' squares sum to 1.
        ahead.fadeIn = fastSin (theta);
        ahead.fadeOut = fastSin (halfPi - theta);   // cos theta
    }

    // The cloud taps a sample at a time, the four taps side by side. Wrapped
    // into the loop, they lie forward of its start.
    for (int sample = 0; sample < 4; ++sample)
    {
        // Lane j is tap j's read for this sample: the loop read times the tap's ratio, plus the
        // tap's offset.
        const auto tapRead = o[sample] * loadLanes (cloudTapRatio) + loadLanes (cloudTapOffset);
        ahead.taps[sample][0] = locateForwardLanes (captureSize, wrapLanes (tapRead, length) + start);
        ahead.taps[sample][1] = locateForwardLanes (captureSize, wrapLanes (tapRead + length * loadLanes (rightTapShift), length) + start);
    }
}

void MicroLoop::clearWhenOff (bool switchOn, float microRamp) noexcept
{
    if (switchOn || microRamp > rampFloor)
        return;

    // A zero loopLength stops the next drawNextLoop from taking this loop as the one to fade from.
    loopLength = previousLoop.length = loopFadePosition = loopFadeLength = 0;
    cloudState = {};
}
