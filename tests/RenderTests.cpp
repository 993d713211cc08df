/*
 * Drives the render command end to end, through runRenderCommand and, where a real process and
 * signals are needed, through the built program, checking its audio, its refusals, its care for
 * existing files and its text helpers. RenderFixture gives each test a temporary folder and its
 * own HOME. It writes and reads audio with JUCE's basic formats and builds hand-made WAV headers
 * whose claimed sizes disagree with the bytes present. Each run clears the captured output and
 * error text first, so checks see only the latest run's messages. Spawned runs are judged by exit
 * status and by what is left in the folder.
 */
#include "ParameterText.h"
#include "RenderCommand.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

#include <sstream>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace testing_support;

namespace
{
    // Per-test fixture: SetUp must run before any helper writes into folder, and TearDown puts
    // HOME back and deletes the folder with whatever is left in it.
    struct RenderFixture : ::testing::Test
    {
        // Unique per fixture, so tests never share files; the folder itself is only created in
        // SetUp.
        juce::File folder = uniqueTemporaryFolder ("orlavent-render");
        // The command's normal and error text land here; run empties both before every call.
        std::ostringstream out, err;

        // Read at construction, before SetUp points HOME elsewhere, so TearDown can restore the
        // real value.
        juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

        // A home of its own, so that user presets are the test's alone.
        void SetUp() override
        {
            folder.createDirectory();
            folder.getChildFile ("home").createDirectory();
            // The final 1 overwrites any existing value; the preset tests rely on presets under
            // folder/home/.config being the only user presets found.
            setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            setenv ("HOME", previousHome.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        // Writes length frames of music-like audio in the format picked by the name's extension,
        // at bits per sample (24 unless given), and returns the file; the FLAC cases pass 16.
        juce::File write (const juce::String& name, int channels, double sampleRate, int length, int bits = 24)
        {
            const auto file = folder.getChildFile (name);
            juce::AudioBuffer<float> buffer (channels, length);
            fillMusicLike (buffer, sampleRate);

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto* format = formats.findFormatForFileExtension (file.getFileExtension());
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            // On success the writer owns the stream, so the unique_ptr lets go of it on the next
            // line; keeping both would delete it twice.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, length);
            return file;
        }

        // A canonical 16-bit stereo WAV header whose data chunk claims dataBytes,
        // followed by the bytes actually there.
        // A chunk of chunkBytes may stand between the format and the data.
        juce::File claimingWav (const juce::String& name, juce::uint32 dataBytes, int bytesThere, int sampleRate = 48000, int chunkBytes = 0)
        {
            juce::MemoryOutputStream out;
            out.write ("RIFF", 4);
            // The RIFF size counts everything after its own 8 bytes: 36 header bytes before the
            // data, plus 8 + chunkBytes for the LIST chunk if any. For example, dataBytes 4000
            // with no chunk gives 4036.
            out.writeInt ((int) (dataBytes + 36 + (chunkBytes > 0 ? 8 + chunkBytes : 0)));
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            // Format 1 is PCM with 2 channels; the byte rate is rate × 4 and the block align 4,
            // since a frame is two 16-bit samples, so 48000 Hz gives 192000 bytes a second.
            out.writeShort (1);
            out.writeShort (2);
            out.writeInt (sampleRate);
            out.writeInt (sampleRate * 4);
            out.writeShort (4);
            out.writeShort (16);
            // The extra chunk's bytes are all written, so only the data chunk can fall short of
            // what it claims.
            if (chunkBytes > 0)
            {
                out.write ("LIST", 4);
                out.writeInt (chunkBytes);
                out.writeRepeatedByte (0x22, (size_t) chunkBytes);
            }
            out.write ("data", 4);
            // The claim goes in unchanged even when far larger than bytesThere, which is what the
            // truncation tests need.
            out.writeInt ((int) dataBytes);
            out.writeRepeatedByte (0x11, (size_t) bytesThere);
            const auto file = folder.getChildFile (name);
            file.replaceWithData (out.getData(), out.getDataSize());
            return file;
        }

        // A run that must fail and say so.
        void expectRefused (const juce::StringArray& args, const char* message)
        {
            // Both the exit code 1 and the wording must match; on a mismatch the second check
            // prints what was actually said.
            EXPECT_EQ (run (args), 1) << message;
            EXPECT_NE (err.str().find (message), std::string::npos) << "wanted: " << message << "\ngot: " << err.str();
        }

        // Takes the arguments as they would follow the program name on a command line and returns
        // the command's exit code.
        int run (juce::StringArray args)
        {
            out.str ({});
            err.str ({});
            return runRenderCommand (args, out, err, false);
        }

        // Reads a whole file into a float buffer sized from the reader's own length, and hands
        // back the file's sample rate through sampleRate.
        static juce::AudioBuffer<float> read (const juce::File& file, double& sampleRate)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
            sampleRate = reader->sampleRate;
            return buffer;
        }
    };
}

// Renders through the command, then runs a processor in the test on the same input with the same
// parameters and 256-frame blocks; with tail 0 the lengths agree, and every sample must match
// within one 24-bit step.
TEST_F (RenderFixture, OutputMatchesInProcessRenderingSampleForSample)
{
    const auto input = write ("in.wav", 2, 44100.0, 30000);
    const auto output = folder.getChildFile ("out.wav");
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--set", "effort=0.8", "--set", "character=Deep",
                      "--set", "focus=2", "--block-size", "256", "--tail", "0", "--quiet" }), 0) << err.str();

    double rate = 0.0;
    const auto rendered = read (output, rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), 30000);

    double inputRate = 0.0;
    auto expected = read (input, inputRate);
    OrlaventAudioProcessor processor;
    setPlain (processor, "effort", 0.8f);
    // "Deep" on the command line is matched here by the choice value 2.
    setPlain (processor, "character", 2.0f);
    setPlain (processor, "focus", 2.0f);
    processor.prepareToPlay (44100.0, 256);
    for (int start = 0; start < 30000; start += 256)
    {
        const auto count = std::min (256, 30000 - start);
        // The block points into expected's own channels at start, so processing replaces the input
        // in place; the last block is 30000 - 29952 = 48 frames.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, count);
        process (processor, block);
    }

    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 30000; ++i)
            worst = std::max (worst, std::abs (rendered.getSample (channel, i) - expected.getSample (channel, i)));
    EXPECT_LE (worst, 1.0f / 8388608.0f);   // one step of 24-bit
}

