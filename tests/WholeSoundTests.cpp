#include "TestHelpers.h"
#include "reference/ReferenceChain.h"
#include "reference/ReferenceFeed.h"
#include "sound/FactoryPresets.h"
#include "sound/UserPresetStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The product against the reference of the whole signal path, sample by
// sample, over tables of settings: the same controls, the same seed, the same
// input in the same blocks on both sides.
using namespace testing_support;

namespace
{
    // Inputs that make each setting audible, each a function of the sample
    // index so that both sides hear the same.
    enum class Signal { tone, noise, sweep, drums, music, silence };

    const char* nameOf (Signal s)
    {
        switch (s)
        {
            case Signal::tone: return "tone";
            case Signal::noise: return "noise";
            case Signal::sweep: return "sweep";
            case Signal::drums: return "drums";
            case Signal::silence: return "silence";
            default: return "music";
        }
    }

    struct Source
    {
        Signal signal;
        double sampleRate;
        juce::Random noise { 77 };

        void fill (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            constexpr auto twoPi = juce::MathConstants<double>::twoPi;
            if (signal == Signal::music)
            {
                fillMusicLike (block, sampleRate, start);
                return;
            }
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = (double) (start + i) / sampleRate;
                for (int c = 0; c < block.getNumChannels(); ++c)
                {
                    double x = 0.0;
                    switch (signal)
                    {
                        // Loud enough to reach the shaper's curves.
                        case Signal::tone: x = 0.9 * std::sin (twoPi * (220.0 + 110.0 * c) * t); break;
                        case Signal::noise: x = 0.35 * (2.0 * noise.nextDouble() - 1.0); break;
                        // 20 Hz to 20 kHz in two seconds, again and again.
                        case Signal::sweep:
                        {
                            const auto u = std::fmod (t, 2.0);
                            x = 0.5 * std::sin (twoPi * 20.0 * 2.0 / std::log (1000.0) * (std::pow (1000.0, u / 2.0) - 1.0) + c);
                            break;
                        }
                        // A kick and a noisy snare, four to the second.
                        case Signal::drums:
                        {
                            const auto u = std::fmod (t, 0.25);
                            const auto snare = std::fmod (t, 0.5) >= 0.25;
                            x = snare ? 0.6 * std::exp (-u * 30.0) * (2.0 * noise.nextDouble() - 1.0)
                                      : 0.9 * std::exp (-u * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-u * 40.0)) * u);
                            break;
                        }
                        default: break;
                    }
                    block.setSample (c, i, (float) x);
                }
            }
        }
    };

    // A change that happens at a given time on both sides.
    struct Event
    {
        double seconds;
        std::function<void (reference::Controls&)> change;
        std::optional<double> tempo;
    };

    struct SoundCase
    {
        std::string name;
        reference::Controls controls;
        Signal signal = Signal::music;
        double sampleRate = 48000.0;
        int channels = 2;
        double seconds = 1.0;
        std::vector<Event> events {};
        // The largest error allowed in any stretch, against the reference's level (see below).
        double toleranceDb = -45.0;
        // How the product gets its controls, when not written one by one as the reference's.
        std::function<void (OrlaventAudioProcessor&)> setUpProduct {};
    };

    void setAll (OrlaventAudioProcessor& processor, const reference::Controls& controls)
    {
        for (size_t k = 0; k < reference::controlSpecs.size(); ++k)
            setPlain (processor, reference::controlSpecs[k].id, controls.plain[k]);
    }

    // The error over stretches of the run short enough that a fault heard in
    // one part of a sweep, in one drum hit or in a reverb tail is not averaged
    // away by the rest. Each stretch's error is measured against its own level
    // and against the run's: the first hears faults in quiet passages, the
    // second does not take a stretch where the chorus and the echo cancel
    // each other for a fault.
    struct Comparison
    {
        static constexpr int stretch = 2048;
        struct Stretch { double signalSquares = 0.0, errorSquares = 0.0; };
        std::vector<Stretch> stretches { 1 };
        double largestError = 0.0;
        double worstLevelDb = 0.0, worstSpectrum = 0.0, worstScope = 0.0;
        int worstStage = 0;
        int inStretch = 0;

        void add (double expected, double error)
        {
            stretches.back().signalSquares += expected * expected;
            stretches.back().errorSquares += error * error;
            largestError = std::max (largestError, std::abs (error));
            if (++inStretch == stretch)
            {
                stretches.emplace_back();
                inStretch = 0;
            }
        }

        double errorDb() const
        {
            double total = 0.0;
            for (const auto& s : stretches)
                total += s.signalSquares;
            // Where the reference is silent (below -120 dB), so must the product be.
            const auto runLevel = std::max (total / (double) stretches.size(), stretch * 1e-12);

            double worst = 0.0;
            for (const auto& s : stretches)
            {
                // A stretch 40 dB under the run counts as that loud: its rounding is the run's.
                const auto ownLevel = std::max (s.signalSquares, runLevel * 1e-4);
                worst = std::max ({ worst, s.errorSquares / runLevel, s.errorSquares / ownLevel });
            }
            return 10.0 * std::log10 (std::max (worst, 1e-30));
        }
    };

    // Block lengths that are not powers of two, the longest the prepared size.
    constexpr int preparedBlockSize = 480;
    constexpr int blockLengths[] { 480, 97, 311, 1, 256, 479, 33, 400 };

    Comparison compareWithReference (const SoundCase& c, juce::int64 seed = 5)
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        if (c.channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (mono);
        }
        TempoPlayHead playHead;
        processor->setPlayHead (&playHead);
        if (c.setUpProduct)
            c.setUpProduct (*processor);
        else
            setAll (*processor, c.controls);
        processor->seedRandom (seed);
        processor->prepareToPlay (c.sampleRate, preparedBlockSize);

        ReferenceChain reference (c.sampleRate, preparedBlockSize, seed, c.controls);
        ReferenceFeed feed;
        auto controls = c.controls;

        Source source { c.signal, c.sampleRate };
        Comparison result;
        const auto total = (juce::int64) (c.seconds * c.sampleRate);
        size_t nextEvent = 0;

        for (juce::int64 done = 0, b = 0; done < total; ++b)
        {
            while (nextEvent < c.events.size() && done >= (juce::int64) (c.events[nextEvent].seconds * c.sampleRate))
            {
                const auto& event = c.events[nextEvent++];
                if (event.change)
                {
                    event.change (controls);
                    setAll (*processor, controls);
                    reference.setControls (controls);
                }
                playHead.bpm = event.tempo;
                reference.setHostTempo (event.tempo);
            }

            juce::AudioBuffer<float> ours (c.channels, blockLengths[b % std::size (blockLengths)]);
            source.fill (ours, done);
            auto expected = ours;
            feed.publishInput (ours);
            process (*processor, ours);
            reference.process (expected);
            // The feed is checked on the product's own output, so that it is held to its definition exactly.
            feed.publishOutput (ours);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < ours.getNumSamples(); ++i)
                {
                    const double want = expected.getSample (ch, i);
                    result.add (want, ours.getSample (ch, i) - want);
                }

            for (size_t ch = 0; ch < 2; ++ch)
                result.worstLevelDb = std::max ({ result.worstLevelDb, std::abs (processor->inputLevelDb[ch].load() - feed.inputDb[ch]),
                                                  std::abs (processor->outputLevelDb[ch].load() - feed.outputDb[ch]) });
            for (size_t k = 0; k < feed.spectrum.size(); ++k)
                result.worstSpectrum = std::max (result.worstSpectrum, std::abs (processor->spectrumBins[k].load() - feed.spectrum[k]));
            for (size_t k = 0; k < feed.scopeLeft.size(); ++k)
                result.worstScope = std::max ({ result.worstScope, std::abs (processor->scopeLeft[k].load() - feed.scopeLeft[k]),
                                                std::abs (processor->scopeRight[k].load() - feed.scopeRight[k]) });
            result.worstStage = std::max (result.worstStage, std::abs ((int) processor->stageReadout.load()
                                                                       - ReferenceFeed::stageFor (reference.lastEffort())));

            done += ours.getNumSamples();
        }
        return result;
    }

    std::string caseName (std::string text)
    {
        for (auto& ch : text)
            if (! std::isalnum ((unsigned char) ch))
                ch = '_';
        return text;
    }

    const char* const characterNames[] { "Warm", "Wide", "Deep", "Alive", "Dusty", "Strange" };
    const char* const focusNames[] { "Transient", "Body", "Air", "Full" };
}

