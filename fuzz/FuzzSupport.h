#pragma once

#include "PluginProcessor.h"

#include <cstdlib>
#include <juce_events/juce_events.h>

// One processor for the whole run; every input starts from the same sound.
struct FuzzSubject
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrlaventAudioProcessor processor;
    juce::String defaultState = processor.parameters.copyState().toXmlString();

    void resetSound()
    {
        for (const auto& spec : parameterTable)
            writeParameterFromEditor (processor.parameters, spec.id, spec.defaultValue);
    }

    juce::String sound() { return processor.parameters.copyState().toXmlString(); }

    // A rejected input must leave every parameter as it was.
    void requireUnchangedSince (const juce::String& before)
    {
        if (sound() != before)
            std::abort();
    }
};
