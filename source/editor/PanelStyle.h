#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's two signature colours, shared by everything the editor paints.
namespace Palette
{
    inline const juce::Colour cream { 0xfff5ebcd };
    inline const juce::Colour amber { 0xffdd8442 };
}

// Component names the look-and-feel draws by: each selects one style.
namespace StyleKeys
{
    inline constexpr const char* macroKnob   = "macro";        // the large effort knob
    inline constexpr const char* modeButton  = "modeButton";   // a character or focus choice
    inline constexpr const char* powerToggle = "powerToggle";  // an effect's round switch
    inline constexpr const char* flipButton  = "flipButton";   // FLIP, bold and small
}
