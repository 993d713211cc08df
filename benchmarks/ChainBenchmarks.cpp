// processBlock at 48 kHz with 512-sample stereo blocks of a music-like signal,
// per character and focus, at the default effort and at full effort.
// "realtime" in the output is seconds of audio processed per second of CPU.
#include "TestHelpers.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int signalBlocks = 64;

    void chain (benchmark::State& state)
    {
        const auto character = (int) state.range (0);
        const auto focus = (int) state.range (1);
        const auto fullEffort = state.range (2) != 0;

        juce::ScopedJuceInitialiser_GUI juce;
        OrlaventAudioProcessor processor;
        processor.seedRandom (5);
        testing_support::setPlain (processor, "character", (float) character);
        testing_support::setPlain (processor, "focus", (float) focus);
        if (fullEffort)
            testing_support::setPlain (processor, "effort", 1.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        // A few seconds of signal prepared up front, replayed block by block.
        juce::AudioBuffer<float> signal (2, blockSize * signalBlocks);
        testing_support::fillMusicLike (signal, sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, signal, channel, block * blockSize, blockSize);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            block = (block + 1) % signalBlocks;
        }

        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
        state.SetLabel ((characterNames[character] + "/" + focusNames[focus] + (fullEffort ? " effort 1" : " default")).toStdString());
    }
}

BENCHMARK (chain)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), benchmark::CreateDenseRange (0, 3, 1), { 0, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK_MAIN();
