// processBlock at 48 kHz with 512-sample stereo blocks of a music-like signal.
// "realtime" in the output is seconds of audio processed per second of CPU
// time, so that time the host gives to other guests does not count.
#include "MusicLikeSignal.h"
#include "PlainParameters.h"
#include "ShaperTone.h"
#include "sound/FactoryPresets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int signalBlocks = 64;

    // A few seconds of signal prepared up front, replayed block by block.
    struct ReplayedSignal
    {
        ReplayedSignal() { fillMusicLike (signal, sampleRate); }

        // The block to process next, in `buffer`.
        juce::AudioBuffer<float>& next()
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, signal, channel, block * blockSize, blockSize);
            block = (block + 1) % signalBlocks;
            return buffer;
        }

        juce::AudioBuffer<float> signal { 2, blockSize * signalBlocks }, buffer { 2, blockSize };
        int block = 0;
    };

    template <typename Setup>
    void runChain (benchmark::State& state, Setup&& setup)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OrlaventAudioProcessor processor;
        processor.seedRandom (5);
        setup (processor);
        processor.prepareToPlay (sampleRate, blockSize);

        ReplayedSignal replayed;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            auto& buffer = replayed.next();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
    }

    // Each character and focus, at the default effort and at full effort.
    void chain (benchmark::State& state)
    {
        const auto character = (int) state.range (0);
        const auto focus = (int) state.range (1);
        const auto fullEffort = state.range (2) != 0;

        runChain (state, [&] (OrlaventAudioProcessor& processor)
        {
            testing_support::setPlain (processor, "character", (float) character);
            testing_support::setPlain (processor, "focus", (float) focus);
            if (fullEffort)
                testing_support::setPlain (processor, "effort", 1.0f);
        });

        state.SetLabel ((characterNames[character] + "/" + focusNames[focus]
                         + (fullEffort ? " effort 1" : " default")).toStdString());
    }

    // Each character in the high-quality mode (the shaper oversampled), with
    // the Body focus, beside the standard rows.
    void chainHighQuality (benchmark::State& state)
    {
        const auto character = (int) state.range (0);
        const auto fullEffort = state.range (1) != 0;
        runChain (state, [&] (OrlaventAudioProcessor& processor)
        {
            processor.setQuality (OrlaventAudioProcessor::Quality::high);
            testing_support::setPlain (processor, "character", (float) character);
            if (fullEffort)
                testing_support::setPlain (processor, "effort", 1.0f);
        });
        state.SetLabel ((characterNames[character] + "/Body, high quality, " + (fullEffort ? "effort 1" : "default")).toStdString());
    }

    void setAllEffects (OrlaventAudioProcessor& processor, float amount)
    {
        for (const auto* id : { "reverseGrain", "glitch", "microLoop" })
            testing_support::setPlain (processor, id, 1.0f);
        for (const auto* id : { "reverseAmount", "glitchAmount", "microAmount" })
            testing_support::setPlain (processor, id, amount);
    }

    void setMicroLoopAlone (OrlaventAudioProcessor& processor)
    {
        testing_support::setPlain (processor, "microLoop", 1.0f);
        testing_support::setPlain (processor, "microAmount", 1.0f);
    }

    // The default sound with reverse grain, glitch and micro loop all on, amounts in percent.
    void chainWithEffects (benchmark::State& state)
    {
        const auto amount = (float) state.range (0) / 100.0f;
        runChain (state, [&] (OrlaventAudioProcessor& processor) { setAllEffects (processor, amount); });
        state.SetLabel ("all effects at " + std::to_string (state.range (0)) + "%");
    }
}

namespace
{
    // The micro loop alone at full amount, on the default sound.
    void chainWithMicroLoop (benchmark::State& state)
    {
        runChain (state, setMicroLoopAlone);
        state.SetLabel ("micro loop at 100%");
    }

    // The chain's goals in units of JUCE's reverb, each block of the reverb
    // timed right beside a block of the default sound, of all three effects
    // at full amount and of the micro loop alone: a host whose load changes
    // from one second to the next moves the four alike. Each counter is the
    // median over the blocks of the block's ratio, so that a block the host
    // interrupted does not count.
    void chainInYardsticks (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);

        std::array<OrlaventAudioProcessor, 3> chains;   // default, all effects, micro loop alone
        setAllEffects (chains[1], 1.0f);
        setMicroLoopAlone (chains[2]);
        for (auto& processor : chains)
        {
            processor.seedRandom (5);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // Each of the four hears the same block of the signal.
        ReplayedSignal replayed;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::array<std::vector<double>, 3> ratios;

        const auto timeOneBlock = [&buffer] (const juce::AudioBuffer<float>& block, auto&& process)
        {
            buffer.makeCopyOf (block, true);
            const auto start = std::chrono::steady_clock::now();
            process();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        };

        for (auto _ : state)
        {
            const auto& block = replayed.next();
            const auto yardstick = timeOneBlock (block, [&] { reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize); });
            std::array<double, 3> seconds;
            for (size_t k = 0; k < chains.size(); ++k)
                seconds[k] = timeOneBlock (block, [&] { chains[k].processBlock (buffer, midi); });

            state.PauseTiming();
            ratios[0].push_back (seconds[0] / yardstick);
            ratios[1].push_back (seconds[1] / yardstick);
            ratios[2].push_back ((seconds[2] - seconds[0]) / yardstick);
            state.ResumeTiming();
        }

