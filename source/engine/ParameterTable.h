/*
 * Declares the fifteen parameters once: their id strings, and a table giving each one's kind,
 * range, step and default. Choice parameters take their item names from characterNames and
 * focusNames, and their indices from Characters and Focuses. Each choice's range runs from 0 to
 * one less than its list's length. findParameterSpec and limitToRange look up and limit values
 * against this table.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The fifteen parameters: one table that the layout, the block driver, the
// presets, the dice and the flip all read. Every access goes by id string.
namespace ParameterIds
{
    // These strings are also the id property of each PARAM child in a saved tree, so a tree with
    // an old id no longer matches the parameter.
    inline constexpr const char* effort        = "effort";
    inline constexpr const char* motion        = "motion";
    inline constexpr const char* space         = "space";
    inline constexpr const char* glue          = "glue";
    inline constexpr const char* width         = "width";
    inline constexpr const char* output        = "output";
    inline constexpr const char* character     = "character";
    inline constexpr const char* focus         = "focus";
    inline constexpr const char* mix           = "mix";
    inline constexpr const char* reverseGrain  = "reverseGrain";
    inline constexpr const char* reverseAmount = "reverseAmount";
    inline constexpr const char* glitch        = "glitch";
    inline constexpr const char* glitchAmount  = "glitchAmount";
    inline constexpr const char* microLoop     = "microLoop";
    inline constexpr const char* microAmount   = "microAmount";
}

// Picks the JUCE class in makeParameterLayout: float, choice or bool.
enum class ParameterKind { floating, choice, toggle };

struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    // For a choice, this range is the index range; for a toggle, it is 0 to 1.
    float minimum;
    float maximum;
    // This is the step for floating values; choices and toggles use 1.
    float interval;
    float defaultValue;   // plain value: a number, a choice index, or 0/1
};

// This order is the one makeParameterLayout adds parameters in, and it is not controlFields'
// order: here mix follows focus, there it follows output.
inline constexpr std::array<ParameterSpec, 15> parameterTable {{
    { ParameterIds::effort,        "Effort",               ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.37f },
    { ParameterIds::motion,        "Motion",               ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.42f },
    { ParameterIds::space,         "Space",                ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.28f },
    { ParameterIds::glue,          "Glue",                 ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.56f },
    { ParameterIds::width,         "Width",                ParameterKind::floating,   0.0f, 2.0f, 0.001f, 1.18f },
    { ParameterIds::output,        "Output",               ParameterKind::floating, -24.0f, 24.0f, 0.01f, 0.0f },
    { ParameterIds::character,     "Character",            ParameterKind::choice,     0.0f, 5.0f, 1.0f,   0.0f },
    { ParameterIds::focus,         "Focus",                ParameterKind::choice,     0.0f, 3.0f, 1.0f,   1.0f },
    { ParameterIds::mix,           "Mix",                  ParameterKind::floating,   0.0f, 1.0f, 0.001f, 1.0f },
    { ParameterIds::reverseGrain,  "Reverse Grain",        ParameterKind::toggle,     0.0f, 1.0f, 1.0f,   0.0f },
    { ParameterIds::reverseAmount, "Reverse Grain Amount", ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.26f },
    { ParameterIds::glitch,        "Glitch",               ParameterKind::toggle,     0.0f, 1.0f, 1.0f,   0.0f },
    { ParameterIds::glitchAmount,  "Glitch Amount",        ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.18f },
    { ParameterIds::microLoop,     "Micro Loop",           ParameterKind::toggle,     0.0f, 1.0f, 1.0f,   0.0f },
    { ParameterIds::microAmount,   "Micro Loop Amount",    ParameterKind::floating,   0.0f, 1.0f, 0.001f, 0.24f },
}};

// Item order matches the Characters enum, and six names fit character's maximum of 5. The four
// focus names fit focus's maximum of 3, in the order of Focuses.
inline const juce::StringArray characterNames { "Warm", "Wide", "Deep", "Alive", "Dusty", "Strange" };
inline const juce::StringArray focusNames { "Transient", "Body", "Air", "Full" };

// The table entry for an id, or nullptr. Never allocates.
const ParameterSpec* findParameterSpec (juce::StringRef id) noexcept;

// A plain value made safe for the audio path: inside the range, and the
// default in place of anything that is not a number.
float limitToRange (float plainValue, const ParameterSpec&) noexcept;

namespace Characters { enum : int { warm = 0, wide, deep, alive, dusty, strange }; }
namespace Focuses { enum : int { transient = 0, body, air, full }; }
