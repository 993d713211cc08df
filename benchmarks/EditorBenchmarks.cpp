// Painting the whole editor with its children into an image, as every 33 ms
// refresh does, with the displays busy from a music-like signal.
#include "MusicLikeSignal.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    void editorPaint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OrlaventAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);

        const juce::TemporaryFile presetFolder;
        OrlaventAudioProcessorEditor editor (processor, presetFolder.getFile());
        editor.setSize ((int) state.range (0), (int) state.range (1));

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 200; ++b)
        {
            fillMusicLike (buffer, 48000.0, b * 512);
            processor.processBlock (buffer, midi);
            if (b % 3 == 0)
                editor.timerCallback();
        }

        // An opaque window's backing store on Linux is an RGB image.
        juce::Image frame (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            editor.paintEntireComponent (g, true);
            editor.timerCallback();   // the displays keep moving between frames
        }

        presetFolder.getFile().deleteRecursively();
    }

    // One refresh tick of an editor left alone while sound plays, as the
    // window redraws it: the tick's own work, then the display areas it marks
    // (nothing else changes), in one pass as a window does. With the window
    // hidden nothing is drawn. The
    // coreShare counter is the percentage of one core that 30 ticks a second take.
    void editorIdleTick (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OrlaventAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);

        const juce::TemporaryFile presetFolder;
        OrlaventAudioProcessorEditor editor (processor, presetFolder.getFile());
        editor.setSize (1448, 1051);
        const bool showing = state.range (0) != 0;

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Image frame (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        juce::int64 position = 0;

        for (auto _ : state)
        {
            state.PauseTiming();   // the audio thread's work is not the window's
            for (int b = 0; b < 3; ++b, position += 512)
            {
                fillMusicLike (buffer, 48000.0, position);
                processor.processBlock (buffer, midi);
            }
            state.ResumeTiming();

            editor.timerCallback();
            if (showing)
            {
                // The window draws the marked areas in one pass, clipped to all of them.
                juce::RectangleList<int> marked;
                for (const auto& area : OrlaventAudioProcessorEditor::displayAreas())
                    marked.add (area.getSmallestIntegerContainer().expanded (1));
                juce::Graphics g (frame);
                g.reduceClipRegion (marked);
                editor.paintEntireComponent (g, true);
            }
        }

        state.counters["coreShare"] = benchmark::Counter (1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
        presetFolder.getFile().deleteRecursively();
    }
}

BENCHMARK (editorPaint)->Args ({ 1448, 1051 })->Args ({ 2172, 1577 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (editorIdleTick)->ArgName ("showing")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
