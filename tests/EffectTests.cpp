/*
 * Tests the effects stage (reverse grain, glitch and micro loop) through its helper functions,
 * through fixed worked numbers, and against a reference pass written out from its definitions.
 * EffectControls is the tests' view of the controls. valuesFor turns it into the product's settled
 * block values, and referenceValuesFor turns it into the reference's values, so both sides hear
 * the same settings. EffectsFixture owns a seeded generator and a prepared SpecialEffects whose
 * ramps start from the given controls. Tests that compare random outcomes copy or reseed
 * generators so that each draw can be matched one for one.
 */
#include "TestHelpers.h"
#include "reference/ReferenceEffects.h"
#include "dsp/EffectShared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace testing_support;

namespace
{
    // Tests build this by aggregate initialisation, so field order matters: the three switches,
    // then the three amounts, then effort and motion. For example { true, false, false, 1.0f,
    // 0.0f, 0.0f, 1.0f, 0.5f } is reverse on, reverseAmount 1, glitch and micro amounts 0, effort
    // 1 and motion 0.5.
    struct EffectControls
    {
        bool reverse = false, glitch = false, micro = false;
        float reverseAmount = 0.26f, glitchAmount = 0.18f, microAmount = 0.24f;
        float effort = 0.37f, motion = 0.42f;
    };

    // Every field is written into the snapshot, with switches as 1 or 0. The snapshot's other
    // fields keep whatever settledValues gives them.
    BlockValues valuesFor (const EffectControls& e)
    {
        return settledValues ([&] (ControlSnapshot& s)
        {
            s.effort = e.effort;
            s.motion = e.motion;
            s.reverseGrain = e.reverse ? 1.0f : 0.0f;
            s.glitch = e.glitch ? 1.0f : 0.0f;
            s.microLoop = e.micro ? 1.0f : 0.0f;
            s.reverseAmount = e.reverseAmount;
            s.glitchAmount = e.glitchAmount;
            s.microAmount = e.microAmount;
        });
    }

    // The same controls as the reference reads them.
    reference::Values referenceValuesFor (const EffectControls& e)
    {
        // A default reference::Controls supplies space, glue, width, output and mix, and character
        // and focus are fixed at warm and body. Only the fields EffectControls carries can differ
        // from the reference's defaults.
        const reference::Controls defaults;
        return { e.effort, e.motion, defaults["space"], defaults["glue"], defaults["width"], defaults["output"], defaults["mix"],
                 e.reverseAmount, e.glitchAmount, e.microAmount, reference::warm, reference::body, e.reverse, e.glitch, e.micro };
    }

    // The effects stage alone, with its own seeded generator.
    struct EffectsFixture
    {
        // Prepares for blocks of up to 512 samples on 2 channels, then starts the ramps from the
        // start controls. An effect that is on here begins at ramp 1, as
        // RampsTake35MillisecondsAndStartOnWhenOnAtPlayback checks.
        explicit EffectsFixture (const EffectControls& startControls, double rate = 48000.0, juce::int64 seed = 42)
            : random (seed), sampleRate (rate)
        {
            effects.prepare ({ sampleRate, 512, 2 });
            effects.startRamps (valuesFor (startControls));
        }

        // Settings are rebuilt on every call from the controls, the rate, the tempo and the
        // effect's current capture size. A control change therefore applies from the next block
        // on.
        void run (juce::AudioBuffer<float>& buffer, const EffectControls& controls, double bpm = 120.0)
        {
            effects.process (buffer, SpecialEffects::settingsFor (valuesFor (controls), sampleRate, bpm, effects.getCaptureSize()));
        }

        // Feeds numSamples of silence in blocks of blockSize and shortens the last block. For
        // example, 840 samples in blocks of 512 run as 512 then 328.
        void runSilence (int numSamples, const EffectControls& controls, int blockSize = 512)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int done = 0; done < numSamples; done += blockSize)
            {
                // With keepExistingContent false, the resized buffer's samples are not kept, so
                // the clear that follows is needed. avoidReallocating keeps the original
                // allocation.
                buffer.setSize (2, std::min (blockSize, numSamples - done), false, false, true);
                buffer.clear();
                run (buffer, controls);
            }
        }

        juce::Random random;
        double sampleRate;
        // Declared after random, so random is constructed before the effect that is built from it.
        SpecialEffects effects { random };
    };
}

