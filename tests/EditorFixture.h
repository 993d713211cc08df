#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

// The editor's children and drawn state, as the tests reach them: the
// editor keeps them private.
struct EditorTestView
{
    explicit EditorTestView (OrlaventAudioProcessorEditor& e)
        : backgroundImage (e.backgroundImage),
          macroKnob (e.macroKnob), motionKnob (e.motionKnob), spaceKnob (e.spaceKnob), glueKnob (e.glueKnob),
          widthKnob (e.widthKnob), outputKnob (e.outputKnob),
          reverseAmountSlider (e.reverseAmountSlider), glitchAmountSlider (e.glitchAmountSlider), microAmountSlider (e.microAmountSlider),
          reverseAmountLabel (e.reverseAmountLabel), glitchAmountLabel (e.glitchAmountLabel), microAmountLabel (e.microAmountLabel),
          characterButtons (e.characterButtons), focusButtons (e.focusButtons), diceButton (e.diceButton),
          reversePowerButton (e.reversePowerButton), glitchPowerButton (e.glitchPowerButton), microPowerButton (e.microPowerButton),
          prevPresetButton (e.prevPresetButton), nextPresetButton (e.nextPresetButton), savePresetButton (e.savePresetButton),
          flipButton (e.flipButton), presetBox (e.presetBox), flip (e.flip), showProblem (e.showProblem), askToReplace (e.askToReplace),
          spectrumPeaks (e.spectrumPeaks), animationPhase (e.animationPhase), tickInterval (e.tickInterval),
          vBlank ([&e] (double seconds) { e.tickOnVBlank (seconds); })
    {
    }

    juce::Image& backgroundImage;
    PanelKnob &macroKnob, &motionKnob, &spaceKnob, &glueKnob, &widthKnob, &outputKnob;
    juce::Slider &reverseAmountSlider, &glitchAmountSlider, &microAmountSlider;
    juce::Label &reverseAmountLabel, &glitchAmountLabel, &microAmountLabel;
    std::array<PanelButton, 6>& characterButtons;
    std::array<PanelButton, 4>& focusButtons;
    SurpriseDiceButton& diceButton;
    juce::TextButton &reversePowerButton, &glitchPowerButton, &microPowerButton;
    PanelButton &prevPresetButton, &nextPresetButton, &savePresetButton, &flipButton;
    juce::ComboBox& presetBox;
    FlipMorph& flip;
    std::function<void (const juce::String&, const juce::String&)>& showProblem;
    std::function<void (const juce::String&, std::function<void()>)>& askToReplace;
    std::array<float, OrlaventAudioProcessorEditor::numBands>& spectrumPeaks;
    float& animationPhase;
    int& tickInterval;
    std::function<void (double seconds)> vBlank;   // the window's vertical blank, as its peer calls it
};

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

    EditorTestView view() { return EditorTestView (*editor); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    // The areas drawn into `window` as a window system draws what the editor
    // marked: in one pass, through the renderer JUCE paints a window with.
    void paintAreas (juce::Image& window, const std::vector<juce::Rectangle<int>>& areas)
    {
        juce::RectangleList<int> marked;
        for (const auto& area : areas)
            marked.add (area);
        WindowRenderer renderer (window, {}, marked);
        juce::Graphics g (renderer);
        editor->paintEntireComponent (g, true);
    }

    // How many pixels of `window` differ from one full repaint of the editor.
    int pixelsDifferingFromFullRepaint (const juce::Image& window)
    {
        const auto full = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        int differing = 0;
        for (int y = 0; y < full.getHeight(); ++y)
            for (int x = 0; x < full.getWidth(); ++x)
                differing += window.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
        return differing;
    }

    // A press and release through the window's peer (the editor must be on
    // the desktop), a second after the last, so that no two make a double-click.
    void clickThroughWindow (juce::Point<float> at)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        lastClickTime = std::max (lastClickTime + 1000, juce::Time::currentTimeMillis());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, lastClickTime);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, lastClickTime + 50);
    }

    juce::int64 lastClickTime = 0;
};
