/*
 * Tests the later stages of the signal chain one by one, then the whole processor. The stages
 * covered are the glue compressor (its settings and its match with `juce::dsp::Compressor`),
 * stereo width, loudness match, peak guard, output gain and dry/wet mix. `valuesWith` builds
 * settled block values from five controls so each stage's settings can be checked in isolation.
 * `StagesInDocumentedOrder` rebuilds the chain from its stages and drives it as the block driver
 * does. It serves as a sample-exact oracle for `OrlaventAudioProcessor`. The other chain tests
 * cover mix at zero, every character and focus, non-finite input, and sample rates from 8 kHz up
 * to far beyond the supported maximum.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // Edits effort, glue, width, character and focus on a snapshot through `settledValues`, and
    // returns the values it yields. Character and focus are whole indices stored as floats, as the
    // snapshot holds them.
    BlockValues valuesWith (float effort, float glue, float width, int character, int focus)
    {
        return settledValues ([&] (ControlSnapshot& s)
        {
            s.effort = effort;
            s.glue = glue;
            s.width = width;
            s.character = (float) character;
            s.focus = (float) focus;
        });
    }
}

TEST (GlueCompressor, SettingsAtTheEndsOfGlue)
{
    // With glue at 0, the threshold is -5 dB, the ratio 1.05 and the release 190 ms. With glue and
    // effort at 1, they are -22 dB, 4.85 and 90 ms. Attack follows the focus: 38 ms for transient,
    // 10 ms for body, and 18 ms for air and full.
    const auto loose = GlueCompressor::settingsFor (valuesWith (0.5f, 0.0f, 1.0f, Characters::warm, Focuses::transient));
    EXPECT_NEAR (loose.thresholdDb, -5.0f, 1e-6f);
    EXPECT_NEAR (loose.ratio, 1.05f, 1e-6f);
    EXPECT_NEAR (loose.releaseMs, 190.0f, 1e-4f);
    EXPECT_EQ (loose.attackMs, 38.0f);

    const auto tight = GlueCompressor::settingsFor (valuesWith (1.0f, 1.0f, 1.0f, Characters::warm, Focuses::body));
    EXPECT_NEAR (tight.thresholdDb, -22.0f, 1e-5f);
    EXPECT_NEAR (tight.ratio, 4.85f, 1e-5f);
    EXPECT_NEAR (tight.releaseMs, 90.0f, 1e-4f);
    EXPECT_EQ (tight.attackMs, 10.0f);

    EXPECT_EQ (GlueCompressor::settingsFor (valuesWith (1.0f, 1.0f, 1.0f, Characters::warm, Focuses::air)).attackMs, 18.0f);
    EXPECT_EQ (GlueCompressor::settingsFor (valuesWith (1.0f, 1.0f, 1.0f, Characters::warm, Focuses::full)).attackMs, 18.0f);
}

TEST (GlueCompressor, SoundsLikeJuceCompressorToFloatRounding)
{
    // Stereo and mono, changing settings, block lengths that are no multiple
    // of the gain runs, and loud passages that keep the gain far below 1.
    for (const int channels : { 2, 1 })
    {
        GlueCompressor ours;
        juce::dsp::Compressor<float> reference;
        // The maximum block is 2000, above every block length the generator below makes, which
        // stay between 1 and 700.
        const juce::dsp::ProcessSpec spec { 48000.0, 2000, (juce::uint32) channels };
        ours.prepare (spec);
        reference.prepare (spec);

        // There are 120 blocks of length (b * 211) % 700 + 1. For example, b = 0 gives 1, b = 1
        // gives 212, and b = 4 gives 845 % 700 + 1 = 146. Every third block is made four times
        // louder in both buffers, so the gain is pushed well down.
        const auto drift = driftFromReference (channels, 48000.0, 120, [] (int b) { return (b * 211) % 700 + 1; },
                                               [&] (int b, juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& expected)
        {
            for (auto* buffer : { &block, &expected })
                buffer->applyGain (b % 3 == 0 ? 4.0f : 1.0f);
            // Effort steps through 0, 0.25, ... 1 with b % 5, and glue through sixths with b % 7.
            // Focus cycles through the four focuses with b % 4, so attack times change from block
            // to block.
            auto s = GlueCompressor::settingsFor (valuesWith ((float) (b % 5) / 4.0f, (float) (b % 7) / 6.0f, 1.0f,
                                                              Characters::warm, b % 4));
            // Now and then a release faster than the attack, which the settings never give.
            if (b % 10 == 9)
                std::swap (s.attackMs, s.releaseMs);
            // Both compressors receive the same settings before each block. The reference gets
            // them through its setters immediately before its own process call.
            ours.process (block, s);
            reference.setThreshold (s.thresholdDb);
            reference.setRatio (s.ratio);
            reference.setAttack (s.attackMs);
            reference.setRelease (s.releaseMs);
            juce::dsp::AudioBlock<float> referenceBlock (expected);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
        });

        // The ballistics' products and sums in another order than JUCE's
        // round differently, and the gain carries that: 2.2e-6 at most here
        // (0.00002 dB). A time or a threshold off by a hundredth gives far more.
        EXPECT_LT (drift.largestRelative, 5e-6f) << channels << " channels";
    }
}

TEST (StereoWidth, SideGainFollowsCharacterAndCollapsesAtZero)
{
    // Wide character at full effort and width 1 gives a side gain of 1.94. Width 1.1 gives exactly
    // 2.0, so the side gain is capped there. Deep at effort 0.3 gives 0.72. Warm passes the width
    // through as 1.5.
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (1.0f, 0.5f, 1.0f, Characters::wide, Focuses::body)), 1.94f, 1e-5f);
    EXPECT_EQ (StereoWidth::sideFor (valuesWith (1.0f, 0.5f, 1.1f, Characters::wide, Focuses::body)), 2.0f);
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (0.3f, 0.5f, 1.0f, Characters::deep, Focuses::body)), 0.72f, 1e-6f);
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (0.3f, 0.5f, 1.5f, Characters::warm, Focuses::body)), 1.5f, 1e-6f);

    juce::AudioBuffer<float> buffer (2, 64);
    fillMusicLike (buffer, 48000.0);
    // Width 0 gives a side gain of zero. Only the mid signal is then left, so the two channels
    // must come out identical, sample for sample.
    StereoWidth::process (buffer, StereoWidth::sideFor (valuesWith (0.5f, 0.5f, 0.0f, Characters::strange, Focuses::body)));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (LoudnessMatch, TargetIsLimitedAndGlides28PercentPerBlock)
{
    // The arguments are the dry level then the wet level. A dry/wet ratio of 2 is capped at 1.72,
    // and 0.1 is raised to 0.56. 0.75 lies inside the limits and passes through. Either level near
    // silence gives a neutral 1.
    EXPECT_FLOAT_EQ (LoudnessMatch::targetGain (0.5f, 0.25f), 1.72f);
    EXPECT_FLOAT_EQ (LoudnessMatch::targetGain (0.1f, 1.0f), 0.56f);
    EXPECT_FLOAT_EQ (LoudnessMatch::targetGain (0.3f, 0.4f), 0.75f);
    EXPECT_FLOAT_EQ (LoudnessMatch::targetGain (0.001f, 0.5f), 1.0f);    // near-silent dry
    EXPECT_FLOAT_EQ (LoudnessMatch::targetGain (0.5f, 0.00001f), 1.0f);  // near-silent wet

    LoudnessMatch match;
    juce::AudioBuffer<float> dry (2, 256), wet (2, 256);
    fill (dry, 0.5f);
    fill (wet, 0.25f);
    match.process (wet, dry);

    // The gain starts at 1 and moves 28% of the way to the 1.72 target in one block: 0.72 + 0.28 *
    // 1.72 = 1.2016.
    const auto next = 0.72f + 0.28f * 1.72f;
    EXPECT_FLOAT_EQ (match.currentGain(), next);
    EXPECT_NEAR (wet.getSample (0, 0), 0.25f, 1e-6f);               // the ramp starts at the old gain
    // The ramp is linear across the 256 samples. The last sample sits at 255/256 of the way from 1
    // to 1.2016, so it is 0.25 * 1.2008, about 0.3002.
    EXPECT_NEAR (wet.getSample (1, 255), 0.25f * (1.0f + (next - 1.0f) * 255.0f / 256.0f), 1e-5f);
}

TEST (PeakGuard, ScalesOnlyAboveItsCeiling)
{
    juce::AudioBuffer<float> loud (2, 8), quiet (2, 8);
    loud.clear();
    loud.setSample (1, 3, -2.2f);
    loud.setSample (0, 5, 1.0f);
    // The peak of 2.2 is brought down to the 1.1 ceiling. Every sample is scaled by the same 1.1 /
    // 2.2 = 0.5, so the 1.0 sample on the other channel becomes 0.5.
    PeakGuard::process (loud);
    EXPECT_FLOAT_EQ (loud.getSample (1, 3), -1.1f);
    EXPECT_FLOAT_EQ (loud.getSample (0, 5), 0.5f);

    fill (quiet, 1.05f);
    PeakGuard::process (quiet);
    // A peak of 1.05 is under the 1.1 ceiling and is left exactly as it was.
    EXPECT_FLOAT_EQ (quiet.getSample (0, 0), 1.05f);
}

TEST (OutputGain, AChangeGlidesLinearlyOverTheBlockFromTheLastGain)
{
    struct Case { float fromDb, toDb; int blockSize; };
    // The cases cover a rise, a fall, a seven-sample block and an unchanged gain. They check the
    // ramp for odd block sizes and for no change at all.
    const Case cases[] = { { 0.0f, 6.0f, 512 }, { 6.0f, -24.0f, 100 }, { -12.5f, 24.0f, 7 }, { 3.0f, 3.0f, 64 } };

    const auto gainOf = [] (double db) { return std::pow (10.0, db / 20.0); };

    for (const auto& c : cases)
    {
        OutputGain gain;
        gain.jumpTo (c.fromDb);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        fill (buffer, 1.0f);
        gain.process (buffer, c.toDb);

        const auto from = gainOf (c.fromDb), to = gainOf (c.toDb);
        for (int i = 0; i < c.blockSize; ++i)
        {
            // The ramp is linear in gain, not in decibels. Sample i is at i/N of the way from the
            // old gain to the new one, so the block ends one step short of the target. From 0 to 6
            // dB over 512 samples, gain runs from 1 towards 1.9953, and sample 256 is about
            // 1.4976.
            const auto expected = from + (to - from) * i / c.blockSize;
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_NEAR (buffer.getSample (channel, i), expected, 1e-4 * std::max (from, to)) << c.fromDb << " -> " << c.toDb << ", " << i;
        }

        // The next block starts where this one aimed.
        fill (buffer, 1.0f);
        // A second block at the same setting must hold the target gain from its first sample to
        // its last, with no ramp left over.
        gain.process (buffer, c.toDb);
        EXPECT_NEAR (buffer.getSample (1, 0), to, 2e-6 * to);
        EXPECT_NEAR (buffer.getSample (0, c.blockSize - 1), to, 2e-6 * to);
    }
}

TEST (DryWetMix, EndsGiveDryOrWetExactly)
{
    juce::AudioBuffer<float> dry (2, 32), wet (2, 32);
    fillMusicLike (dry, 48000.0);
    fill (wet, 0.3f);

    auto mixed = wet;
    // At mix 0 the result must equal the dry input exactly, and at mix 1 the wet input exactly,
    // with no rounding from the blend.
    DryWetMix::process (mixed, dry, 0.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (mixed.getSample (1, i), dry.getSample (1, i));

    mixed = wet;
    DryWetMix::process (mixed, dry, 1.0f);
    EXPECT_EQ (mixed.getSample (0, 7), 0.3f);
}

namespace
{
    // The chain built from its stages in the documented order, driven as the
    // block driver drives it: the oracle for the order the processor runs them in.
    struct StagesInDocumentedOrder
    {
        // The shaper and the special effects are both constructed with this one generator, seeded
        // 1234. The test seeds the processor with the same value before comparing outputs sample
        // for sample.
        juce::Random random { 1234 };
        CharacterShaper shaper { random };
        ToneFilters toneFilters;
        MotionChorus chorus;
        CharacterEcho echo;
        SpaceReverb reverb;
        FocusEmphasis focus;
        SpecialEffects effects { random };
        GlueCompressor glue;
        LoudnessMatch loudness;
        OutputGain outputGain;
        ModeCrossfade crossfade;
        SmoothedControls smoothed;
        // These hold the previous block's character and focus; a change in either starts the
        // cross-fade. `prepare` overwrites the -1 values, so the first block starts none.
        int lastCharacter = -1, lastFocus = -1;
        double sampleRate = 48000.0;

        // Smoothing jumps straight to the snapshot and the output gain to its level in dB, so the
        // first block neither glides nor ramps. The effect ramps start from the same values.
        void prepare (const ControlSnapshot& snapshot, int blockSize)
        {
            const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
            chorus.prepare (spec);
            toneFilters.prepare (spec);
            glue.prepare (spec);
            echo.prepare (spec);
            reverb.prepare (spec);
            crossfade.prepare (spec);
            smoothed.jumpTo (snapshot);
            const auto values = BlockValues::from (smoothed, snapshot);
            outputGain.jumpTo (values.outputDb);
            lastCharacter = values.character;
            lastFocus = values.focus;
            effects.prepare (spec);
            effects.startRamps (values);
        }

        void process (juce::AudioBuffer<float>& buffer, const ControlSnapshot& snapshot)
        {
            juce::ScopedNoDenormals noDenormals;
            // The copy taken before any stage runs is the input for both the loudness match and
            // the dry/wet mix.
            const juce::AudioBuffer<float> dry (buffer);
            // The smoothed controls glide by this block's length before the block's values are
            // read. Stage settings therefore follow the glide, not the raw snapshot.
            smoothed.glide (snapshot, buffer.getNumSamples(), sampleRate);
            const auto v = BlockValues::from (smoothed, snapshot);

            if (v.character != lastCharacter || v.focus != lastFocus)
                crossfade.start (sampleRate);
            lastCharacter = v.character;
            lastFocus = v.focus;

            shaper.process (buffer, CharacterShaper::settingsFor (v, sampleRate));
            toneFilters.process (buffer, ToneFilters::settingsFor (v));
            chorus.process (buffer, MotionChorus::settingsFor (v));
            // The echo runs only when its settings come back non-empty; otherwise the buffer
            // passes that stage untouched.
            if (const auto echoSettings = CharacterEcho::settingsFor (v))
                echo.process (buffer, *echoSettings);
            reverb.process (buffer, SpaceReverb::settingsFor (v));
            focus.process (buffer, FocusEmphasis::settingsFor (v, sampleRate));
            effects.process (buffer, SpecialEffects::settingsFor (v, sampleRate, 120.0, effects.getCaptureSize()));
            glue.process (buffer, GlueCompressor::settingsFor (v));
            StereoWidth::process (buffer, StereoWidth::sideFor (v));
            // Loudness is matched against the unprocessed copy before the peak guard, output gain
            // and mix. So the mix blends a level-matched wet signal with the dry one.
            loudness.process (buffer, dry);
            PeakGuard::process (buffer);
            outputGain.process (buffer, v.outputDb);
            DryWetMix::process (buffer, dry, v.mix);
            crossfade.process (buffer);
        }
    };
}

TEST (SignalChain, StagesRunInTheirDocumentedOrder)
{
    // Every stage on and doing something: an echo character, a focus that
    // filters, effects at work, a loud input for the peak guard, mix below 1,
    // and a change of character for the cross-fade. Any two stages swapped
    // change the output.
    constexpr int blockSize = 256;
    // Every stage is made to act here: effects switched on, mix below 1, output raised 9 dB and
    // width above 1. The input is also made 2.5 times louder below.
    const std::pair<const char*, float> settings[] { { "effort", 0.9f }, { "character", 2.0f }, { "focus", 0.0f },
                                                     { "space", 0.7f }, { "width", 1.7f }, { "output", 9.0f }, { "mix", 0.8f },
                                                     { "reverseGrain", 1.0f }, { "glitch", 1.0f }, { "microLoop", 1.0f },
                                                     { "glitchAmount", 0.9f }, { "microAmount", 0.7f } };

    auto processor = std::make_unique<OrlaventAudioProcessor>();
    auto snapshot = ControlSnapshot::defaults();
    for (const auto& [id, value] : settings)
        setPlain (*processor, id, value);
    // The snapshot is read back from the processor's own parameters. The oracle therefore sees
    // exactly the plain values the processor holds after setting them.
    snapshot = ControlSnapshot::readWith ([&] (const char* id) { return plainOf (*processor, id); });

    processor->seedRandom (1234);
    processor->prepareToPlay (48000.0, blockSize);
    StagesInDocumentedOrder reference;
    reference.prepare (snapshot, blockSize);

    for (int block = 0; block < 120; ++block)
    {
        // From block 80 the character changes from 2 to 5 in both, so the cross-fade starts in
        // both chains at the same block.
        if (block == 80)
        {
            setPlain (*processor, "character", 5.0f);
            snapshot.character = 5.0f;
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        fillMusicLike (buffer, 48000.0, block * blockSize);
        buffer.applyGain (2.5f);
        auto expected = buffer;

        process (*processor, buffer);
        reference.process (expected, snapshot);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), expected.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i;

            // Metering reads the finished block.
            EXPECT_EQ (processor->outputLevelDb[(size_t) channel].load(), AnalysisFeed::levelDb (expected, channel));
        }
    }
}

TEST (SignalChain, MixZeroOutputsTheDryInputExactlyWithEverythingOn)
{
    auto processor = std::make_unique<OrlaventAudioProcessor>();
    for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
        setPlain (*processor, id, 1.0f);
    setPlain (*processor, "character", 4.0f);
    setPlain (*processor, "effort", 1.0f);
    setPlain (*processor, "output", 12.0f);
    // Mix is 0, with the effects on, effort full and output at +12 dB. Over 20 blocks the output
    // must match the input bit for bit, so nothing from the wet path, gain included, may reach the
    // output.
    setPlain (*processor, "mix", 0.0f);
    processor->prepareToPlay (48000.0, 480);

    juce::AudioBuffer<float> buffer (2, 480), input (2, 480);
    for (int b = 0; b < 20; ++b)
    {
        fillMusicLike (buffer, 48000.0, b * 480);
        input.makeCopyOf (buffer);
        process (*processor, buffer);
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), input.getReadPointer (channel), 480 * sizeof (float)), 0);
    }
}

TEST (SignalChain, EveryCharacterAndFocusColoursTheSoundAndStaysBounded)
{
    // Every combination is run: 6 characters, 4 focuses and efforts 0 and 1, each for 40 blocks of
    // 512 samples on a fresh processor seeded 99.
    for (int character = 0; character < 6; ++character)
        for (int focus = 0; focus < 4; ++focus)
            for (const float effort : { 0.0f, 1.0f })
            {
                auto processor = std::make_unique<OrlaventAudioProcessor>();
                processor->seedRandom (99);
                setPlain (*processor, "character", (float) character);
                setPlain (*processor, "focus", (float) focus);
                setPlain (*processor, "effort", effort);
                processor->prepareToPlay (48000.0, 512);

                juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
                double difference = 0.0;
                for (int b = 0; b < 40; ++b)
                {
                    fillMusicLike (buffer, 48000.0, b * 512);
                    input.makeCopyOf (buffer);
                    process (*processor, buffer);
                    ASSERT_TRUE (allFinite (buffer));
                    // Peak guard at 1.1, output gain 0 dB, Focuses::full mix.
                    ASSERT_LE (std::max (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512)), 1.1f + 1e-5f);
                    for (int i = 0; i < 512; ++i)
                        difference += std::abs (buffer.getSample (0, i) - input.getSample (0, i));
                }
                // The mean absolute change on the left channel must exceed 0.001, so each
                // combination colours the sound, even at effort 0.
                EXPECT_GT (difference / (40 * 512), 1e-3) << character << "/" << focus << " @ " << effort;
            }
}

TEST (SignalChain, NonFiniteInputIsSilencedAndTheChainRecovers)
{
    auto processor = preparedProcessor (48000.0, 256);
    setPlain (*processor, "character", 2.0f);   // Deep: echo line, reverb, compressor all in play
    juce::AudioBuffer<float> buffer (2, 256);

    for (int b = 0; b < 60; ++b)
    {
        fillMusicLike (buffer, 48000.0, b * 256);
        // In block 3, one NaN and both infinities are written into the input. Every block,
        // including that one, must come out finite.
        if (b == 3)
        {
            buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
            buffer.setSample (1, 30, -std::numeric_limits<float>::infinity());
        }
        process (*processor, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << b;
    }
    // After 60 blocks the output level must be back above -30 dB, so the chain is not left silent
    // after the bad input. The input meter must stay finite as well.
    EXPECT_GT (processor->outputLevelDb[0].load(), -30.0f);
    EXPECT_TRUE (std::isfinite (processor->inputLevelDb[0].load()));
}

TEST (SignalChain, EverySupportedRateIsCleanAndHigherRatesPassThrough)
{
    // Up to the highest rate a device or file plausibly uses, every character
    // and focus gives finite, bounded output; above it the audio passes unchanged.
    const double rates[] { 8000, 22050, 44100, 48000, 96000, 192000, 384000, 600000, 675000, 700000, 768000 };

    for (const auto rate : rates)
        for (int character = 0; character < 6; ++character)
            for (int focus = 0; focus < 4; ++focus)
            {
                auto processor = std::make_unique<OrlaventAudioProcessor>();
                setPlain (*processor, "effort", 1.0f);
                setPlain (*processor, "character", (float) character);
                setPlain (*processor, "focus", (float) focus);
                // Each rate runs 8 blocks of 2048 samples at full effort. The output must stay
                // finite and its peak under 4.
                processor->prepareToPlay (rate, 2048);

                juce::AudioBuffer<float> buffer (2, 2048);
                float peak = 0.0f;
                for (int block = 0; block < 8; ++block)
                {
                    fillMusicLike (buffer, rate, block * 2048);
                    process (*processor, buffer);
                    ASSERT_TRUE (allFinite (buffer)) << rate << " Hz, " << characterNames[character] << "/" << focusNames[focus];
                    peak = std::max ({ peak, buffer.getMagnitude (0, 0, 2048), buffer.getMagnitude (1, 0, 2048) });
                }
                EXPECT_LT (peak, 4.0f) << rate << " Hz, " << characterNames[character] << "/" << focusNames[focus];
            }

    // From 1.1 times the processor's maximum rate up to 1 GHz, the audio must pass through
    // unchanged. The test signal is generated at 48 kHz here, as only bit-equality matters.
    for (const double rate : { OrlaventAudioProcessor::maximumSampleRate * 1.1, 1.0e6, 1.0e9 })
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        processor->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        fillMusicLike (buffer, 48000.0);
        const auto input = buffer;
        process (*processor, buffer);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << rate;
    }
}