// amountCurve meets its joints (0→0, 0.6→0.48, 0.85→0.74, 1→1) and clamps inputs outside 0..1, so
// -1 gives 0 and 3 gives 1.
TEST (SpecialEffects, AmountCurveHitsItsJoints)
{
    struct Case { float amount, curve; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.6f, 0.48f }, Case { 0.85f, 0.74f }, Case { 1.0f, 1.0f },
                           Case { -1.0f, 0.0f }, Case { 3.0f, 1.0f } })
        EXPECT_NEAR (amountCurve (c.amount), c.curve, 1e-5f) << c.amount;

    // Checks the curve never falls between neighbouring steps of 0.01. The first comparison is
    // 0.01 against roughly 0.
    for (float a = 0.01f; a <= 1.0f; a += 0.01f)
        EXPECT_GE (amountCurve (a), amountCurve (a - 0.01f));
}

// With a stay chance of 0.4, the twin's first float sets the bands. Below 0.4 stays at 1, below
// 0.72 gives a fifth, below 0.84 a fourth, below 0.96 an octave only when wide, and anything
// higher stays at 1.
TEST (SpecialEffects, PickRatioFollowsItsFirstDraw)
{
    // A twin generator with the same seed shows which draw decided each outcome.
    const std::set<float> fifths { 1.5f, 2.0f / 3.0f }, fourths { 4.0f / 3.0f, 0.75f }, octaves { 2.0f, 0.5f };
    std::set<float> seen;

    juce::Random seeds (77);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Each trial takes a new seed from generator 77 and runs both the narrow and the wide case
        // from that same seed.
        const auto seed = seeds.nextInt64();
        for (const bool wide : { false, true })
        {
            juce::Random random (seed), twin (seed);
            const auto ratio = pickRatio (random, 0.4f, wide);
            const auto r = twin.nextFloat();
            seen.insert (ratio);

            if (r < 0.4f)              EXPECT_EQ (ratio, 1.0f);
            else if (r < 0.72f)        EXPECT_TRUE (fifths.count (ratio)) << ratio;
            else if (r < 0.84f)        EXPECT_TRUE (fourths.count (ratio)) << ratio;
            else if (r < 0.96f && wide) EXPECT_TRUE (octaves.count (ratio)) << ratio;
            else                       EXPECT_EQ (ratio, 1.0f);

            // One draw for "stay at 1", two for an interval.
            const bool interval = ratio != 1.0f;
            // The twin consumes the extra value an interval needs. Equal next ints then show
            // pickRatio drew exactly as many values as the twin did.
            if (interval)
                twin.nextBool();
            EXPECT_EQ (random.nextInt(), twin.nextInt());
        }
    }

    // Across 2000 seeds and both widths, all seven ratios appear, so every band is reached.
    EXPECT_EQ (seen, (std::set<float> { 1.0f, 1.5f, 2.0f / 3.0f, 4.0f / 3.0f, 0.75f, 2.0f, 0.5f }));
}

