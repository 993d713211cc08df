/*
 * Exercises the per-block driver. It covers the effort glide and its factor, the macro values
 * derived from effort, the crossfade on character or focus changes, host tempo clamping, mono,
 * empty and oversized blocks, and state restored before or during playback. Most tests set plain
 * parameter values with setPlain, prepare a processor, run process() and read either the output or
 * the published atomics.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (BlockDriver, GlideDependsOnElapsedTimeNotOnBlockSize)
{
    constexpr double sampleRate = 48000.0;

    for (const int blockSize : { 64, 512, 2048 })
    {
        auto start = ControlSnapshot::defaults();
        start.effort = 0.0f;
        auto target = start;
        target.effort = 1.0f;

        SmoothedControls smoothed;
        smoothed.jumpTo (start);

        // The number of blocks needed to cover 35 ms, rounded up. For example, 1680 samples over
        // 512-sample blocks gives 4 blocks, and over 2048-sample blocks gives 1.
        const auto blocks = (int) std::ceil (0.035 * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
            smoothed.glide (target, blockSize, sampleRate);

        const auto elapsed = blocks * blockSize / sampleRate;
        // After `elapsed` seconds the glide has covered 1 − e^(−elapsed/0.035) of the step,
        // whatever the block size, so its time constant is 35 ms.
        EXPECT_NEAR (smoothed[SmoothedControls::effort], 1.0 - std::exp (-elapsed / 0.035), 1e-4) << blockSize;
    }

    // One 512-sample block at 48 kHz lasts about 10.67 ms, and 1 − e^(−10.67/35) ≈ 0.2626. 1680
    // samples is exactly one time constant, giving 1 − 1/e ≈ 0.632. Zero samples move nothing.
    EXPECT_NEAR (SmoothedControls::glideFactor (512, sampleRate), 0.2626f, 1e-3f);
    EXPECT_NEAR (SmoothedControls::glideFactor (1680, sampleRate), 0.632f, 1e-3f);
    EXPECT_EQ (SmoothedControls::glideFactor (0, sampleRate), 0.0f);
}

TEST (BlockDriver, MacroValuesSpanTheirRanges)
{
    struct Case { float effort, mid, high, drive; };
    // Drive rises linearly from 0.62 at effort 0 to 1.48 at effort 1, as 0.62 + 0.86·effort;
    // effort 0.25 gives 0.835.
    const Case cases[] = { { 0.0f, 0.0f, 0.0f, 0.62f }, { 1.0f, 1.0f, 1.0f, 1.48f }, { 0.25f, 0.0f, 0.0f, 0.835f },
                           { 0.67f, 1.0f, 0.05f / 0.38f, 0.62f + 0.86f * 0.67f } };

    for (const auto& c : cases)
    {
        auto snapshot = ControlSnapshot::defaults();
        snapshot.effort = c.effort;
        SmoothedControls smoothed;
        smoothed.jumpTo (snapshot);
        const auto v = BlockValues::from (smoothed, snapshot);
        EXPECT_NEAR (v.effortMid, c.mid, 1e-5f) << c.effort;
        EXPECT_NEAR (v.effortHigh, c.high, 1e-5f) << c.effort;
        EXPECT_NEAR (v.drive, c.drive, 1e-5f) << c.effort;
    }
}

TEST (BlockDriver, ProcessorGlidesEffortOncePerBlock)
{
    // Effort is 0 when prepareToPlay runs, so the move to 1 afterwards has to glide.
    auto processor = std::make_unique<OrlaventAudioProcessor>();
    setPlain (*processor, "effort", 0.0f);
    processor->prepareToPlay (48000.0, 512);
    setPlain (*processor, "effort", 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> stages;
    for (int b = 0; b < 6; ++b)
    {
        buffer.clear();
        process (*processor, buffer);
        stages.push_back (processor->stageReadout.load());
    }

    // E after each block: 0.26, 0.46, 0.60, 0.71, 0.79, ...
    EXPECT_EQ (stages, (std::vector<float> { 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f }));
}

TEST (BlockDriver, ModeChangeCrossfadeLengthFollowsTheSampleRate)
{
    // The crossfade length grows with the sample rate: 384 samples at 48 kHz and 353 at 44.1 kHz,
    // and never less than 1 even at 10 Hz.
    EXPECT_EQ (ModeCrossfade::lengthFor (48000.0), 384);
    EXPECT_EQ (ModeCrossfade::lengthFor (44100.0), 353);
    EXPECT_EQ (ModeCrossfade::lengthFor (10.0), 1);

    for (const double sampleRate : { 48000.0, 44100.0 })
    {
        const auto length = ModeCrossfade::lengthFor (sampleRate);

        for (const bool changeCharacter : { true, false })
        {
            auto processor = std::make_unique<OrlaventAudioProcessor>();
            setPlain (*processor, "mix", 0.0f);   // the output is the dry input: only the fade shows
            processor->prepareToPlay (sampleRate, 512);

            juce::AudioBuffer<float> buffer (2, 512);
            fill (buffer, 0.5f);
            process (*processor, buffer);

            // Setting character to 0 changes nothing here, so no fade starts and the silent block
            // stays silent.
            setPlain (*processor, "character", changeCharacter ? 2.0f : 0.0f);
            buffer.clear();
            process (*processor, buffer);

            if (! changeCharacter)
            {
                EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
                continue;
            }

            // The first sample is the held 0.5 faded by smoothstep at t = 1/length. At 384 samples
            // t ≈ 0.0026, so the value sits barely below 0.5.
            const auto t = 1.0f / (float) length;
            EXPECT_NEAR (buffer.getSample (0, 0), 0.5f - 0.5f * t * t * (3.0f - 2.0f * t), 1e-6f);
            EXPECT_GT (buffer.getSample (1, length - 2), 0.0f);
            // At index length−1 the fade reaches t = 1, and from there on only the silent input
            // remains.
            EXPECT_EQ (buffer.getSample (0, length - 1), 0.0f);
            EXPECT_EQ (buffer.getMagnitude (length - 1, 512 - length + 1), 0.0f) << sampleRate;
        }
    }
}

TEST (BlockDriver, ModeChangeCrossfadeFollowsFocusAsWellAndResumesAcrossShortBlocks)
{
    // With mix 0 the output is the dry input: a held 0.5 followed by silence
    // shows the fade alone, sample for sample from the change on.
    constexpr double sampleRate = 48000.0;
    const auto length = ModeCrossfade::lengthFor (sampleRate);

    struct Case { const char* id; float value; int blockSize; bool fades; };
    // Blocks of 64 and 100 samples make the fade span several blocks, and 100 does not divide 384,
    // so the fade has to resume mid-block where the last block stopped. Focus 1 is expected to
    // start no fade.
    const Case cases[] = { { "character", 3.0f, 512, true }, { "focus", 2.0f, 512, true },
                           { "character", 3.0f, 64, true }, { "focus", 0.0f, 100, true }, { "focus", 1.0f, 64, false } };

    for (const auto& c : cases)
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        setPlain (*processor, "mix", 0.0f);
        processor->prepareToPlay (sampleRate, c.blockSize);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        fill (buffer, 0.5f);
        process (*processor, buffer);
        setPlain (*processor, c.id, c.value);

        // Keeps processing until the fade plus one more block has played.
        for (int start = 0; start < length + c.blockSize; start += c.blockSize)
        {
            buffer.clear();
            process (*processor, buffer);

            for (int i = 0; i < c.blockSize; ++i)
            {
                // n counts samples from the change, starting at 1, so the first output sample sits
                // at t = 1/length. t is held at 1 once the fade is over.
                const auto n = start + i + 1;
                const auto t = std::min (1.0, (double) n / length);
                const auto expected = c.fades ? 0.5 - 0.5 * t * t * (3.0 - 2.0 * t) : 0.0;
                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_NEAR (buffer.getSample (channel, i), expected, 1e-6)
                        << c.id << " block " << c.blockSize << ", sample " << start + i;
            }
        }
    }
}

TEST (BlockDriver, HostTempoIsClampedAndKeptWithoutAPlayHeadTempo)
{
    auto processor = preparedProcessor();
    TempoPlayHead playHead;
    processor->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);

    // A tempo that is no number would pass the limits and reach the micro loop's lengths.
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { std::optional<double> reported; double expected; };
    // The cases run in order on one processor. With no tempo yet the processor reads 120. Reported
    // tempos are clamped to 30 and 300. Once 97.5 has been taken, a missing, NaN or infinite tempo
    // keeps 97.5.
    const Case cases[] = { { std::nullopt, 120.0 }, { nan, 120.0 }, { 20.0, 30.0 }, { 400.0, 300.0 }, { 97.5, 97.5 },
                           { std::nullopt, 97.5 }, { nan, 97.5 }, { inf, 97.5 }, { -inf, 97.5 } };

    for (const auto& c : cases)
    {
        playHead.bpm = c.reported;
        process (*processor, buffer);
        EXPECT_DOUBLE_EQ (processor->getHostBpm(), c.expected);
    }

    // Detaches the local playHead before it goes out of scope, which happens before the processor
    // declared above it is destroyed.
    processor->setPlayHead (nullptr);
}

TEST (BlockDriver, MonoAndEmptyBlocksAreHandled)
{
    auto processor = std::make_unique<OrlaventAudioProcessor>();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    processor->prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    for (int b = 0; b < 20; ++b)
    {
        fillMusicLike (buffer, 44100.0, b * 256);
        process (*processor, buffer);
        ASSERT_TRUE (allFinite (buffer));
    }
    // With one channel, output channel 1 reads the -60 dB floor while channel 0 carries signal.
    EXPECT_EQ (processor->outputLevelDb[1].load(), -60.0f);
    EXPECT_GT (processor->outputLevelDb[0].load(), -60.0f);

    juce::AudioBuffer<float> empty (1, 0);
    // An empty block then drops channel 0 to the floor as well.
    process (*processor, empty);
    EXPECT_EQ (processor->outputLevelDb[0].load(), -60.0f);
}

TEST (BlockDriver, LongerBlockThanAnnouncedIsProcessed)
{
    // Announced 128 samples but handed 1024; the output must still be finite and not silent.
    auto processor = preparedProcessor (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 1024);
    fillMusicLike (buffer, 48000.0);
    process (*processor, buffer);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 1024), 0.0f);
}

TEST (BlockDriver, StateRestoredBeforeTheFirstBlockIsHeardAtOnce)
{
    OrlaventAudioProcessor saved;
    for (const auto& [id, plain] : { std::pair { "effort", 1.0f }, { "output", -18.0f }, { "microLoop", 1.0f },
                                     { "microAmount", 0.97f }, { "glitch", 1.0f }, { "character", 3.0f } })
        setPlain (saved, id, plain);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // Renders four blocks from the same seed, with the state restored either after or before
    // prepareToPlay. Equal output shows that a restore after prepare is heard at once rather than
    // glided to.
    const auto render = [&state] (bool restoreAfterPrepare)
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        // A fixed seed, so both renders make the same random choices.
        processor->seedRandom (5);
        if (! restoreAfterPrepare)
            processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->prepareToPlay (48000.0, 512);
        if (restoreAfterPrepare)
            processor->setStateInformation (state.getData(), (int) state.getSize());

        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 4; ++b)
        {
            fillMusicLike (buffer, 48000.0, b * 512);
            process (*processor, buffer);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return left;
    };

    // As a host does when it prepares first and restores the session next.
    EXPECT_EQ (render (true), render (false));
}

TEST (BlockDriver, StateRestoredDuringPlaybackGlides)
{
    OrlaventAudioProcessor saved;
    setPlain (saved, "effort", 1.0f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto processor = std::make_unique<OrlaventAudioProcessor>();
    setPlain (*processor, "effort", 0.0f);
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    process (*processor, buffer);

    // Restoring during playback sets effort to 1, but the next block only glides it to about 0.26,
    // which is still stage 0.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    process (*processor, buffer);
    EXPECT_EQ (processor->stageReadout.load(), 0.0f);   // E = 0.26, gliding up from 0
}
