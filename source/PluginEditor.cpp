/*
 * Sizes the editor to its base dimensions and paints it as one solid dark fill.
 */
#include "PluginEditor.h"

OrlaventAudioProcessorEditor::OrlaventAudioProcessorEditor (OrlaventAudioProcessor& p)
    : AudioProcessorEditor (&p), processor (p)
{
    setSize (baseWidth, baseHeight);
}

void OrlaventAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff021010));
}