TEST (SpecialEffects, RingReadsInterpolateAcrossTheSeamAndLanesMatchSingleReads)
{
    constexpr int size = 8;
    // writeRing keeps slot size as a copy of slot 0. Interpolation between the last slot and the
    // first can then read slot size without wrapping.
    float ring[size + 1] {};
    for (int i = 0; i < size; ++i)
        writeRing (ring, size, i, (float) (i + 1));
    EXPECT_EQ (ring[size], 1.0f);                        // the copy of the first sample
    writeRing (ring, size, 0, 10.0f);
    EXPECT_EQ (ring[size], 10.0f);

    // 7.5 lies between slot 7 (holding 8) and the copy of slot 0 (holding 10), giving 9.
    EXPECT_FLOAT_EQ (readRing (ring, size, 7.5f), 0.5f * (8.0f + 10.0f));
    // -0.25 wraps to 7.75: 8 + 0.75 × (10 − 8) = 9.5.
    EXPECT_FLOAT_EQ (readRing (ring, size, -0.25f), 8.0f + 0.75f * 2.0f);
    // 17 wraps by two lengths to 1, and slot 1 holds 2.
    EXPECT_FLOAT_EQ (readRing (ring, size, 17.0f), 2.0f);

    // The lanes cover a negative position, just below zero, zero, the seam and a point almost
    // three lengths on. The four-lane read must equal readRing exactly in each lane.
    const FloatLanes positions[] { { -13.7f, -0.0001f, 0.0f, 3.25f }, { 7.999f, 8.0f, 15.5f, 23.9f } };
    for (const auto& q : positions)
    {
        const auto lanes = readLanes (ring, locateLanes (size, q));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (lanes[lane], readRing (ring, size, q[lane])) << q[lane];
    }

    // Positions forward of a point in the ring, up to two lengths on, by the short form.
    for (const FloatLanes q : { FloatLanes { 0.0f, 0.5f, 7.999f, 8.0f }, FloatLanes { 8.25f, 12.0f, 15.5f, 15.9999f } })
    {
        // For positions in [0, 2 × size), the forward-only locator must give the same index and
        // fraction as the general one.
        const auto general = locateLanes (size, q), forward = locateForwardLanes (size, q);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ (forward.index[lane], general.index[lane]) << q[lane];
            EXPECT_EQ (forward.fraction[lane], general.fraction[lane]) << q[lane];
        }
    }
}

// At reverseAmount 0 and motion 0 the grain is 0.173 s; with both at 1 it is 0.093 s.
TEST (SpecialEffects, GrainLengthAtItsExtremes)
{
    EffectControls slow { true, false, false, 0.0f, 0.18f, 0.24f, 0.37f, 0.0f };
    EffectControls fast { true, false, false, 1.0f, 0.18f, 0.24f, 0.37f, 1.0f };
    EXPECT_EQ (SpecialEffects::settingsFor (valuesFor (slow), 48000.0, 120.0, 96000).grainLength, (int) (48000.0 * 0.173));
    EXPECT_EQ (SpecialEffects::settingsFor (valuesFor (fast), 48000.0, 120.0, 96000).grainLength, (int) (48000.0 * 0.093));
    // At 1000 Hz with a capture of 4096, the grain is 256 samples, not the 93 that 0.093 s would
    // give.
    EXPECT_EQ (SpecialEffects::settingsFor (valuesFor (fast), 1000.0, 120.0, 4096).grainLength, 256);
}

