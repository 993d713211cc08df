/*
 * Checks that the processor is fit for the audio thread: processBlock must make no heap allocation
 * in any character, focus, switch or quality setting, at any rate, block size or channel layout,
 * including blocks longer than announced, and its output must stay finite and bounded over a long
 * randomised run. ScopedAllocationCount counts allocations made while it lives, and the first test
 * confirms it sees both operator new and malloc before the other tests rely on it. Parameter
 * writes happen outside every counting scope.
 */
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (Realtime, CounterSeesBothNewAndMalloc)
{
    // Kept reachable through a volatile sink so the compiler cannot elide them.
    static void* volatile sink = nullptr;
    // Two allocations are expected, the new int and the HeapBlock of 64 floats; the delete does
    // not lower the count.
    ScopedAllocationCount allocations;
    auto* fromNew = new int (3);
    sink = fromNew;
    juce::HeapBlock<float> fromMalloc (64);
    sink = fromMalloc.get();
    delete fromNew;
    EXPECT_EQ (allocations.count(), 2u);
    EXPECT_NE (sink, nullptr);
}

TEST (Realtime, ProcessBlockNeverAllocatesForAnyModeOrSwitch)
{
    constexpr int blockSize = 512;
    // 1000 / 24 + 1 = 42 blocks for each of the 24 character and focus pairs, 1008 in all, so the
    // final check of at least 1000 holds.
    constexpr int blocksPerSetting = 1000 / (6 * 4) + 1;

    auto processor = std::make_unique<OrlaventAudioProcessor>();
    setPlain (*processor, "effort", 0.85f);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> shortBlock (2, 100);
    int totalBlocks = 0;

    for (int character = 0; character < 6; ++character)
        for (int focus = 0; focus < 4; ++focus)
        {
            // Parameter writes notify listeners and may allocate: they belong to the message thread.
            setPlain (*processor, "character", (float) character);
            setPlain (*processor, "focus", (float) focus);
            // The three switches are on when character plus focus is even and off when it is odd,
            // and quality is high when that sum is a multiple of 3, so settings change between
            // neighbouring runs.
            const auto switchesOn = (character + focus) % 2 == 0;
            setPlain (*processor, "reverseGrain", switchesOn ? 1.0f : 0.0f);
            setPlain (*processor, "glitch", switchesOn ? 1.0f : 0.0f);
            setPlain (*processor, "microLoop", switchesOn ? 1.0f : 0.0f);
            // The quality too, switched while the audio runs.
            processor->setQuality ((character + focus) % 3 == 0 ? OrlaventAudioProcessor::Quality::high
                                                                : OrlaventAudioProcessor::Quality::standard);

            // Counting starts after the parameter writes and quality change, so only processing is
            // measured.
            ScopedAllocationCount allocations;
            for (int b = 0; b < blocksPerSetting; ++b, ++totalBlocks)
            {
                // Every seventh block, starting with the fourth, is the 100-sample buffer, so the
                // block size changes mid-run.
                auto& block = b % 7 == 3 ? shortBlock : buffer;
                fillMusicLike (block, 48000.0, totalBlocks * blockSize);
                process (*processor, block);
            }
            EXPECT_EQ (allocations.count(), 0u) << "character " << character << ", focus " << focus;
        }

    EXPECT_GE (totalBlocks, 1000);
}

namespace
{
    // The fixed seed makes each run repeatable, and two processors made here behave identically
    // for the same input.
    std::unique_ptr<OrlaventAudioProcessor> processorWithLayout (int channels)
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        processor->seedRandom (17);
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
        return processor;
    }

    // Largest absolute sample over all channels.
    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
        return peak;
    }
}

