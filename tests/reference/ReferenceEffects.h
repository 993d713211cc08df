/*
 * Applies a reverse grain, glitch slices and a micro loop, one sample at a time, to at most two
 * channels, all read from a float capture ring that holds at least 4096 samples or two seconds.
 * For each sample, process ramps each switch toward on or off, lets scheduleSlice and then
 * startLoop draw any new events from the shared generator, and then, per channel, writes the input
 * into the ring before mixing in the reversed, sliced and looped reads. After that, the positions
 * advance and writeIndex moves on once for both channels. Block derives each call's fixed numbers,
 * and Coverage counts the events that were drawn.
 */
#pragma once

#include "ReferenceControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

// The reverse grain, the glitch and the micro loop written out again from
// their definitions, one sample at a time, with the arithmetic in double
// precision. Only what the definitions keep in single precision (the capture
// ring, the ramps, the read positions, the loop's stored numbers) is float
// here too. It draws from the generator it is given in the defined order, so
// that with the same seed it meets the same events as the product.
class ReferenceEffects
{
public:
    // What the run met, so that a test can require its events to have happened.
    struct Coverage
    {
        // Incremented only when scheduleSlice or startLoop draws a new event.
        int slices = 0, reversedSlices = 0, retunedSlices = 0;
        int loops = 0, reversedLoops = 0, layeredLoops = 0, silentFirstLoops = 0, retunedLoops = 0, fades = 0;
    };

    // The generator is held by reference, so it must outlive this object. Ramps start fully open
    // for switches that are already on, so there is no initial fade-in.
    ReferenceEffects (double rate, juce::Random& generator, const reference::Values& start)
        : sampleRate (rate), random (generator), size (std::max (4096, (int) std::ceil (2.0 * rate)))
    {
        for (auto& channel : capture)
            channel.assign ((size_t) size, 0.0f);
        ramps = { start.reverseOn ? 1.0f : 0.0f, start.glitchOn ? 1.0f : 0.0f, start.microOn ? 1.0f : 0.0f };
    }

