/*
 * Parses the renderer's command line, then streams an input audio file block by block through the
 * plugin's processor and writes the result as WAV or FLAC. parseArguments applies presets, state
 * files, parameter sets, seed and quality to the processor in the order given, and collects
 * everything else into Settings. render opens and checks the input, checks the output target and
 * writes into a hidden temporary file beside the output, renaming it over the output only after
 * every write succeeded. The signal handlers share that temporary path with render through a fixed
 * buffer and a flag, so an interrupt or a crash deletes the partial file. runRenderCommand wraps
 * it all and turns any RenderError into a message on err and exit status 1.
 */
#include "RenderCommand.h"
#include "InputFile.h"
#include "files/StateText.h"
#include "files/SafeFile.h"
#include "ParameterText.h"
#include "sound/UserPresetStore.h"

#include "PluginProcessor.h"
#include "sound/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Printed by --help, and also after an error when the command was given no arguments at all.
    const char* const usage =
        "usage: orlavent-render IN OUT [options]\n"
        "       orlavent-render --list-presets\n"
        "  Runs an audio file (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo) through Orlavent\n"
        "  and writes OUT as WAV or FLAC, chosen by its extension.\n"
        "options, applied in the order given:\n"
        "  --preset NAME      a factory preset, else a user preset, by its name\n"
        "  --state FILE       a saved state or a user preset file\n"
        "  --set id=value     one parameter (choices by name or index, switches on/off)\n"
        "  --block-size N     samples per processing block (default 512)\n"
        "  --bpm X            host tempo for the micro loop, 30 to 300 (default 120)\n"
        "  --seed N           the same glitch, reverse and loop events on every run (a whole number)\n"
        "  --tail auto|SECONDS  what is rendered after the input: auto (the default) runs on\n"
        "                     until the output stays below -90 dBFS for 100 ms; 0 stops with the input\n"
        "  --quality standard|high  high runs the shaper oversampled, without folded harmonics\n"
        "  --bits 16|24|32f   WAV sample format (default 32f, float: nothing clips); FLAC is 16 or 24 (default)\n"
        "  --allow-truncated  render an input that holds less than its header claims (with a warning)\n"
        "  --quiet            no progress bar\n"
        "  --list-presets     the factory presets, then the user presets\n"
        "  --help             this text\n"
        "  --version          the version\n";

    // Upper bound accepted by --block-size, which sets both the processing buffer's length and the
    // block size passed to prepareToPlay.
    constexpr int maxBlockSize = 65536;
    // Longest fixed --tail accepted; the auto tail is capped separately by maxAutoTailSeconds.
    constexpr double maxTailSeconds = 600.0;
    // Only inputs longer than this many seconds get a progress bar, and only when stderr is a
    // terminal and --quiet is absent.
    constexpr double progressAfterSeconds = 5.0;

    // Thrown for every failure the user should see; runRenderCommand prints its message and
    // returns 1.
    struct RenderError { juce::String message; };

    // The auto tail ends after this much output below the threshold, and
    // never later than the reverb's tail plus the longest echo's ring-out.
    constexpr double quietTailSeconds = 0.1;
    constexpr float quietTailLevel = 3.1623e-5f;   // -90 dBFS
    constexpr double echoRingOutSeconds = 7.0;      // 470 ms repeats at the highest feedback fall 90 dB in 14 of them
    // Cap on the auto tail, whatever tail length the processor reports.
    constexpr double maxAutoTailSeconds = 30.0;

    // The enumerator values are the bit depths handed to createWriterFor.
    enum class SampleFormat { int16 = 16, int24 = 24, float32 = 32 };

    // What parseArguments gathers for render; options that act on the processor directly (preset,
    // state, set, seed, quality) are applied at once and not stored here.
    struct Settings
    {
        juce::File input, output;
        int blockSize = 512;
        // Empty means no play head is installed at all.
        std::optional<double> bpm;
        std::optional<double> tailSeconds;   // none: auto
        std::optional<SampleFormat> sampleFormat;   // none: the output format's default
        bool quiet = false;
        bool allowTruncated = false;
    };

    // A play head that reports a tempo and nothing else, installed only when --bpm is given.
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

    // Writes the value through the same path the editor uses; an invalid assignment aborts the run
    // with the parser's own error text.
    void applySet (OrlaventAudioProcessor& processor, const juce::String& text)
    {
        const auto assignment = parseParameterAssignment (text);
        if (! assignment.isValid())
            throw RenderError { assignment.error };
        writeParameterFromEditor (processor.parameters, assignment.id, assignment.plainValue);
    }

    // Parses strictly and bounds the value inclusively; range is only the wording of the error, so
    // --bpm 301 fails with "takes a tempo from 30 to 300".
    double numberFor (const juce::String& option, const juce::String& text, double lowest, double highest, const juce::String& range)
    {
        const auto value = parseStrictNumber (text);
        if (! value || *value < lowest || *value > highest)
            throw RenderError { option + " takes " + range + ", not '" + text + "'" };
        return *value;
    }

    // The range is checked first as doubles, then any fractional part is rejected: --block-size
    // 512.5 passes the range but fails the floor test, while 0 fails the range.
    juce::int64 wholeNumberFor (const juce::String& option, const juce::String& text, juce::int64 lowest, juce::int64 highest)
    {
        const auto range = "a whole number from " + juce::String (lowest) + " to " + juce::String (highest);
        const auto value = numberFor (option, text, (double) lowest, (double) highest, range);
        if (value != std::floor (value))
            throw RenderError { option + " takes " + range + ", not '" + text + "'" };
        return (juce::int64) value;
    }

    // Sorted naturally, so "Pad 2" comes before "Pad 10".
    juce::StringArray userPresetNames (const UserPresetStore& store)
    {
        juce::StringArray names;
        for (const auto& file : store.listPresetFiles())
            names.add (UserPresetStore::displayNameFor (file));
        names.sortNatural();
        return names;
    }

    // Kept in the table's own order, which --list-presets prints unsorted.
    juce::StringArray factoryPresetNames()
    {
        juce::StringArray names;
        for (const auto& preset : factoryPresets)
            names.add (preset.name);
        return names;
    }

    // Edit distance, letters compared without regard to case.
    int distance (const juce::String& a, const juce::String& b)
    {
        // Edit distance kept in one row: row[j] holds the cost of x's first i letters against y's
        // first j, and diagonal keeps the previous row's value at j - 1 before it is overwritten.
        const auto x = a.toLowerCase(), y = b.toLowerCase();
        std::vector<int> row ((size_t) y.length() + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = (int) j;
        for (int i = 1; i <= x.length(); ++i)
        {
            auto diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= y.length(); ++j)
            {
                const auto above = row[(size_t) j];
                // The cheapest of deletion, insertion and substitution, the last free when the
                // letters match; "pad" against "Pads" gives 1.
                row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1) });
                diagonal = above;
            }
        }
        return row.back();
    }

    // The few names nearest to what was typed: a list of thousands helps nobody.
    // Compared on their first 64 characters, so that ten thousand names take milliseconds.
    juce::StringArray closestNames (const juce::String& typed, const juce::StringArray& names, int count)
    {
        // stable_sort keeps names of equal distance in their input order, so factory names stay
        // ahead of user names.
        std::vector<std::pair<int, juce::String>> ranked;
        for (const auto& name : names)
            ranked.emplace_back (distance (typed.substring (0, 64), name.substring (0, 64)), name);
        std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& p, const auto& q) { return p.first < q.first; });

        juce::StringArray closest;
        // At most count names; fewer if the list is shorter, none if it is empty.
        for (size_t i = 0; i < ranked.size() && closest.size() < count; ++i)
            closest.add (ranked[i].second);
        return closest;
    }

    // A factory preset wins over a user preset of the same name; a user preset must match its
    // display name exactly, and the first matching file in listing order is used.
    void applyPreset (OrlaventAudioProcessor& processor, const juce::String& name)
    {
        if (const auto id = factoryPresetIdFor (name); id != 0)
        {
            // A factory id of 0 means no match; program numbers are one less than the id.
            processor.setCurrentProgram (id - 1);
            return;
        }

        const UserPresetStore store (UserPresetStore::defaultDirectory());
        for (const auto& file : store.listPresetFiles())
            if (UserPresetStore::displayNameFor (file) == name)
            {
                // A matching file that fails to load ends the search; no other file of the same
                // name is tried.
                if (UserPresetStore::load (file, processor.parameters) != UserPresetStore::LoadResult::loaded)
                    throw RenderError { "the user preset '" + name + "' (" + file.getFullPathName() + ") could not be read" };
                return;
            }

        // Used only for the error: every known name, factory first, ranked against what was typed.
        auto known = factoryPresetNames();
        known.addArray (userPresetNames (store));
        throw RenderError { "unknown preset '" + name + "'; the closest: " + closestNames (name, known, 3).joinIntoString (", ")
                            + " (--list-presets lists all " + juce::String (known.size()) + ")" };
    }

    // Replaces the whole parameter state, so options given before --state are overwritten while
    // later ones still apply.
    void applyStateFile (OrlaventAudioProcessor& processor, const juce::File& file)
    {
        juce::MemoryBlock data;
        if (const auto read = readSmallRegularFile (file, data, maxSoundFileBytes); read.failed())
            throw RenderError { "cannot read the state file: " + read.getErrorMessage() };

        // A saved state blob, or the XML of a user preset file.
        auto xml = xmlFromStateBlob (data.getData(), (int) data.getSize());
        // Tried as plain XML only when the state-blob form yields nothing.
        if (xml == nullptr)
            xml = parseXmlText (data.getData(), data.getSize());

        // The root tag is compared without regard to case.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateRootTag))
            throw RenderError { file.getFullPathName() + " is neither an Orlavent state nor an Orlavent preset" };

        replaceParameterState (processor.parameters, juce::ValueTree::fromXml (*xml));
    }

    // Options act in the order given: "--preset A --set id=value" keeps the set, while "--set
    // id=value --preset A" loses it to the preset. Anything not starting with -- is positional.
    // --help, --version and --list-presets never reach here.
    Settings parseArguments (const juce::StringArray& args, OrlaventAudioProcessor& processor)
    {
        Settings settings;
        juce::StringArray positional;
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Consumes the following argument by advancing i, so the loop skips it; when the
            // option is the last argument it throws instead.
            const auto next = [&]
            {
                if (i + 1 >= args.size())
                    throw RenderError { arg + " needs a value" };
                return args[++i];
            };

            // A relative --state path, like the two file names, is resolved against the working
            // directory.
            if (arg == "--preset")          applyPreset (processor, next());
            else if (arg == "--state")      applyStateFile (processor, cwd.getChildFile (next()));
            else if (arg == "--set")        applySet (processor, next());
            else if (arg == "--quiet")      settings.quiet = true;
            else if (arg == "--allow-truncated") settings.allowTruncated = true;
            else if (arg == "--block-size")
            {
                settings.blockSize = (int) wholeNumberFor (arg, next(), 1, maxBlockSize);
            }
            else if (arg == "--seed")
            {
                // Seeds the processor at once, before render calls prepareToPlay.
                processor.seedRandom (wholeNumberFor (arg, next(), 0, std::numeric_limits<std::int32_t>::max()));
            }
            else if (arg == "--bpm")
            {
                settings.bpm = numberFor (arg, next(), HostTempo::minimumBpm, HostTempo::maximumBpm, "a tempo from 30 to 300");
            }
            else if (arg == "--tail")
            {
                const auto value = next();
                // Only "auto" clears the setting; a later --tail overrides an earlier one.
                if (value.trim() == "auto")
                    settings.tailSeconds.reset();
                else
                    settings.tailSeconds = numberFor (arg, value, 0.0, maxTailSeconds, "auto or 0 to " + juce::String (maxTailSeconds) + " seconds");
            }
            else if (arg == "--quality")
            {
                const auto value = next().trim();
                if (value == "standard")  processor.setQuality (OrlaventAudioProcessor::Quality::standard);
                else if (value == "high") processor.setQuality (OrlaventAudioProcessor::Quality::high);
                else throw RenderError { "--quality takes standard or high, not '" + value + "'" };
            }
            else if (arg == "--bits")
            {
                const auto value = next().trim();
                if (value == "16")       settings.sampleFormat = SampleFormat::int16;
                else if (value == "24")  settings.sampleFormat = SampleFormat::int24;
                else if (value == "32f") settings.sampleFormat = SampleFormat::float32;
                else throw RenderError { "--bits takes 16, 24 or 32f, not '" + value + "'" };
            }
            else if (arg.startsWith ("--"))  throw RenderError { "unknown option " + arg };
            else                             positional.add (arg);
        }

        // "in.wav" alone, or three file names, both fail here.
        if (positional.size() != 2)
            throw RenderError { "give one input and one output file" };

        settings.input = cwd.getChildFile (positional[0]);
        settings.output = cwd.getChildFile (positional[1]);
        return settings;
    }

    // The temporary output, removed by the signal handlers below when a render
    // is interrupted or crashes. Written before the handlers can read it.
    char temporaryOutputPath[PATH_MAX] {};
    // Set only after the path is fully copied and cleared by the guard's destructor; volatile
    // sig_atomic_t so that a handler reads the value that was last written.
    volatile std::sig_atomic_t hasTemporaryOutput = 0;

    // Calls nothing but unlink, which may be called from a signal handler; does nothing while no
    // temporary output is registered.
    void removeTemporaryOutput() noexcept
    {
        if (hasTemporaryOutput != 0)
            ::unlink (temporaryOutputPath);
    }

    // Ends at once with 128 plus the signal number, e.g. 130 for SIGINT; _exit skips destructors
    // and atexit handlers, which the interrupted code may be in the middle of.
    void onInterrupt (int signalNumber)
    {
        removeTemporaryOutput();
        ::_exit (128 + signalNumber);
    }

    // Restores the default action and raises the signal again, so the process still ends as killed
    // by that signal.
    void onCrash (int signalNumber)
    {
        removeTemporaryOutput();
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    // Registers the temporary output for the handlers while it exists.
    struct TemporaryOutputGuard
    {
        // A path too long for the buffer, counting its terminating zero, is not registered, and
        // the handlers then leave that file behind.
        explicit TemporaryOutputGuard (const juce::File& file)
        {
            const auto path = file.getFullPathName();
            if ((size_t) path.getNumBytesAsUTF8() < sizeof (temporaryOutputPath))
            {
                path.copyToUTF8 (temporaryOutputPath, sizeof (temporaryOutputPath));
                hasTemporaryOutput = 1;
            }
        }
        // Declared after the TemporaryFile in render, so this runs first and the handlers stop
        // using the path before the file goes away.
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
            // A failed open is recorded here; render also checks openedOk.
            note (stream.getStatus());
        }

        // The last flush happens here because the writer destroys this stream after writing its
        // final header; writeOutcome is read only after that.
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

        // Each call that can fail is checked; getPosition passes straight through.
        bool setPosition (juce::int64 position) override { return check (stream.setPosition (position)); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return check (stream.write (data, numBytes)); }

    private:
        // Keeps only the first failure, so the earliest error is the one reported.
        void note (const juce::Result& status)
        {
            if (status.failed() && result.wasOk())
                result = status;
        }

        // A call may return false while the stream's status stays ok, as on a short write; that
        // still counts as a failure.
        bool check (bool ok)
        {
            note (stream.getStatus());
            if (! ok && result.wasOk())
                result = juce::Result::fail ("a write did not go through");
            return ok;
        }

        juce::FileOutputStream stream;
        // Refers to render's writeOutcome, which outlives the writer that owns this stream.
        juce::Result& result;
    };

    // The input's real path, and OUT's as it would be once written: through
    // every symbolic link, so that a link to IN or to its folder is seen.
    juce::String resolvedPath (const juce::File& file)
    {
        // Falls back to the parent's real path plus the name when the file does not exist yet, and
        // to the path as given when the parent cannot be resolved either.
        char resolved[PATH_MAX];
        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved);
        if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();
        return file.getFullPathName();
    }

    // Compares device and inode when both exist, so hard links and different spellings of one path
    // match; otherwise compares resolved paths, which covers an output not yet created.
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat first {}, second {};
        if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
            return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
        return resolvedPath (a) == resolvedPath (b);
    }

    // Read-only to this user, or marked read-only for everyone (root could
    // write it, but whoever marked it so meant it to stay).
    bool isReadOnly (const juce::File& file)
    {
        struct stat info {};
        const auto path = file.getFullPathName().toRawUTF8();
        // Read-only when access() denies writing, or when the mode has no write bit at all.
        return ::access (path, W_OK) != 0
            || (::stat (path, &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0);
    }

    // Runs before any processing, so a bad output path fails before time is spent rendering.
    void checkOutputTarget (const Settings& settings)
    {
        const auto& output = settings.output;

        if (isSameFile (settings.input, output))
            throw RenderError { "the output would overwrite the input" };
        if (output.isDirectory())
            throw RenderError { "the output is a folder: " + output.getFullPathName() };
        if (output.exists() && isReadOnly (output))
            throw RenderError { "the output exists and is read-only: " + output.getFullPathName() };
        if (! output.getParentDirectory().isDirectory())
            throw RenderError { "the output folder does not exist: " + output.getParentDirectory().getFullPathName() };
    }

    // Compared on the name's bytes: a name need not be valid UTF-8, and read
    // as characters its invalid bytes would swallow the extension.
    bool nameEndsWith (const juce::File& file, const std::string& extension)
    {
        const std::string name (file.getFullPathName().toRawUTF8());
        // Compares the last bytes of the full path, letters without regard to case, so OUT.WAV
        // counts as WAV.
        return name.size() > extension.size()
            && std::equal (extension.rbegin(), extension.rend(), name.rbegin(),
                           [] (char a, char b) { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); });
    }

    std::unique_ptr<juce::AudioFormat> outputFormatFor (const juce::File& file)
    {
        if (nameEndsWith (file, ".wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (nameEndsWith (file, ".flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        throw RenderError { "the output must end in .wav or .flac: " + file.getFileName() };
    }

    // WAV is float unless asked otherwise, so that nothing the peak guard lets
    // through (up to 1.1) is cut; FLAC holds integers only.
    SampleFormat sampleFormatFor (const Settings& settings, const juce::AudioFormat& format)
    {
        // FLAC is recognised by the format's name.
        const bool flac = format.getFormatName().containsIgnoreCase ("flac");
        const auto chosen = settings.sampleFormat.value_or (flac ? SampleFormat::int24 : SampleFormat::float32);
        if (flac && chosen == SampleFormat::float32)
            throw RenderError { "FLAC holds 16 or 24 bits, not float: use --bits 16 or 24, or a .wav output" };
        return chosen;
    }

    // Counts what an integer format cuts: samples beyond full scale.
    struct ClipCount
    {
        // Counted per channel, so a stereo frame over full scale on both channels counts twice.
        juce::int64 samples = 0;
        // The largest magnitude seen, including values under 1, used for the dB figure in the
        // warning.
        float peak = 0.0f;

        void add (const juce::AudioBuffer<float>& buffer)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto magnitude = std::abs (buffer.getSample (channel, i));
                    samples += magnitude > 1.0f ? 1 : 0;
                    peak = std::max (peak, magnitude);
                }
        }
    };

    // The largest absolute sample over all channels of the block, for the quiet-tail test.
    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
        return peak;
    }

    int terminalColumns()
    {
        winsize size {};
        // Falls back to 80 when stderr is not a terminal or reports zero columns.
        return ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
    }

    // A disabled Progress prints nothing, not even the final newline.
    struct Progress
    {
        bool enabled;
        std::ostream& err;
        juce::int64 total;
        juce::uint32 started = juce::Time::getMillisecondCounter();
        double sampleRate;
        int columns = 80;

        void show (juce::int64 done)
        {
            if (! enabled)
                return;

            // An empty input counts as done; the fraction is capped at 1 because show is also
            // called with positions in the tail, beyond the input's length.
            const auto fraction = total > 0 ? std::min (1.0, (double) done / (double) total) : 1.0;
            const auto elapsed = (juce::Time::getMillisecondCounter() - started) / 1000.0;
            // Seconds of audio per second of wall time: 48000 frames at 48 kHz done in 0.5 s shows
            // 2.0x.
            const auto speed = elapsed > 0.0 ? (double) done / sampleRate / elapsed : 0.0;
            err << "\r" << progressLine (fraction, elapsed, speed, columns) << std::flush;
        }

        void finish()
        {
            if (enabled)
                err << "\n";
        }
    };

    // The input is opened and checked before the output target; the processor's layout, play head
    // and preparation are set only after every check has passed.
    void render (const Settings& settings, OrlaventAudioProcessor& processor, std::ostream& err, bool errIsTerminal)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (const auto opened = openInputFile (settings.input, formats, reader); opened.failed())
            throw RenderError { opened.getErrorMessage() };
        checkOutputTarget (settings);

        const auto channels = (int) reader->numChannels;
        if (channels < 1 || channels > 2)
            throw RenderError { "the input has " + juce::String (channels) + " channels; only mono and stereo are supported" };

        const auto sampleRate = reader->sampleRate;
        // Written negated so that a NaN rate fails as well.
        if (! (sampleRate > 0.0 && sampleRate <= OrlaventAudioProcessor::maximumSampleRate))
            throw RenderError { "the input's sample rate, " + juce::String (sampleRate) + " Hz, is outside what Orlavent supports (up to "
                                + juce::String (OrlaventAudioProcessor::maximumSampleRate) + " Hz)" };

        auto format = outputFormatFor (settings.output);
        const auto sampleFormat = sampleFormatFor (settings, *format);

        // A header may claim more than the file holds (a cut download, a lying
        // file); the reader would pad the difference with silence, up to
        // terabytes of it.
        auto inputLength = reader->lengthInSamples;
        // When the count the file holds cannot be told, the header's claim is taken as it is.
        const auto holds = framesTheInputHolds (*reader, settings.input).value_or (inputLength);
        if (inputLength > holds)
        {
            const auto claim = "the input's header claims " + juce::String (inputLength) + " frames, but it holds "
                             + juce::String (holds);
            if (! settings.allowTruncated)
                throw RenderError { claim + "; it is cut short or damaged (--allow-truncated renders what is there)" };

            err << "orlavent-render: warning: " << claim << "; rendering those\n";
            // A header claiming 1000000 frames over a file holding 400000 renders those 400000.
            inputLength = holds;
        }

        // Written to a temporary file beside the output and renamed at the end,
        // so a failed or interrupted run leaves no half-written output. Its
        // hidden name says what it is, should a SIGKILL leave it behind.
        juce::TemporaryFile temporary (settings.output, settings.output.getSiblingFile (
            "." + settings.output.getFileName() + ".orlavent-render-partial-" + juce::String::toHexString (juce::Random().nextInt())));
        // Registered only while the temporary file exists; the guard is destroyed before it.
        const TemporaryOutputGuard guard (temporary.getFile());
        auto writeOutcome = juce::Result::ok();
        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            // Every failure of this stream, including those the writer ignores, ends up in
            // writeOutcome.
            auto stream = std::make_unique<CheckedFileStream> (temporary.getFile(), writeOutcome);
            if (! stream->openedOk())
                throw RenderError { "cannot write to " + settings.output.getParentDirectory().getFullPathName() };

            // The last two arguments are an empty metadata set and quality 0.
            writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, (int) sampleFormat, {}, 0));
            if (writer == nullptr)
                throw RenderError { "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz" };
            stream.release();   // the writer owns it now
        }

        // The input and output buses both take the input's channel count.
        const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        processor.setBusesLayout (buses);

        FixedTempo tempo;
        // Without --bpm the processor gets no play head.
        if (settings.bpm)
        {
            tempo.bpm = *settings.bpm;
            processor.setPlayHead (&tempo);
        }

        // The block size given here is the largest processBlock receives; the last block may be
        // shorter.
        processor.prepareToPlay (sampleRate, settings.blockSize);

        // A fixed tail, or the auto tail's longest; it ends earlier once quiet.
        const auto tailLimit = settings.tailSeconds.value_or (std::min (maxAutoTailSeconds, processor.getTailLengthSeconds() + echoRingOutSeconds));
        // The output is as late as the processor's latency: that much more is
        // rendered and its start left out, so that OUT lines up with IN.
        const auto latency = (juce::int64) processor.getLatencySamples();
        // At 48 kHz, 10 s of input, 64 frames of latency and a 12 s tail give 480000 + 64 + 576000
        // = 1056064 frames.
        const auto total = inputLength + latency + (juce::int64) std::llround (tailLimit * sampleRate);
        // A fixed tail sets the quiet target to total, which quietFrames cannot reach first, so
        // only the length stops the loop; the auto tail stops after ceil(0.1 × rate) quiet frames,
        // 4800 at 48 kHz.
        const auto quietFramesToEnd = settings.tailSeconds ? total : (juce::int64) std::ceil (quietTailSeconds * sampleRate);
        // The bar's total is the input's length, so its fraction reaches 1 when the input ends,
        // before the tail.
        Progress progress { ! settings.quiet && errIsTerminal && (double) inputLength / sampleRate > progressAfterSeconds,
                            err, inputLength, juce::Time::getMillisecondCounter(), sampleRate, terminalColumns() };

        juce::AudioBuffer<float> buffer (channels, settings.blockSize);
        juce::MidiBuffer midi;
        ClipCount clipped;
        juce::int64 quietFrames = 0;

        for (juce::int64 position = 0; position < total && quietFrames < quietFramesToEnd; position += settings.blockSize)
        {
            const auto count = (int) std::min ((juce::int64) settings.blockSize, total - position);
            // Shrinks for the last block without reallocating; the clear leaves silence wherever
            // no input is read.
            buffer.setSize (channels, count, false, false, true);
            buffer.clear();

            // Past the input the block stays silent, and the processor's output there is the tail.
            if (position < inputLength)
                reader->read (&buffer, 0, (int) std::min ((juce::int64) count, inputLength - position), position, true, true);

            processor.processBlock (buffer, midi);

            // Quiet is measured only on blocks reaching past the input plus latency, and a block
            // at or above -90 dBFS resets the count to zero.
            if (position + count > inputLength + latency)
                quietFrames = peakOf (buffer) < quietTailLevel ? quietFrames + count : 0;

            // Float output cuts nothing, so clipping is counted only for integer formats.
            if (sampleFormat != SampleFormat::float32)
                clipped.add (buffer);

            // Frames before the latency are dropped: with latency 64 and 512-frame blocks, the
            // first block writes its frames 64 to 511 and later blocks are written whole.
            const auto skipped = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, latency - position);
            if (! writer->writeFromAudioSampleBuffer (buffer, skipped, count - skipped))
                throw RenderError { "writing " + settings.output.getFullPathName() + " failed" };

            // Every 64th block, every 32768 frames at 512 per block.
            if ((position / settings.blockSize) % 64 == 0)
                progress.show (position + count);
        }

        progress.show (total);
        progress.finish();
        // Removed before tempo, a local, goes out of scope.
        processor.setPlayHead (nullptr);

        writer.reset();   // writes the final header, flushes, syncs and closes the temporary file
        // Checked only after the writer is destroyed, since its final header, flush and sync are
        // the last writes that can fail.
        if (writeOutcome.failed())
            throw RenderError { "writing " + settings.output.getFullPathName() + " failed: " + writeOutcome.getErrorMessage() };
        // On any throw above, the TemporaryFile's destructor deletes the partial file and the
        // output is left untouched.
        if (! temporary.overwriteTargetFileWithTemporary())
            throw RenderError { "cannot move the result to " + settings.output.getFullPathName() };

        if (clipped.samples > 0)
        {
            // A peak of 1.26 is about 2.0 dB over and suggests output=-2.0; 1.3, about 2.28 dB,
            // rounds up to the next half dB and suggests -2.5.
            const auto overDb = juce::Decibels::gainToDecibels (clipped.peak);
            err << "orlavent-render: warning: " << clipped.samples << " samples clipped, up to " << juce::String (overDb, 1)
                << " dB over full scale; try --set output=" << juce::String (-std::ceil (overDb * 2.0) / 2.0, 1)
                << " or --bits 32f\n";
        }
    }
}

