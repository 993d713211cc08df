#include "RenderCommand.h"
#include "StateText.h"
#include "files/SafeFile.h"

#include "PluginProcessor.h"
#include "sound/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace
{
    const char* const usage =
        "usage: orlavent-render IN OUT [options]\n"
        "  Runs an audio file (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo) through Orlavent\n"
        "  and writes OUT as 24-bit WAV or FLAC, chosen by its extension.\n"
        "options, applied in the order given:\n"
        "  --preset NAME      a factory preset by its name\n"
        "  --state FILE       a saved state or a user preset file\n"
        "  --set id=value     one parameter (choices by name or index, switches on/off)\n"
        "  --block-size N     samples per processing block (default 512)\n"
        "  --bpm X            host tempo for the micro loop, 30 to 300 (default 120)\n"
        "  --tail SECONDS     silence processed after the input so echoes ring out (default 0)\n"
        "  --quiet            no progress bar\n"
        "  --help             this text\n";

    constexpr int maxBlockSize = 65536;
    constexpr double maxTailSeconds = 600.0;
    constexpr double progressAfterSeconds = 5.0;

    struct RenderError { juce::String message; };

    struct Settings
    {
        juce::File input, output;
        int blockSize = 512;
        std::optional<double> bpm;
        double tailSeconds = 0.0;
        bool quiet = false;
    };

    struct FixedTempo : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    juce::String rangeText (const ParameterSpec& spec)
    {
        return juce::String (spec.minimum) + " to " + juce::String (spec.maximum);
    }

    double parseNumber (const juce::String& text, const juce::String& what)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            throw RenderError { what + " needs a number, not '" + text + "'" };
        return trimmed.getDoubleValue();
    }

    float parsePlainValue (const ParameterSpec& spec, const juce::String& text)
    {
        const juce::String id (spec.id);

        if (spec.kind == ParameterKind::toggle)
        {
            const auto word = text.trim().toLowerCase();
            if (word == "on" || word == "1" || word == "true")
                return 1.0f;
            if (word == "off" || word == "0" || word == "false")
                return 0.0f;
            throw RenderError { "'" + id + "' is a switch: use on or off, not '" + text + "'" };
        }

        if (spec.kind == ParameterKind::choice)
        {
            const auto& names = id == ParameterIds::character ? characterNames : focusNames;
            const auto byName = names.indexOf (text.trim(), true);
            if (byName >= 0)
                return (float) byName;

            const auto trimmed = text.trim();
            if (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty() && trimmed.getIntValue() < names.size())
                return (float) trimmed.getIntValue();

            throw RenderError { "'" + id + "' takes one of " + names.joinIntoString (", ") + " (or 0 to "
                                + juce::String (names.size() - 1) + "), not '" + text + "'" };
        }

        const auto value = parseNumber (text, "'" + id + "'");
        if (value < spec.minimum || value > spec.maximum)
            throw RenderError { "'" + id + "' must lie in " + rangeText (spec) + ", not " + text.trim() };
        return (float) value;
    }

    void applySet (OrlaventAudioProcessor& processor, const juce::String& assignment)
    {
        if (! assignment.containsChar ('='))
            throw RenderError { "--set needs id=value, not '" + assignment + "'" };

        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto* spec = findParameterSpec (id);
        if (spec == nullptr)
        {
            juce::StringArray ids;
            for (const auto& s : parameterTable)
                ids.add (s.id);
            throw RenderError { "unknown parameter '" + id + "'; the parameters are " + ids.joinIntoString (", ") };
        }

        writeParameterFromEditor (processor.parameters, id, parsePlainValue (*spec, assignment.fromFirstOccurrenceOf ("=", false, false)));
    }

    void applyPreset (OrlaventAudioProcessor& processor, const juce::String& name)
    {
        const auto id = factoryPresetIdFor (name);
        if (id == 0)
        {
            juce::StringArray names;
            for (const auto& preset : factoryPresets)
                names.add (preset.name);
            throw RenderError { "unknown preset '" + name + "'; the presets are: " + names.joinIntoString (", ") };
        }
        applyFactoryPreset (processor.parameters, id);
    }

    void applyStateFile (OrlaventAudioProcessor& processor, const juce::File& file)
    {
        juce::MemoryBlock data;
        if (const auto read = readSmallRegularFile (file, data, maxSoundFileBytes); read.failed())
            throw RenderError { "cannot read the state file: " + read.getErrorMessage() };

        // A saved state blob, or the XML of a user preset file.
        auto xml = xmlFromStateBlob (data.getData(), (int) data.getSize());
        if (xml == nullptr)
            xml = parseXmlText (data.getData(), data.getSize());

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
            throw RenderError { file.getFullPathName() + " is neither an Orlavent state nor an Orlavent preset" };

        replaceParameterState (processor.parameters, juce::ValueTree::fromXml (*xml));
    }

    Settings parseArguments (const juce::StringArray& args, OrlaventAudioProcessor& processor)
    {
        Settings settings;
        juce::StringArray positional;
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto next = [&]
            {
                if (i + 1 >= args.size())
                    throw RenderError { arg + " needs a value" };
                return args[++i];
            };

            if (arg == "--preset")          applyPreset (processor, next());
            else if (arg == "--state")      applyStateFile (processor, cwd.getChildFile (next()));
            else if (arg == "--set")        applySet (processor, next());
            else if (arg == "--quiet")      settings.quiet = true;
            else if (arg == "--block-size")
            {
                const auto value = parseNumber (next(), "--block-size");
                if (value < 1 || value > maxBlockSize || value != std::floor (value))
                    throw RenderError { "--block-size must be a whole number from 1 to " + juce::String (maxBlockSize) };
                settings.blockSize = (int) value;
            }
            else if (arg == "--bpm")
            {
                const auto value = parseNumber (next(), "--bpm");
                if (value < 30.0 || value > 300.0)
                    throw RenderError { "--bpm must lie in 30 to 300" };
                settings.bpm = value;
            }
            else if (arg == "--tail")
            {
                const auto value = parseNumber (next(), "--tail");
                if (value < 0.0 || value > maxTailSeconds)
                    throw RenderError { "--tail must lie in 0 to " + juce::String (maxTailSeconds) + " seconds" };
                settings.tailSeconds = value;
            }
            else if (arg.startsWith ("--"))  throw RenderError { "unknown option " + arg };
            else                             positional.add (arg);
        }

        if (positional.size() != 2)
            throw RenderError { "give one input and one output file" };

        settings.input = cwd.getChildFile (positional[0]);
        settings.output = cwd.getChildFile (positional[1]);
        return settings;
    }

    std::unique_ptr<juce::AudioFormat> outputFormatFor (const juce::File& file)
    {
        if (file.hasFileExtension ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        throw RenderError { "the output must end in .wav or .flac: " + file.getFileName() };
    }

    struct Progress
    {
        bool enabled;
        std::ostream& err;
        juce::int64 total;
        juce::uint32 started = juce::Time::getMillisecondCounter();
        double sampleRate;

        void show (juce::int64 done)
        {
            if (! enabled)
                return;

            const auto fraction = total > 0 ? (double) done / (double) total : 1.0;
            const auto elapsed = (juce::Time::getMillisecondCounter() - started) / 1000.0;
            const auto speed = elapsed > 0.0 ? (double) done / sampleRate / elapsed : 0.0;
            const int width = 30, filled = (int) (fraction * width);
            err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
                << juce::String (elapsed, 1) << " s  " << juce::String (speed, 1) << "x real time" << std::flush;
        }

        void finish()
        {
            if (enabled)
                err << "\n";
        }
    };

    void render (const Settings& settings, OrlaventAudioProcessor& processor, std::ostream& err, bool errIsTerminal)
    {
        if (! settings.input.existsAsFile())
            throw RenderError { "no such input file: " + settings.input.getFullPathName() };
        if (settings.output == settings.input)
            throw RenderError { "the output would overwrite the input" };

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (settings.input));
        if (reader == nullptr)
            throw RenderError { "cannot read " + settings.input.getFullPathName() + " as WAV, AIFF, FLAC or Ogg Vorbis" };

        const auto channels = (int) reader->numChannels;
        if (channels < 1 || channels > 2)
            throw RenderError { "the input has " + juce::String (channels) + " channels; only mono and stereo are supported" };

        const auto sampleRate = reader->sampleRate;
        auto format = outputFormatFor (settings.output);

        if (! settings.output.getParentDirectory().isDirectory())
            throw RenderError { "the output folder does not exist: " + settings.output.getParentDirectory().getFullPathName() };

        // Written to a temporary file beside the output and renamed at the end,
        // so a failed run leaves no half-written output.
        juce::TemporaryFile temporary (settings.output);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
            if (! stream->openedOk())
                throw RenderError { "cannot write to " + settings.output.getParentDirectory().getFullPathName() };

            writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
            if (writer == nullptr)
                throw RenderError { "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz" };
            stream.release();   // the writer owns it now
        }

        const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        processor.setBusesLayout (buses);

        FixedTempo tempo;
        if (settings.bpm)
        {
            tempo.bpm = *settings.bpm;
            processor.setPlayHead (&tempo);
        }

        processor.prepareToPlay (sampleRate, settings.blockSize);

        const auto inputLength = reader->lengthInSamples;
        const auto total = inputLength + (juce::int64) std::llround (settings.tailSeconds * sampleRate);
        Progress progress { ! settings.quiet && errIsTerminal && (double) inputLength / sampleRate > progressAfterSeconds,
                            err, total, juce::Time::getMillisecondCounter(), sampleRate };

        juce::AudioBuffer<float> buffer (channels, settings.blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 position = 0; position < total; position += settings.blockSize)
        {
            const auto count = (int) std::min ((juce::int64) settings.blockSize, total - position);
            buffer.setSize (channels, count, false, false, true);
            buffer.clear();

            if (position < inputLength)
                reader->read (&buffer, 0, (int) std::min ((juce::int64) count, inputLength - position), position, true, true);

            processor.processBlock (buffer, midi);

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
                throw RenderError { "writing " + settings.output.getFullPathName() + " failed" };

            if ((position / settings.blockSize) % 64 == 0)
                progress.show (position + count);
        }

        progress.show (total);
        progress.finish();
        processor.setPlayHead (nullptr);

        writer.reset();   // flushes and closes the temporary file
        if (! temporary.overwriteTargetFileWithTemporary())
            throw RenderError { "cannot move the result to " + settings.output.getFullPathName() };
    }
}

int runRenderCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    if (args.contains ("--help"))
    {
        out << usage;
        return 0;
    }

    try
    {
        OrlaventAudioProcessor processor;
        const auto settings = parseArguments (args, processor);
        render (settings, processor, err, errIsTerminal);

        if (! settings.quiet)
            out << "wrote " << settings.output.getFullPathName() << "\n";
        return 0;
    }
    catch (const RenderError& error)
    {
        err << "orlavent-render: " << error.message << "\n";
        if (args.isEmpty())
            err << usage;
        return 1;
    }
}