class WholeSound : public testing::TestWithParam<SoundCase> {};

TEST_P (WholeSound, MatchesTheReferenceSampleBySample)
{
    const auto& c = GetParam();
    const auto result = compareWithReference (c);

    // The product works in single precision, the reference in double, and
    // the difference is float rounding made audible where the chain
    // amplifies it: the tone high-pass (24 to 70 Hz) keeps its state in single
    // precision with poles within 0.3 % of 1, so its rounding noise stands
    // about -60 dB under a kick or a low sweep (the two sides round different
    // inputs, so their noises do not cancel), the chorus's comb adds up to
    // 6 dB to it, and Dusty's quantiser turns a rounding into a whole step
    // now and then. Measured, no case comes above -51 dB. -45 dB (0.6 % of
    // the level) leaves room for that and fails any gain or filter corner
    // moved by 3 % (-30 dB) on a signal that hears it.
    EXPECT_LT (result.errorDb(), c.toleranceDb) << c.name << ": largest error " << result.largestError;
    // The feed is held to its definition on the product's own output: levels
    // are floats of a few dB (rounding 4e-6 dB), bands sum 128 single-precision
    // products, and the scope copies samples.
    EXPECT_LT (result.worstLevelDb, 1e-4) << c.name;
    EXPECT_LT (result.worstSpectrum, 1e-5) << c.name;
    EXPECT_EQ (result.worstScope, 0.0) << c.name;
    EXPECT_EQ (result.worstStage, 0) << c.name;
}