// Installed with plain std::signal; the handlers call only unlink, _exit, signal and raise.
void installRenderSignalHandlers()
{
    // Every signal whose default would end the process without a word.
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF })
        std::signal (signalNumber, onInterrupt);
    // A file-size limit is a write that fails, reported as such.
    std::signal (SIGXFSZ, SIG_IGN);
    for (const auto signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (signalNumber, onCrash);
}

// At 120 columns the room is 119 and the text after the bar, " 42%  3.1 s  2.0x real time", is 28
// characters, leaving 89, so the bar is clamped to 60; at 40 columns only 11 would remain, so the
// times are dropped and the bar takes 32.
std::string progressLine (double fraction, double elapsedSeconds, double speed, int columns)
{
    const auto percent = juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    const auto times = "  " + juce::String (elapsedSeconds, 1) + " s  " + juce::String (speed, 1) + "x real time";

    // The bar takes what is left of the line, whole; the times go first when
    // there is no room, so that the line never wraps.
    const auto room = columns - 1;
    auto tail = " " + percent + times;
    if (room - (int) tail.length() < 12)
        tail = " " + percent;

    const auto width = juce::jlimit (0, 60, room - 2 - (int) tail.length());
    // Below 4 cells only the percentage is shown, cut to the room: at 10 columns the width is 2,
    // so the line is " 42%".
    if (width < 4)
        return percent.substring (0, std::max (0, room)).toStdString();

    // Rounded down, so the bar is full only at a fraction of 1.
    const auto filled = (int) (fraction * width);
    return "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '.') + "]" + tail.toStdString();
}

// --help, --version and --list-presets are found anywhere among the arguments and take effect in
// that order, before any option is parsed or any file opened.
int runRenderCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    if (args.contains ("--help"))
    {
        out << usage;
        return 0;
    }

    if (args.contains ("--version"))
    {
        out << "orlavent-render " << JucePlugin_VersionString << "\n";
        return 0;
    }

    if (args.contains ("--list-presets"))
    {
        for (const auto& name : factoryPresetNames())
            out << name << "\n";
        for (const auto& name : userPresetNames (UserPresetStore (UserPresetStore::defaultDirectory())))
            out << name << " (user)\n";
        return 0;
    }

    try
    {
        // A fresh processor for each run; parseArguments changes it as options are read, then
        // render uses it.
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
        // Only a run with no arguments gets the usage text as well.
        if (args.isEmpty())
            err << usage;
        return 1;
    }
}
