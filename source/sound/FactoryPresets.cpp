/*
 * Holds the built-in presets as a fixed table and maps a preset-box item id back to its row,
 * writing that row's values through writeParameterFromEditor.
 */
#include "FactoryPresets.h"

#include "engine/Parameters.h"

namespace
{
    using namespace Characters;
    using namespace Focuses;
}

// Columns follow FactoryPreset: name, effort, motion, space, glue, width, character, focus, then
// the reverseGrain and microLoop switches; character and focus are constants from the Characters
// and Focuses namespaces.
const std::array<FactoryPreset, 14> factoryPresets {{
    { "Default Blessing", 0.37f, 0.42f, 0.28f, 0.56f, 1.18f, warm,    body,      false, false },
    { "Make It Bigger",   0.68f, 0.32f, 0.22f, 0.64f, 1.42f, wide,    full,      false, false },
    { "Warm & Wide",      0.48f, 0.28f, 0.34f, 0.52f, 1.52f, warm,    body,      false, false },
    { "Dust Memory",      0.73f, 0.18f, 0.24f, 0.42f, 0.98f, dusty,   body,      false, false },
    { "Strange Bloom",    0.66f, 0.46f, 0.42f, 0.40f, 1.28f, strange, air,       false, false },
    { "Warm Glue",        0.52f, 0.10f, 0.16f, 0.78f, 1.05f, warm,    body,      false, false },
    { "Cinematic Deep",   0.66f, 0.20f, 0.62f, 0.48f, 1.10f, deep,    body,      false, false },
    { "Alive Motion",     0.61f, 0.76f, 0.24f, 0.35f, 1.28f, alive,   transient, false, false },
    { "Air Lift",         0.44f, 0.18f, 0.16f, 0.30f, 1.24f, wide,    air,       false, false },
    { "Gentle Polish",    0.22f, 0.08f, 0.10f, 0.45f, 1.06f, warm,    full,      false, false },
    { "Huge Space",       0.78f, 0.34f, 0.86f, 0.28f, 1.38f, deep,    full,      false, false },
    { "Broken Radio",     0.76f, 0.12f, 0.08f, 0.34f, 0.88f, dusty,   body,      false, true  },
    { "Stereo Halo",      0.57f, 0.44f, 0.30f, 0.24f, 1.72f, wide,    air,       false, false },
    { "Ghost Machine",    0.90f, 0.72f, 0.64f, 0.22f, 1.38f, strange, full,      true,  true  },
}};

int factoryPresetIdFor (const juce::String& name)
{
    // The match is exact and case-sensitive, and the first match wins; an unknown or empty name
    // gives 0.
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (name == factoryPresets[i].name)
            return (int) i + 1;

    return 0;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int id)
{
    if (id < 1 || id > (int) factoryPresets.size())
        return;

    const auto& preset = factoryPresets[(size_t) id - 1];
    const auto write = [&parameters] (const char* parameterId, float value)
    {
        writeParameterFromEditor (parameters, parameterId, value);
    };

    // Output, mix and all three switches are reset first, so a preset never inherits a switch left
    // on; glitch stays off, since the table has no column for it.
    write (ParameterIds::output, 0.0f);
    write (ParameterIds::mix, 1.0f);
    write (ParameterIds::reverseGrain, 0.0f);
    write (ParameterIds::glitch, 0.0f);
    write (ParameterIds::microLoop, 0.0f);

    write (ParameterIds::effort, preset.effort);
    write (ParameterIds::motion, preset.motion);
    write (ParameterIds::space, preset.space);
    write (ParameterIds::glue, preset.glue);
    write (ParameterIds::width, preset.width);

    // A switch is written a second time only when the preset turns it on, e.g. Ghost Machine
    // writes reverseGrain 0 and then 1.
    if (preset.reverseGrain)
        write (ParameterIds::reverseGrain, 1.0f);
    if (preset.microLoop)
        write (ParameterIds::microLoop, 1.0f);

    // Each choice is written as its constant's index cast to float, after the row values.
    write (ParameterIds::character, (float) preset.character);
    write (ParameterIds::focus, (float) preset.focus);
}
