#pragma once

#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <optional>
#include <vector>

// Undo and redo of what the user does in the editor, one step per gesture
// (a whole drag, a click, a dice roll, a FLIP with its morph, a preset, a
// loaded state). A step keeps, of each parameter the gesture changed, its
// normalised value before and after: undoing puts back the befores of those
// alone, so a parameter that something else moves (the host's automation)
// is left as it is. It lives with the processor, outside the saved state,
// and is used on the message thread only.
class EditHistory
{
public:
    static constexpr size_t maximumSteps = 200;

    explicit EditHistory (juce::AudioProcessorValueTreeState&);

    // A gesture: begin before it writes anything, end once it is done. Ending
    // keeps a step only if the gesture changed something, and then forgets
    // the steps that could be redone. A step begun while another is open ends
    // that one first. A gesture on one control names its parameter: only a
    // change of that one is its own. Returns the step's number, for endStepIfOpen.
    int beginStep (const juce::String& name, const char* onlyParameterId = nullptr);
    void endStep();
    // Ends the step of that number if it is still the open one (a gesture that
    // ends later, such as FLIP's morph, must not end a step begun since).
    void endStepIfOpen (int stepNumber);

    // The whole of a gesture whose change is already made (a switch that the
    // button's attachment has flipped), in normalised values.
    void recordChange (const juce::String& name, const char* parameterId, float before, float after);

    // Undo and redo end an open step first. False when there is nothing to do.
    bool undo();
    bool redo();
    bool canUndo() const noexcept { return ! done.empty(); }
    bool canRedo() const noexcept { return ! undone.empty(); }
    // The name of the step that undo or redo would take, or empty.
    juce::String nameToUndo() const { return canUndo() ? done.back().name : juce::String(); }
    juce::String nameToRedo() const { return canRedo() ? undone.back().name : juce::String(); }

private:
    using Values = std::array<float, parameterTable.size()>;

    struct Change
    {
        size_t parameter;
        float before, after;
    };

    struct Step
    {
        juce::String name;
        std::vector<Change> changes;
    };

    struct OpenStep
    {
        juce::String name;
        Values before;
        std::optional<size_t> onlyParameter;
        int number = 0;
    };

    static std::optional<size_t> indexOf (const char* parameterId);

    Values currentValues() const;
    void keep (Step);
    void write (const Step&, bool forward);
    bool moveStep (std::deque<Step>& from, std::deque<Step>& to, bool forward);

    juce::AudioProcessorValueTreeState& parameters;
    std::optional<OpenStep> open;
    int stepsBegun = 0;
    std::deque<Step> done, undone;
};

// A gesture that ends with the scope.
class UndoableStep
{
public:
    UndoableStep (EditHistory& h, const juce::String& name, const char* onlyParameterId = nullptr) : history (h)
    {
        history.beginStep (name, onlyParameterId);
    }
    ~UndoableStep() { history.endStep(); }

private:
    EditHistory& history;
    JUCE_DECLARE_NON_COPYABLE (UndoableStep)
};
