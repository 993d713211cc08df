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
}

BENCHMARK (editorPaint)->Args ({ 1448, 1051 })->Args ({ 2172, 1577 })->Unit (benchmark::kMillisecond)->UseRealTime();
