#include "RenderCommand.h"
#include "StateText.h"
#include "files/SafeFile.h"

#include "PluginProcessor.h"
#include "sound/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
        "  --allow-truncated  render an input that holds less than its header claims (with a warning)\n"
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
        bool allowTruncated = false;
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
            else if (arg == "--allow-truncated") settings.allowTruncated = true;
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

    // The temporary output, removed by the signal handlers below when a render
    // is interrupted or crashes. Written before the handlers can read it.
    char temporaryOutputPath[PATH_MAX] {};
    volatile std::sig_atomic_t hasTemporaryOutput = 0;

    void removeTemporaryOutput() noexcept
    {
        if (hasTemporaryOutput != 0)
            ::unlink (temporaryOutputPath);
    }

    void onInterrupt (int signalNumber)
    {
        removeTemporaryOutput();
        ::_exit (128 + signalNumber);
    }

    void onCrash (int signalNumber)
    {
        removeTemporaryOutput();
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    // Registers the temporary output for the handlers while it exists.
    struct TemporaryOutputGuard
    {
        explicit TemporaryOutputGuard (const juce::File& file)
        {
            const auto path = file.getFullPathName();
            if ((size_t) path.getNumBytesAsUTF8() < sizeof (temporaryOutputPath))
            {
                path.copyToUTF8 (temporaryOutputPath, sizeof (temporaryOutputPath));
                hasTemporaryOutput = 1;
            }
        }
        ~TemporaryOutputGuard() { hasTemporaryOutput = 0; }
    };

    // Passes everything to a file and remembers whether any write, seek,
    // flush or the final sync to disk failed: the audio writers ignore the
    // results of some of theirs, such as the header they rewrite at the end.
    class CheckedFileStream : public juce::OutputStream
    {
    public:
        // Unbuffered: a buffered stream drops a short write when it empties
        // its buffer, so a disk that fills at the end would pass unseen.
        CheckedFileStream (const juce::File& file, juce::Result& outcome) : stream (file, 0), result (outcome)
        {
            note (stream.getStatus());
        }

        ~CheckedFileStream() override
        {
            stream.flush();   // also syncs to disk
            note (stream.getStatus());
        }

        bool openedOk() const noexcept { return stream.openedOk(); }

        void flush() override
        {
            stream.flush();
            note (stream.getStatus());
        }

        bool setPosition (juce::int64 position) override { return check (stream.setPosition (position)); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return check (stream.write (data, numBytes)); }

    private:
        void note (const juce::Result& status)
        {
            if (status.failed() && result.wasOk())
                result = status;
        }

        bool check (bool ok)
        {
            note (stream.getStatus());
            if (! ok && result.wasOk())
                result = juce::Result::fail ("a write did not go through");
            return ok;
        }

        juce::FileOutputStream stream;
        juce::Result& result;
    };

    // How many frames the input file can hold at most, judged by its size:
    // exact for uncompressed files (their smallest header is 44 bytes for WAV
    // and 54 for AIFF), a generous bound for compressed ones.
    juce::int64 framesTheFileCanHold (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        const auto size = file.getSize();
        const auto format = reader.getFormatName();

        if (format.containsIgnoreCase ("wav") || format.containsIgnoreCase ("aiff"))
        {
            const auto headerBytes = format.containsIgnoreCase ("wav") ? 44 : 54;
            const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) std::max (1u, reader.bitsPerSample / 8);
            return std::max ((juce::int64) 0, size - headerBytes) / bytesPerFrame;
        }

        // Lossless and lossy codecs shrink silence a great deal, but not below a
        // few bytes per block of thousands of frames.
        constexpr juce::int64 mostFramesPerByte = 8192;
        return size > INT64_MAX / mostFramesPerByte ? INT64_MAX : size * mostFramesPerByte;
    }

    // The input's real path, and OUT's as it would be once written: through
    // every symbolic link, so that a link to IN or to its folder is seen.
    juce::String resolvedPath (const juce::File& file)
    {
        char resolved[PATH_MAX];
        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved);
        if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();
        return file.getFullPathName();
    }

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat first {}, second {};
        if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
            return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
        return resolvedPath (a) == resolvedPath (b);
    }

    void checkOutputTarget (const Settings& settings)
    {
        const auto& output = settings.output;

        if (isSameFile (settings.input, output))
            throw RenderError { "the output would overwrite the input" };
        if (output.isDirectory())
            throw RenderError { "the output is a folder: " + output.getFullPathName() };
        if (output.exists() && ::access (output.getFullPathName().toRawUTF8(), W_OK) != 0)
            throw RenderError { "the output exists and is read-only: " + output.getFullPathName() };
        if (! output.getParentDirectory().isDirectory())
            throw RenderError { "the output folder does not exist: " + output.getParentDirectory().getFullPathName() };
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
        checkOutputTarget (settings);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (settings.input));
        if (reader == nullptr)
            throw RenderError { "cannot read " + settings.input.getFullPathName() + " as WAV, AIFF, FLAC or Ogg Vorbis" };

        const auto channels = (int) reader->numChannels;
        if (channels < 1 || channels > 2)
            throw RenderError { "the input has " + juce::String (channels) + " channels; only mono and stereo are supported" };

        const auto sampleRate = reader->sampleRate;
        if (! (sampleRate > 0.0 && sampleRate <= OrlaventAudioProcessor::maximumSampleRate))
            throw RenderError { "the input's sample rate, " + juce::String (sampleRate) + " Hz, is outside what Orlavent supports (up to "
                                + juce::String (OrlaventAudioProcessor::maximumSampleRate) + " Hz)" };

        auto format = outputFormatFor (settings.output);

        // A header may claim more than the file holds (a cut download, a lying
        // file); the reader would pad the difference with silence, up to
        // terabytes of it.
        auto inputLength = reader->lengthInSamples;
        const auto holdable = framesTheFileCanHold (*reader, settings.input);
        if (inputLength > holdable)
        {
            const auto claim = "the input's header claims " + juce::String (inputLength) + " frames, but the file can hold at most "
                             + juce::String (holdable);
            if (! settings.allowTruncated)
                throw RenderError { claim + "; it is cut short or damaged (--allow-truncated renders what is there)" };

            err << "orlavent-render: warning: " << claim << "; rendering those\n";
            inputLength = holdable;
        }

        // Written to a temporary file beside the output and renamed at the end,
        // so a failed or interrupted run leaves no half-written output.
        juce::TemporaryFile temporary (settings.output);
        const TemporaryOutputGuard guard (temporary.getFile());
        auto writeOutcome = juce::Result::ok();
        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            auto stream = std::make_unique<CheckedFileStream> (temporary.getFile(), writeOutcome);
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

        writer.reset();   // writes the final header, flushes, syncs and closes the temporary file
        if (writeOutcome.failed())
            throw RenderError { "writing " + settings.output.getFullPathName() + " failed: " + writeOutcome.getErrorMessage() };
        if (! temporary.overwriteTargetFileWithTemporary())
            throw RenderError { "cannot move the result to " + settings.output.getFullPathName() };
    }
}

void installRenderSignalHandlers()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, onInterrupt);
    for (const auto signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (signalNumber, onCrash);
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
