#pragma once

#include "MicroLoop.h"

// One block's numbers for the three special effects, from their amounts,
// the effort, the motion and the host's tempo.
struct EffectSettings
{
    bool reverseOn = false, glitchOn = false, microOn = false;
    float revC = 0, glC = 0;   // the reverse and glitch amounts through amountCurve, 0..1
    int grainLength = 256;
    float revWet = 0, glWet = 0, rampStep = 1;
    float sliceMinMs = 66, sliceMaxMs = 222, reachSeconds = 0.14f, reverseChance = 0.05f;
    float glitchBase = 0.58f;
    bool glitchWide = false;
    float gapMs = 760;
    MicroLoop::Settings micro;
};