TEST_F (RenderFixture, MonoFlacRoundTripAndTail)
{
    // A mono AIFF in and FLAC out with a factory preset: --tail 0.5 at 48000 Hz adds 24000 frames
    // after the 12000 of input.
    const auto input = write ("in.aiff", 1, 48000.0, 12000);
    const auto output = folder.getChildFile ("out.flac");
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Huge Space", "--tail", "0.5", "--quiet" }), 0)
        << err.str();

    double rate = 0.0;
    const auto rendered = read (output, rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (rendered.getNumChannels(), 1);
    EXPECT_EQ (rendered.getNumSamples(), 12000 + 24000);
    EXPECT_GT (rendered.getMagnitude (0, 12000 + 2000, 4000), 0.0f);   // the reverb rings on into the tail
}

TEST_F (RenderFixture, HighQualityOutputLinesUpWithItsInput)
{
    // With the dry path alone heard, the output is the input, at its place.
    const auto input = write ("in.wav", 2, 48000.0, 24000);
    const auto output = folder.getChildFile ("out.wav");
    // With mix 0 every output sample must equal its input sample exactly, so any shift in time
    // under high quality fails the comparison.
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--quality", "high", "--set", "mix=0", "--tail", "0", "--quiet" }), 0)
        << err.str();

    double rate = 0.0;
    const auto original = read (input, rate), rendered = read (output, rate);
    ASSERT_EQ (rendered.getNumSamples(), original.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (channel, i), original.getSample (channel, i)) << i;

    // Any quality other than the two named is refused, and the message names both.
    expectRefused ({ input.getFullPathName(), output.getFullPathName(), "--quality", "best" }, "--quality takes standard or high");
}

// Glitch and micro-loop at full amount are rendered three times: files from the same seed must be
// byte-identical, and another seed must change them.
TEST_F (RenderFixture, ASeedMakesTheEffectsRepeatable)
{
    const auto input = write ("in.wav", 2, 48000.0, 96000);
    const auto render = [&] (const char* name, const char* seed)
    {
        const auto output = folder.getChildFile (name);
        EXPECT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--set", "glitch=on", "--set", "glitchAmount=1",
                          "--set", "microLoop=on", "--set", "microAmount=1", "--seed", seed, "--tail", "0", "--quiet" }), 0)
            << err.str();
        juce::MemoryBlock data;
        output.loadFileAsData (data);
        return data;
    };

    const auto first = render ("a.wav", "7");
    EXPECT_EQ (first, render ("b.wav", "7"));
    EXPECT_NE (first, render ("c.wav", "8"));
}

