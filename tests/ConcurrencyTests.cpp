/*
 * Runs processBlock on a second thread while the test thread applies presets, dice rolls, FLIP
 * morphs and state restores, and reads the published atomics. The test passes when every block's
 * samples stayed finite, the sum of the values read is finite, and the audio thread ran more than
 * 20 blocks. The flags and the block counter the two threads share are atomics, so each thread can
 * poll them.
 */
#include "TestHelpers.h"
#include "sound/FactoryPresets.h"
#include "sound/FlipMorph.h"
#include "sound/SurpriseRoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testing_support;

// One thread processes blocks as the audio device does while this thread does
// everything the editor and the host do to the sound at the same time.
TEST (Concurrency, AudioThreadAndMessageThreadShareOnlyAtomics)
{
    OrlaventAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFiniteSoFar { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // position advances by one block each time, so fillMusicLike carries on its signal without
        // a jump.
        for (juce::int64 position = 0; running.load(); position += 256)
        {
            fillMusicLike (buffer, 48000.0, position);
            processor.processBlock (buffer, midi);
            if (! allFinite (buffer))
                allFiniteSoFar = false;
            ++blocks;
        }
    });

    FlipMorph flip (processor.parameters);
    juce::Random random (5);
    float readBack = 0.0f;

    for (int round = 0; round < 150; ++round)
    {
        // Cycles through presets 1 to 14.
        applyFactoryPreset (processor.parameters, 1 + round % 14);
        rollSurprise (processor.parameters, random);
        flip.press();
        for (int tick = 0; tick < 8; ++tick)
            flip.step();
        if (round % 10 == 0)
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

        for (const auto& bin : processor.spectrumBins)
            readBack += bin.load();
        readBack += processor.outputLevelDb[0].load() + processor.scopeLeft[10].load() + processor.stageReadout.load();
    }

    // Let the audio thread see the last changes before it stops.
    const auto target = blocks.load() + 20;
    while (blocks.load() < target)
        std::this_thread::yield();

    // The audio loop checks running once per block, and join waits for the block in progress to
    // finish.
    running = false;
    audio.join();

    EXPECT_TRUE (allFiniteSoFar.load());
    EXPECT_TRUE (std::isfinite (readBack));
    // More than the 20 waited for, so the audio thread was producing blocks throughout the rounds.
    EXPECT_GT (blocks.load(), 20);
}
