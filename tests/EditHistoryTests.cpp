/*
 * Drives the editor's controls, its keys and its window peer, and checks the processor's edit
 * history. Each gesture makes one named undo step, and undo and redo restore every parameter's
 * normalised value exactly. Host moves made during a gesture survive its undo, and a new gesture
 * clears redo. The history outlives the editor and keeps only its newest maximumSteps. Values are
 * compared as whole arrays in parameterTable order.
 */
#include "EditorFixture.h"
#include "PlainParameters.h"
#include "TestHelpers.h"

#include <functional>

using namespace testing_support;

namespace
{
    using Values = std::array<float, parameterTable.size()>;

    // Normalised values from getValue, in parameterTable order, so two snapshots compare with ==
    // and differences can be reported per parameter.
    Values valuesOf (OrlaventAudioProcessor& processor)
    {
        Values values {};
        for (size_t i = 0; i < parameterTable.size(); ++i)
            values[i] = processor.parameters.getParameter (parameterTable[i].id)->getValue();
        return values;
    }

    void expectValues (OrlaventAudioProcessor& processor, const Values& expected, const std::string& what)
    {
        const auto now = valuesOf (processor);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (now[i], expected[i]) << what << ": " << parameterTable[i].id;
    }

    // Undo is command-Z; redo is either command-shift-Z or command-Y.
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress otherRedoKey ('y', juce::ModifierKeys::commandModifier, 0);

    // A drag as the slider tells it: start, values, end.
    void drag (juce::Slider& slider, std::initializer_list<double> values)
    {
        // Brackets the values between onDragStart and onDragEnd, as a real slider drag does.
        slider.onDragStart();
        for (const auto value : values)
            slider.setValue (value, juce::sendNotificationSync);
        slider.onDragEnd();
    }
}

struct EditHistoryFixture : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Values no gesture below sets, so that every undo has something to put back.
        setPlain (processor, "effort", 0.61f);
        setPlain (processor, "width", 0.7f);
        setPlain (processor, "character", 3.0f);
        setPlain (processor, "microAmount", 0.44f);
        // Puts the editor on the desktop so it has a peer for clicks and key presses sent through
        // the window.
        editor->addToDesktop (0);
    }

    void clickCentreOf (juce::Component& component) { clickThroughWindow (component.getBounds().getCentre().toFloat()); }
};

TEST_F (EditHistoryFixture, EveryGestureIsOneStepUndoneAndRedoneValueByValue)
{
    // A preset's step is named after it: stepName nullptr.
    struct Gesture { const char* name; const char* stepName; std::function<void()> perform; };
    const Gesture gestures[] = {
        { "a knob drag", "Effort Change", [this] { drag (view().macroKnob, { 0.7, 0.8, 0.93 }); } },
        { "an amount slider drag", "Micro Loop Amount Change", [this] { drag (view().microAmountSlider, { 0.5, 0.9 }); } },
        { "a character button", "Character Change", [this] { clickCentreOf (view().characterButtons[4]); } },
        { "a focus button", "Focus Change", [this] { clickCentreOf (view().focusButtons[3]); } },
        { "an effect switch", "Glitch Switch", [this] { clickCentreOf (view().glitchPowerButton); } },
        { "a dice roll", "Dice Roll", [this] { view().diceButton.onRoll(); } },
        { "a preset chosen", nullptr, [this]
          {
              for (int i = 0; i < view().presetBox.getNumItems(); ++i)
                  if (view().presetBox.getItemText (i) == "Huge Space")
                      view().presetBox.setSelectedItemIndex (i, juce::sendNotificationSync);
          } },
        { "a preset stepped to", nullptr, [this] { view().nextPresetButton.onClick(); } },
        { "a FLIP with its whole morph", "FLIP", [this] { view().flipButton.onClick(); tick (12); } },
    };

    for (size_t g = 0; g < std::size (gestures); ++g)
    {
        const auto& gesture = gestures[g];
        const auto before = valuesOf (processor);
        gesture.perform();
        const auto after = valuesOf (processor);
        EXPECT_NE (after, before) << gesture.name << " changed nothing";
        // A preset's step is named "Preset " followed by the box's text after the gesture.
        const auto stepName = gesture.stepName != nullptr ? juce::String (gesture.stepName) : "Preset " + view().presetBox.getText();
        ASSERT_EQ (processor.editHistory.nameToUndo(), stepName) << gesture.name;

        ASSERT_TRUE (editor->keyPressed (undoKey)) << gesture.name;
        expectValues (processor, before, std::string (gesture.name) + ", undone");
        EXPECT_EQ (processor.editHistory.nameToRedo(), stepName) << gesture.name;

        // Alternates between the two redo keys by gesture index, so both are exercised.
        ASSERT_TRUE (editor->keyPressed (g % 2 == 0 ? redoKey : otherRedoKey)) << gesture.name;
        expectValues (processor, after, std::string (gesture.name) + ", redone");
    }

    // All of them back, one step each, then nothing more to undo.
    for (size_t i = 0; i < std::size (gestures); ++i)
        EXPECT_TRUE (processor.editHistory.undo());
    // Once each gesture's step is undone, none remain, and the values set in SetUp are back.
    EXPECT_FALSE (processor.editHistory.canUndo());
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.61f);
    EXPECT_FLOAT_EQ (plainOf (processor, "character"), 3.0f);
}