// Every case must exit 1, name its problem and leave out.wav absent; afterwards the input must
// still exist and no .tmp file may remain.
TEST_F (RenderFixture, ErrorsSayWhatIsWrongAndLeaveNoOutput)
{
    const auto input = write ("in.wav", 2, 48000.0, 2000);
    const auto output = folder.getChildFile ("out.wav");
    // Four channels, to meet the mono-and-stereo limit.
    const auto quad = write ("quad.wav", 4, 48000.0, 100);
    folder.getChildFile ("garbage.wav").replaceWithText ("not audio");

    struct Case { juce::StringArray args; const char* message; };
    const juce::String in = input.getFullPathName(), outPath = output.getFullPathName();
    // For instance, "Huge Spice" is answered with the nearest factory name, "width=3" with the
    // range 0 to 2, and a path through "." that leads back to the input counts as overwriting it.
    const Case cases[] = {
        { { folder.getChildFile ("missing.wav").getFullPathName(), outPath }, "no such file" },
        { { folder.getChildFile ("garbage.wav").getFullPathName(), outPath }, "cannot read" },
        { { quad.getFullPathName(), outPath }, "only mono and stereo" },
        { { in, outPath, "--preset", "Huge Spice" }, "the closest: Huge Space, " },
        { { in, outPath, "--set", "nonsense=1" }, "unknown parameter 'nonsense'" },
        { { in, outPath, "--set", "width=3" }, "0 to 2" },
        { { in, outPath, "--set", "character=Loud" }, "Warm, Wide" },
        { { in, outPath, "--set", "glitch=maybe" }, "on or off" },
        { { in, outPath, "--bpm", "500" }, "30 to 300" },
        { { in, outPath, "--block-size", "0" }, "--block-size" },
        { { in, folder.getChildFile ("out.mp3").getFullPathName() }, ".wav or .flac" },
        { { in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "does not exist" },
        { { in, in }, "overwrite the input" },
        { { in, folder.getChildFile (".").getChildFile ("in.wav").getFullPathName() }, "overwrite the input" },
        { { in }, "one input and one output" },
        { { in, outPath, "--state", folder.getChildFile ("garbage.wav").getFullPathName() }, "neither an Orlavent state" },
        { { claimingWav ("fast.wav", 4000, 4000, 1000000).getFullPathName(), outPath }, "up to 768000 Hz" },
        // Numbers are read whole, and a refusal names the range.
        { { in, outPath, "--set", "effort=e" }, "0 to 1" },
        { { in, outPath, "--set", "effort=.5.5" }, "0 to 1" },
        { { in, outPath, "--set", "output=+-1" }, "-24 to 24" },
        { { in, outPath, "--set", "width=1-" }, "0 to 2" },
        { { in, outPath, "--block-size", "512x" }, "1 to 65536" },
        { { in, outPath, "--block-size", "2.5" }, "1 to 65536" },
        { { in, outPath, "--bpm", "1e" }, "30 to 300" },
        { { in, outPath, "--tail", "-1" }, "auto or 0 to" },
        { { in, outPath, "--bits", "20" }, "16, 24 or 32f" },
        { { in, outPath, "--seed", "1.5" }, "0 to 2147483647" },
        { { in, folder.getChildFile ("out.flac").getFullPathName(), "--bits", "32f" }, "FLAC holds 16 or 24" },
    };

    for (const auto& c : cases)
    {
        expectRefused (c.args, c.message);
        EXPECT_FALSE (output.exists()) << c.message;
    }
    EXPECT_TRUE (input.existsAsFile());
    // A refused run must not leave a partly written temporary file behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

// A binary state from getStateInformation and the parameter tree's XML saved as a preset file are
// both given to --state; with mix 0 each must render the dry input.
TEST_F (RenderFixture, StateFilesAndUserPresetsAreAccepted)
{
    OrlaventAudioProcessor source;
    setPlain (source, "mix", 0.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto stateFile = folder.getChildFile ("dry.state");
    stateFile.replaceWithData (blob.getData(), blob.getSize());

    const auto presetFile = folder.getChildFile ("dry.ovpreset.xml");
    presetFile.replaceWithText (source.parameters.copyState().createXml()->toString());

    const auto input = write ("in.wav", 2, 48000.0, 4000);
    double rate = 0.0, inputRate = 0.0;
    const auto original = read (input, inputRate);

    // Both files render to the same output path, each run overwriting the last.
    for (const auto& state : { stateFile, presetFile })
    {
        const auto output = folder.getChildFile ("dry-out.wav");
        ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--state", state.getFullPathName(), "--quiet" }), 0)
            << err.str();
        const auto rendered = read (output, rate);
        // mix 0: the dry input, through the 24-bit files.
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (rendered.getSample (1, i), original.getSample (1, i), 1e-6f);
    }
}

// Each output here would reach or damage an existing file: the input by a path through a folder
// link, a link to the input, a folder with an audio name, and a read-only file. All must be
// refused and left as they were.
TEST_F (RenderFixture, OutputsThatWouldHarmAFileAreRefusedBeforeWriting)
{
    const auto input = write ("in.wav", 2, 48000.0, 2000);
    juce::MemoryBlock inputBytes;
    input.loadFileAsData (inputBytes);

    const auto linkedFolder = folder.getChildFile ("linked");
    // The link points at folder itself, so linked/in.wav is the input by another path.
    ASSERT_TRUE (folder.createSymbolicLink (linkedFolder, true));
    const auto linkToInput = folder.getChildFile ("link.wav");
    ASSERT_TRUE (input.createSymbolicLink (linkToInput, true));
    const auto emptyFolder = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto readOnly = folder.getChildFile ("locked.wav");
    readOnly.replaceWithText ("keep me");
    // 0444 lets everyone read and no one write.
    ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);

    struct Case { juce::File output; const char* message; };
    const Case cases[] = {
        { linkedFolder.getChildFile ("in.wav"), "overwrite the input" },
        { linkToInput, "overwrite the input" },
        { emptyFolder, "is a folder" },
        { readOnly, "read-only" },
    };

    for (const auto& c : cases)
        expectRefused ({ input.getFullPathName(), c.output.getFullPathName(), "--quiet" }, c.message);

    juce::MemoryBlock after;
    input.loadFileAsData (after);
    // The input's bytes must be unchanged, not merely still present.
    EXPECT_EQ (after, inputBytes);
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (readOnly.loadFileAsString(), "keep me");
}

// Each input claims more audio than it holds. Without --allow-truncated the run fails and says
// what it claims and holds; with it, the run succeeds with a warning and renders exactly the
// frames present.
TEST_F (RenderFixture, InputsThatHoldLessThanTheyClaimAreRefusedUnlessAllowed)
{
    // Copies the first keep bytes of a file to cut-<name> and leaves the original intact.
    const auto cutShort = [this] (const juce::File& file, juce::int64 keep)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto cut = folder.getChildFile ("cut-" + file.getFileName());
        cut.replaceWithData (bytes.getData(), (size_t) keep);
        return cut;
    };

    // A 24-bit stereo WAV frame is 6 bytes and a 24-bit mono AIFF frame 3, which is where the 6
    // and 3 below come from.
    const auto wav = write ("in.wav", 2, 48000.0, 48000);
    const auto aiff = write ("in.aiff", 1, 48000.0, 48000);
    const auto flac = write ("in.flac", 2, 48000.0, 48000, 16);
    // Where the audio data starts in what the writers wrote.
    const auto wavHeader = wav.getSize() - 48000 * 6, aiffHeader = aiff.getSize() - 48000 * 3;

    // A FLAC whose stream header claims 2^36 - 1 frames; it holds 48000.
    juce::MemoryBlock flacBytes;
    flac.loadFileAsData (flacBytes);
    auto* header = static_cast<juce::uint8*> (flacBytes.getData());
    // In the FLAC stream header the total-sample count is 36 bits: the low four bits of byte 21
    // and the four bytes after it. Setting them all to one makes the claim.
    header[21] |= 0x0f;
    std::fill (header + 22, header + 26, (juce::uint8) 0xff);
    const auto lyingFlac = folder.getChildFile ("lying.flac");
    lyingFlac.replaceWithData (flacBytes.getData(), flacBytes.getSize());

    // holds: what the render with --allow-truncated must have; -1: some frames, fewer than claimed.
    struct Case { juce::File input; juce::int64 holds; };
    // Worked values: claims-2-gb has 2000 bytes of 4-byte frames, so 500; chunk-then-cut keeps its
    // whole 200000-byte chunk and 1000 data bytes, so 250; the cut WAV keeps (size/2 - header)/6
    // frames.
    const Case cases[] = {
        { cutShort (wav, wav.getSize() / 2), (wav.getSize() / 2 - wavHeader) / 6 },
        { claimingWav ("bare-header.wav", 4000000, 0), 0 },
        { claimingWav ("claims-2-gb.wav", 0x7ffffff0u, 2000), 500 },
        { claimingWav ("chunk-then-cut.wav", 192000, 1000, 48000, 200000), 250 },
        { cutShort (aiff, aiff.getSize() - 3000), (aiff.getSize() - 3000 - aiffHeader) / 3 },
        { lyingFlac, 48000 },
        { cutShort (flac, flac.getSize() / 2), -1 },
    };

    const auto output = folder.getChildFile ("out.wav");
    for (const auto& c : cases)
    {
        // First run, without permission: exit 1, and text that names the claim and the flag that
        // would allow it.
        EXPECT_EQ (run ({ c.input.getFullPathName(), output.getFullPathName(), "--quiet" }), 1) << c.input.getFileName();
        EXPECT_NE (err.str().find ("claims"), std::string::npos) << err.str();
        EXPECT_NE (err.str().find ("--allow-truncated"), std::string::npos) << err.str();
        if (c.holds >= 0)
            EXPECT_NE (err.str().find ("holds " + std::to_string (c.holds)), std::string::npos) << err.str();
        EXPECT_FALSE (output.exists());
        // ".*" matches hidden files, so this catches a leftover hidden temporary output.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "a temporary file was left";

        // Second run, allowed and with no tail, so the output length is just the frames that could
        // be read.
        ASSERT_EQ (run ({ c.input.getFullPathName(), output.getFullPathName(), "--quiet", "--allow-truncated", "--tail", "0" }), 0) << err.str();
        EXPECT_NE (err.str().find ("warning"), std::string::npos);
        double rate = 0.0;
        const auto rendered = read (output, rate).getNumSamples();
        if (c.holds >= 0)
            EXPECT_EQ (rendered, c.holds) << c.input.getFileName();
        else
            EXPECT_TRUE (rendered > 0 && rendered < 48000) << c.input.getFileName() << ": " << rendered;
        // Deleted so the next case's refusal can check that nothing was written.
        output.deleteFile();
    }
}

// For WAV and FLAC outputs alike, a render that hits a file-size limit must exit 1, say it failed
// and leave the earlier output untouched.
TEST_F (RenderFixture, AFullDiskKeepsTheOldOutputAndFails)
{
    const auto input = write ("in.wav", 2, 48000.0, 24000);

    for (const auto* name : { "out.wav", "out.flac" })
    {
        const auto output = folder.getChildFile (name);
        output.replaceWithText ("the last good render");

        // How large the whole file is, then room for less: the disk fills at
        // the last writes, half-way, or at once.
        const auto probe = folder.getChildFile ("probe").withFileExtension (output.getFileExtension());
        // An unlimited probe run measures the full output size for this format.
        ASSERT_EQ (run ({ input.getFullPathName(), probe.getFullPathName(), "--quiet" }), 0) << err.str();
        const auto wholeFile = probe.getSize();
        probe.deleteFile();

        // wholeFile - 8 lets all but the last bytes through, wholeFile / 2 stops the write midway,
        // and 100 stops it within the header.
        for (const auto room : { wholeFile - 8, wholeFile / 2, (juce::int64) 100 })
        {
            int status = 0;
            {
                // The limit lasts only for this scope, so later reads and the next pass are
                // unaffected.
                ScopedFileSizeLimit fullDisk ((rlim_t) room);
                status = run ({ input.getFullPathName(), output.getFullPathName(), "--quiet" });
            }
            EXPECT_EQ (status, 1) << name << ", room " << room;
            EXPECT_NE (err.str().find ("failed"), std::string::npos) << err.str();
            EXPECT_EQ (output.loadFileAsString(), "the last good render") << name;
            // In the WAV pass the files are in.wav and out.wav; in the FLAC pass out.wav is still
            // there from before, so in.wav, out.wav and out.flac make 3. Any other count means a
            // temporary file was left.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), juce::String (name) == "out.wav" ? 2 : 3);
        }
    }
}

// Runs the built program and sends it each of nine signals while it writes. Each must end it with
// exit status 128 plus the signal number, the temporary file gone and the old output intact.
TEST_F (RenderFixture, AnInterruptedRenderLeavesNoTemporaryFileAndFails)
{
    const auto input = write ("in.wav", 2, 48000.0, 4800);
    const auto output = folder.getChildFile ("out.wav");
    output.replaceWithText ("the last good render");

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU })
    {
        // Ten minutes of tail keep it busy for a few seconds.
        const std::string program = ORLAVENT_RENDER_PROGRAM, in = input.getFullPathName().toStdString(),
                          out = output.getFullPathName().toStdString();
        const char* argv[] = { program.c_str(), in.c_str(), out.c_str(), "--tail", "600", "--quiet", nullptr };
        pid_t child = 0;
        // environ passes on this test's HOME, so the child sees the same preset folders.
        ASSERT_EQ (posix_spawn (&child, program.c_str(), nullptr, nullptr, const_cast<char* const*> (argv), environ), 0);

        // Wait until the temporary output exists, then interrupt.
        for (int tries = 0; tries < 500 && folder.getNumberOfChildFiles (juce::File::findFiles, "*") < 3; ++tries)
            juce::Thread::sleep (10);
        // Three files means in.wav, out.wav and the temporary output; the loop above waits up to
        // 500 × 10 ms for it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 3) << "no temporary output appeared";
        // Hidden, and named for what it is.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".out.wav.orlavent-render-partial-*"), 1);
        ::kill (child, signalNumber);

        int status = 0;
        // waitpid blocks until this child ends, so the next signal's run starts with a clean
        // folder.
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // An ordinary exit with 128 + n, rather than death by the signal, shows the program caught
        // it.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 128 + signalNumber) << signalNumber << ": " << status;
        // Only in.wav and out.wav may remain.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << signalNumber;
        EXPECT_EQ (output.loadFileAsString(), "the last good render");
    }
}

