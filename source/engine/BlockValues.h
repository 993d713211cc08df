#pragma once

#include "ParameterTable.h"

// The host tempo the micro loop follows is kept within these.
namespace HostTempo
{
    inline constexpr double minimumBpm = 30.0, maximumBpm = 300.0;
}

struct ControlSnapshot;
class SmoothedControls;

inline float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : (v < 1.0f ? v : 1.0f); }

// Clamps without std::clamp's precondition: below lo gives lo, else at most hi.
inline float clampRange (float v, float lo, float hi) noexcept { return v < lo ? lo : (v < hi ? v : hi); }

// The smooth step from 0 to 1 over t in 0..1: 3t^2 - 2t^3.
template <typename Value>
inline Value smoothStep (Value t) noexcept { return t * t * (3.0f - 2.0f * t); }

// Everything a stage may read about the current block; computed once per block.
struct BlockValues
{
    float effort = 0.0f;      // E, the smoothed effort
    float effortMid = 0.0f;
    float effortHigh = 0.0f;
    float drive = 0.62f;
    float motion = 0.0f, space = 0.0f, glue = 0.0f, width = 0.0f, outputDb = 0.0f, mix = 1.0f;
    float reverseAmount = 0.0f, glitchAmount = 0.0f, microAmount = 0.0f;
    int character = Characters::warm;
    int focus = Focuses::body;
    bool reverseOn = false, glitchOn = false, microOn = false;

    static BlockValues from (const SmoothedControls&, const ControlSnapshot&) noexcept;
};

// Truncation toward zero of a raw choice value, kept inside the choice's range.
int choiceIndex (float raw, int count) noexcept;