TEST (SpecialEffects, ReverseGrainPlaysTheRecordingBackwards)
{
    EffectControls controls { true, false, false, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f };
    EffectsFixture fixture (controls);
    const auto grain = SpecialEffects::settingsFor (valuesFor (controls), 48000.0, 120.0, fixture.effects.getCaptureSize()).grainLength;

    // Two impulses in the first grain come out in the second grain, in reverse order.
    juce::AudioBuffer<float> buffer (1, 2 * grain);
    buffer.clear();
    // Impulses of 1.0 at sample 10 and 0.5 at sample 30 go into a one-channel buffer two grains
    // long.
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (0, 30, 0.5f);
    fixture.run (buffer, controls);

    std::vector<int> heard;
    for (int i = grain; i < 2 * grain; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            heard.push_back (i - grain);

    // The second grain plays the first backwards: sample 30 is heard at grain − 31 and sample 10
    // at grain − 11. With a 4800-sample grain these are 4769 and 4789, and no other sample is
    // non-zero.
    EXPECT_EQ (heard, (std::vector<int> { grain - 31, grain - 11 }));
    // The 2:1 level of the input impulses is kept to within 10%.
    EXPECT_GT (buffer.getSample (0, grain + grain - 11), 2.0f * buffer.getSample (0, grain + grain - 31) * 0.9f);
}

TEST (SpecialEffects, WhileAllAreOffTheInputPassesAndIsStillRecorded)
{
    EffectControls off;
    EffectsFixture fixture (off);

    // Longer than the capture ring, so that recording wraps while idle.
    const auto idleLength = fixture.effects.getCaptureSize() + 4000;
    juce::AudioBuffer<float> block (2, 500), input (2, 500);
    for (int start = 0; start < idleLength; start += 500)
    {
        fillMusicLike (block, 48000.0, start);
        if (start + 500 == idleLength)
            for (int channel = 0; channel < 2; ++channel)
            {
                juce::FloatVectorOperations::clear (block.getWritePointer (channel), 500);
                block.setSample (channel, 400, 1.0f);   // 100 samples before the switch
            }
        // The input is copied before processing. memcmp then demands bit-exact pass-through, not
        // just closeness.
        input.makeCopyOf (block);
        fixture.run (block, off);
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (0, std::memcmp (block.getReadPointer (channel), input.getReadPointer (channel), 500 * sizeof (float)));
    }

    // The reverse grain then reads backwards from the switch: the impulse comes out 99 samples later.
    EffectControls reverse = off;
    reverse.reverse = true;
    reverse.reverseAmount = 1.0f;
    juce::AudioBuffer<float> silence (2, 200);
    silence.clear();
    fixture.run (silence, reverse);

    std::vector<int> heard;
    for (int i = 0; i < 200; ++i)
        if (silence.getSample (0, i) != 0.0f)
            heard.push_back (i);
    // Only channel 0 is checked, and exactly one of its 200 samples is non-zero.
    EXPECT_EQ (heard, std::vector<int> { 99 });
}

TEST (SpecialEffects, GlitchSchedulesAtOnceAfterBeingFullyOff)
{
    // Glitch is off, but glitchAmount is already 1 (the fifth field).
    EffectControls off { false, false, false, 0.26f, 1.0f };
    EffectControls on = off;
    on.glitch = true;
    EffectsFixture fixture (off);

    // After 1000 samples with glitch off, no slice is scheduled and the position stays 0.
    fixture.runSilence (1000, off);
    EXPECT_EQ (fixture.effects.getGlitchSlicePosition(), 0);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    fixture.run (one, on);
    EXPECT_EQ (fixture.effects.getGlitchSlicePosition(), 2);   // scheduled and already playing
    // The first slice is at least 96 samples long.
    EXPECT_GE (fixture.effects.getGlitchSliceLength(), 96);
}

TEST (SpecialEffects, GlitchSlicesAndGapsStayInTheirRangesAtFullAmount)
{
    EffectControls controls { false, true, false, 0.26f, 1.0f };
    EffectsFixture fixture (controls, 48000.0, 7);
    // The gap is 115 ms, or 5520 samples at 48 per ms. The countdown must fall between 0.82 and
    // 1.54 times that, which is 4526 to 8500 samples.
    const auto gapMs = 760.0 - 645.0;

    juce::AudioBuffer<float> block (2, 32);
    int events = 0, reversed = 0, lastPosition = 0;
    std::set<float> ratios;

    while (events < 400)
    {
        block.clear();
        fixture.run (block, controls);
        const auto position = fixture.effects.getGlitchSlicePosition();

        // A new slice shows as a position of 2 to 33 after a 32-sample block, either where the
        // last block had none or where the position fell, meaning a restart.
        if (position >= 2 && position <= 33 && (lastPosition == 0 || position < lastPosition))
        {
            ++events;
            const auto length = fixture.effects.getGlitchSliceLength();
            const auto countdown = fixture.effects.getGlitchCountdown();
            // Slice lengths lie between 1056 and 3456 samples, which is 22 to 72 ms at 48 kHz.
            ASSERT_GE (length, 1056);
            ASSERT_LE (length, 3456);
            ASSERT_GE (countdown, (int) (48.0 * gapMs * 0.82));
            ASSERT_LE (countdown, (int) (48.0 * gapMs * 1.54));
            reversed += fixture.effects.getGlitchDirection() < 0 ? 1 : 0;
            ratios.insert (fixture.effects.getGlitchRatio());
        }
        lastPosition = position;
    }

    // About 29% of 400 slices play reversed, within ±7%. An octave ratio must appear, which
    // pickRatio gives only in its wide form.
    EXPECT_NEAR (reversed / 400.0, 0.29, 0.07);
    EXPECT_TRUE (ratios.count (2.0f) || ratios.count (0.5f));
}

TEST (SpecialEffects, GlitchAtAmountZeroIsSilentAndSchedulesNothing)
{
    // Glitch is on at amount 0: nothing is scheduled, and channel 1 passes unchanged sample for
    // sample.
    EffectControls controls { false, true, false, 0.26f, 0.0f };
    EffectsFixture fixture (controls);
    juce::AudioBuffer<float> buffer (2, 4096), input (2, 4096);
    fillMusicLike (buffer, 48000.0);
    input.makeCopyOf (buffer);
    fixture.run (buffer, controls);

    EXPECT_EQ (fixture.effects.getGlitchSlicePosition(), 0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
}

TEST (SpecialEffects, RampsTake35MillisecondsAndStartOnWhenOnAtPlayback)
{
    EffectControls off;
    EffectControls allOn { true, true, true };
    EffectsFixture fromOff (off);
    EXPECT_EQ (fromOff.effects.getRamp (0), 0.0f);

    // 35 ms at 48 kHz is 1680 samples, so after 840 samples each ramp is at 0.5.
    fromOff.runSilence (840, allOn);
    for (int effect = 0; effect < 3; ++effect)
        EXPECT_NEAR (fromOff.effects.getRamp (effect), 0.5f, 1e-3f);
    // 840 + 838 = 1678 samples leaves the ramp just short of 1.
    fromOff.runSilence (838, allOn);
    EXPECT_LT (fromOff.effects.getRamp (1), 1.0f);
    fromOff.runSilence (3, allOn);   // 1680 steps of 1/1680 add up to a hair below 1
    EXPECT_EQ (fromOff.effects.getRamp (1), 1.0f);

    // Starting with every effect on puts every ramp at 1 before any audio.
    EffectsFixture fromOn (allOn);
    for (int effect = 0; effect < 3; ++effect)
        EXPECT_EQ (fromOn.effects.getRamp (effect), 1.0f);
}

TEST (MicroLoop, BaseLengthFollowsAmountAndTempo)
{
    struct Case { float amount; double bpm; int length; };
    // At 48 kHz and 120 BPM a beat is 24000 samples. Amounts 0.3, 0.6, 0.9 and 0.97 give one beat,
    // a half, a quarter and an eighth. At 300 BPM an eighth is 1200 samples, and at 1000 BPM the
    // length is still 1200, not 360.
    const Case cases[] = { { 0.3f, 120.0, 24000 }, { 0.6f, 120.0, 12000 }, { 0.9f, 120.0, 6000 }, { 0.97f, 120.0, 3000 },
                           { 0.3f, 240.0, 12000 }, { 0.3f, 60.0, 24000 },   // a 2 s beat is held to a quarter of the ring
                           { 0.97f, 300.0, 1200 }, { 0.97f, 1000.0, 1200 } };

    for (const auto& c : cases)
    {
        EffectControls controls;
        controls.microAmount = c.amount;
        EXPECT_EQ (MicroLoop::settingsFor (valuesFor (controls), 48000.0, c.bpm, 96000).baseLength, c.length)
            << c.amount << " @ " << c.bpm;
    }
}

TEST (MicroLoop, HostTempoReachesTheLoopThroughThePlayHead)
{
    // At 300 BPM a loop event repeats a 9600-sample slice instead of 24000.
    auto processor = std::make_unique<OrlaventAudioProcessor>();
    // With microLoop on, one block under a 300 BPM play head makes getHostBpm report that tempo.
    // At the default amount this gives one 9600-sample beat.
    setPlain (*processor, "microLoop", 1.0f);
    processor->prepareToPlay (48000.0, 512);
    TempoPlayHead playHead;
    playHead.bpm = 300.0;
    processor->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 512);
    fillMusicLike (buffer, 48000.0);
    process (*processor, buffer);
    // The play head is a local destroyed before the processor, so it is detached first and the
    // processor is left holding no pointer to it.
    processor->setPlayHead (nullptr);

    EffectControls controls;
    controls.micro = true;
    EXPECT_EQ (MicroLoop::settingsFor (valuesFor (controls), 48000.0, processor->getHostBpm(), 96000).baseLength, 9600);
}

TEST (MicroLoop, NoCloudTailAtLowAmounts)
{
    for (const float amount : { 0.0f, 0.1f, 0.24f })
    {
        EffectControls controls;
        controls.microAmount = amount;
        const auto s = MicroLoop::settingsFor (valuesFor (controls), 48000.0, 120.0, 96000);
        // For amounts up to 0.24, micC stays at or below 0.18 and no cloud is mixed in.
        ASSERT_LE (s.micC, 0.18f);
        EXPECT_EQ (s.cloudLevel, 0.0f) << amount;
    }
}

TEST (MicroLoop, ALoopDrawnAfterAQuickRestartIsReadWhereItLies)
{
    // Switched off at the start of a loop and on again: the next loop starts
    // at the same position (often with the same length) and must be read
    // where it lies, not where the last one did. A fresh loop drawing the
    // same one tells where that is.
    EffectControls controls;
    controls.microAmount = 1.0f;
    const auto settings = MicroLoop::settingsFor (valuesFor (controls), 48000.0, 120.0, 96000);

    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        juce::Random random (seed);
        MicroLoop restarted;
        // Schedules a loop at position 50000 in a 96000-sample ring, with level 1.
        restarted.schedule (settings, random, 48000.0, 50000, 96000, 1.0f);
        auto cloud = restarted.takeCloud();
        restarted.advanceLoop (restarted.sampleValues (settings, 1.0f, 1.0f, 96000), 1.0f, cloud);
        restarted.advanceLoop (restarted.sampleValues (settings, 0.0f, 0.0f, 96000), 0.0f, cloud);   // faded out: back to the start

        // The copy holds the generator's state, so the fresh loop draws the same loop as the
        // restarted one's second schedule.
        auto twin = random;
        MicroLoop fresh;
        restarted.schedule (settings, random, 48000.0, 60000, 96000, 1.0f);
        fresh.schedule (settings, twin, 48000.0, 60000, 96000, 1.0f);

        const auto heard = restarted.sampleValues (settings, 1.0f, 1.0f, 96000);
        const auto expected = fresh.sampleValues (settings, 1.0f, 1.0f, 96000);
        // The main read, the stereo read and all four taps must point where the fresh loop points.
        EXPECT_EQ (restarted.loopPoint (heard).index, fresh.loopPoint (expected).index) << seed;
        EXPECT_EQ (restarted.stereoPoint (heard).index, fresh.stereoPoint (expected).index) << seed;
        for (int tap = 0; tap < 4; ++tap)
            EXPECT_EQ (restarted.tapPoints (heard, 0).index[tap], fresh.tapPoints (expected, 0).index[tap]) << seed << ", tap " << tap;
    }
}