TEST_F (EditHistoryFixture, UndoLeavesWhatTheHostMovedDuringTheGesture)
{
    view().macroKnob.onDragStart();
    view().macroKnob.setValue (0.9, juce::sendNotificationSync);
    // Host automation of a different parameter while the knob is held.
    setPlain (processor, "width", 1.9f);   // the host's automation, mid-drag
    view().macroKnob.onDragEnd();

    editor->keyPressed (undoKey);
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.61f);
    // Undo puts back only effort; width keeps the host's 1.9.
    EXPECT_FLOAT_EQ (plainOf (processor, "width"), 1.9f);
}

TEST_F (EditHistoryFixture, AMorphThatEndsDuringADragLeavesTheDragItsStep)
{
    // A FLIP morph advances on timer ticks. Twelve ticks finish it, so here it ends while the drag
    // that starts after two ticks is still held.
    view().flipButton.onClick();
    tick (2);
    view().macroKnob.onDragStart();
    const auto effortAtDragStart = processor.parameters.getParameter ("effort")->getValue();
    tick (10);   // the morph ends while the knob is held
    view().macroKnob.setValue (0.05, juce::sendNotificationSync);
    view().macroKnob.onDragEnd();

    // The drag is a step of its own after FLIP. Undoing it restores effort as it was when the drag
    // began mid-morph, not where the morph ended.
    EXPECT_EQ (processor.editHistory.nameToUndo(), "Effort Change");
    processor.editHistory.undo();
    EXPECT_EQ (processor.parameters.getParameter ("effort")->getValue(), effortAtDragStart);
    EXPECT_EQ (processor.editHistory.nameToUndo(), "FLIP");
    processor.editHistory.redo();   // the whole drag, to where the knob was let go
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.05f);
}

TEST_F (EditHistoryFixture, ANewGestureAfterAnUndoClearsTheRedo)
{
    view().diceButton.onRoll();
    editor->keyPressed (undoKey);
    ASSERT_TRUE (processor.editHistory.canRedo());

    view().diceButton.onRoll();
    EXPECT_FALSE (processor.editHistory.canRedo());
    const auto now = valuesOf (processor);
    EXPECT_TRUE (editor->keyPressed (redoKey));   // the key is taken, and does nothing
    expectValues (processor, now, "redo after a new roll");

    // A gesture that changes nothing is no step and clears nothing.
    editor->keyPressed (undoKey);
    // A drag to the knob's current value changes nothing, so the redo made by the undo above
    // survives.
    drag (view().widthKnob, { view().widthKnob.getValue() });
    EXPECT_TRUE (processor.editHistory.canRedo());
}

TEST_F (EditHistoryFixture, TheHistorySurvivesTheEditorAndKeepsItsNewestSteps)
{
    drag (view().spaceKnob, { 0.9 });
    editor.reset();
    open();
    EXPECT_TRUE (editor->keyPressed (undoKey));
    // 0.28 is space's value before the drag, restored by an undo step that outlived the editor
    // that made it.
    EXPECT_FLOAT_EQ (plainOf (processor, "space"), 0.28f);

    // A FLIP left mid-morph when its editor closes is still one step.
    editor->addToDesktop (0);
    const auto beforeFlip = valuesOf (processor);
    view().flipButton.onClick();
    tick (3);
    editor.reset();
    open();
    EXPECT_EQ (processor.editHistory.nameToUndo(), "FLIP");
    processor.editHistory.undo();
    expectValues (processor, beforeFlip, "a FLIP cut short");

    // 20 more drags than the history keeps. The values alternate between 0.001 and 0.002, so every
    // drag changes something.
    for (int i = 0; i < (int) EditHistory::maximumSteps + 20; ++i)
        drag (view().macroKnob, { 0.001 * (i % 2 + 1) });
    int steps = 0;
    while (processor.editHistory.undo())
        ++steps;
    // Only the newest maximumSteps steps survive; older ones are dropped.
    EXPECT_EQ (steps, (int) EditHistory::maximumSteps);
}

TEST_F (EditHistoryFixture, OnlyTheUndoAndRedoKeysAreTaken)
{
    view().diceButton.onRoll();
    // Plain Z, command-S and command-alt-Y are not taken, and the roll stays undoable.
    for (const auto& key : { juce::KeyPress ('z', juce::ModifierKeys(), 0), juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0),
                             juce::KeyPress ('y', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0) })
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (processor.editHistory.canUndo());

    // Through the window: the focused control passes the key up to the editor.
    view().presetBox.grabKeyboardFocus();
    // The key goes to the focused preset box through the peer, is passed up to the editor, and
    // undoes the roll.
    editor->getPeer()->handleKeyPress (undoKey);
    EXPECT_FALSE (processor.editHistory.canUndo());
}