namespace
{
    std::vector<SoundCase> charactersAndFocuses()
    {
        std::vector<SoundCase> cases;
        for (int character = 0; character < 6; ++character)
            for (int focus = 0; focus < 4; ++focus)
                for (auto effort : { 0.0f, 0.37f, 0.7f, 1.0f })
                    // Silence: only Dusty's noise may come out of it.
                    for (auto signal : { Signal::tone, Signal::noise, Signal::sweep, Signal::silence })
                    {
                        SoundCase c;
                        c.controls.set ("character", (float) character).set ("focus", (float) focus).set ("effort", effort);
                        c.signal = signal;
                        c.name = std::string (characterNames[character]) + focusNames[focus] + "Effort" + std::to_string ((int) (effort * 100))
                               + nameOf (signal);
                        cases.push_back (c);
                    }
        return cases;
    }

    std::vector<SoundCase> knobs()
    {
        std::vector<SoundCase> cases;
        for (const auto* id : { "motion", "space", "glue", "width", "output", "mix" })
        {
            const auto& spec = reference::controlSpecs[(size_t) reference::indexOfControl (id)];
            std::vector<float> values { spec.minimum, spec.defaultValue, spec.maximum };
            values.erase (std::unique (values.begin(), values.end()), values.end());
            for (auto value : values)
                for (int character = 0; character < 6; ++character)
                {
                    SoundCase c;
                    c.controls.set (id, value).set ("character", (float) character);
                    c.signal = Signal::drums;
                    c.name = std::string (id) + std::to_string ((int) std::round (value * 100)) + characterNames[character];
                    cases.push_back (c);
                }
        }
        return cases;
    }
}

INSTANTIATE_TEST_SUITE_P (CharacterFocusEffort, WholeSound, testing::ValuesIn (charactersAndFocuses()),
                          [] (const auto& info) { return caseName (info.param.name); });
INSTANTIATE_TEST_SUITE_P (Knobs, WholeSound, testing::ValuesIn (knobs()),
                          [] (const auto& info) { return caseName (info.param.name); });

namespace
{
    reference::Controls withEffects (float amount)
    {
        reference::Controls c;
        c.set ("reverseGrain", 1.0f).set ("glitch", 1.0f).set ("microLoop", 1.0f);
        c.set ("reverseAmount", amount).set ("glitchAmount", amount).set ("microAmount", amount);
        return c;
    }

