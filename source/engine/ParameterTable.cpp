/*
 * Looks up table entries by id and keeps plain values inside their entry's range.
 */
#include "ParameterTable.h"

#include <algorithm>
#include <cmath>

const ParameterSpec* findParameterSpec (juce::StringRef id) noexcept
{
    for (const auto& spec : parameterTable)
        if (id == juce::StringRef (spec.id))
            return &spec;

    return nullptr;
}

float limitToRange (float plainValue, const ParameterSpec& spec) noexcept
{
    if (! std::isfinite (plainValue))
        return spec.defaultValue;

    // Below minimum gives minimum; above maximum gives maximum.
    return plainValue < spec.minimum ? spec.minimum : std::min (plainValue, spec.maximum);
}
