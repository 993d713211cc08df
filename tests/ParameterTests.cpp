/*
 * Checks the processor's parameter set as a host and the editor see it: the fifteen parameters in
 * table order with their ids, names, defaults and ranges, how an editor write reaches listeners,
 * how out-of-range values are limited before the audio path, and the shell facts a host reads
 * (name, tail, MIDI, programs, bus layouts). Each test builds its own processor, so no state
 * passes between tests. The helpers setPlain and plainOf write and read a parameter by id in its
 * plain units, as the choice checks show (plain 3 on character reads as Alive).
 */
#include "TestHelpers.h"
#include "sound/FactoryPresets.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // defaultText is filled only for the two choice parameters, whose default is a label as well
    // as an index: Warm is character index 0 and Body is focus index 1.
    struct ExpectedParameter { const char* id; const char* name; float defaultPlain; const char* defaultText; };

    // Row position equals the host's parameter index, which the listener test relies on: character
    // is row 6.
    const ExpectedParameter expectedTable[] = {
        { "effort", "Effort", 0.37f, nullptr },
        { "motion", "Motion", 0.42f, nullptr },
        { "space", "Space", 0.28f, nullptr },
        { "glue", "Glue", 0.56f, nullptr },
        { "width", "Width", 1.18f, nullptr },
        { "output", "Output", 0.0f, nullptr },
        { "character", "Character", 0.0f, "Warm" },
        { "focus", "Focus", 1.0f, "Body" },
        { "mix", "Mix", 1.0f, nullptr },
        { "reverseGrain", "Reverse Grain", 0.0f, nullptr },
        { "reverseAmount", "Reverse Grain Amount", 0.26f, nullptr },
        { "glitch", "Glitch", 0.0f, nullptr },
        { "glitchAmount", "Glitch Amount", 0.18f, nullptr },
        { "microLoop", "Micro Loop", 0.0f, nullptr },
        { "microAmount", "Micro Loop Amount", 0.24f, nullptr },
    };
}

TEST (Parameters, HostSeesFifteenInTableOrderWithNamesAndDefaults)
{
    OrlaventAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The count is checked with ASSERT first, so the loop's index into params and expectedTable
    // cannot run past either.
    ASSERT_EQ (params.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        const auto& expected = expectedTable[i];
        // A null here means the parameter at this index is of a kind without an id, and ASSERT
        // stops before it is dereferenced.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected.id);
        // Up to 100 characters are asked for, so no name in the table is shortened; the longest is
        // Reverse Grain Amount.
        EXPECT_EQ (param->getName (100), expected.name);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_EQ (param->getVersionHint(), 0);
        // The id is streamed into the message so a failing default names its parameter.
        EXPECT_NEAR (plainOf (processor, expected.id), expected.defaultPlain, 1e-6f) << expected.id;
        if (expected.defaultText != nullptr)
        {
            EXPECT_EQ (param->getCurrentValueAsText(), expected.defaultText);
        }
    }
}

TEST (Parameters, RangesAndChoicesFollowTheTable)
{
    OrlaventAudioProcessor processor;
    auto& apvts = processor.parameters;

    // width runs from 0 to 2 in steps of 0.001, so its default of 1.18 lies exactly on a step.
    const auto& width = apvts.getParameter ("width")->getNormalisableRange();
    EXPECT_FLOAT_EQ (width.start, 0.0f);
    EXPECT_FLOAT_EQ (width.end, 2.0f);
    EXPECT_FLOAT_EQ (width.interval, 0.001f);

    // output runs from -24 to 24 in steps of 0.01; the editor-write test relies on that step when
    // 1.234 reads back as 1.23.
    const auto& output = apvts.getParameter ("output")->getNormalisableRange();
    EXPECT_FLOAT_EQ (output.start, -24.0f);
    EXPECT_FLOAT_EQ (output.end, 24.0f);
    EXPECT_FLOAT_EQ (output.interval, 0.01f);

    auto* character = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("character"));
    auto* focus = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("focus"));
    ASSERT_NE (character, nullptr);
    ASSERT_NE (focus, nullptr);
    // Choice order matters: character index 3 is Alive, used by the listener test, and focus index
    // 1 is its default Body.
    EXPECT_EQ (character->choices, juce::StringArray ({ "Warm", "Wide", "Deep", "Alive", "Dusty", "Strange" }));
    EXPECT_EQ (focus->choices, juce::StringArray ({ "Transient", "Body", "Air", "Full" }));
    // glitch must be a bool parameter, so a plain 1.0 means on.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("glitch")), nullptr);
}