TEST (MicroLoop, AnAmountMovedMidLoopShapesTheNextSample)
{
    // The amount changes between two blocks while a loop plays: from the next
    // sample on, the loop fades at its ends as the new amount says, exactly
    // as for a loop that heard the new amount all along.
    EffectControls controls;
    controls.microAmount = 1.0f;
    const auto before = MicroLoop::settingsFor (valuesFor (controls), 48000.0, 120.0, 96000);
    controls.microAmount = 0.6f;
    const auto after = MicroLoop::settingsFor (valuesFor (controls), 48000.0, 120.0, 96000);

    for (juce::int64 seed = 1; seed <= 10; ++seed)
    {
        juce::Random random (seed);
        auto twin = random;
        MicroLoop moved, steady;
        moved.schedule (before, random, 48000.0, 50000, 96000, 1.0f);
        steady.schedule (before, twin, 48000.0, 50000, 96000, 1.0f);

        auto movedCloud = moved.takeCloud();
        auto steadyCloud = steady.takeCloud();
        moved.advanceLoop (moved.sampleValues (before, 1.0f, 1.0f, 96000), 1.0f, movedCloud);
        // The steady loop advances its first sample with the new settings and the moved loop with
        // the old ones. Both then sample with the new settings, and their gains must match.
        steady.advanceLoop (steady.sampleValues (after, 1.0f, 1.0f, 96000), 1.0f, steadyCloud);

        const auto heard = moved.sampleValues (after, 1.0f, 1.0f, 96000);
        const auto expected = steady.sampleValues (after, 1.0f, 1.0f, 96000);
        EXPECT_EQ (heard.loopGain, expected.loopGain) << seed;
        EXPECT_EQ (heard.cloudGain, expected.cloudGain) << seed;
    }
}