TEST_F (RenderFixture, AFileSizeLimitIsAFailedWriteThatLeavesNothingBehind)
{
    const auto input = write ("in.wav", 2, 48000.0, 48000);
    const auto output = folder.getChildFile ("out.wav");

    // The limit falls where a block's write would begin: the system then
    // sends SIGXFSZ instead of writing short. Blocks are 512 stereo float frames.
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--quiet", "--tail", "0" }), 0);
    // The default output is 32-bit float stereo, 8 bytes a frame, so what is left over is the
    // header.
    const auto headerBytes = output.getSize() - 48000 * 8;
    output.replaceWithText ("the last good render");

    // The program itself must keep SIGXFSZ from ending it: it starts with the default action.
    const std::string program = ORLAVENT_RENDER_PROGRAM, in = input.getFullPathName().toStdString(), out = output.getFullPathName().toStdString();
    const char* argv[] = { program.c_str(), in.c_str(), out.c_str(), "--quiet", "--tail", "0", nullptr };
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // Without this flag the setsigdefault set above is not applied at spawn.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    {
        // Worked: a block of 512 stereo float frames is 4096 bytes, so the limit falls after the
        // header and ten whole blocks, just where the eleventh block's write starts. The child
        // inherits the limit at spawn, and the scope lifts it from this process.
        const ScopedFileSizeLimit limit ((rlim_t) headerBytes + 10 * 4096);
        ASSERT_EQ (posix_spawn (&child, program.c_str(), nullptr, &attributes, const_cast<char* const*> (argv), environ), 0);
    }
    posix_spawnattr_destroy (&attributes);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // Exit code 1 means the limit surfaced as a failed write, not as death by signal.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status;
    EXPECT_EQ (output.loadFileAsString(), "the last good render");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

