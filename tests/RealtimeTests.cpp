#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (Realtime, CounterSeesBothNewAndMalloc)
{
    // Kept reachable through a volatile sink so the compiler cannot elide them.
    static void* volatile sink = nullptr;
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
            const auto switchesOn = (character + focus) % 2 == 0;
            setPlain (*processor, "reverseGrain", switchesOn ? 1.0f : 0.0f);
            setPlain (*processor, "glitch", switchesOn ? 1.0f : 0.0f);
            setPlain (*processor, "microLoop", switchesOn ? 1.0f : 0.0f);

            ScopedAllocationCount allocations;
            for (int b = 0; b < blocksPerSetting; ++b, ++totalBlocks)
            {
                auto& block = b % 7 == 3 ? shortBlock : buffer;
                fillMusicLike (block, 48000.0, totalBlocks * blockSize);
                process (*processor, block);
            }
            EXPECT_EQ (allocations.count(), 0u) << "character " << character << ", focus " << focus;
        }

    EXPECT_GE (totalBlocks, 1000);
}