TEST (Parameters, EditorWriteSendsNormalisedValueAndNotifiesHost)
{
    // Keeps only the last parameter change it hears and counts every gesture begin and end call.
    struct Recorder : juce::AudioProcessorListener
    {
        int index = -1;
        float value = -1.0f;
        int gestures = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { index = i; value = v; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    } recorder;

    OrlaventAudioProcessor processor;
    processor.addListener (&recorder);
    // Six choices give plain values 0 to 5, so plain 3 is normalised to 3 / 5 = 0.6, which the
    // listener must receive on host index 6.
    setPlain (processor, "character", 3.0f);
    processor.removeListener (&recorder);

    EXPECT_EQ (recorder.index, 6);
    EXPECT_FLOAT_EQ (recorder.value, 0.6f);
    // A single editor write must report its change without any gesture begin or end call.
    EXPECT_EQ (recorder.gestures, 0);
    EXPECT_FLOAT_EQ (plainOf (processor, "character"), 3.0f);
    EXPECT_EQ (processor.parameters.getParameter ("character")->getCurrentValueAsText(), "Alive");
}

TEST (Parameters, EditorWritesPerKindAndSkipsUnknownIds)
{
    OrlaventAudioProcessor processor;

    // 1.234 is snapped to the 0.01 interval and reads back as 1.23.
    setPlain (processor, "output", 1.234f);
    EXPECT_NEAR (plainOf (processor, "output"), 1.23f, 1e-5f);

    // focus has four choices, 0 to 3, so plain 3 is the top choice and normalised 1.0.
    setPlain (processor, "focus", 3.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("focus")->getValue(), 1.0f);

    setPlain (processor, "glitch", 1.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "glitch"), 1.0f);

    // The whole state is captured as XML, so the write to an unknown id is shown to change nothing
    // anywhere, not only in the known parameters.
    const auto before = processor.parameters.copyState().toXmlString();
    setPlain (processor, "noSuchParameter", 0.5f);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

TEST (Parameters, ValuesOutsideTheRangeAreMadeSafeForTheAudioPath)
{
    // findParameterSpec gives null for an unknown id, as the last check shows, so it is
    // dereferenced here only for a known one.
    const auto& effort = *findParameterSpec ("effort");
    // Non-finite input falls back to the default 0.37, while finite values outside 0 to 1 are
    // clamped to the nearer end.
    EXPECT_FLOAT_EQ (limitToRange (std::numeric_limits<float>::quiet_NaN(), effort), 0.37f);
    EXPECT_FLOAT_EQ (limitToRange (std::numeric_limits<float>::infinity(), effort), 0.37f);
    EXPECT_FLOAT_EQ (limitToRange (-3.0f, effort), 0.0f);
    EXPECT_FLOAT_EQ (limitToRange (7.0f, effort), 1.0f);
    EXPECT_EQ (findParameterSpec ("unknown"), nullptr);
}

TEST (Shell, DescribesAnEffectWhoseProgramsAreTheFactoryPresets)
{
    OrlaventAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Orlavent");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    // Programs map one to one and in order onto the factory presets.
    ASSERT_EQ (processor.getNumPrograms(), (int) factoryPresets.size());
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (processor.getProgramName (i), factoryPresets[(size_t) i].name);
    // An index outside the preset list gives an empty name rather than failing; both -1 and 14 are
    // expected to lie outside it.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (14), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Choosing a program writes exactly what the preset bar writes.
    OrlaventAudioProcessor viaPresetBar;
    // Both processors first move two parameters off their defaults, so equality afterwards shows
    // the preset overwrote them rather than both sitting at defaults.
    for (auto* p : { &processor, &viaPresetBar })
    {
        setPlain (*p, "effort", 0.9f);
        setPlain (*p, "glitchAmount", 0.7f);
    }
    processor.setCurrentProgram (5);
    // The preset bar is given 6 for the preset that program 5 selects: the two numberings are one
    // apart.
    applyFactoryPreset (viaPresetBar.parameters, 6);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    // Every parameter must match exactly, since both paths are to write identical values.
    for (const auto& spec : parameterTable)
        EXPECT_EQ (plainOf (processor, spec.id), plainOf (viaPresetBar, spec.id)) << spec.id;

    // An out-of-range program and a rename are both ignored: the current program stays 5 and the
    // factory name is unchanged.
    processor.setCurrentProgram (14);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.getProgramName (0), factoryPresets[0].name);
}

TEST (Shell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Only equal mono or stereo pairs are accepted; mismatched, disabled and 5.1 sets are refused.
    struct Case { Set input, output; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    OrlaventAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
