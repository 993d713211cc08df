#include "EditorFixture.h"
#include "TestHelpers.h"
#include "files/StateText.h"
#include "sound/UserPresetStore.h"

#include <gtest/gtest.h>

#include <complex>
#include <map>

using namespace testing_support;
using Quality = OrlaventAudioProcessor::Quality;

namespace
{
    constexpr double toneHz = 4987.0;

    // A 4987 Hz sine at -3 dBFS through the whole chain at effort 1, and the
    // spectrum of one second of its steady output (left channel, Hann window,
    // zero-padded), in dB.
    struct ToneSpectrum
    {
        double sampleRate = 48000.0;
        std::vector<double> db;   // per bin
        double binHz = 1.0;

        double levelNear (double hz, double withinHz) const
        {
            auto best = -400.0;
            for (auto bin = (size_t) std::max (0.0, (hz - withinHz) / binHz); bin < db.size() && (double) bin * binHz <= hz + withinHz; ++bin)
                best = std::max (best, db[bin]);
            return best;
        }

        // The highest line that is no harmonic (more than 25 Hz from every
        // multiple of the tone below Nyquist) and lies above 30 Hz, against the fundamental.
        double worstInharmonicDb() const
        {
            const auto fundamental = levelNear (toneHz, 25.0);
            auto worst = -400.0;
            for (size_t bin = 0; bin < db.size(); ++bin)
            {
                const auto hz = (double) bin * binHz;
                const auto nearestHarmonic = std::max (1.0, std::round (hz / toneHz)) * toneHz;
                if (hz > 30.0 && std::abs (hz - nearestHarmonic) > 25.0)
                    worst = std::max (worst, db[bin]);
            }
            return worst - fundamental;
        }
    };

    // The tone through the character shaper at effort 1: at the host's rate
    // (standard) or oversampled (high), three seconds to settle, then one
    // second measured.
    ToneSpectrum measureTone (double sampleRate, int character, Quality quality)
    {
        const auto values = settledValues ([&] (ControlSnapshot& s)
        {
            s.effort = 1.0f;
            s.character = (float) character;
        });
        juce::Random random (7);
        CharacterShaper shaper (random);
        ShaperOversampling oversampling;
        constexpr int blockSize = 512;
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        shaper.prepare (spec);
        oversampling.prepare (spec);
        const auto high = quality == Quality::high;
        const auto settings = CharacterShaper::settingsFor (values, sampleRate, high ? ShaperOversampling::factor : 1);

        const auto settle = (int) (3.0 * sampleRate), length = (int) std::round (sampleRate);
        std::vector<float> output;
        output.reserve ((size_t) length);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto amplitude = std::pow (10.0, -3.0 / 20.0);

        for (int start = 0; start < settle + length; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (start + i) / sampleRate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            if (high)
                oversampling.process (buffer, shaper, settings);
            else
                shaper.process (buffer, settings);
            for (int i = 0; i < blockSize; ++i)
                if (start + i >= settle && (int) output.size() < length)
                    output.push_back (buffer.getSample (0, i));
        }

        constexpr int order = 17;
        juce::dsp::FFT fft (order);
        std::vector<std::complex<float>> in ((size_t) fft.getSize()), out ((size_t) fft.getSize());
        for (size_t i = 0; i < output.size(); ++i)
            in[i] = (float) (output[i] * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (output.size() - 1))));
        fft.perform (in.data(), out.data(), false);

        ToneSpectrum spectrum;
        spectrum.sampleRate = sampleRate;
        spectrum.binHz = sampleRate / fft.getSize();
        for (size_t bin = 0; bin <= (size_t) fft.getSize() / 2; ++bin)
            spectrum.db.push_back (20.0 * std::log10 (std::abs (out[bin]) + 1e-20));
        return spectrum;
    }

    const std::map<int, const char*> shapedCharacters { { 0, "Warm" }, { 1, "Wide" }, { 2, "Deep" }, { 5, "Strange" } };
}

TEST (Quality, HighKeepsFoldedLinesEightyDecibelsDownAndTheHarmonicsAsTheyWere)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [character, name] : shapedCharacters)
        {
            const auto standard = measureTone (sampleRate, character, Quality::standard);
            const auto high = measureTone (sampleRate, character, Quality::high);
            const auto what = std::string (name) + " at " + std::to_string ((int) sampleRate);

            // What the mode is for: at 48 kHz standard folds lines back far above it.
            if (juce::exactlyEqual (sampleRate, 48000.0))
                EXPECT_GT (standard.worstInharmonicDb(), -40.0) << what;
            EXPECT_LT (high.worstInharmonicDb(), -80.0) << what;

            for (auto harmonic = toneHz; harmonic < sampleRate / 2.0 - 25.0; harmonic += toneHz)
            {
                const auto standardDb = standard.levelNear (harmonic, 3.0), highDb = high.levelNear (harmonic, 3.0);
                if (standardDb - standard.levelNear (toneHz, 3.0) > -60.0)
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
    const auto file = store.save ("Clean top", source.parameters.copyState());
    ASSERT_TRUE (file.existsAsFile());
    OrlaventAudioProcessor fromPreset;
    ASSERT_EQ (UserPresetStore::load (file, fromPreset.parameters), UserPresetStore::LoadResult::loaded);
    EXPECT_EQ (fromPreset.getQuality(), Quality::high);
    folder.deleteRecursively();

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
        setPlain (processor, "mix", 0.0f);   // the dry path alone
        processor.setQuality (quality);
        processor.prepareToPlay (48000.0, 256);
        const auto latency = processor.getLatencySamples();
        EXPECT_EQ (latency > 0, quality == Quality::high);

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

        for (int channel = 0; channel < 2; ++channel)
            for (int i = latency + 20000; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - latency)) << i;
    }
}

TEST_F (EditorFixture, ARightClickOnThePanelOffersTheQuality)
{
    auto menu = editor->qualityMenu();
    std::vector<juce::PopupMenu::Item*> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (&it.getItem());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_TRUE (items[0]->isTicked);
    EXPECT_FALSE (items[1]->isTicked);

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
