#include "RenderCommand.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;

namespace
{
    struct RenderFixture : ::testing::Test
    {
        juce::File folder = uniqueTemporaryFolder ("orlavent-render");
        std::ostringstream out, err;

        void SetUp() override { folder.createDirectory(); }
        void TearDown() override { folder.deleteRecursively(); }

        juce::File write (const juce::String& name, int channels, double sampleRate, int length, int bits = 24)
        {
            const auto file = folder.getChildFile (name);
            juce::AudioBuffer<float> buffer (channels, length);
            fillMusicLike (buffer, sampleRate);

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto* format = formats.findFormatForFileExtension (file.getFileExtension());
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, length);
            return file;
        }

        int run (juce::StringArray args)
        {
            out.str ({});
            err.str ({});
            return runRenderCommand (args, out, err, false);
        }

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

TEST_F (RenderFixture, OutputMatchesInProcessRenderingSampleForSample)
{
    const auto input = write ("in.wav", 2, 44100.0, 30000);
    const auto output = folder.getChildFile ("out.wav");
    ASSERT_EQ (run ({ input.getFullPathName(), output.getFullPathName(), "--set", "effort=0.8", "--set", "character=Deep",
                      "--set", "focus=2", "--block-size", "256", "--quiet" }), 0) << err.str();

    double rate = 0.0;
    const auto rendered = read (output, rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), 30000);

    double inputRate = 0.0;
    auto expected = read (input, inputRate);
    OrlaventAudioProcessor processor;
    setPlain (processor, "effort", 0.8f);
    setPlain (processor, "character", 2.0f);
    setPlain (processor, "focus", 2.0f);
    processor.prepareToPlay (44100.0, 256);
    for (int start = 0; start < 30000; start += 256)
    {
        const auto count = std::min (256, 30000 - start);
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

TEST_F (RenderFixture, ErrorsSayWhatIsWrongAndLeaveNoOutput)
{
    const auto input = write ("in.wav", 2, 48000.0, 2000);
    const auto output = folder.getChildFile ("out.wav");
    const auto quad = write ("quad.wav", 4, 48000.0, 100);
    folder.getChildFile ("garbage.wav").replaceWithText ("not audio");

    struct Case { juce::StringArray args; const char* message; };
    const juce::String in = input.getFullPathName(), outPath = output.getFullPathName();
    const Case cases[] = {
        { { folder.getChildFile ("missing.wav").getFullPathName(), outPath }, "no such input file" },
        { { folder.getChildFile ("garbage.wav").getFullPathName(), outPath }, "cannot read" },
        { { quad.getFullPathName(), outPath }, "only mono and stereo" },
        { { in, outPath, "--preset", "Nope" }, "Default Blessing, Make It Bigger" },
        { { in, outPath, "--set", "nonsense=1" }, "unknown parameter 'nonsense'" },
        { { in, outPath, "--set", "width=3" }, "0 to 2" },
        { { in, outPath, "--set", "character=Loud" }, "Warm, Wide" },
        { { in, outPath, "--set", "glitch=maybe" }, "on or off" },
        { { in, outPath, "--bpm", "500" }, "30 to 300" },
        { { in, outPath, "--block-size", "0" }, "--block-size" },
        { { in, folder.getChildFile ("out.mp3").getFullPathName() }, ".wav or .flac" },
        { { in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "does not exist" },
        { { in, in }, "overwrite the input" },
        { { in }, "one input and one output" },
        { { in, outPath, "--state", folder.getChildFile ("garbage.wav").getFullPathName() }, "neither an Orlavent state" },
    };

    for (const auto& c : cases)
    {
        EXPECT_NE (run (c.args), 0) << c.message;
        EXPECT_NE (err.str().find (c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << err.str();
        EXPECT_FALSE (output.exists()) << c.message;
    }
    EXPECT_TRUE (input.existsAsFile());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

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
