/*
 * Checks the chorus, echo and reverb stages in two ways: their settings against hand-worked
 * tables, and their sound against a reference. valuesAt builds settled block values from the
 * defaults. Each stage's settingsFor turns those values into the settings that its process call or
 * the reference class receives. The echo is held to a double-precision model of its own line,
 * sample by sample, across changing block sizes. The chorus and reverb are fed the same blocks as
 * juce::dsp::Chorus and juce::Reverb through driftFromReference. One test runs a whole prepared
 * processor to show that the echo line holds still while the character has no echo.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testing_support;

namespace
{
    // Every other control keeps its default. The values come after jumpTo, so settingsFor sees the
    // targets and never a mid-glide value. Motion and space default to 0.42 and 0.28 unless a test
    // passes its own.
    BlockValues valuesAt (float effort, int character, float motion = 0.42f, float space = 0.28f)
    {
        return settledValues ([&] (ControlSnapshot& s)
        {
            s.effort = effort;
            s.motion = motion;
            s.space = space;
            s.character = (float) character;
        });
    }
}

TEST (MotionChorus, SettingsFollowTheCharacterTable)
{
    // Expected values are written as the sums and products they are built from, so a mismatch
    // shows which term moved: Wide at motion 0.5 expects rate 0.035 + 0.21 and depth 0.08 + 0.45.
    struct Case { float effort, motion; int character; float rate, depth, feedback, mix; };
    const Case cases[] = {
        { 0.0f, 0.0f, Characters::warm, 0.035f, 0.08f, 0.05f, 0.0f },
        { 0.0f, 0.5f, Characters::wide, 0.035f + 0.21f, 0.08f + 0.45f, 0.05f, 0.22f * 0.62f },
        { 1.0f, 1.0f, Characters::alive, 0.885f, 0.70f, 0.10f, 0.6f },          // 2 * 0.32 + 0.18 * 1.48 limited
        { 1.0f, 1.0f, Characters::deep, 0.455f, 0.70f, 0.10f, 0.6f * 0.32f },
        { 1.0f, 1.0f, Characters::strange, 0.455f, 0.70f, 0.18f, 0.32f },
        { 0.2f, 1.0f, Characters::dusty, 0.455f, 0.70f, 0.05f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto s = MotionChorus::settingsFor (valuesAt (c.effort, c.character, c.motion));
        // Streaming the character number tells which row of the table failed.
        EXPECT_NEAR (s.rate, c.rate, 1e-5f) << c.character;
        EXPECT_NEAR (s.depth, c.depth, 1e-5f) << c.character;
        EXPECT_NEAR (s.feedback, c.feedback, 1e-5f) << c.character;
        EXPECT_NEAR (s.mix, c.mix, 1e-5f) << c.character;
    }
}

TEST (CharacterEcho, SettingsExistOnlyForDeepAliveAndStrange)
{
    // Effort is 0.5 here, so these characters return no echo even when the other controls are
    // moved off zero.
    for (const int character : { Characters::warm, Characters::wide, Characters::dusty })
        EXPECT_FALSE (CharacterEcho::settingsFor (valuesAt (0.5f, character)).has_value());

    const auto aliveEcho = *CharacterEcho::settingsFor (valuesAt (1.0f, Characters::alive, 1.0f));
    EXPECT_NEAR (aliveEcho.timeMs, 178.0f, 1e-4f);
    EXPECT_NEAR (aliveEcho.feedback, 0.36f, 1e-6f);
    EXPECT_NEAR (aliveEcho.cross, 0.62f, 1e-6f);

    const auto strangeEcho = *CharacterEcho::settingsFor (valuesAt (1.0f, Characters::strange));
    EXPECT_NEAR (strangeEcho.timeMs, 470.0f, 1e-4f);
    EXPECT_NEAR (strangeEcho.feedback, 0.42f, 1e-6f);
    EXPECT_NEAR (strangeEcho.mix, 0.12f + 0.09f * 1.48f + 0.2f, 1e-5f);
    EXPECT_NEAR (strangeEcho.cross, 0.72f, 1e-6f);

    // Effort 0 and space 1 isolate how space alone sets Deep's time and mix.
    const auto deepEcho = *CharacterEcho::settingsFor (valuesAt (0.0f, Characters::deep, 0.42f, 1.0f));
    EXPECT_NEAR (deepEcho.timeMs, 310.0f, 1e-4f);
    EXPECT_NEAR (deepEcho.mix, 0.13f * 0.62f, 1e-6f);
}

TEST (CharacterEcho, RepeatsCrossBetweenChannelsAfterTheDelay)
{
    CharacterEcho echo;
    // At 1000 Hz a 10 ms delay is exactly 10 samples, and the 20-sample block holds the dry
    // impulse and its first repeat.
    echo.prepare ({ 1000.0, 20, 2 });   // 1 ms per sample keeps the numbers readable
    juce::AudioBuffer<float> buffer (2, 20);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    // The arguments are mix 0.5, feedback 0, time 10 ms and cross 0.25. The left impulse returns
    // at sample 10 as 1 × 0.75 × 0.5 = 0.375 on the left and 1 × 0.25 × 0.5 = 0.125 on the right.
    // With feedback 0 there is no second repeat.
    echo.processDelay (buffer, 0.5f, 0.0f, 10.0f, 0.25f);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.5f * 0.75f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), 0.5f * 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), 0.0f);
}

TEST (CharacterEcho, FollowsItsDefinitionWithFeedbackInStereoAndMono)
{
    // The line from its definition in double precision: each side's tap mixes
    // in the other side's (in mono, the left tap alone), the output adds it at
    // mix, and the line takes the input plus the same tap at feedback, so every
    // later repeat comes from what was written back.
    constexpr double sampleRate = 48000.0;
    constexpr float mix = 0.6f, feedback = 0.55f, timeMs = 5.0f, cross = 0.3f;
    // 48000 × 5 × 0.001 gives a delay of 240 samples.
    const auto delay = (int) (sampleRate * timeMs * 0.001);

    for (const int channels : { 2, 1 })
    {
        CharacterEcho echo;
        // The prepared size of 900 is the largest block in the list below, so no block exceeds it.
        echo.prepare ({ sampleRate, 900, 2 });

        juce::Random random (5);
        // line[c][n] is what the model writes into channel c's line at absolute sample n. Block
        // boundaries therefore never enter the model.
        std::vector<double> line[2];
        int position = 0;

        // The sizes include 1 and the prepared maximum of 900, so the echo's read and write
        // positions cross block edges at many different offsets.
        for (const int blockSize : { 64, 300, 512, 1, 900 })
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, position + i < 40 ? random.nextFloat() - 0.5f : 0.0f);

            // A copy is kept because processDelay works in place and the model needs the dry
            // input.
            const juce::AudioBuffer<float> input (buffer);
            echo.processDelay (buffer, mix, feedback, timeMs, cross);

            for (int i = 0; i < blockSize; ++i, ++position)
            {
                // A tap reads what was written delay samples earlier. It is zero until position
                // reaches 240.
                const auto tapOf = [&] (int channel) { return position >= delay ? line[channel][(size_t) (position - delay)] : 0.0; };
                const auto tapLeft = tapOf (0), tapRight = channels == 2 ? tapOf (1) : 0.0;
                // In mono, tapRight is 0 and both terms of taps[0] use tapLeft, so the left
                // channel hears its own tap at full weight. In stereo, with cross 0.3, a left tap
                // of 1 and a right tap of 0 give 0.7 on the left and 0.3 on the right.
                const double taps[2] { tapLeft * (1 - cross) + (channels == 2 ? tapRight : tapLeft) * cross,
                                       tapRight * (1 - cross) + tapLeft * cross };

                for (int channel = 0; channel < channels; ++channel)
                {
                    const double x = input.getSample (channel, i);
                    // The sample is pushed at index position, which keeps the line aligned with
                    // tapOf for later repeats.
                    line[channel].push_back (x + taps[channel] * feedback);
                    // ASSERT ends this test at the first mismatch rather than flooding the log
                    // with every later sample.
                    ASSERT_NEAR (buffer.getSample (channel, i), x + taps[channel] * mix, 1e-6)
                        << channels << " channels, sample " << position;
                }
            }
        }

        // The fourth repeat is still there: the feedback path carried it.
        EXPECT_GT (std::abs (line[0][(size_t) (4 * delay + 3)]), 1e-3) << channels;
    }
}

TEST (CharacterEcho, LineFreezesWhileTheCharacterHasNoEcho)
{
    // Deep hears an impulse, then Warm runs long past the echo time, then Deep
    // again: the echo of the impulse only sounds once Deep is back.
    const auto echoEnergyAfterReturn = [] (bool withImpulse)
    {
        auto processor = preparedProcessor (48000.0, 512);
        // Space and motion at 0 silence the reverb and chorus, which leaves the echo as the only
        // source of a delayed sound.
        setPlain (*processor, "space", 0.0f);
        setPlain (*processor, "motion", 0.0f);
        setPlain (*processor, "character", 2.0f);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        if (withImpulse)
            buffer.setSample (0, 0, 0.8f);
        process (*processor, buffer);

        setPlain (*processor, "character", 0.0f);
        double warmEnergy = 0.0;
        for (int b = 0; b < 30; ++b)
        {
            buffer.clear();
            process (*processor, buffer);
            // The first 11 blocks are skipped so that Deep's crossfade out can finish. The
            // remaining 19 blocks, about 200 ms, must be silent on the left.
            if (b > 10)
                warmEnergy += std::pow (buffer.getRMSLevel (0, 0, 512), 2.0);
        }
        EXPECT_LT (warmEnergy, 1e-9);

        setPlain (*processor, "character", 2.0f);
        // The first Deep block already moved the impulse 512 samples along the line. After the
        // return, the repeat is therefore due at 6960 − 512 = 6448 samples.
        const auto echoAt = (int) (48000.0 * 0.145) - 512;   // Deep at space 0: 145 ms
        double energy = 0.0;
        // This runs 14 blocks, up to sample 7167, and sums both channels within 63 samples of
        // sample 6448.
        for (int b = 0; b * 512 < echoAt + 512; ++b)
        {
            buffer.clear();
            process (*processor, buffer);
            for (int i = 0; i < 512; ++i)
                if (std::abs (b * 512 + i - echoAt) < 64)
                    energy += std::pow (buffer.getSample (0, i), 2.0f) + std::pow (buffer.getSample (1, i), 2.0f);
        }
        return energy;
    };

    EXPECT_GT (echoEnergyAfterReturn (true), 1e-4);
    // The run without the impulse shows that the measured energy is the impulse's repeat and not
    // noise from the chain.
    EXPECT_LT (echoEnergyAfterReturn (false), 1e-9);
}

TEST (MotionChorus, SoundsLikeJuceChorusToFloatRounding)
{
    // Stereo and mono through setting changes that glide, and a second
    // prepare for a larger block in the middle, as the block driver does.
    // The LFO's sine is the project's own, within two float roundings of
    // std::sin: a delay may differ by a rounding, which moves a bright
    // signal by about 1e-6 (a depth or rate off by a hundredth moves it by
    // far more than the bound).
    for (const int channels : { 2, 1 })
    {
        MotionChorus ours;
        juce::dsp::Chorus<float> reference;
        const auto prepareBoth = [&] (int blockSize)
        {
            ours.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
            reference.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
            // The centre delay and starting feedback are set again after every prepare, including
            // the second one at block 70.
            reference.setCentreDelay (7.5f);
            reference.setFeedback (0.06f);
        };
        prepareBoth (512);

        // Block 70 is 2000 samples long and forces a prepare for that size. The other blocks are
        // (b × 211) mod 512 + 1 samples, for example 122 samples at b = 3.
        const auto drift = driftFromReference (channels, 48000.0, 150, [] (int b) { return b == 70 ? 2000 : (b * 211) % 512 + 1; },
                                               [&] (int b, juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& expected)
        {
            if (b == 70)
                prepareBoth (block.getNumSamples());

            // Effort steps through 0 to 1 in fifths and motion in thirds. The character moves on
            // every 25 blocks, so the 150 blocks visit all six characters.
            const auto s = MotionChorus::settingsFor (valuesAt ((float) (b % 6) / 5.0f, (b / 25) % 6, (float) (b % 4) / 3.0f));
            ours.process (block, s);
            reference.setRate (s.rate);
            reference.setDepth (s.depth);
            reference.setFeedback (s.feedback);
            reference.setMix (s.mix);
            juce::dsp::AudioBlock<float> referenceBlock (expected);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
        });
        // The reference must reach 0.1, so that a small difference cannot come from near-silent
        // output.
        EXPECT_GT (drift.largest, 0.1f);
        EXPECT_LT (drift.largestDifference, 1e-5f) << channels << " channels";
    }
}

TEST (SpaceReverb, SettingsFollowSpaceEffortAndCharacter)
{
    // This tests Warm at effort 0, motion 0 and space 0.5, where the room size and wet level scale
    // with space alone.
    const auto warmAtZero = SpaceReverb::settingsFor (valuesAt (0.0f, Characters::warm, 0.0f, 0.5f));
    EXPECT_NEAR (warmAtZero.roomSize, 0.14f + 0.55f * 0.5f, 1e-6f);
    EXPECT_NEAR (warmAtZero.wetLevel, 0.04f * 0.5f, 1e-6f);
    EXPECT_NEAR (warmAtZero.damping, 0.72f, 1e-6f);
    EXPECT_NEAR (warmAtZero.width, 0.78f, 1e-6f);
    EXPECT_EQ (warmAtZero.dryLevel, 1.0f);
    EXPECT_EQ (warmAtZero.freezeMode, 0.0f);

    const auto wideFull = SpaceReverb::settingsFor (valuesAt (1.0f, Characters::wide, 0.0f, 1.0f));
    EXPECT_NEAR (wideFull.roomSize, 0.91f, 1e-6f);
    EXPECT_NEAR (wideFull.wetLevel, 0.43f, 1e-6f);
    EXPECT_EQ (wideFull.width, 1.0f);
    // Deep and Strange are checked at effort 0.5 for damping only, because it is the value their
    // rows set apart.
    EXPECT_NEAR (SpaceReverb::settingsFor (valuesAt (0.5f, Characters::deep)).damping, 0.62f, 1e-6f);
    EXPECT_NEAR (SpaceReverb::settingsFor (valuesAt (0.5f, Characters::strange)).damping, 0.5f, 1e-6f);
}

TEST (SpaceReverb, SoundsExactlyLikeJuceReverb)
{
    // Stereo and mono, at two rates, in blocks of 1 to 1500 samples, through
    // parameter changes that glide.
    struct Case { double sampleRate; int channels; };
    for (const auto& c : { Case { 48000.0, 2 }, Case { 44100.0, 2 }, Case { 48000.0, 1 } })
    {
        SpaceReverb ours;
        // The stage is prepared for the longest block the lengths below can reach, which is 1500
        // samples.
        ours.prepare ({ c.sampleRate, 1500, 2 });
        juce::Reverb reference;
        reference.setSampleRate (c.sampleRate);

        // Every ninth block, including the first, is a single sample. The others are (b × 397) mod
        // 1500 + 1 samples long.
        const auto drift = driftFromReference (c.channels, c.sampleRate, 120, [] (int b) { return b % 9 == 0 ? 1 : (b * 397) % 1500 + 1; },
                                               [&] (int b, juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& expected)
        {
            // The character advances every 40 blocks from Warm, so the 120 blocks cover three
            // characters. Effort and space cycle with periods of 7 and 5 blocks, so the settings
            // glide between most blocks.
            const auto values = valuesAt ((float) (b % 7) / 6.0f, b / 40 + Characters::warm, 0.42f, (float) (b % 5) / 4.0f);
            const auto parameters = SpaceReverb::settingsFor (values);
            ours.process (block, parameters);
            reference.setParameters (parameters);
            if (c.channels == 2)
                reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), block.getNumSamples());
            else
                reference.processMono (expected.getWritePointer (0), block.getNumSamples());
        });
        EXPECT_GT (drift.largest, 0.1f);
        // This bound is ten times tighter than the chorus's, because this stage has no LFO sine of
        // its own to round differently.
        EXPECT_LT (drift.largestDifference, 1e-6f) << c.sampleRate << " Hz, " << c.channels << " channels";
    }
}
