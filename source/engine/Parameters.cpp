/*
 * Builds JUCE parameters from parameterTable and gives the editor and the state code ways to
 * write, read and restore them. Editor writes set a normalised value and then notify listeners
 * themselves. Restoring a state first fills in, from current values, every parameter the tree
 * lacks; then it calls replaceState, and finally pushes exact normalised values back so the host
 * hears of them.
 */
#include "Parameters.h"

#include <cmath>

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID id { spec.id };

        switch (spec.kind)
        {
            case ParameterKind::floating:
                // A skew of 1.0 keeps the range linear.
                params.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name,
                    juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.interval, 1.0f),
                    spec.defaultValue));
                break;

            case ParameterKind::choice:
                // Only two choice parameters exist; any choice that is not character gets
                // focusNames.
                params.push_back (std::make_unique<juce::AudioParameterChoice> (
                    id, spec.name,
                    juce::String (spec.id) == ParameterIds::character ? characterNames : focusNames,
                    (int) spec.defaultValue));
                break;

            case ParameterKind::toggle:
                // A stored default above 0.5 makes the switch start on.
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
                break;
        }
    }

    return { params.begin(), params.end() };
}

void writeParameterFromEditor (juce::AudioProcessorValueTreeState& parameters,
                               const juce::String& id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    const auto* spec = findParameterSpec (id);

    // An id must have both a live parameter and a table entry, or nothing is written.
    if (parameter == nullptr || spec == nullptr)
        return;

    float normalised = 0.0f;

    switch (spec->kind)
    {
        case ParameterKind::floating: normalised = parameter->convertTo0to1 (plainValue); break;
        // A choice index is divided by its span, so character 3 becomes 3/5 = 0.6 and focus 2
        // becomes 2/3.
        case ParameterKind::choice:   normalised = plainValue / (spec->maximum - spec->minimum); break;
        case ParameterKind::toggle:   normalised = plainValue > 0.5f ? 1.0f : 0.0f; break;
    }

    writeNormalisedFromEditor (parameters, id, normalised);
}

void writeNormalisedFromEditor (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float normalised)
{
    if (auto* parameter = parameters.getParameter (id))
    {
        parameter->setValue (normalised);
        // setValue alone tells no one; this call reaches the parameter's listeners.
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

float readParameter (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value->load();

    // An unknown id reads as 0.
    return 0.0f;
}

void replaceParameterState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (const auto& spec : parameterTable)
    {
        // A child that names the parameter keeps its own value; only a non-finite value is
        // stripped from it.
        if (auto child = newState.getChildWithProperty (idProperty, spec.id); child.isValid())
        {
            // A value that is no number ("nan", "inf") counts as no value: the parameter takes its default.
            if (child.hasProperty (valueProperty) && ! std::isfinite ((double) child.getProperty (valueProperty)))
                child.removeProperty (valueProperty, nullptr);
            continue;
        }

        // Without this child, replaceState would reset the parameter to its default; the child
        // carries the current value instead.
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, spec.id, nullptr);
        child.setProperty (valueProperty, readParameter (parameters, spec.id), nullptr);
        newState.appendChild (child, nullptr);
    }

    parameters.replaceState (newState);

    // The tree compares plain values: a switch the host had left at 0.48 reads
    // as off before and after, so nothing would tell the host. Every
    // parameter is set to its exact normalised value, as the host sees it.
    for (const auto& spec : parameterTable)
        if (auto* parameter = parameters.getParameter (spec.id))
            if (const auto exact = parameter->convertTo0to1 (readParameter (parameters, spec.id)); ! juce::exactlyEqual (parameter->getValue(), exact))
                parameter->setValueNotifyingHost (exact);
}
