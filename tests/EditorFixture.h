#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

// An editor on its own processor, with a throw-away preset folder so tests
// never touch the user's own presets.
struct EditorFixture : ::testing::Test
{
    OrlaventAudioProcessor processor;
    juce::TemporaryFile presetFolder;
    std::unique_ptr<OrlaventAudioProcessorEditor> editor;

    void open()
    {
        editor = std::make_unique<OrlaventAudioProcessorEditor> (processor, presetFolder.getFile());
        editor->setVisible (true);   // hit tests only see visible components
    }

    void SetUp() override { open(); }

    void TearDown() override
    {
        editor.reset();
        presetFolder.getFile().deleteRecursively();
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }
};
