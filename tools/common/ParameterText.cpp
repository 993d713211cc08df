/*
 * Turns command-line text into numbers and checked parameter values. parseStrictNumber accepts a
 * plain decimal only. parseParameterAssignment splits id=value, finds the id in the parameter
 * table and hands the value to valueFor, which reads it by the parameter's kind. Each failure
 * comes back as an assignment whose error text names the id and what it takes.
 */
#include "ParameterText.h"

#include "engine/Parameters.h"

#include <cmath>
#include <cstdlib>

std::optional<double> parseStrictNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character filter stops strtod from accepting words such as inf or nan, and hexadecimal
    // forms.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    // Requires strtod to have consumed every character, so "1-" and "e" fail; overflow such as
    // "1e999" is refused too.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
    juce::String rangeText (const ParameterSpec& spec)
    {
        return juce::String (spec.minimum) + " to " + juce::String (spec.maximum);
    }

    ParameterAssignment valueFor (const ParameterSpec& spec, const juce::String& text)
    {
        const juce::String id (spec.id);
        const auto word = text.trim();

        if (spec.kind == ParameterKind::toggle)
        {
            if (word.equalsIgnoreCase ("on") || word == "1" || word.equalsIgnoreCase ("true"))
                return { id, 1.0f, {} };
            if (word.equalsIgnoreCase ("off") || word == "0" || word.equalsIgnoreCase ("false"))
                return { id, 0.0f, {} };
            return { id, 0.0f, "'" + id + "' is a switch: use on or off, not '" + text + "'" };
        }

        if (spec.kind == ParameterKind::choice)
        {
            // Only the character parameter uses characterNames; every other choice uses
            // focusNames.
            const auto& names = id == ParameterIds::character ? characterNames : focusNames;
            if (const auto byName = names.indexOf (word, true); byName >= 0)
                return { id, (float) byName, {} };
            // The index form takes one or two digits below the name count: with four names "3"
            // passes, while "4" and "007" do not.
            if (word.containsOnly ("0123456789") && word.isNotEmpty() && word.length() < 3 && word.getIntValue() < names.size())
                return { id, (float) word.getIntValue(), {} };
            return { id, 0.0f, "'" + id + "' takes one of " + names.joinIntoString (", ") + " (or 0 to "
                                   + juce::String (names.size() - 1) + "), not '" + text + "'" };
        }

        const auto number = parseStrictNumber (text);
        if (! number)
            return { id, 0.0f, "'" + id + "' needs a number from " + rangeText (spec) + ", not '" + text + "'" };
        // Both ends of the range are allowed.
        if (*number < spec.minimum || *number > spec.maximum)
            return { id, 0.0f, "'" + id + "' must lie in " + rangeText (spec) + ", not " + word };
        return { id, (float) *number, {} };
    }
}

ParameterAssignment parseParameterAssignment (const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        return { {}, 0.0f, "--set needs id=value, not '" + assignment + "'" };

    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto* spec = findParameterSpec (id);
    if (spec == nullptr)
    {
        juce::StringArray ids;
        for (const auto& s : parameterTable)
            ids.add (s.id);
        return { id, 0.0f, "unknown parameter '" + id + "'; the parameters are " + ids.joinIntoString (", ") };
    }

    // The split is at the first =, so in "a=b=c" the value is "b=c".
    return valueFor (*spec, assignment.fromFirstOccurrenceOf ("=", false, false));
}
