#include "PluginProcessor.h"
#include "files/StateText.h"

#include "editor/PluginEditor.h"
#include "sound/FactoryPresets.h"

namespace
{
    // One NaN or infinity from a host would poison every filter, line and
    // envelope for good, and reach the output through the dry path.
    void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            // Every sample stored, changed or not: a loop without a branch runs in lanes.
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        }
    }
}

OrlaventAudioProcessor::OrlaventAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateRootTag, createParameterLayout()),
      analysis ({ inputLevelDb, outputLevelDb, stageReadout, spectrumBins, scopeLeft, scopeRight })
{
    random.setSeedRandomly();
    parameters.state.addListener (this);
}

OrlaventAudioProcessor::~OrlaventAudioProcessor()
{
    parameters.state.removeListener (this);
}

void OrlaventAudioProcessor::setQuality (Quality quality)
{
    if (quality == Quality::high)
        parameters.state.setProperty (qualityProperty, "high", nullptr);
    else
        parameters.state.removeProperty (qualityProperty, nullptr);
}

void OrlaventAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == parameters.state && property == juce::Identifier (qualityProperty))
        followQualityOfState();
}

void OrlaventAudioProcessor::valueTreeRedirected (juce::ValueTree&)
{
    followQualityOfState();
}

void OrlaventAudioProcessor::followQualityOfState()
{
    // Anything but "high" (none, from an older state; an unknown word) is standard.
    const auto high = parameters.state.getProperty (qualityProperty).toString() == "high";
    highQuality = high;
    setLatencySamples (high ? shaperOversampling.getLatencySamples() : 0);
}

juce::AudioProcessorValueTreeState::ParameterLayout OrlaventAudioProcessor::createParameterLayout()
{
    return makeParameterLayout();
}

bool OrlaventAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::dsp::ProcessSpec OrlaventAudioProcessor::specFor (double sampleRate, int samplesPerBlock) noexcept
{
    return { sampleRate, (juce::uint32) std::max (samplesPerBlock, 1), maxProcessedChannels };
}

void OrlaventAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Beyond the supported rates the buffers would not fit their sizes: the
    // audio then passes unchanged (processBlock sees nothing prepared).
    if (! (sampleRate > 0.0 && sampleRate <= maximumSampleRate))
    {
        preparedBlockSize = 0;
        return;
    }

    currentSampleRate = sampleRate;

    const auto spec = specFor (sampleRate, samplesPerBlock);
    preparedBlockSize = (int) spec.maximumBlockSize;
    dryBuffer.setSize (maxProcessedChannels, preparedBlockSize);
    shaper.prepare (spec);
    shaperOversampling.prepare (spec);
    dryDelay.prepare (spec, shaperOversampling.getLatencySamples());
    runningHighQuality = highQuality;
    toneFilters.prepare (spec);
    motionChorus.prepare (spec);
    characterEcho.prepare (spec);
    spaceReverb.prepare (spec);
    focusEmphasis.prepare (spec);
    specialEffects.prepare (spec);
    glue.prepare (spec);
    loudnessMatch.prepare (spec);
    modeCrossfade.prepare (spec);
    analysis.prepare (spec);

    // The glides, the output gain and the switched effects start where the controls stand.
    startFrom (controls.read());
    stateRestored = false;
    playbackStarted = false;

    announceParametersToLv2Host();
}

void OrlaventAudioProcessor::announceParametersToLv2Host()
{
    // JUCE's LV2 wrapper tells the host only the values it sees change, and an
    // LV2 host has no other way to learn them: without this a host shows every
    // control at 0 until it is touched. The wrapper prepares the plugin when it
    // loads it, and state restores come after.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

BlockValues OrlaventAudioProcessor::startFrom (const ControlSnapshot& snapshot) noexcept
{
    smoothedControls.jumpTo (snapshot);
    const auto values = BlockValues::from (smoothedControls, snapshot);

    outputGain.jumpTo (values.outputDb);
    lastCharacter = values.character;
    lastFocus = values.focus;
    specialEffects.startRamps (values);
    return values;
}

void OrlaventAudioProcessor::updateHostTempo() noexcept
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))   // a NaN would pass the limits below
                    hostBpm = juce::jlimit (HostTempo::minimumBpm, HostTempo::maximumBpm, *bpm);
}

void OrlaventAudioProcessor::detectModeChange (const BlockValues& values) noexcept
{
    if (values.character == lastCharacter && values.focus == lastFocus)
        return;

    modeCrossfade.start (currentSampleRate);
    lastCharacter = values.character;
    lastFocus = values.focus;
}