TEST (MicroLoop, SilentFirstPassIsHeardFromTheSecondPass)
{
    EffectControls controls;
    controls.microAmount = 0.9f;
    const auto settings = MicroLoop::settingsFor (valuesFor (controls), 48000.0, 120.0, 96000);

    // Scans seeds 1 to 499 for a loop that is silent on its first pass. The first one found is
    // checked and the test returns; with none, it fails.
    for (juce::int64 seed = 1; seed < 500; ++seed)
    {
        juce::Random random (seed);
        MicroLoop loop;
        loop.schedule (settings, random, 48000.0, 50000, 96000, 1.0f);
        if (! loop.isSilentFirst())
            continue;

        auto values = loop.sampleValues (settings, 1.0f, 1.0f, 96000);
        EXPECT_EQ (values.loopGain, 0.0f);
        auto cloud = loop.takeCloud();
        // Advancing a full working length finishes the silent pass. After that the flag is cleared
        // and the loop gain is above 0.
        for (int i = 0; i < values.workingLength; ++i)
            loop.advanceLoop (loop.sampleValues (settings, 1.0f, 1.0f, 96000), 1.0f, cloud);

        EXPECT_FALSE (loop.isSilentFirst());
        EXPECT_GT (loop.sampleValues (settings, 1.0f, 1.0f, 96000).loopGain, 0.0f);
        return;
    }
    FAIL() << "no seed gave a silent first pass";
}