TEST (Realtime, EveryRateBlockSizeAndLayoutStaysFiniteWithoutAllocating)
{
    const double rates[] { 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    // Sizes include zero and 4096, eight times the 512 announced to prepareToPlay.
    const int sizes[] { 0, 1, 7, 511, 4096 };

    for (const int channels : { 2, 1 })
        for (const auto rate : rates)
        {
            auto processor = processorWithLayout (channels);
            for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
                setPlain (*processor, id, 1.0f);
            processor->prepareToPlay (rate, 512);

            juce::int64 position = 0;
            std::size_t allocations = 0;
            // Three rounds, so each size is met again after the others in a processor carrying
            // state from them.
            for (int round = 0; round < 3; ++round)
                for (const int size : sizes)
                {
                    juce::AudioBuffer<float> buffer (channels, size);
                    fillMusicLike (buffer, rate, position);
                    position += size;

                    ScopedAllocationCount counting;
                    process (*processor, buffer);
                    allocations += counting.count();   // 4096 samples is more than announced: still nothing
                    ASSERT_TRUE (allFinite (buffer)) << rate << " Hz, " << size << " samples, " << channels << " channels";
                }
            EXPECT_EQ (allocations, 0u) << rate << " Hz, " << channels << " channels";
        }
}

TEST (Realtime, SoakWithRandomSettingsAndBlockSizesStaysBoundedAndAllocationFree)
{
    constexpr double rate = 48000.0;
    // Sixty seconds of audio for each of the 24 character and focus pairs.
    constexpr auto soakSamples = (juce::int64) (60 * rate);
    // 10^(24 / 20), about 15.85, the linear gain matching output's top of 24.
    const float largestGain = std::pow (10.0f, 24.0f / 20.0f);
    juce::Random random (31);

    for (int character = 0; character < 6; ++character)
        for (int focus = 0; focus < 4; ++focus)
        {
            auto processor = processorWithLayout (2);
            setPlain (*processor, "character", (float) character);
            setPlain (*processor, "focus", (float) focus);
            for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
                setPlain (*processor, id, 1.0f);
            processor->prepareToPlay (rate, 4096);

            juce::AudioBuffer<float> buffer (2, 4096);
            std::size_t allocations = 0;
            float worstExcess = 0.0f;

            for (juce::int64 position = 0; position < soakSamples;)
            {
                // Every continuous control at random; the modes and switches stay put.
                for (const auto& spec : parameterTable)
                    if (spec.kind == ParameterKind::floating)
                        processor->parameters.getParameter (spec.id)->setValueNotifyingHost (random.nextFloat());

                // Sizes from 1 to 4096, never above what prepareToPlay announced.
                const auto size = 1 + random.nextInt (4096);
                // avoidReallocating keeps the 4096-sample storage, so the buffer is reused rather
                // than rebuilt each block.
                buffer.setSize (2, size, false, false, true);
                fillMusicLike (buffer, rate, position);
                const auto dryPeak = peakOf (buffer);
                position += size;

                {
                    ScopedAllocationCount counting;
                    process (*processor, buffer);
                    allocations += counting.count();
                }

                ASSERT_TRUE (allFinite (buffer)) << character << "/" << focus;
                // The output peak may exceed the dry peak by at most 1.1 times the largest gain: a
                // dry peak of 0.5 allows up to about 17.93.
                worstExcess = std::max (worstExcess, peakOf (buffer) - (1.1f * largestGain + dryPeak));
            }

            EXPECT_LE (worstExcess, 0.0f) << character << "/" << focus;
            EXPECT_EQ (allocations, 0u) << character << "/" << focus;
        }
}

TEST (Realtime, ABlockLongerThanAnnouncedSoundsLikeItsPiecesWithoutAllocating)
{
    constexpr int announced = 256;
    // Same seed and settings in both; one will get a 768-sample block and the other the same audio
    // as three 256-sample pieces.
    auto whole = processorWithLayout (2), pieces = processorWithLayout (2);

    for (auto* processor : { whole.get(), pieces.get() })
    {
        setPlain (*processor, "effort", 0.8f);
        setPlain (*processor, "motion", 0.9f);
        for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
            setPlain (*processor, id, 1.0f);
        processor->prepareToPlay (48000.0, announced);
    }

    // Eight blocks of the announced size give both processors identical history before the
    // comparison.
    juce::int64 position = 0;
    for (int b = 0; b < 8; ++b, position += announced)
    {
        juce::AudioBuffer<float> a (2, announced), b2 (2, announced);
        fillMusicLike (a, 48000.0, position);
        b2.makeCopyOf (a);
        process (*whole, a);
        process (*pieces, b2);
    }

    juce::AudioBuffer<float> longBlock (2, 3 * announced);
    fillMusicLike (longBlock, 48000.0, position);
    juce::AudioBuffer<float> expected;
    expected.makeCopyOf (longBlock);

    for (int piece = 0; piece < 3; ++piece)
    {
        // part points into expected's channels at offsets 0, 256 and 512, so processing the pieces
        // writes the result in place.
        juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, piece * announced, announced);
        process (*pieces, part);
    }

    // Only the long block is counted: three times the announced size must be handled without
    // allocating.
    ScopedAllocationCount counting;
    process (*whole, longBlock);
    EXPECT_EQ (counting.count(), 0u);

    // Exact equality: splitting a block must not change the output at all.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < longBlock.getNumSamples(); ++i)
            ASSERT_EQ (longBlock.getSample (channel, i), expected.getSample (channel, i)) << channel << ", " << i;
}
