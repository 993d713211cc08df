/*
 * Checks the processor's quality setting: that high quality keeps aliasing of the shaped
 * characters far down while leaving their harmonics as they were, that the setting survives saved
 * states and user presets with older or unknown values read as standard, that high reports latency
 * and delays the dry path by it, that the editor offers it in a right-click menu, and that the
 * half-band oversampler's round trip equals a plain delay of its reported latency. measureTone
 * drives a tone through a character at a given rate and quality and returns a spectrum that is
 * queried by frequency.
 */
#include "EditorFixture.h"
#include "ShaperTone.h"
#include "TestHelpers.h"
#include "files/StateText.h"
#include "sound/UserPresetStore.h"
#include "dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_support;
using Quality = OrlaventAudioProcessor::Quality;

namespace
{
    // Characters measured for aliasing, keyed by choice index; Alive (3) and Dusty (4) are not in
    // this set.
    const std::map<int, const char*> shapedCharacters { { 0, "Warm" }, { 1, "Wide" }, { 2, "Deep" }, { 5, "Strange" } };
}

TEST (Quality, HighKeepsFoldedLinesEightyDecibelsDownAndTheHarmonicsAsTheyWere)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [character, name] : shapedCharacters)
        {
            // Each character is measured twice at the same rate, once per quality, so the two
            // spectra differ only by the mode.
            const auto standard = shaper_tone::measureTone (sampleRate, character, false);
            const auto high = shaper_tone::measureTone (sampleRate, character, true);
            const auto what = std::string (name) + " at " + std::to_string ((int) sampleRate);

            // What the mode is for: at 48 kHz standard folds lines back far above it.
            if (juce::exactlyEqual (sampleRate, 48000.0))
                EXPECT_GT (standard.worstInharmonicDb(), -40.0) << what;
            // In high quality the worst inharmonic line must stay below -80 dB at every rate and
            // character.
            EXPECT_LT (high.worstInharmonicDb(), -80.0) << what;

            // Walks each harmonic of the tone up to 25 Hz below half the sample rate.
            for (auto harmonic = shaper_tone::toneHz; harmonic < sampleRate / 2.0 - 25.0; harmonic += shaper_tone::toneHz)
            {
                const auto standardDb = standard.levelNear (harmonic, 3.0), highDb = high.levelNear (harmonic, 3.0);
                // Only harmonics no more than 60 dB below the fundamental are compared, each
                // searched within 3 Hz, and high must match standard there within 0.5 dB.
                if (standardDb - standard.levelNear (shaper_tone::toneHz, 3.0) > -60.0)
                    EXPECT_NEAR (highDb, standardDb, 0.5) << what << ", harmonic at " << harmonic << " Hz";
            }
        }
}

TEST (Quality, TravelsWithStatesAndPresetsAndOlderOnesReadAsStandard)
{
    OrlaventAudioProcessor source;
    source.setQuality (Quality::high);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    OrlaventAudioProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (target.getQuality(), Quality::high);

    const auto folder = uniqueTemporaryFolder ("orlavent-quality");
    UserPresetStore store (folder);
    // The preset is saved from the parameter tree's state, so the quality must be stored in that
    // tree, as an attribute on its PARAMETERS root as the older-state cases show.
    const auto file = store.save ("Clean top", source.parameters.copyState());
    ASSERT_TRUE (file.existsAsFile());
    OrlaventAudioProcessor fromPreset;
    ASSERT_EQ (UserPresetStore::load (file, fromPreset.parameters), UserPresetStore::LoadResult::loaded);
    EXPECT_EQ (fromPreset.getQuality(), Quality::high);
    folder.deleteRecursively();

    // No attribute, an unknown value and an explicit standard must all load as standard with no
    // latency, even though target was left at high by the earlier load.
    for (const auto* root : { "<PARAMETERS>", "<PARAMETERS quality=\"ultra\">", "<PARAMETERS quality=\"standard\">" })
    {
        const juce::String text = juce::String ("<?xml version=\"1.0\"?>") + root + "</PARAMETERS>";
        juce::MemoryBlock older;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), older);
        target.setStateInformation (older.getData(), (int) older.getSize());
        EXPECT_EQ (target.getQuality(), Quality::standard) << root;
        EXPECT_EQ (target.getLatencySamples(), 0) << root;
    }
}

TEST (Quality, HighReportsItsLatencyAndDelaysTheDryPathToMatch)
{
    for (const auto quality : { Quality::standard, Quality::high })
    {
        OrlaventAudioProcessor processor;
        // With mix at 0 only the dry path is heard, so after the latency the output must equal the
        // input, sample for sample.
        setPlain (processor, "mix", 0.0f);   // the dry path alone
        processor.setQuality (quality);
        processor.prepareToPlay (48000.0, 256);
        const auto latency = processor.getLatencySamples();
        EXPECT_EQ (latency > 0, quality == Quality::high);

        // 187 blocks of 256 is 47872 samples, just under a second at 48 kHz.
        juce::AudioBuffer<float> input (2, 256 * 187), output (2, 256 * 187);
        fillMusicLike (input, 48000.0);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += 256)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input, channel, start, 256);
            processor.processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, 256);
        }

        // The first 20000 samples after the latency are left out; the rest must match exactly, not
        // within a tolerance.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = latency + 20000; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - latency)) << i;
    }
}

TEST_F (EditorFixture, ARightClickOnThePanelOffersTheQuality)
{
    // Two items, standard then high, with the current one ticked; a new processor is expected to
    // start at standard.
    auto menu = editor->qualityMenu();
    std::vector<juce::PopupMenu::Item*> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (&it.getItem());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_TRUE (items[0]->isTicked);
    EXPECT_FALSE (items[1]->isTicked);

    // Running the second item's action switches to high and turns latency on; a fresh menu then
    // ticks the second item instead.
    items[1]->action();
    EXPECT_EQ (processor.getQuality(), Quality::high);
    EXPECT_GT (processor.getLatencySamples(), 0);
    auto after = editor->qualityMenu();
    juce::PopupMenu::MenuItemIterator it (after);
    ASSERT_TRUE (it.next());
    EXPECT_FALSE (it.getItem().isTicked);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isTicked);
}

TEST (Quality, TheOversamplersOwnDelayIsTheLatencyItReports)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        HalfBandOversampler oversampler;
        constexpr int blockSize = 480;
        // prepare is given only the block size, so the two rates differ only in the music fed
        // through.
        oversampler.prepare (blockSize);
        const auto latency = oversampler.getLatencySamples();

        // A whole number of blocks, about one second long: at 44100 Hz that is 91 blocks of 480,
        // 43680 samples.
        const auto length = blockSize * (int) (sampleRate / blockSize);
        juce::AudioBuffer<float> input (2, length), output (2, length);
        fillMusicLike (input, sampleRate);
        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input, channel, start, blockSize);
            oversampler.up (block);
            oversampler.down (block);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, blockSize);
        }

        // Up and straight down again is the sound delayed by the latency (a
        // sample more or less is off by 0.06 here, half a sample by 0.03),
        // apart from the filters' phase near the top of the band.
        auto worst = 0.0f;
        // The first quarter is skipped so the filters' start-up is left out, and i - latency stays
        // inside the buffer.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = length / 4; i < length; ++i)
                worst = std::max (worst, std::abs (output.getSample (channel, i) - input.getSample (channel, i - latency)));
        EXPECT_LT (worst, 0.005f) << sampleRate;
    }
}
