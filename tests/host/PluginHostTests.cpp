// Loads the freshly built VST3 and LV2 plugins through JUCE's own hosting
// classes, as a plugin host would.
#include "MusicLikeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>


namespace
{
    const juce::StringArray parameterNames { "Effort", "Motion", "Space", "Glue", "Width", "Output", "Character", "Focus", "Mix",
                                             "Reverse Grain", "Reverse Grain Amount", "Glitch", "Glitch Amount", "Micro Loop",
                                             "Micro Loop Amount" };

    struct TempoPlayHead : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            return info;
        }
    };

    class HostedPlugin : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            formats.addDefaultFormats();
        }

        std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
        {
            const juce::String formatName (GetParam());
            // Both formats load a bundle given by its path.
            const juce::String identifier = formatName == "VST3" ? ORLAVENT_VST3_BUNDLE : ORLAVENT_LV2_BUNDLE;

            for (auto* format : formats.getFormats())
            {
                if (format->getName() != formatName)
                    continue;

                juce::OwnedArray<juce::PluginDescription> types;
                format->findAllTypesForFile (types, identifier);
                if (types.isEmpty())
                    break;

                juce::String error;
                auto instance = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
                EXPECT_TRUE (error.isEmpty()) << error;
                return instance;
            }

            ADD_FAILURE() << "no " << formatName << " plugin found at " << identifier;
            return {};
        }

        static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
        {
            for (auto* parameter : plugin.getParameters())
                if (parameter->getName (100) == name)
                    return parameter;
            return nullptr;
        }

        static void setPlain (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
        {
            auto* parameter = parameterNamed (plugin, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (normalised);
        }

        // Runs a block of silence so that queued parameter changes reach the plugin, then prepares afresh.
        static void settle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            juce::MidiBuffer midi;
            for (int i = 0; i < 3; ++i)
            {
                silence.clear();
                plugin.processBlock (silence, midi);
            }
            plugin.releaseResources();
            plugin.prepareToPlay (sampleRate, blockSize);
        }

        // 60 blocks of music through the plugin (prepared at 48 kHz, 512 samples) come out finite and changed.
        static void expectFiniteDifferentSound (juce::AudioPluginInstance& plugin)
        {
            juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
            juce::MidiBuffer midi;
            double difference = 0.0;
            for (int b = 0; b < 60; ++b)
            {
                fillMusicLike (buffer, 48000.0, b * 512);
                input.makeCopyOf (buffer);
                plugin.processBlock (buffer, midi);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 512; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
                        difference += std::abs (buffer.getSample (channel, i) - input.getSample (channel, i));
                    }
            }
            EXPECT_GT (difference / (60.0 * 1024.0), 1e-3);
        }

        // The host's state with the plugin's own in it set to the high
        // quality. The plugin's state travels inside the host's as JUCE's
        // Base64 form of "VC2!", the XML's size and the XML (followed by JUCE's
        // private data in a VST3): in a VST3 host's XML, or in the LV2 state's text.
        juce::MemoryBlock withHighQuality (const juce::MemoryBlock& hostState) const
        {
            const auto vst3 = juce::String (GetParam()) == "VST3";
            auto hostXml = vst3 ? juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()) : nullptr;
            auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
            const auto text = vst3 ? (component != nullptr ? component->getAllSubText() : juce::String())
                                   : hostState.toString();
            const auto encoded = vst3 ? text : text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

            juce::MemoryBlock pluginState;
            if (encoded.isEmpty() || ! pluginState.fromBase64Encoding (encoded))
            {
                ADD_FAILURE() << "no plugin state found in the host's";
                return {};
            }
            auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
            if (xml == nullptr)
            {
                ADD_FAILURE() << "the plugin's state holds no XML";
                return {};
            }

            const auto xmlEnd = 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (pluginState.getData()) + 4);
            xml->setAttribute ("quality", "high");
            juce::MemoryBlock changed;
            juce::AudioProcessor::copyXmlToBinary (*xml, changed);
            changed.append (static_cast<const char*> (pluginState.getData()) + xmlEnd, pluginState.getSize() - xmlEnd);

            if (vst3)
            {
                component->deleteAllTextElements();
                component->addTextElement (changed.toBase64Encoding());
                juce::MemoryBlock result;
                juce::AudioProcessor::copyXmlToBinary (*hostXml, result);
                return result;
            }
            const auto changedText = text.replace (encoded, changed.toBase64Encoding());
            return { changedText.toRawUTF8(), changedText.getNumBytesAsUTF8() };
        }

        juce::AudioPluginFormatManager formats;
    };
}