// Formats are told by content: a FLAC named .wav and an AIFF named .aifc must both render their
// 4800 frames. A FIFO, a folder, text under an audio name and a missing path are each refused with
// a message that names the kind.
TEST_F (RenderFixture, InputsAreKnownByTheirContentAndOnlyRegularFilesAreOpened)
{
    const auto flac = write ("in.flac", 2, 48000.0, 4800, 16);
    const auto aiff = write ("in.aiff", 1, 48000.0, 4800);
    const auto flacNamedWav = folder.getChildFile ("really-flac.wav"), aiffNamedAifc = folder.getChildFile ("in.aifc");
    ASSERT_TRUE (flac.copyFileTo (flacNamedWav));
    ASSERT_TRUE (aiff.copyFileTo (aiffNamedAifc));
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& input : { flacNamedWav, aiffNamedAifc })
    {
        ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--quiet", "--tail", "0" }), 0) << err.str();
        double rate = 0.0;
        EXPECT_EQ (read (output, rate).getNumSamples(), 4800) << input.getFileName();
        output.deleteFile();
    }

    const auto fifo = folder.getChildFile ("in-fifo.wav"), subfolder = folder.getChildFile ("in-folder.wav");
    // The named pipe has no process writing to it, so opening it for reading in the usual way
    // would wait.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (subfolder.createDirectory());
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");

    struct Case { juce::File input; const char* message; };
    const Case cases[] = { { fifo, "is a FIFO" }, { subfolder, "is a folder" }, { text, "its content is none of them" },
                           { folder.getChildFile ("missing.wav"), "no such file" } };
    for (const auto& c : cases)
    {
        // A FIFO with no writer would block an ordinary open for ever.
        auto done = std::async (std::launch::async, [&] { expectRefused ({ c.input.getFullPathName(), output.getFullPathName(), "--quiet" }, c.message); });
        // Twenty seconds bounds the wait, so a blocking open fails the test instead of hanging it.
        ASSERT_EQ (done.wait_for (std::chrono::seconds (20)), std::future_status::ready) << c.message;
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (RenderFixture, AnOutputNameThatIsNotUtf8IsWrittenUnderItsOwnBytes)
{
    const auto input = write ("in.wav", 2, 48000.0, 480);
    // As the program reads its arguments: the bytes of the name, taken as UTF-8.
    const std::string outputBytes = folder.getFullPathName().toStdString() + "/out-\xe9.wav";
    // The raw bytes go through fromUTF8 as the program's own argument handling would; access then
    // checks the exact bytes with no conversion.
    ASSERT_EQ (run ({ input.getFullPathName(), juce::String::fromUTF8 (outputBytes.c_str()), "--quiet", "--tail", "0" }), 0) << err.str();
    EXPECT_EQ (::access (outputBytes.c_str(), R_OK), 0) << "no file under the name's own bytes";
}

// parseStrictNumber must accept surrounding spaces, a leading sign and exponent form, and return
// no value for partial numbers, the empty string, nan, inf, an overflowing 1e999, hex and a comma
// as decimal mark.
TEST (RenderText, NumbersAreReadStrictly)
{
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = { { "0.5", 0.5 }, { "-3", -3.0 }, { "1e-2", 0.01 }, { " 2 ", 2.0 }, { "+4", 4.0 },
                           { "e", {} }, { ".5.5", {} }, { "+-1", {} }, { "1-", {} }, { "", {} }, { "nan", {} },
                           { "inf", {} }, { "1e999", {} }, { "0x10", {} }, { "1,5", {} } };
    for (const auto& c : cases)
        EXPECT_EQ (parseStrictNumber (c.text), c.value) << "'" << c.text << "'";
}

TEST_F (RenderFixture, WavIsFloatUnlessAskedAndIntegerClippingIsReported)
{
    // Loud input at high effort and +12 dB: the peak guard lets 1.1 through.
    const auto input = folder.getChildFile ("loud.wav");
    {
        // A gain of 1.8 makes the input loud before the +12 dB output and full effort; it is
        // written as 32-bit float so it is not clipped on the way in.
        juce::AudioBuffer<float> buffer (2, 48000);
        fillMusicLike (buffer, 48000.0);
        buffer.applyGain (1.8f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (input), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, 48000);
    }

    struct Case { const char* bits; int expectedBits; bool floatingPoint; bool warns; };
    // No --bits and 32f both give float WAV with no warning; 24 and 16 give integer WAV and must
    // report clipping.
    const Case cases[] = { { nullptr, 32, true, false }, { "32f", 32, true, false }, { "24", 24, false, true }, { "16", 16, false, true } };

    for (const auto& c : cases)
    {
        const auto output = folder.getChildFile ("out.wav");
        juce::StringArray args { input.getFullPathName(), output.getFullPathName(), "--set", "output=12", "--set", "effort=1", "--tail", "0", "--quiet" };
        if (c.bits != nullptr)
            args.addArray ({ "--bits", c.bits });
        ASSERT_EQ (run (args), 0) << err.str();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, c.expectedBits);
        EXPECT_EQ (reader->usesFloatingPointData, c.floatingPoint);

        const auto warning = err.str();
        EXPECT_EQ (warning.find ("samples clipped") != std::string::npos, c.warns) << warning;
        if (c.warns)
        {
            // The warning must suggest both remedies: a lower output level and float output.
            EXPECT_NE (warning.find ("--set output=-"), std::string::npos) << warning;
            EXPECT_NE (warning.find ("--bits 32f"), std::string::npos) << warning;
        }
        else
        {
            juce::AudioBuffer<float> rendered (2, (int) reader->lengthInSamples);
            reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
            EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 1.0f);   // kept, not cut
        }
        // The reader holds the file open, so it is released before the file is deleted.
        reader.reset();
        output.deleteFile();
    }
}

