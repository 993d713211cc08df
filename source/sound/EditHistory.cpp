/*
 * Records gestures as lists of per-parameter changes: beginStep snapshots every parameter in
 * parameterTable, endStep compares a second snapshot and passes the differences to keep, and undo
 * or redo move the newest step between the two deques while writing its befores or afters back.
 */
#include "EditHistory.h"

#include "engine/Parameters.h"

#include <cstring>

EditHistory::EditHistory (juce::AudioProcessorValueTreeState& p) : parameters (p) {}

EditHistory::Values EditHistory::currentValues() const
{
    Values values {};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        values[i] = parameters.getParameter (parameterTable[i].id)->getValue();
    return values;
}

std::optional<size_t> EditHistory::indexOf (const char* parameterId)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (parameterId != nullptr && std::strcmp (parameterTable[i].id, parameterId) == 0)
            return i;
    return std::nullopt;
}

int EditHistory::beginStep (const juce::String& name, const char* onlyParameterId)
{
    endStep();
    // Numbers start at 1 and only grow, so a stale number given to endStepIfOpen never matches a
    // later step.
    open = OpenStep { name, currentValues(), indexOf (onlyParameterId), ++stepsBegun };
    return stepsBegun;
}

void EditHistory::endStepIfOpen (int stepNumber)
{
    if (open.has_value() && open->number == stepNumber)
        endStep();
}

void EditHistory::endStep()
{
    if (! open.has_value())
        return;

    const auto after = currentValues();
    Step step { open->name, {} };
    for (size_t i = 0; i < after.size(); ++i)
        if (! juce::exactlyEqual (open->before[i], after[i]) && (! open->onlyParameter || *open->onlyParameter == i))
            step.changes.push_back ({ i, open->before[i], after[i] });

    open.reset();
    keep (std::move (step));
}

void EditHistory::recordChange (const juce::String& name, const char* parameterId, float before, float after)
{
    endStep();
    // An id outside the table keeps nothing; before and after are taken as given, not read back.
    if (const auto index = indexOf (parameterId))
        keep ({ name, { { *index, before, after } } });
}

void EditHistory::keep (Step step)
{
    if (step.changes.empty())
        return;

    // Because undone is cleared only for a non-empty step, a gesture that changed nothing leaves
    // redo available.
    undone.clear();
    done.push_back (std::move (step));
    if (done.size() > maximumSteps)
        done.pop_front();
}

void EditHistory::write (const Step& step, bool forward)
{
    for (const auto& change : step.changes)
        writeNormalisedFromEditor (parameters, parameterTable[change.parameter].id, forward ? change.after : change.before);
}

bool EditHistory::undo() { return moveStep (done, undone, false); }
bool EditHistory::redo() { return moveStep (undone, done, true); }

bool EditHistory::moveStep (std::deque<Step>& from, std::deque<Step>& to, bool forward)
{
    // An open gesture that changed something becomes the newest done step first, so undo takes
    // that one and redo then finds undone cleared.
    endStep();
    if (from.empty())
        return false;

    write (from.back(), forward);
    to.push_back (std::move (from.back()));
    from.pop_back();
    return true;
}