    std::vector<SoundCase> ratesChannelsAndChanges()
    {
        std::vector<SoundCase> cases;
        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            for (int channels : { 1, 2 })
                for (int character : { 2, 4 })
                {
                    SoundCase c;
                    c.controls = withEffects (0.7f).set ("character", (float) character).set ("effort", 0.8f);
                    c.sampleRate = rate;
                    c.channels = channels;
                    c.seconds = 2.0;
                    c.name = std::string ("EffectsOn") + characterNames[character] + std::to_string ((int) rate) + (channels == 1 ? "Mono" : "Stereo");
                    cases.push_back (c);
                }

        for (auto amount : { 0.3f, 1.0f })
        {
            SoundCase c;
            c.controls = withEffects (amount).set ("character", 5.0f).set ("focus", 2.0f);
            c.signal = Signal::drums;
            c.seconds = 4.0;
            c.name = "AllEffectsAtAmount" + std::to_string ((int) (amount * 100));
            cases.push_back (c);
        }

        SoundCase glides;
        glides.name = "ControlsGlideAndModesCrossfadeMidRun";
        glides.seconds = 1.5;
        glides.events = {
            { 0.4, [] (reference::Controls& c) { c.set ("effort", 1.0f).set ("character", 5.0f).set ("focus", 2.0f); } },
            { 0.8, [] (reference::Controls& c) { c.set ("output", -6.0f).set ("mix", 0.5f).set ("width", 0.2f).set ("motion", 0.9f); } },
            { 1.1, [] (reference::Controls& c) { c.set ("character", 3.0f).set ("glitch", 1.0f).set ("reverseGrain", 1.0f); } },
            { 1.3, [] (reference::Controls& c) { c.set ("glitch", 0.0f).set ("reverseGrain", 0.0f).set ("focus", 0.0f); } },
        };
        cases.push_back (glides);
        // The loop's length follows the host's tempo, limited to 30..300 BPM,
        // and keeps the last one when the host stops telling.
        SoundCase tempo;
        tempo.name = "MicroLoopFollowsHostTempoChanges";
        tempo.controls.set ("microLoop", 1.0f).set ("microAmount", 0.9f).set ("effort", 0.6f);
        tempo.seconds = 5.0;
        tempo.events = { { 0.0, {}, 90.0 }, { 1.0, {}, 140.0 }, { 2.0, {}, 20.0 }, { 3.0, {}, std::nullopt }, { 4.0, {}, 400.0 } };
        cases.push_back (tempo);
        return cases;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesChannelsAndChanges, WholeSound, testing::ValuesIn (ratesChannelsAndChanges()),
                          [] (const auto& info) { return caseName (info.param.name); });

namespace
{
    // The fourteen factory presets as their table gives them.
    struct PresetRow
    {
        const char* name;
        float effort, motion, space, glue, width;
        int character, focus;
        bool reverseGrain, microLoop;
    };

    const PresetRow presetTable[] {
        { "Default Blessing", 0.37f, 0.42f, 0.28f, 0.56f, 1.18f, 0, 1, false, false },
        { "Make It Bigger", 0.68f, 0.32f, 0.22f, 0.64f, 1.42f, 1, 3, false, false },
        { "Warm & Wide", 0.48f, 0.28f, 0.34f, 0.52f, 1.52f, 0, 1, false, false },
        { "Dust Memory", 0.73f, 0.18f, 0.24f, 0.42f, 0.98f, 4, 1, false, false },
        { "Strange Bloom", 0.66f, 0.46f, 0.42f, 0.40f, 1.28f, 5, 2, false, false },
        { "Warm Glue", 0.52f, 0.10f, 0.16f, 0.78f, 1.05f, 0, 1, false, false },
        { "Cinematic Deep", 0.66f, 0.20f, 0.62f, 0.48f, 1.10f, 2, 1, false, false },
        { "Alive Motion", 0.61f, 0.76f, 0.24f, 0.35f, 1.28f, 3, 0, false, false },
        { "Air Lift", 0.44f, 0.18f, 0.16f, 0.30f, 1.24f, 1, 2, false, false },
        { "Gentle Polish", 0.22f, 0.08f, 0.10f, 0.45f, 1.06f, 0, 3, false, false },
        { "Huge Space", 0.78f, 0.34f, 0.86f, 0.28f, 1.38f, 2, 3, false, false },
        { "Broken Radio", 0.76f, 0.12f, 0.08f, 0.34f, 0.88f, 4, 1, false, true },
        { "Stereo Halo", 0.57f, 0.44f, 0.30f, 0.24f, 1.72f, 1, 2, false, false },
        { "Ghost Machine", 0.90f, 0.72f, 0.64f, 0.22f, 1.38f, 5, 3, true, true },
    };

