#pragma once

#include "engine/Parameters.h"
#include "dsp/AnalysisFeed.h"
#include "engine/ControlSnapshot.h"
#include "dsp/CharacterEcho.h"
#include "dsp/CharacterShaper.h"
#include "dsp/FocusEmphasis.h"
#include "dsp/ModeCrossfade.h"
#include "dsp/MotionChorus.h"
#include "dsp/GlueCompressor.h"
#include "dsp/OutputStage.h"
#include "dsp/SpaceReverb.h"
#include "dsp/SpecialEffects.h"
#include "dsp/ShaperOversampling.h"
#include "dsp/ToneFilters.h"
#include "sound/EditHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrlaventAudioProcessor : public juce::AudioProcessor, private juce::ValueTree::Listener
{
public:
    // "standard" is the sound as it always was; "high" runs the shaper
    // oversampled (ShaperOversampling), at the cost of a few samples' latency.
    enum class Quality { standard, high };
    // The state's root attribute that holds the quality; a state without it is standard.
    static constexpr const char* qualityProperty = "quality";

    // The highest sample rate the chain is built for; above it the audio passes unchanged.
    static constexpr double maximumSampleRate = 768000.0;
    // The root attribute of the state blob that holds the host's current program.
    static constexpr const char* hostProgramProperty = "hostProgram";

    OrlaventAudioProcessor();
    ~OrlaventAudioProcessor() override;

    const juce::String getName() const override { return "Orlavent"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The factory presets, in the preset bar's order, are the host's programs:
    // choosing one applies it as the preset bar does, and the preset bar's
    // choice of a factory preset is the current program.
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Message thread. Saved with the sound (state and presets); not a parameter.
    void setQuality (Quality);
    Quality getQuality() const noexcept { return highQuality.load() ? Quality::high : Quality::standard; }

    double getHostBpm() const noexcept { return hostBpm; }
    // Lets tests replay the Dusty noise and the effect events exactly.
    void seedRandom (juce::int64 seed) noexcept { random.setSeed (seed); }

    juce::AudioProcessorValueTreeState parameters;
    // What the user did in the editor, to undo and redo; kept while editors come and go.
    EditHistory editHistory { parameters };

    // Published for the editor by the audio thread.
    std::array<std::atomic<float>, 2> inputLevelDb { -60.0f, -60.0f };
    std::array<std::atomic<float>, 2> outputLevelDb { -60.0f, -60.0f };
    std::atomic<float> stageReadout { 0.0f };
    std::array<std::atomic<float>, PublishedAnalysis::numBands> spectrumBins {};
    std::array<std::atomic<float>, PublishedAnalysis::numScopePoints> scopeLeft {};
    std::array<std::atomic<float>, PublishedAnalysis::numScopePoints> scopeRight {};

private:
    static constexpr int maxProcessedChannels = 2;

    static juce::dsp::ProcessSpec specFor (double sampleRate, int samplesPerBlock) noexcept;
    void processPiece (juce::AudioBuffer<float>&) noexcept;
    void announceParametersToLv2Host();
    // Follows the quality the state's tree holds, however it got there.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void followQualityOfState();
    void updateHostTempo() noexcept;
    void detectModeChange (const BlockValues&) noexcept;
    BlockValues startFrom (const ControlSnapshot&) noexcept;
    BlockValues controlsForBlock (const ControlSnapshot&, int numSamples) noexcept;

    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    double hostBpm = 120.0;
    ControlSource controls { parameters };
    SmoothedControls smoothedControls;
    std::atomic<bool> stateRestored { false };   // set by the message thread, taken by the audio thread
    std::atomic<int> currentProgram { 0 };
    bool playbackStarted = false;
    int lastCharacter = -1, lastFocus = -1;
    std::atomic<bool> highQuality { false };   // set by the message thread, read by the audio thread
    bool runningHighQuality = false;           // the audio thread's own copy
    juce::Random random;

    juce::AudioBuffer<float> dryBuffer;
    AnalysisFeed analysis;
    CharacterShaper shaper { random };
    ShaperOversampling shaperOversampling;
    DryDelay dryDelay;
    ToneFilters toneFilters;
    MotionChorus motionChorus;
    CharacterEcho characterEcho;
    SpaceReverb spaceReverb;
    FocusEmphasis focusEmphasis;
    SpecialEffects specialEffects { random };
    GlueCompressor glue;
    LoudnessMatch loudnessMatch;
    OutputGain outputGain;
    ModeCrossfade modeCrossfade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrlaventAudioProcessor)
};