BlockValues OrlaventAudioProcessor::controlsForBlock (const ControlSnapshot& snapshot, int numSamples) noexcept
{
    // Hosts often restore a saved state after prepareToPlay (an LV2 plugin is
    // always prepared before its state arrives). Before the first block that
    // state is the sound playback starts with, not a glide from the defaults.
    const bool restoredBeforePlayback = stateRestored.exchange (false) && ! playbackStarted;
    playbackStarted = true;

    if (restoredBeforePlayback)
        return startFrom (snapshot);

    smoothedControls.glide (snapshot, numSamples, currentSampleRate);
    return BlockValues::from (smoothedControls, snapshot);
}

void OrlaventAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    replaceNonFiniteSamples (buffer);

    // Nothing is sized before prepareToPlay, or at an unsupported rate: the audio passes as it is.
    if (preparedBlockSize <= 0)
        return;

    updateHostTempo();

    // A host may send more than it announced. Such a block runs in pieces of
    // the prepared size, each exactly as if the host had sent it alone, so
    // that nothing on the audio thread is re-prepared, cleared or allocated.
    // A block of no samples still runs once: the meters fall to their floor.
    int start = 0;
    do
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, std::min (preparedBlockSize, numSamples - start));
        processPiece (piece);
        start += preparedBlockSize;
    }
    while (start < numSamples);
}

void OrlaventAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer) noexcept
{
    analysis.publishInputLevels (buffer);
    dryBuffer.makeCopyOf (buffer, true);

    // A change of quality starts the oversampling filters and the dry delay from silence.
    if (const bool high = highQuality.load(); high != runningHighQuality)
    {
        runningHighQuality = high;
        shaperOversampling.reset();
        dryDelay.reset();
    }
    if (runningHighQuality)
        dryDelay.process (dryBuffer);

    const auto snapshot = controls.read();
    const auto values = controlsForBlock (snapshot, buffer.getNumSamples());
    detectModeChange (values);
    analysis.publishStage (values.effort);

    if (runningHighQuality)
        shaperOversampling.process (buffer, shaper, CharacterShaper::settingsFor (values, currentSampleRate, ShaperOversampling::factor));
    else
        shaper.process (buffer, CharacterShaper::settingsFor (values, currentSampleRate));
    toneFilters.process (buffer, ToneFilters::settingsFor (values));
    motionChorus.process (buffer, MotionChorus::settingsFor (values));
    if (const auto echo = CharacterEcho::settingsFor (values))
        characterEcho.process (buffer, *echo);
    spaceReverb.process (buffer, SpaceReverb::settingsFor (values));
    focusEmphasis.process (buffer, FocusEmphasis::settingsFor (values, currentSampleRate));
    specialEffects.process (buffer, SpecialEffects::settingsFor (values, currentSampleRate, hostBpm, specialEffects.getCaptureSize()));
    glue.process (buffer, GlueCompressor::settingsFor (values));
    StereoWidth::process (buffer, StereoWidth::sideFor (values));
    loudnessMatch.process (buffer, dryBuffer);
    PeakGuard::process (buffer);
    outputGain.process (buffer, values.outputDb);
    DryWetMix::process (buffer, dryBuffer, values.mix);
    modeCrossfade.process (buffer);

    analysis.publishOutput (buffer);
}

int OrlaventAudioProcessor::getNumPrograms()
{
    return (int) factoryPresets.size();
}

void OrlaventAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    applyFactoryPreset (parameters, index + 1);
    currentProgram = index;
}

const juce::String OrlaventAudioProcessor::getProgramName (int index)
{
    return index >= 0 && index < getNumPrograms() ? factoryPresets[(size_t) index].name : juce::String();
}

juce::AudioProcessorEditor* OrlaventAudioProcessor::createEditor()
{
    return new OrlaventAudioProcessorEditor (*this);
}

void OrlaventAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // The host's program travels with the sound, so that a reopened session shows it.
    state.setProperty (hostProgramProperty, currentProgram.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrlaventAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The layout of JUCE's getXmlFromBinary, read by our own bounded reader.
    const auto xml = xmlFromStateBlob (data, sizeInBytes);

    const auto rootTag = parameters.state.getType().toString();

    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (rootTag))
    {
        // Any spelling is accepted; the tree keeps the one presets are saved and read with.
        xml->setTagName (rootTag);
        // States saved before the program was kept leave it as it is. Read as
        // a few digits: JUCE's number reading overflows on long ones.
        const auto program = xml->getStringAttribute (hostProgramProperty);
        if (program.isNotEmpty() && program.length() <= 3 && program.containsOnly ("0123456789")
            && program.getIntValue() < getNumPrograms())
            currentProgram = program.getIntValue();
        replaceParameterState (parameters, juce::ValueTree::fromXml (*xml));
        stateRestored = true;
        announceParametersToLv2Host();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrlaventAudioProcessor();
}