// Without --tail the render runs past the input until 100 ms fall below about -90 dBFS, bounded at
// 30 seconds plus one block.
TEST_F (RenderFixture, TheTailRunsOnUntilQuietByDefault)
{
    const auto input = write ("in.wav", 2, 48000.0, 24000);
    const auto output = folder.getChildFile ("out.wav");
    double rate = 0.0;

    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Huge Space", "--quiet" }), 0) << err.str();
    const auto withTail = read (output, rate);
    EXPECT_GT (withTail.getNumSamples(), 24000 + 48000);             // the reverb rings for seconds
    EXPECT_LE (withTail.getNumSamples(), 24000 + 30 * 48000 + 512);   // never past the cap
    const auto last = withTail.getNumSamples() - 4800;                // its last 100 ms are below -90 dBFS
    // 3.2e-5 is just above 10^(-90/20) ≈ 3.1623e-5, the level used below.
    EXPECT_LT (std::max (withTail.getMagnitude (0, last, 4800), withTail.getMagnitude (1, last, 4800)), 3.2e-5f);
    // The first 100 ms after the input must still be audible, above 1e-3.
    EXPECT_GT (std::max (withTail.getMagnitude (0, 24000, 4800), withTail.getMagnitude (1, 24000, 4800)), 1e-3f);

    // It ends once 100 ms have been quiet, give or take a block, not at the cap.
    int lastLoud = 0;
    for (int i = 0; i < withTail.getNumSamples(); ++i)
        if (std::max (std::abs (withTail.getSample (0, i)), std::abs (withTail.getSample (1, i))) >= 3.1623e-5f)
            lastLoud = i;
    // Worked: if the last sample at or above -90 dBFS is frame n, the file must end by n + 4800 +
    // 1024, allowing the 100 ms quiet window and up to two 512-frame blocks.
    EXPECT_LE (withTail.getNumSamples(), lastLoud + 4800 + 2 * 512);

    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Huge Space", "--tail", "0", "--quiet" }), 0);
    // With tail 0 the output is exactly the input's 24000 frames.
    EXPECT_EQ (read (output, rate).getNumSamples(), 24000);
}

