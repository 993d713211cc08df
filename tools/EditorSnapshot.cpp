// orlavent-snapshot: renders the editor to a PNG, optionally after playing a
// few seconds of a music-like signal through the processor so that the
// analyzer, scope and meters show sound.
//
//   orlavent-snapshot OUT.png [--size WIDTHxHEIGHT] [--music SECONDS] [--set id=value]...
#include "MusicLikeSignal.h"
#include "ParameterText.h"
#include "editor/PluginEditor.h"

#include <iostream>

namespace
{
    // Prints the message and the usage line to standard error and returns exit code 2, which main
    // passes back for every refused argument and for a failed write.
    int fail (const juce::String& message)
    {
        std::cerr << "orlavent-snapshot: " << message << "\n"
                  << "usage: orlavent-snapshot OUT.png [--size WIDTHxHEIGHT] [--music SECONDS] [--set id=value]...\n";
        return 2;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The output path must come first; an option in that place means the path was left out.
    if (args.isEmpty() || args[0].startsWith ("--"))
        return fail ("no output file given");

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    int width = OrlaventAudioProcessorEditor::baseWidth, height = OrlaventAudioProcessorEditor::baseHeight;
    double musicSeconds = 0.0;
    // The processor is made before the options are read, so each --set writes straight into its
    // parameters.
    OrlaventAudioProcessor processor;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& option = args[i];
        // JUCE gives an empty string for an index past the end, so an option given last fails its
        // own value check.
        const auto value = args[i + 1];

        if (option == "--size")
        {
            const auto w = parseStrictNumber (value.upToFirstOccurrenceOf ("x", false, false));
            const auto h = parseStrictNumber (value.fromFirstOccurrenceOf ("x", false, false));
            // The text splits at the first x, so "800x600" gives 800 and 600; a fraction such as
            // 1.5 passes this check and is truncated below.
            if (! value.containsChar ('x') || ! w || ! h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192)
                return fail ("--size takes WIDTHxHEIGHT, each 1 to 8192, not '" + value + "'");
            width = (int) *w;
            height = (int) *h;
        }
        else if (option == "--music")
        {
            const auto seconds = parseStrictNumber (value);
            if (! seconds || *seconds < 0.0 || *seconds > 60.0)
                return fail ("--music takes 0 to 60 seconds, not '" + value + "'");
            musicSeconds = *seconds;
        }
        else if (option == "--set")
        {
            const auto assignment = parseParameterAssignment (value);
            if (! assignment.isValid())
                return fail (assignment.error);
            writeParameterFromEditor (processor.parameters, assignment.id, assignment.plainValue);
        }
        else
        {
            return fail ("cannot read option '" + option + "'");
        }
        // Skips the value just consumed, so the options are read in pairs.
        ++i;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    // Presets are never read from the user's own folder here.
    const juce::TemporaryFile presetFolder;
    // The editor gets a temporary path as its preset folder, and that folder is removed
    // recursively once the image is written.
    OrlaventAudioProcessorEditor editor (processor, presetFolder.getFile());
    editor.setSize (width, height);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Only whole blocks are played: 2 seconds at 48 kHz is 187.5 blocks, so 187 are played.
    const auto blocks = (int) (musicSeconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        fillMusicLike (buffer, sampleRate, (juce::int64) b * blockSize);
        processor.processBlock (buffer, midi);
        if (b % 3 == 0)   // about one refresh tick per 33 ms of audio
            editor.timerCallback();
    }
    // One more tick, so the editor shows the current state even when no music was played.
    editor.timerCallback();

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // JUCE's FileOutputStream appends to a file that already exists, so the old file is removed
    // first.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return fail ("cannot write " + output.getFullPathName());

    std::cout << "wrote " << output.getFullPathName() << " (" << width << " x " << height << ")\n";
    presetFolder.getFile().deleteRecursively();
    return 0;
}