    const Coverage& coverage() const noexcept { return met; }

    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer, const reference::Values& v, double bpm)
    {
        const auto channels = std::min (buffer.getNumChannels(), 2);
        if (channels == 0)
            return;

        // Computed once per call, so the amounts, tempo and lengths stay fixed across the block.
        const Block b (v, sampleRate, bpm, size);
        const bool stereo = channels == 2;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const bool on[3] { v.reverseOn, v.glitchOn, v.microOn };
            // Each ramp moves one rampStep per sample. At 48 kHz a full fade takes about 1680
            // samples, which is 35 ms.
            for (int k = 0; k < 3; ++k)
                ramps[(size_t) k] = on[k] ? std::min (ramps[(size_t) k] + b.rampStep, 1.0f) : std::max (ramps[(size_t) k] - b.rampStep, 0.0f);

            const auto [reverseRamp, glitchRamp, microRamp] = ramps;
            // The sine of ramp·π/2 makes each fade rise fast at first and flatten near full.
            const auto revGain = std::sin (reverseRamp * halfPi);
            const auto glMix = b.glWet * std::sin (glitchRamp * halfPi);
            const auto micGain = std::sin (microRamp * halfPi);
            const bool glitchActive = glitchRamp > floor && glMix > 0.0001;

            // Slices are scheduled before loops, so within a sample the glitch draws come first.
            scheduleSlice (b, glitchActive, glitchRamp);
            // A new loop is drawn when nothing is playing, or when the repeat counter has wrapped
            // back to zero at a loop boundary.
            if (microRamp > floor && loopPosition == 0 && loopRepeat == 0)
                startLoop (b);

            const auto revMix = b.revWet * revGain;
            const bool reverseActive = reverseRamp > floor && revMix > 0.0001;
            const auto grainPhase = b.grainLength > 1 ? grainPosition / (b.grainLength - 1) : 0.0;
            // A raised-cosine window over the grain keeps 20% at the edges. At mid-grain, cos(π) =
            // −1 gives the full revMix.
            const auto revGainNow = revMix * (0.2 + 0.8 * (0.5 - 0.5 * std::cos (twoPi * grainPhase)));

            // The loop length is at least 192. The block's base length is used until a loop has
            // been drawn.
            const auto L = std::max (192, loopLength > 0 ? loopLength : b.baseLength);
            const auto wetNow = b.microWet * micGain;
            const bool microActive = microRamp > floor && wetNow > 0.0001;
            const auto phase = (double) loopPosition / (L - 1);
            // The loop's edges are shaped over edgeFraction of its length at each end. With
            // edgeFraction 0.1 and phase 0.05, edge = 0.5 and edgeGain = 0.79.
            const auto edge = clamp01 (std::min (phase, 1.0 - phase) / b.edgeFraction);
            const auto edgeGain = 0.58 + 0.42 * smooth (edge);
            // A silent-first loop contributes nothing on its first pass. The cloud is still added.
            const auto loopGain = loopSilentFirst ? 0.0 : wetNow * (0.2 + 0.8 * edgeGain);
            const auto tailGain = 0.52 + 0.48 * (1.0 - edgeGain);

            for (int c = 0; c < channels; ++c)
            {
                auto& ring = capture[(size_t) c];
                const auto x = (double) buffer.getSample (c, i);
                // The input is written into the ring before any read, so the reverse and slice
                // reads can reach this sample.
                ring[(size_t) writeIndex] = (float) x;
                auto y = x;

                if (reverseActive)
                    y = x + (ring[(size_t) wrap (writeIndex - 1 - 2 * (int) grainPosition, size)] - x) * revGainNow;

                if (glitchActive && slicePosition >= 1 && slicePosition <= sliceLength)
                {
                    const auto n = slicePosition - 1;
                    // Steps through the ring from sliceStart at sliceRatio per sample, going
                    // backwards when sliceDirection is −1.
                    const auto p = (float) sliceStart + (float) n * (float) sliceDirection * sliceRatio;
                    const auto window = 0.5 - 0.5 * std::cos (twoPi * (sliceLength >= 2 ? (double) n / (sliceLength - 1) : 0.0));
                    y = y + (read (ring, p) - y) * glMix * (0.18 + 0.82 * window);
                }

                if (microActive)
                    y = loopChannel (b, c, stereo, x, y, L, loopGain, b.cloudLevel * micGain, tailGain);

                buffer.setSample (c, i, (Sample) y);
            }

            // The slice position advances while the glitch is ramping or on, and goes back to 0
            // after sliceLength samples, which hands control back to the countdown.
            if (glitchRamp > floor && slicePosition >= 1)
                slicePosition = slicePosition >= sliceLength ? 0 : slicePosition + 1;

            // Once the crossfade finishes, the previous loop is dropped.
            if (fadeLength >= 1 && fadePosition < fadeLength && ++fadePosition == fadeLength)
                previous.length = 0;

            if (reverseRamp > floor)
            {
                grainPosition += 1.0;
                if (grainPosition >= b.grainLength)
                    grainPosition = 0.0;
            }
            else
            {
                grainPosition = 0.0;
            }

            if (microRamp > floor)
            {
                // When a loop pass ends, the repeat counter steps. Only the first pass can be
                // silent.
                if (++loopPosition >= L)
                {
                    loopPosition = 0;
                    if (++loopRepeat >= std::max (loopRepeats, 1))
                        loopRepeat = 0;
                    loopSilentFirst = false;
                }
            }
            else
            {
                // While the micro loop is off, its positions reset and the cloud state decays by a
                // factor of 0.9965 per sample.
                loopPosition = loopRepeat = loopLength = 0;
                for (int c = 0; c < 2; ++c)
                {
                    cloudFeedback[c] *= 0.9965;
                    cloudSmooth[c] *= 0.9965;
                }
            }

            writeIndex = (writeIndex + 1) % size;
        }

        // After a block in which the micro switch is off and its ramp has fully closed, the loop
        // and cloud state is cleared completely.
        if (! v.microOn && ramps[2] <= floor)
        {
            loopLength = previous.length = fadePosition = fadeLength = 0;
            cloudFeedback[0] = cloudFeedback[1] = cloudSmooth[0] = cloudSmooth[1] = 0.0;
        }
    }