TEST (MicroLoop, SwitchedOffLoopIsClearedWhenItsRampReachesZero)
{
    // Micro is on, with microAmount 1 and effort 1. 100 blocks of 480 samples is one second of
    // music.
    EffectControls on { false, false, true, 0.26f, 0.18f, 1.0f, 1.0f };
    EffectControls off = on;
    off.micro = false;
    EffectsFixture fixture (on);

    juce::AudioBuffer<float> buffer (2, 480);
    for (int b = 0; b < 100; ++b)
    {
        fillMusicLike (buffer, 48000.0, b * 480);
        fixture.run (buffer, on);
    }
    // A reference into the fixture's effect, read again after each block.
    const auto& loop = fixture.effects.getMicroLoop();
    EXPECT_GT (loop.getLoopLength(), 0);
    EXPECT_NE (loop.getCloudFeedback (0), 0.0f);

    // 35 ms is 1680 samples: three blocks still fade, the fourth reaches 0.
    for (int b = 0; b < 3; ++b)
    {
        fillMusicLike (buffer, 48000.0, b * 480);
        fixture.run (buffer, off);
        EXPECT_GT (fixture.effects.getRamp (2), 0.0f);
        EXPECT_GT (loop.getLoopLength(), 0);
    }
    // The fourth block makes 1920 samples, past 1680, so the ramp reaches 0. The loop, its fade
    // and its cloud state are then cleared.
    fixture.run (buffer, off);
    EXPECT_EQ (fixture.effects.getRamp (2), 0.0f);
    EXPECT_EQ (loop.getLoopLength(), 0);
    EXPECT_EQ (loop.getFadeLength(), 0);
    EXPECT_EQ (loop.getCloudFeedback (0), 0.0f);
    EXPECT_EQ (loop.getCloudSmooth (1), 0.0f);
}