        const auto median = [] (std::vector<double>& values)
        {
            std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
            return values[values.size() / 2];
        };
        state.counters["default"] = median (ratios[0]);
        state.counters["allEffects"] = median (ratios[1]);
        state.counters["microAboveDefault"] = median (ratios[2]);
        state.SetLabel ("goals 1.0, 2.5 and 1.0");
    }

    // The yardstick: JUCE's reverb alone on the same blocks, so that the
    // chain's rows can be read as multiples of it from one run, whatever the
    // machine's load.
    void juceReverbYardstick (benchmark::State& state)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);
        ReplayedSignal replayed;

        for (auto _ : state)
        {
            auto& buffer = replayed.next();
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
        state.SetLabel ("juce::Reverb alone");
    }

    // Not a speed: how much louder each factory preset is than its input, as
    // the RMS of ten seconds of the music-like signal in and out (the first
    // second left out, while the glides and the loudness match settle).
    void factoryPresetLoudness (benchmark::State& state)
    {
        const auto id = (int) state.range (0);
        double inSquares = 0.0, outSquares = 0.0;

        for (auto _ : state)
        {
            juce::ScopedJuceInitialiser_GUI juce;
            OrlaventAudioProcessor processor;
            processor.seedRandom (5);
            processor.setCurrentProgram (id - 1);
            processor.prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            inSquares = outSquares = 0.0;
            const auto blocks = (int) (11.0 * sampleRate / blockSize), settle = (int) (sampleRate / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                const auto squares = [&buffer]
                {
                    double sum = 0.0;
                    for (int channel = 0; channel < 2; ++channel)
                        sum += juce::square ((double) buffer.getRMSLevel (channel, 0, blockSize));
                    return sum;
                };
                fillMusicLike (buffer, sampleRate, (juce::int64) b * blockSize);
                const auto in = squares();
                processor.processBlock (buffer, midi);
                if (b >= settle)
                {
                    inSquares += in;
                    outSquares += squares();
                }
            }
        }

        state.counters["louderDb"] = 10.0 * std::log10 (outSquares / inSquares);
        state.SetLabel (factoryPresets[(size_t) id - 1].name);
    }
}

namespace
{
    // Not a speed: the highest inharmonic line (the shaper's harmonics folded
    // back) of a 4987 Hz tone through each character at effort 1, against the
    // fundamental, in both qualities, and the largest difference between the
    // two in the harmonics below Nyquist that stand within 60 dB of the fundamental.
    void shaperFoldedLines (benchmark::State& state)
    {
        const auto character = (int) state.range (0);
        const auto sampleRate = (double) state.range (1);
        shaper_tone::ToneSpectrum standard, high;

        for (auto _ : state)
        {
            standard = shaper_tone::measureTone (sampleRate, character, false);
            high = shaper_tone::measureTone (sampleRate, character, true);
        }

        const auto fundamental = standard.levelNear (shaper_tone::toneHz, 3.0);
        auto harmonicsDeltaDb = 0.0;
        for (auto harmonic = shaper_tone::toneHz; harmonic < sampleRate / 2.0 - 25.0; harmonic += shaper_tone::toneHz)
            if (standard.levelNear (harmonic, 3.0) - fundamental > -60.0)
                harmonicsDeltaDb = std::max (harmonicsDeltaDb, std::abs (high.levelNear (harmonic, 3.0) - standard.levelNear (harmonic, 3.0)));

        state.counters["standardDb"] = standard.worstInharmonicDb();
        state.counters["highDb"] = high.worstInharmonicDb();
        state.counters["harmonicsDeltaDb"] = harmonicsDeltaDb;
        state.SetLabel (characterNames[character].toStdString());
    }
}

BENCHMARK (juceReverbYardstick)->Unit (benchmark::kMicrosecond);

BENCHMARK (chain)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), benchmark::CreateDenseRange (0, 3, 1), { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (chainHighQuality)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (chainWithEffects)->Arg (50)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainWithMicroLoop)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainInYardsticks)->Unit (benchmark::kMicrosecond);
BENCHMARK (shaperFoldedLines)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), { 44100, 48000, 96000 } })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (factoryPresetLoudness)->DenseRange (1, 14)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
