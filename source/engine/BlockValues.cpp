/*
 * Turns the glided controls and the block's raw snapshot into the values every stage reads.
 * Continuous values come from the smoothed controls; choices and switches come straight from the
 * snapshot.
 */
#include "BlockValues.h"

#include "ControlSnapshot.h"

int choiceIndex (float raw, int count) noexcept
{
    const auto index = (int) raw;
    // The cast truncates toward zero, so raw −0.7 gives 0 and 5.9 gives 5. With count 6, a raw 7.2
    // is held at 5.
    return index < 0 ? 0 : (index < count ? index : count - 1);
}

BlockValues BlockValues::from (const SmoothedControls& smoothed, const ControlSnapshot& snapshot) noexcept
{
    BlockValues v;
    v.effort        = smoothed[SmoothedControls::effort];
    // effortMid rises from 0 at effort 0.25 to 1 at 0.67, and effortHigh from 0 at 0.62 to 1 at
    // 1.0. At the default effort of 0.37, effortMid is 0.12/0.42 ≈ 0.29 and effortHigh is 0; drive
    // spans 0.62 to 1.48.
    v.effortMid     = clamp01 ((v.effort - 0.25f) / 0.42f);
    v.effortHigh    = clamp01 ((v.effort - 0.62f) / 0.38f);
    v.drive         = 0.62f + 0.86f * v.effort;
    v.motion        = smoothed[SmoothedControls::motion];
    v.space         = smoothed[SmoothedControls::space];
    v.glue          = smoothed[SmoothedControls::glue];
    v.width         = smoothed[SmoothedControls::width];
    v.outputDb      = smoothed[SmoothedControls::output];
    v.mix           = smoothed[SmoothedControls::mix];
    v.reverseAmount = smoothed[SmoothedControls::reverseAmount];
    v.glitchAmount  = smoothed[SmoothedControls::glitchAmount];
    v.microAmount   = smoothed[SmoothedControls::microAmount];
    v.character     = choiceIndex (snapshot.character, 6);
    v.focus         = choiceIndex (snapshot.focus, 4);
    // A switch counts as on only above 0.5.
    v.reverseOn     = snapshot.reverseGrain > 0.5f;
    v.glitchOn      = snapshot.glitch > 0.5f;
    v.microOn       = snapshot.microLoop > 0.5f;
    return v;
}