// --list-presets prints one line per preset, 14 with no user folder, and must create nothing under
// HOME.
TEST_F (RenderFixture, ListingPresetsCreatesNothingAndAnUnknownNameGetsTheClosestFew)
{
    const auto home = folder.getChildFile ("home");
    ASSERT_EQ (run ({ "--list-presets" }), 0);
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (out.str()).trim()).size(), 14);
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "listing created files";

    // Among many user presets, an unknown name is answered with a few near ones, not all of them.
    const auto presets = home.getChildFile (".config/Pellmoor Audio/Orlavent/Presets");
    presets.createDirectory();
    // 300 user presets with near-identical names; with the 14 factory ones the message must count
    // all 314.
    for (int i = 0; i < 300; ++i)
        presets.getChildFile ("Take " + juce::String (i) + ".ovpreset.xml").replaceWithText ("<PARAMETERS/>");

    const auto input = write ("in.wav", 2, 48000.0, 100);
    // "Take 1000" is unknown, and the message must put the nearest, Take 100, first.
    EXPECT_EQ (run ({ input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--preset", "Take 1000", "--quiet" }), 1);
    const juce::String message (err.str());
    EXPECT_TRUE (message.contains ("the closest: Take 100, ")) << message;
    EXPECT_TRUE (message.contains ("lists all 314")) << message;
    // Fewer than 200 characters shows that a few names are offered, not all 300.
    EXPECT_LT (message.length(), 200) << message;
}

// Two user presets, one sharing a factory name: the list shows the 14 factory names first, then
// the user ones marked "(user)", and a factory name wins when the names collide.
TEST_F (RenderFixture, UserPresetsAreFoundByNameAfterTheFactoryOnes)
{
    const auto presets = folder.getChildFile ("home/.config/Pellmoor Audio/Orlavent/Presets");
    presets.createDirectory();
    presets.getChildFile ("Night Bus.ovpreset.xml")
        .replaceWithText ("<PARAMETERS userPresetName=\"Night Bus\"><PARAM id=\"mix\" value=\"0\"/></PARAMETERS>");
    presets.getChildFile ("Huge Space.ovpreset.xml")
        .replaceWithText ("<PARAMETERS userPresetName=\"Huge Space\"><PARAM id=\"mix\" value=\"0\"/></PARAMETERS>");

    ASSERT_EQ (run ({ "--list-presets" }), 0);
    const auto listed = juce::StringArray::fromLines (juce::String (out.str()).trim());
    EXPECT_EQ (listed.size(), 16);
    EXPECT_EQ (listed[0], "Default Blessing");
    // Index 14 is the first entry after the 14 factory ones.
    EXPECT_EQ (listed[14], "Huge Space (user)");
    EXPECT_EQ (listed[15], "Night Bus (user)");

    const auto input = write ("in.wav", 2, 48000.0, 4000);
    double rate = 0.0, inputRate = 0.0;
    const auto original = read (input, inputRate);
    const auto output = folder.getChildFile ("out.wav");

    // A user preset: mix 0, the input itself. A factory name wins over a user preset of the same name.
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Night Bus", "--tail", "0", "--quiet" }), 0) << err.str();
    auto rendered = read (output, rate);
    for (int i = 0; i < 4000; ++i)
        ASSERT_NEAR (rendered.getSample (0, i), original.getSample (0, i), 1e-6f);

    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Huge Space", "--tail", "0", "--quiet" }), 0);
    rendered = read (output, rate);
    // The factory Huge Space changes the sound, unlike the user preset of that name with mix 0, so
    // this sample must differ from the input.
    EXPECT_GT (std::abs (rendered.getSample (0, 3000) - original.getSample (0, 3000)), 1e-4f);

    // A near miss to a user preset's name must be answered with that name.
    EXPECT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Day Bus" }), 1);
    EXPECT_NE (err.str().find ("Night Bus"), std::string::npos) << err.str();
}

// Across widths from 10 to 200 columns and fractions 0, 0.37 and 1, the line stays at least one
// column short of the width and always keeps its percentage.
TEST (RenderText, TheProgressLineFitsTheTerminal)
{
    for (const int columns : { 10, 20, 40, 80, 200 })
        for (const double fraction : { 0.0, 0.37, 1.0 })
        {
            const auto line = progressLine (fraction, 123.4, 187.5, columns);
            EXPECT_LE ((int) line.size(), columns - 1) << columns << ": " << line;
            EXPECT_NE (line.find ('%'), std::string::npos) << columns;
        }

    // At 80 columns, with 1.0 and 2.0 as the second and third arguments, the line includes the "x
    // real time" text.
    EXPECT_NE (progressLine (0.5, 1.0, 2.0, 80).find ("x real time"), std::string::npos);
}
