/*
 * Checks AnalysisFeed's level, RMS and stage helpers, and the way a feed publishes scope traces,
 * levels and spectrum bins into atomics. The helpers are called both directly and through a
 * prepared processor. A fixture gives a feed its own atomics, so the tests can read back exactly
 * what one publishOutput call wrote.
 */
#include "TestHelpers.h"
#include "dsp/Levels.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (Analysis, LevelsOfSquareSineSilenceAndMissingChannels)
{
    juce::AudioBuffer<float> square (2, 480), sine (2, 480), silent (2, 480), mono (1, 480);
    for (int i = 0; i < 480; ++i)
        for (int channel = 0; channel < 2; ++channel)
        {
            // The square switches sign every 24 samples and stays at full scale throughout, so its
            // RMS is 1 and its level is 0 dB.
            square.setSample (channel, i, (i / 24) % 2 == 0 ? 1.0f : -1.0f);
            // The sine has a period of 48 samples, so 480 samples hold ten whole cycles. Its RMS
            // of 1/√2 gives about -3.01 dB.
            sine.setSample (channel, i, std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));
        }
    silent.clear();
    fill (mono, 0.5f);

    EXPECT_NEAR (AnalysisFeed::levelDb (square, 0), 0.0f, 1e-5f);
    EXPECT_NEAR (AnalysisFeed::levelDb (sine, 1), -3.01f, 0.01f);
    // Silence, a missing channel (channel 1 of a mono buffer) and a zero-length buffer all read
    // the -60 dB floor.
    EXPECT_EQ (AnalysisFeed::levelDb (silent, 0), -60.0f);
    EXPECT_EQ (AnalysisFeed::levelDb (mono, 1), -60.0f);
    EXPECT_EQ (AnalysisFeed::levelDb (juce::AudioBuffer<float> (2, 0), 0), -60.0f);

    auto processor = preparedProcessor();
    process (*processor, square);
    EXPECT_NEAR (processor->inputLevelDb[0].load(), 0.0f, 1e-5f);
    EXPECT_NEAR (processor->inputLevelDb[1].load(), 0.0f, 1e-5f);
}

TEST (Analysis, RmsCountsEverySampleAtAnyLength)
{
    // One full-scale sample at either end of a silent block: the sums run four
    // samples at a time, and the last few must still count.
    for (const int length : { 1, 3, 4, 7, 513 })
        for (const int where : { 0, length - 1 })
        {
            juce::AudioBuffer<float> buffer (1, length);
            buffer.clear();
            buffer.setSample (0, where, -1.0f);
            // A single sample of magnitude 1 in a block of the given length gives a mean square of
            // 1/length. For example, length 4 gives an RMS of 0.5.
            EXPECT_FLOAT_EQ (channelRms (buffer, 0), std::sqrt (1.0f / (float) length)) << length << ", " << where;
        }
}

TEST (Analysis, StageReadoutSplitsTheEffortRange)
{
    // The three effort values fall in the three stages. The processor loop below checks that one
    // block publishes the same stage into stageReadout.
    EXPECT_EQ (AnalysisFeed::stageFor (0.32f), 0);
    EXPECT_EQ (AnalysisFeed::stageFor (0.5f), 1);
    EXPECT_EQ (AnalysisFeed::stageFor (0.7f), 2);

    for (const auto& [effort, stage] : { std::pair { 0.32f, 0.0f }, { 0.5f, 1.0f }, { 0.7f, 2.0f } })
    {
        // Effort is set before prepareToPlay, so the first block already hears it instead of
        // gliding toward it.
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        setPlain (*processor, "effort", effort);
        processor->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        process (*processor, buffer);
        EXPECT_EQ (processor->stageReadout.load(), stage);
    }
}

namespace
{
    // A feed publishing into atomics of its own.
    struct FeedFixture : ::testing::Test
    {
        // Two level slots each for input and output, 32 spectrum bands and 96 scope points per
        // side.
        std::array<std::atomic<float>, 2> in {}, out {};
        std::atomic<float> stage {};
        std::array<std::atomic<float>, 32> bins {};
        std::array<std::atomic<float>, 96> left {}, right {};
        AnalysisFeed feed { { in, out, stage, bins, left, right } };
    };
}

TEST_F (FeedFixture, ScopeSpansTheBlockAndCopiesMonoToTheRightTrace)
{

    // With a one-sample block, all 96 scope points take that sample, left from channel 0 and right
    // from channel 1.
    juce::AudioBuffer<float> one (2, 1);
    one.setSample (0, 0, 0.25f);
    one.setSample (1, 0, -0.5f);
    feed.publishOutput (one);
    for (int i = 0; i < 96; ++i)
    {
        EXPECT_EQ (left[(size_t) i].load(), 0.25f);
        EXPECT_EQ (right[(size_t) i].load(), -0.5f);
    }

    // 191 samples spread over 96 points: point k reads sample 2k, so point 1 reads 2 and point 95
    // reads 190, the last sample.
    juce::AudioBuffer<float> ramp (1, 191);
    for (int i = 0; i < 191; ++i)
        ramp.setSample (0, i, (float) i);
    feed.publishOutput (ramp);
    EXPECT_EQ (left[0].load(), 0.0f);
    EXPECT_EQ (left[1].load(), 2.0f);
    EXPECT_EQ (left[95].load(), 190.0f);
    // A mono block copies its trace into the right side too, and output channel 1 then reads the
    // -60 dB floor.
    EXPECT_EQ (right[95].load(), 190.0f);
    EXPECT_EQ (out[1].load(), -60.0f);

    juce::AudioBuffer<float> empty (2, 0);
    // An empty block leaves the scope as it was but drops the output levels to the floor.
    feed.publishOutput (empty);
    EXPECT_EQ (left[95].load(), 190.0f);
    EXPECT_EQ (out[0].load(), -60.0f);
}

TEST_F (FeedFixture, SpectrumBandsAnalyseTheirBinEveryFourthBlock)
{
    // Band 0 maps to bin 1 and band 31 to bin 63, and the mapping never decreases in between.
    EXPECT_EQ (AnalysisFeed::binForBand (0), 1);
    EXPECT_EQ (AnalysisFeed::binForBand (31), 63);
    for (int band = 1; band < 32; ++band)
        EXPECT_GE (AnalysisFeed::binForBand (band), AnalysisFeed::binForBand (band - 1));


    // A block of 128 samples is its own frame: a cosine at bin 63 lights band 31 alone.
    juce::AudioBuffer<float> tone (2, 128);
    for (int i = 0; i < 128; ++i)
        for (int channel = 0; channel < 2; ++channel)
            tone.setSample (channel, i, std::cos (juce::MathConstants<float>::twoPi * 63.0f * (float) i / 127.0f));

    // The spectrum is computed only on every fourth block, so three blocks leave band 31 at zero.
    for (int b = 0; b < 3; ++b)
        feed.publishOutput (tone);
    EXPECT_EQ (bins[31].load(), 0.0f);

    feed.publishOutput (tone);
    EXPECT_NEAR (bins[31].load(), 0.28f, 1e-6f);     // magnitude limited to 1
    EXPECT_LT (bins[0].load(), 0.05f);

    // reset() clears both the spectrum atomics and the scope atomics.
    feed.reset();
    EXPECT_EQ (bins[31].load(), 0.0f);
    EXPECT_EQ (left[0].load(), 0.0f);
}
