/*
 * Shapes an effect's amount into a strength from 0 to 1, and draws a random playback speed ratio
 * for a slice.
 */
#include "EffectShared.h"

#include "engine/BlockValues.h"

#include <cmath>

float amountCurve (float amount) noexcept
{
    const auto a = clamp01 (amount);

    if (a <= 0.6f)
        return 0.48f * std::pow (a / 0.6f, 1.12f);

    if (a <= 0.85f)
    {
        // t runs from 0 to 1 over 0.6..0.85, so the pieces meet: 0.48 at 0.6, and 0.48 + 0.26 =
        // 0.74 at 0.85.
        const auto t = 4.0f * (a - 0.6f);
        return 0.48f + 0.26f * t * t * (3.0f - 2.0f * t);
    }

    const auto u = (a - 0.85f) / 0.15f;
    return 0.74f + 0.26f * u * u;
}

float pickRatio (juce::Random& random, float base, bool wide) noexcept
{
    const auto r = random.nextFloat();

    if (r < base)
        return 1.0f;
    // The bands are fixed cut-offs, not widths: with base 0.58, r from 0.58 to 0.72 picks a fifth.
    if (r < 0.72f)
        return random.nextBool() ? 1.5f : 2.0f / 3.0f;
    if (r < 0.84f)
        return random.nextBool() ? 4.0f / 3.0f : 0.75f;
    if (r < 0.96f && wide)
        return random.nextBool() ? 2.0f : 0.5f;

    return 1.0f;
}
