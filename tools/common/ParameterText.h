#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers and parameter settings as the command-line tools take them.

// A decimal number and nothing else ("0.5", "-3", "1e-2"); nothing for "e",
// ".5.5", "+-1", "1-", an empty text or a value that is not finite.
std::optional<double> parseStrictNumber (const juce::String& text);

// "id=value": a parameter id from the table and a value in its range (a
// choice by name or index, a switch as on/off, 1/0 or true/false).
struct ParameterAssignment
{
    juce::String id;
    float plainValue = 0.0f;
    juce::String error;   // empty when the assignment is good

    bool isValid() const noexcept { return error.isEmpty(); }
};

ParameterAssignment parseParameterAssignment (const juce::String& assignment);
