#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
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
        const juce::dsp::ProcessSpec spec { 48000.0, 2000, (juce::uint32) channels };
        ours.prepare (spec);
        reference.prepare (spec);

        juce::AudioBuffer<float> block, expected;
        float largestError = 0.0f;
        for (int b = 0, start = 0; b < 120; ++b)
        {
            const auto length = (b * 211) % 700 + 1;
            const auto s = GlueCompressor::settingsFor (valuesWith ((float) (b % 5) / 4.0f, (float) (b % 7) / 6.0f, 1.0f,
                                                                    Characters::warm, b % 4));
            block.setSize (channels, length);
            fillMusicLike (block, 48000.0, start);
            block.applyGain (b % 3 == 0 ? 4.0f : 1.0f);
            start += length;
            expected.makeCopyOf (block);

            ours.process (block, s);
            reference.setThreshold (s.thresholdDb);
            reference.setRatio (s.ratio);
            reference.setAttack (s.attackMs);
            reference.setRelease (s.releaseMs);
            juce::dsp::AudioBlock<float> referenceBlock (expected);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < length; ++i)
                    largestError = std::max (largestError, std::abs (block.getSample (channel, i) - expected.getSample (channel, i))
                                                               / std::max (1e-3f, std::abs (expected.getSample (channel, i))));
        }

        EXPECT_LT (largestError, 1e-6f) << channels << " channels";
    }
}

TEST (StereoWidth, SideGainFollowsCharacterAndCollapsesAtZero)
{
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (1.0f, 0.5f, 1.0f, Characters::wide, Focuses::body)), 1.94f, 1e-5f);
    EXPECT_EQ (StereoWidth::sideFor (valuesWith (1.0f, 0.5f, 1.1f, Characters::wide, Focuses::body)), 2.0f);
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (0.3f, 0.5f, 1.0f, Characters::deep, Focuses::body)), 0.72f, 1e-6f);
    EXPECT_NEAR (StereoWidth::sideFor (valuesWith (0.3f, 0.5f, 1.5f, Characters::warm, Focuses::body)), 1.5f, 1e-6f);

    juce::AudioBuffer<float> buffer (2, 64);
    fillMusicLike (buffer, 48000.0);
    StereoWidth::process (buffer, StereoWidth::sideFor (valuesWith (0.5f, 0.5f, 0.0f, Characters::strange, Focuses::body)));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (LoudnessMatch, TargetIsLimitedAndGlides28PercentPerBlock)
{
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

    const auto next = 0.72f + 0.28f * 1.72f;
    EXPECT_FLOAT_EQ (match.currentGain(), next);
    EXPECT_NEAR (wet.getSample (0, 0), 0.25f, 1e-6f);               // the ramp starts at the old gain
    EXPECT_NEAR (wet.getSample (1, 255), 0.25f * (1.0f + (next - 1.0f) * 255.0f / 256.0f), 1e-5f);
}

TEST (PeakGuard, ScalesOnlyAboveItsCeiling)
{
    juce::AudioBuffer<float> loud (2, 8), quiet (2, 8);
    loud.clear();
    loud.setSample (1, 3, -2.2f);
    loud.setSample (0, 5, 1.0f);
    PeakGuard::process (loud);
    EXPECT_FLOAT_EQ (loud.getSample (1, 3), -1.1f);
    EXPECT_FLOAT_EQ (loud.getSample (0, 5), 0.5f);

    fill (quiet, 1.05f);
    PeakGuard::process (quiet);
    EXPECT_FLOAT_EQ (quiet.getSample (0, 0), 1.05f);
}

TEST (DryWetMix, EndsGiveDryOrWetExactly)
{
    juce::AudioBuffer<float> dry (2, 32), wet (2, 32);
    fillMusicLike (dry, 48000.0);
    fill (wet, 0.3f);

    auto mixed = wet;
    DryWetMix::process (mixed, dry, 0.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (mixed.getSample (1, i), dry.getSample (1, i));

    mixed = wet;
    DryWetMix::process (mixed, dry, 1.0f);
    EXPECT_EQ (mixed.getSample (0, 7), 0.3f);
}

TEST (SignalChain, MixZeroOutputsTheDryInputExactlyWithEverythingOn)
{
    auto processor = std::make_unique<OrlaventAudioProcessor>();
    for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
        setPlain (*processor, id, 1.0f);
    setPlain (*processor, "character", 4.0f);
    setPlain (*processor, "effort", 1.0f);
    setPlain (*processor, "output", 12.0f);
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
        if (b == 3)
        {
            buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
            buffer.setSample (1, 30, -std::numeric_limits<float>::infinity());
        }
        process (*processor, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << b;
    }
    EXPECT_GT (processor->outputLevelDb[0].load(), -30.0f);
    EXPECT_TRUE (std::isfinite (processor->inputLevelDb[0].load()));
}
