// The editor's painting with the displays busy from a music-like signal:
// a full repaint, and one refresh tick as a window redraws it.
#include "MusicLikeSignal.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    // An editor of the given size on a processor that plays music.
    struct EditorWithSound
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OrlaventAudioProcessor processor;
        const juce::TemporaryFile presetFolder;
        OrlaventAudioProcessorEditor editor { processor, presetFolder.getFile() };
        juce::AudioBuffer<float> buffer { 2, 512 };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
        // A window's backing store on Linux: JUCE's X11 peer renders into an
        // ARGB image where the server offers 32-bit visuals, as Xorg and Xvfb
        // do, through the renderer that the editor's default look makes.
        juce::Image frame;

        EditorWithSound (int width, int height)
        {
            processor.prepareToPlay (48000.0, 512);
            editor.setSize (width, height);
            frame = juce::Image (juce::Image::ARGB, width, height, true);
        }

        ~EditorWithSound() { presetFolder.getFile().deleteRecursively(); }

        void play (int blocks)
        {
            for (int b = 0; b < blocks; ++b, position += 512)
            {
                fillMusicLike (buffer, 48000.0, position);
                processor.processBlock (buffer, midi);
            }
        }
    };

    void editorPaint (benchmark::State& state)
    {
        EditorWithSound subject ((int) state.range (0), (int) state.range (1));
        for (int tick = 0; tick < 66; ++tick)
        {
            subject.play (3);
            subject.editor.timerCallback();
        }

        for (auto _ : state)
        {
            WindowRenderer window (subject.frame, {}, subject.frame.getBounds());
            juce::Graphics g (window);
            subject.editor.paintEntireComponent (g, true);
            subject.editor.timerCallback();   // the displays keep moving between frames
        }
    }

    // One refresh tick of an editor left alone, with sound playing or in
    // silence (where only the animation moves), as the window redraws it:
    // the tick's own work, then the display areas whose picture changed
    // (nothing else changes), in one pass as a window does. With the window
    // hidden nothing is drawn. The coreShare counter is the percentage of one
    // core that 30 ticks a second take.
    void editorIdleTick (benchmark::State& state)
    {
        EditorWithSound subject (1448, 1051);
        const bool showing = state.range (0) != 0;
        const bool sound = state.range (1) != 0;

        for (auto _ : state)
        {
            state.PauseTiming();   // the audio thread's work is not the window's
            subject.play (sound ? 3 : 0);
            state.ResumeTiming();

            subject.editor.timerCallback();
            if (showing)
            {
                juce::RectangleList<int> marked;
                for (const auto& area : subject.editor.displayAreasToRepaint())
                    marked.add (area);
                WindowRenderer window (subject.frame, {}, marked);
                juce::Graphics g (window);
                subject.editor.paintEntireComponent (g, true);
            }
        }

        state.counters["coreShare"] = benchmark::Counter (1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
    }
}

BENCHMARK (editorPaint)->Args ({ 1448, 1051 })->Args ({ 2172, 1577 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (editorIdleTick)->ArgNames ({ "showing", "sound" })->Args ({ 1, 1 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Unit (benchmark::kMicrosecond);