    // What a preset leaves in the controls: output 0 dB, mix 1, its own
    // switches, the effect amounts as they were.
    reference::Controls controlsOf (const PresetRow& row, reference::Controls controls)
    {
        controls.set ("output", 0.0f).set ("mix", 1.0f).set ("glitch", 0.0f);
        controls.set ("reverseGrain", row.reverseGrain ? 1.0f : 0.0f).set ("microLoop", row.microLoop ? 1.0f : 0.0f);
        controls.set ("effort", row.effort).set ("motion", row.motion).set ("space", row.space).set ("glue", row.glue);
        controls.set ("width", row.width).set ("character", (float) row.character).set ("focus", (float) row.focus);
        return controls;
    }

    // Every control at a value that is no default, no preset's and no end of its range.
    reference::Controls unusualControls()
    {
        reference::Controls c;
        const float values[] { 0.813f, 0.127f, 0.654f, 0.391f, 1.613f, -7.37f, 4.0f, 2.0f, 0.642f, 1.0f, 0.733f, 1.0f, 0.519f, 1.0f, 0.871f };
        for (size_t k = 0; k < c.plain.size(); ++k)
            c.plain[k] = values[k];
        return c;
    }

    void expectControls (const OrlaventAudioProcessor& processor, const reference::Controls& expected, const std::string& context)
    {
        for (size_t k = 0; k < expected.plain.size(); ++k)
        {
            const auto* id = reference::controlSpecs[k].id;
            EXPECT_NEAR (plainOf (processor, id), expected.plain[k], 1e-6f) << context << ": " << id;
        }
    }
}

TEST (FactoryPresets, EveryValueOfEveryPresetAndItsSound)
{
    ASSERT_EQ (factoryPresets.size(), std::size (presetTable));
    const auto before = unusualControls();

    for (int id = 1; id <= (int) std::size (presetTable); ++id)
    {
        const auto& row = presetTable[id - 1];
        EXPECT_STREQ (factoryPresets[(size_t) id - 1].name, row.name);

        OrlaventAudioProcessor processor;
        setAll (processor, before);
        applyFactoryPreset (processor.parameters, id);
        const auto expected = controlsOf (row, before);
        expectControls (processor, expected, row.name);

        SoundCase c;
        c.name = row.name;
        c.controls = expected;
        c.seconds = 2.0;
        c.setUpProduct = [&] (OrlaventAudioProcessor& p)
        {
            setAll (p, before);
            applyFactoryPreset (p.parameters, id);
        };
        const auto result = compareWithReference (c);
        EXPECT_LT (result.errorDb(), c.toleranceDb) << row.name << ": largest error " << result.largestError;
    }
}

TEST (State, EveryControlSurvivesTheBlobAndAPresetFileValueByValue)
{
    const auto controls = unusualControls();
    OrlaventAudioProcessor source;
    setAll (source, controls);
    expectControls (source, controls, "set");

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    OrlaventAudioProcessor fromBlob;
    fromBlob.setStateInformation (blob.getData(), (int) blob.getSize());
    expectControls (fromBlob, controls, "state blob");

    const auto folder = uniqueTemporaryFolder ("orlavent-whole-state");
    const UserPresetStore store (folder);
    const auto file = store.save ("Every Value", source.parameters.copyState());
    OrlaventAudioProcessor fromPreset;
    EXPECT_EQ (UserPresetStore::load (file, fromPreset.parameters), UserPresetStore::LoadResult::loaded);
    expectControls (fromPreset, controls, "preset file");
    folder.deleteRecursively();
}