private:
    static constexpr double halfPi = 1.5707963267948966, twoPi = 6.283185307179586;
    static constexpr float floor = 0.0005f;

    static double clamp01 (double v) { return reference::clamp01 (v); }
    static double smooth (double t) { return reference::smoothStep (t); }
    // Wraps negative indexes as well: wrap(−3, 10) = 7.
    static int wrap (int index, int length) { return ((index % length) + length) % length; }

    // An amount's curve is a block value, kept in single precision like the
    // others that decide whole samples.
    static float curve (float amount)
    {
        // Three joined segments: a power curve up to 0.48 at 0.6, a smoothstep to 0.74 at 0.85,
        // and a quadratic to 1 at 1. For example, a = 0.7 gives t = 0.4 and 0.48 + 0.26 × 0.352 ≈
        // 0.572.
        const auto a = amount < 0.0f ? 0.0f : std::min (amount, 1.0f);
        if (a <= 0.6f)
            return 0.48f * std::pow (a / 0.6f, 1.12f);
        if (a <= 0.85f)
        {
            const auto t = 4.0f * (a - 0.6f);
            return 0.48f + 0.26f * t * t * (3.0f - 2.0f * t);
        }
        const auto u = (a - 0.85f) / 0.15f;
        return 0.74f + 0.26f * u * u;
    }

    // One block's numbers.
    struct Block
    {
        Block (const reference::Values& v, double sr, double bpm, int C)
        {
            const double E = v.effort;
            const double revC = curve (v.reverseAmount), glC = curve (v.glitchAmount);
            // The grain is shorter for more reverse and more motion. At 48 kHz with revC 0.5 and
            // motion 0.42 it is about 6491 samples. It is limited to 256–C/3.
            const auto grain = (int) (sr * (0.145 - 0.052 * revC + 0.028 * (1.0 - v.motion)));
            grainLength = grain < 256 ? 256 : std::min (C / 3, grain);
            revWet = (0.18 + 0.56 * E) * revC;
            glWet = std::min ((0.2 + 0.68 * E) * glC, 0.78);
            rampStep = (float) (1.0 / std::max (sr * 0.035, 1.0));
            const auto glCf = curve (v.glitchAmount);
            sliceMinMs = 22.0f + 44.0f * (1.0f - glCf);
            sliceMaxMs = 72.0f + 150.0f * (1.0f - glCf);
            reachSeconds = 0.14f + 0.42f * glCf;
            sliceReverseChance = 0.05 + 0.24 * glC;
            glitchBase = 0.58 - 0.18 * clamp01 (0.9 * glC);
            glitchWide = glC > 0.7 && clamp01 (0.9 * glC) > 0.45;
            gapMs = 760.0f - 645.0f * glCf;

            const auto m = clamp01 (v.microAmount);
            micC = curve (v.microAmount);
            // One beat in samples, with the tempo limited to 30–300 BPM. At 120 BPM and 48 kHz
            // this is 24000. microAmount 0.6 picks a half beat, 12000, and the result is limited
            // to 192–C/4.
            const auto beat = sr * 60.0 / juce::jlimit (30.0, 300.0, bpm);
            const auto fraction = m >= 0.96 ? 0.125 : m >= 0.82 ? 0.25 : m >= 0.5 ? 0.5 : 1.0;
            const auto base = (int) std::round (beat * fraction);
            baseLength = base < 192 ? 192 : std::min (C / 4, base);
            microWet = std::min ((0.24 + 0.72 * E) * micC, 0.82);
            cloudLevel = (0.28 + 0.66 * E) * std::pow (clamp01 ((micC - 0.18) / 0.82), 0.86);
            edgeFraction = std::max (0.06 + 0.08 * (1.0 - micC), 0.001);
            fadeSeconds = 0.085f + 0.095f * (1.0f - (float) micC);
            // startLoop adds a random 0..repeatSpread to repeatBase to get a loop's repeat count.
            repeatBase = micC < 0.55 ? 4 : 3;
            repeatSpread = std::max (0, (micC < 0.55 ? 2 : 3) + (int) std::nearbyint (2.0 * micC));
            // Each of the three layers fades in over its own band of micC. Below that band its
            // weight is 0.
            layerWeight = { 0.68 * smooth (clamp01 ((micC - 0.24) / 0.46)), 0.62 * smooth (clamp01 ((micC - 0.42) / 0.4)),
                            0.42 * smooth (clamp01 ((micC - 0.78) / 0.22)) };
            cloudSmoothing = 0.095 + 0.075 * (1.0 - micC);
            cloudBlend = 0.42 + 0.18 * micC;
            crossFeed = 0.08 + 0.11 * micC;
            selfFeed = 0.72 + 0.1 * micC;
            rewrite = 0.06 + 0.22 * micC;
        }

        int grainLength;
        double revWet, glWet;
        float rampStep;
        // The numbers that end in a truncation to whole samples are the
        // block's single-precision values, so that both sides cut alike.
        float sliceMinMs, sliceMaxMs, reachSeconds;
        double sliceReverseChance, glitchBase;
        bool glitchWide;
        float gapMs;
        double micC;
        int baseLength;
        double microWet, cloudLevel, edgeFraction;
        float fadeSeconds;
        int repeatBase, repeatSpread;
        std::array<double, 3> layerWeight;
        double cloudSmoothing, cloudBlend, crossFeed, selfFeed, rewrite;
    };

    // Draws one float. Only the retuned branches draw a second value, so the number of draws per
    // call varies. The result is one of 1, 1.5, 2/3, 4/3, 0.75, 2 or 0.5, and 2 and 0.5 are only
    // possible when wide is set.
    double pickRatio (double base, bool wide)
    {
        const auto r = random.nextFloat();
        if (r < base)
            return 1.0;
        if (r < 0.72)
            return random.nextBool() ? 1.5 : 2.0 / 3.0;
        if (r < 0.84)
            return random.nextBool() ? 4.0 / 3.0 : 0.75;
        if (r < 0.96 && wide)
            return random.nextBool() ? 2.0 : 0.5;
        return 1.0;
    }

    // The ring at a fractional position, brought into 0..C first.
    double read (const std::vector<float>& ring, float q) const
    {
        // Folds the position into 0..size before interpolating. For example, −0.5 with size 4096
        // becomes 4095.5, which reads halfway between the last slot and slot 0.
        while (q < 0.0f)
            q += (float) size;
        while (q >= (float) size)
            q -= (float) size;
        const auto index = std::min ((int) q, size - 1);
        const double here = ring[(size_t) index], next = ring[(size_t) ((index + 1) % size)];
        return here + (next - here) * (double) (q - (float) index);
    }

    void scheduleSlice (const Block& b, bool glitchActive, float glitchRamp)
    {
        if (! glitchActive)
        {
            // While the glitch fades out, the current slice keeps its place. Position and
            // countdown only reset once the ramp is fully off.
            if (glitchRamp <= floor)
                slicePosition = sliceCountdown = 0;
            return;
        }

        // The countdown only decreases between slices. Starting from 0, it reaches −1 at once, so
        // the first slice starts on the first active sample.
        if (slicePosition > 0 || --sliceCountdown > 0)
            return;

        const auto sliceMs = b.sliceMinMs + random.nextFloat() * (b.sliceMaxMs - b.sliceMinMs);
        const auto length = (int) (sampleRate * 0.001 * sliceMs);
        // 50 ms at 48 kHz gives 2400 samples, limited to 96–size/8.
        sliceLength = length < 96 ? 96 : std::min (size / 8, length);
        const auto reach = (int) (sampleRate * b.reachSeconds);
        // The reach covers at least the slice plus 32 samples and at most size−2.
        const auto upper = sliceLength + 32 > reach ? sliceLength + 32 : std::min (size - 2, reach);
        // The slice starts between sliceLength and upper−1 samples behind the write point.
        const auto back = sliceLength + random.nextInt (std::max (1, upper - sliceLength));
        sliceStart = wrap (writeIndex - back, size);
        sliceDirection = random.nextFloat() < b.sliceReverseChance ? -1 : 1;
        sliceRatio = (float) pickRatio (b.glitchBase, b.glitchWide);
        slicePosition = 1;
        // The gap before the next slice is gapMs scaled by a random factor of 0.82–1.54.
        sliceCountdown = (int) (sampleRate * 0.001 * b.gapMs * (0.82 + 0.72 * random.nextFloat()));

        ++met.slices;
        met.reversedSlices += sliceDirection < 0 ? 1 : 0;
        met.retunedSlices += sliceRatio != 1.0f ? 1 : 0;
    }

    void startLoop (const Block& b)
    {
        const auto c = b.micC;

        // If a loop was already playing, it is kept as previous and crossfaded out over
        // fadeSeconds, capped at 0.2 s.
        if (loopLength >= 1)
        {
            previous = { loopStart, loopLength, loopRatio, loopReversed };
            const auto f = (int) (sampleRate * b.fadeSeconds);
            fadeLength = f >= 1 ? std::min ((int) (sampleRate * 0.2), f) : 1;
            fadePosition = 0;
            ++met.fades;
        }

        double factor = 1.0;
        const auto r1 = random.nextFloat();
        if (r1 < 0.06 + 0.16 * c)
            factor = 0.5;
        else if (r1 > 0.96 - 0.1 * c)
            factor = 2.0;
        else if (c > 0.9)
            factor = random.nextFloat() < 0.05 ? 0.25 : 1.0;

        const auto length = (int) std::nearbyint (factor * b.baseLength);
        // The length is limited to 192–size/3. The loop begins loopLength samples behind the write
        // point, so it replays the most recent audio.
        loopLength = length < 192 ? 192 : std::min (size / 3, length);
        loopStart = wrap (writeIndex - loopLength, size);
        loopRepeats = b.repeatBase + random.nextInt (b.repeatSpread + 1);
        loopRatio = (float) pickRatio (0.58 - 0.18 * clamp01 (c), c > 0.58 && clamp01 (c) > 0.45);
        if (c > 0.94 && random.nextFloat() < 0.025)
            loopRatio = random.nextBool() ? 2.0f : 0.5f;

        loopReversed = c > 0.5 && random.nextFloat() < 0.025 + 0.12 * c;
        loopSilentFirst = c > 0.45 && random.nextFloat() < 0.025 + 0.075 * c;
        loopLayers[0] = c > 0.3 && random.nextFloat() < 0.22 + 0.24 * c;
        loopLayers[1] = c > 0.48 && random.nextFloat() < 0.12 + 0.24 * c;
        loopLayers[2] = c > 0.86 && random.nextFloat() < 0.025 + 0.08 * c;

        const auto ra = random.nextFloat(), rb = random.nextFloat();
        // The right channel's extra read is offset by a random fraction of the loop, up to ±(0.018
        // + 0.095·micC).
        stereoOffset = (float) ((0.018 + 0.095 * c) * (2.0 * ra - 1.0));
        tapOffset[0] = (float) (loopLength * (0.1 + 0.24 * rb));

        const double tapScale[4] { 0.72, 0.82, 0.92, 1.02 };
        for (int k = 0; k < 4; ++k)
        {
            if (k >= 1)
                tapOffset[(size_t) k] = (float) (loopLength * (0.1 + 0.24 * random.nextFloat()));
            const auto scaled = clamp01 (tapScale[k] * c);
            tapRatio[(size_t) k] = (float) pickRatio (0.58 - 0.18 * scaled, c > 0.72 && scaled > 0.45);
            // At high micC, each tap has a small chance of reversing its ratio.
            if (c > 0.9 && random.nextFloat() < 0.055)
                tapRatio[(size_t) k] = -tapRatio[(size_t) k];
        }

        ++met.loops;
        met.reversedLoops += loopReversed ? 1 : 0;
        met.layeredLoops += loopLayers[0] || loopLayers[1] || loopLayers[2] ? 1 : 0;
        met.silentFirstLoops += loopSilentFirst ? 1 : 0;
        met.retunedLoops += loopRatio != 1.0f ? 1 : 0;
    }

    double loopChannel (const Block& b, int c, bool stereo, double x, double y, int L,
                        double loopGain, double cloudNow, double tailGain)
    {
        auto& ring = capture[(size_t) c];
        const auto length = (float) L, start = (float) loopStart;

        // The position within the loop at loopRatio, mirrored when the loop is reversed.
        auto o = std::fmod (loopRatio * (float) loopPosition, length);
        if (loopReversed)
            o = (length - 1.0f) - o;

        const float speeds[3] { 0.5f, 2.0f, 4.0f };
        auto loop = read (ring, o + start);
        double weights = 1.0;
        int layers = 0;
        for (int k = 0; k < 3; ++k)
            if (loopLayers[k])
            {
                loop += b.layerWeight[(size_t) k] * read (ring, std::fmod (speeds[k] * o, length) + start);
                weights += b.layerWeight[(size_t) k];
                ++layers;
            }
        // The weights are normalised: one layer of weight 0.5 divides the sum by 1.5.
        loop /= std::max (weights, 1.0);

        const bool right = stereo && c == 1;
        if (right && b.micC > 0.3)
            loop = 0.74 * loop + 0.26 * read (ring, std::fmod (o + stereoOffset * length + length, length) + start);

        if (fadeLength >= 1 && fadePosition < fadeLength && previous.length >= 2)
        {
            const auto previousLength = (float) previous.length;
            // Maps the current position onto the previous loop's own length and ratio, so both
            // loops stay aligned through the crossfade.
            auto q = std::fmod ((float) loopPosition / std::max (length, 1.0f) * previousLength * previous.ratio, previousLength);
            if (previous.reversed)
                q = (previousLength - 1.0f) - q;
            const auto theta = clamp01 ((double) fadePosition / fadeLength) * halfPi;
            // An equal-power crossfade: the sine and cosine of 0..π/2 from the previous loop into
            // the new one.
            loop = loop * std::sin (theta) + read (ring, q + (float) previous.start) * std::cos (theta);
        }

        const float rightShift[4] { 0.016f, 0.028f, 0.04f, 0.052f };
        double cloud = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            auto p = o * tapRatio[(size_t) k] + tapOffset[(size_t) k];
            if (right)
                p += length * rightShift[k];
            while (p < 0.0f)
                p += length;
            while (p >= length)
                p -= length;
            cloud += read (ring, p + start);
        }
        cloud /= 4.0;

        cloudSmooth[c] += (cloud - cloudSmooth[c]) * b.cloudSmoothing;
        const auto blend = b.cloudBlend * cloud + (1.0 - b.cloudBlend) * cloudSmooth[c];
        const auto other = stereo ? 1 - c : c;
        const auto feed = (1.0 - b.crossFeed) * blend + b.crossFeed * cloudFeedback[other];
        // The tanh bounds the cloud feedback below 1.62 in magnitude, while the cross term couples
        // the two channels.
        cloudFeedback[c] = 1.62 * std::tanh (0.46 * (0.72 * feed + b.selfFeed * cloudFeedback[c]));

        // More layers reduce the cloud, and tailGain lifts it near the loop's edges.
        const auto out = y + (loop - y) * loopGain + cloudNow * cloudFeedback[c] / (1.0 + 0.24 * layers) * tailGain;
        // Overwrites this sample's ring slot with the input mixed with a rewrite share of the
        // output, so later loops and slices pick up the processed sound.
        ring[(size_t) writeIndex] = (float) ((1.0 - b.rewrite) * x + b.rewrite * out);
        return out;
    }

    double sampleRate;
    juce::Random& random;
    int size;
    std::array<std::vector<float>, 2> capture;
    int writeIndex = 0;
    std::array<float, 3> ramps {};
    double grainPosition = 0.0;

    int sliceCountdown = 0, slicePosition = 0, sliceLength = 0, sliceStart = 0, sliceDirection = 1;
    float sliceRatio = 1.0f;

    struct Previous { int start = 0, length = 0; float ratio = 1.0f; bool reversed = false; };
    int loopPosition = 0, loopStart = 0, loopLength = 0, loopRepeat = 0, loopRepeats = 4;
    float loopRatio = 1.0f;
    bool loopReversed = false, loopSilentFirst = false;
    // The first layer is on before any loop has been drawn.
    bool loopLayers[3] { true, false, false };
    Previous previous;
    int fadePosition = 0, fadeLength = 0;
    float stereoOffset = 0.0f;
    std::array<float, 4> tapOffset {}, tapRatio { 1.0f, 1.5f, 0.75f, 0.5f };
    double cloudFeedback[2] {}, cloudSmooth[2] {};

    Coverage met;
};