TEST_P (HostedPlugin, ShowsItsNameParametersAndFactoryPresets)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Orlavent");

    // The factory presets are the programs (an LV2 host orders presets its own way).
    const juce::StringArray factoryNames { "Default Blessing", "Make It Bigger", "Warm & Wide", "Dust Memory", "Strange Bloom",
                                           "Warm Glue", "Cinematic Deep", "Alive Motion", "Air Lift", "Gentle Polish",
                                           "Huge Space", "Broken Radio", "Stereo Halo", "Ghost Machine" };
    juce::StringArray programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));
    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_EQ (programs, factoryNames);
    }
    else
    {
        auto expected = factoryNames;
        expected.sort (false);
        programs.sort (false);
        EXPECT_EQ (programs, expected);
    }

    // Both wrappers add their own "Bypass" for a processor without one; VST3
    // also lists the programs as a parameter of its own.
    juce::StringArray names;
    for (auto* parameter : plugin->getParameters())
    {
        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getName (100);
        const auto name = parameter->getName (100);
        if (name != "Bypass" && name != "Program")
            names.add (name);
    }
    const bool vst3 = juce::String (GetParam()) == "VST3";
    EXPECT_EQ (plugin->getParameters().size(), vst3 ? 17 : 16);

    if (vst3)
    {
        EXPECT_EQ (names, parameterNames);   // in table order
    }
    else
    {
        auto expected = parameterNames;   // an LV2 host lists patch properties by their URI
        expected.sort (false);
        names.sort (false);
        EXPECT_EQ (names, expected);
    }
}

TEST_P (HostedPlugin, ProcessesMusicIntoFiniteDifferentSound)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    expectFiniteDifferentSound (*plugin);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, HighQualityComesWithTheStateAndReportsItsLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto high = withHighQuality (state);
    plugin->setStateInformation (high.getData(), (int) high.getSize());
    settle (*plugin, 48000.0, 512);
    EXPECT_GT (plugin->getLatencySamples(), 0);

    expectFiniteDifferentSound (*plugin);

    // The quality stays in the state the host saves.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*second, 48000.0, 512);
    EXPECT_EQ (second->getLatencySamples(), plugin->getLatencySamples());
    plugin->releaseResources();
}

TEST_P (HostedPlugin, HostTempoSetsTheMicroLoopLength)
{
    // In the first loop event the micro loop plays the silence recorded before
    // playback, so the output dips and jumps only at the loop's edges. At
    // 300 BPM the loop is at most 2400 samples long; at 30 BPM at least 3000.
    // (JUCE's LV2 host re-creates the plugin on prepare and restores its state
    // before the first block, which the plugin plays at once.)

    const auto largestJump = [this] (double bpm)
    {
        auto plugin = load();
        TempoPlayHead playHead;
        playHead.bpm = bpm;
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (48000.0, 512);
        setPlain (*plugin, "Micro Loop", 1.0f);
        setPlain (*plugin, "Micro Loop Amount", 0.97f);
        setPlain (*plugin, "Effort", 1.0f);
        settle (*plugin, 48000.0, 512);

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> left;
        for (int start = 0; start < 2816; start += 512)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    block.setSample (channel, i, 0.05f * std::sin (juce::MathConstants<float>::twoPi * (float) (start + i) / 64.0f));
            plugin->processBlock (block, midi);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }
        plugin->setPlayHead (nullptr);

        float jump = 1.0f;
        double previous = 0.0;
        for (int window = 400; window + 64 <= 2700; window += 64)
        {
            double sum = 0.0;
            for (int i = window; i < window + 64; ++i)
                sum += (double) left[(size_t) i] * left[(size_t) i];
            if (previous > 0.0)
                jump = std::max (jump, (float) std::sqrt (std::max (sum / previous, previous / sum)));
            previous = sum;
        }
        return jump;
    };

    const auto fast = largestJump (300.0), slow = largestJump (30.0);
    EXPECT_GT (fast, 1.5f) << slow;
    EXPECT_LT (slow, 1.25f) << fast;
}

TEST_P (HostedPlugin, StateRestoresIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    const std::pair<const char*, float> changes[] { { "Effort", 0.83f }, { "Character", 0.6f }, { "Focus", 1.0f },
                                                    { "Glitch", 1.0f }, { "Output", 0.25f }, { "Mix", 0.5f } };
    for (const auto& [name, value] : changes)
        setPlain (*first, name, value);
    settle (*first, 48000.0, 512);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (state.getData(), (int) state.getSize());
    settle (*second, 48000.0, 512);   // an LV2 plugin reports restored values back while it runs

    for (const auto& name : parameterNames)
        EXPECT_NEAR (parameterNamed (*second, name)->getValue(), parameterNamed (*first, name)->getValue(), 1e-4f) << name;
}

TEST_P (HostedPlugin, EditorOpensAtItsBaseSize)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1448);
    EXPECT_EQ (editor->getHeight(), 1051);

    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->removeFromDesktop();

    // It paints: the panel picture is there behind the controls.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_NE (snapshot.getPixelAt (30, 1000), juce::Colour (0xff021010));
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"));