TEST (SpecialEffects, AllEffectsStayFiniteAcrossRatesTemposAndBlockSizes)
{
    // Every effect and control is at full. Each rate and tempo pair runs 3 s of music in blocks of
    // 1 to 2048 samples.
    EffectControls full { true, true, true, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (const double bpm : { 30.0, 300.0 })
        {
            EffectsFixture fixture (full, rate, 3);
            juce::Random sizes (9);
            juce::int64 done = 0;
            while (done < (juce::int64) (rate * 3.0))
            {
                juce::AudioBuffer<float> buffer (2, 1 + sizes.nextInt (2048));
                fillMusicLike (buffer, rate, done);
                fixture.run (buffer, full, bpm);
                ASSERT_TRUE (allFinite (buffer)) << rate << " @ " << bpm;
                // Besides staying finite, no block's peak may exceed 8.
                ASSERT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 8.0f);
                done += buffer.getNumSamples();
            }
        }
}

TEST (SpecialEffects, FollowTheirDefinitionsEventForEvent)
{
    // The product against the pass written out from its definitions, same seed,
    // same music, blocks of any length: where slices and loops are taken from,
    // how they play (direction, speed, windows, edges, layers, the right
    // channel's offset, the cloud and its cross-feed), how many passes each
    // loop plays, what is written back into the capture, and how the loop
    // meets the dry signal.
    struct Case
    {
        const char* what;
        EffectControls controls;
        int channels;
        double seconds;
        juce::int64 seed;
        // Checked on the reference's coverage after the run, so a case that matches but never
        // reached its events still fails.
        std::function<bool (const ReferenceEffects::Coverage&)> metItsEvents;
    };

    const Case cases[] = {
        { "glitch at full amount", { false, true, false, 0.26f, 1.0f, 0.24f, 0.8f, 0.4f }, 2, 6.0, 5,
          [] (const auto& m) { return m.slices > 20 && m.reversedSlices > 0 && m.retunedSlices > 0; } },
        { "micro loop at full amount", { false, false, true, 0.26f, 0.18f, 1.0f, 0.9f, 0.4f }, 2, 12.0, 8,
          [] (const auto& m) { return m.loops > 20 && m.reversedLoops > 0 && m.layeredLoops > 0 && m.silentFirstLoops > 0 && m.fades > 0; } },
        { "micro loop, mono", { false, false, true, 0.26f, 0.18f, 0.7f, 0.6f, 0.4f }, 1, 8.0, 13,
          [] (const auto& m) { return m.loops > 5 && m.layeredLoops > 0; } },
        { "all three", { true, true, true, 0.8f, 0.5f, 0.88f, 0.7f, 0.1f }, 2, 6.0, 21,
          [] (const auto& m) { return m.slices > 5 && m.loops > 5; } },
    };

    for (const auto& c : cases)
    {
        const auto values = referenceValuesFor (c.controls);
        EffectsFixture fixture (c.controls, 48000.0, c.seed);
        // The product and the reference draw from generators with the same seed. Block sizes come
        // from a third generator on that seed.
        juce::Random referenceRandom (c.seed);
        ReferenceEffects reference (48000.0, referenceRandom, values);

        const auto total = (juce::int64) (c.seconds * 48000.0);
        juce::Random sizes (c.seed);

        for (juce::int64 done = 0; done < total;)
        {
            juce::AudioBuffer<float> buffer (c.channels, 1 + sizes.nextInt (700));
            fillMusicLike (buffer, 48000.0, done);
            // The copy is taken before processing. The reference processes it at 120 BPM, the
            // fixture's default tempo.
            auto expected = buffer;
            fixture.run (buffer, c.controls);
            reference.process (expected, values, 120.0);

            for (int channel = 0; channel < c.channels; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_NEAR (buffer.getSample (channel, i), expected.getSample (channel, i), 1e-4)
                        << c.what << ", channel " << channel << ", sample " << done + i;

            done += buffer.getNumSamples();
        }

        EXPECT_TRUE (c.metItsEvents (reference.coverage())) << c.what;
    }
}
