#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    // Largest error relative to the double-precision result over a range, in float roundings.
    float worstRoundings (const std::function<FloatLanes (FloatLanes)>& lanes, const std::function<double (double)>& reference,
                          float from, float to, float step)
    {
        float worst = 0.0f;
        for (float x = from; x < to; x += 4 * step)
        {
            const FloatLanes input { x, x + step, x + 2 * step, x + 3 * step };
            const auto output = lanes (input);
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto expected = reference ((double) input[lane]);
                const auto error = std::abs ((double) output[lane] - expected) / std::abs (expected);
                worst = std::max (worst, (float) (error / std::numeric_limits<float>::epsilon()));
            }
        }
        return worst;
    }
}

TEST (Lanes, ExpAndPowerAreWithinAFewFloatRoundings)
{
    EXPECT_LT (worstRoundings (expLanes, [] (double x) { return std::exp (x); }, -80.0f, 80.0f, 0.00731f), 2.0f);

    // The glue compressor's use: levels up to 40 dB over the threshold, powers between -0.8 and 0;
    // the logarithm's own rounding, scaled by the power, adds to the exponential's.
    for (const float power : { -0.7938f, -0.4f, -0.0476f })
    {
        const auto lanes = [power] (FloatLanes x) { return powLanes (x, power); };
        const auto reference = [power] (double x) { return std::pow (x, (double) power); };
        EXPECT_LT (worstRoundings (lanes, reference, 1.0f, 100.0f, 0.000917f), 4.0f) << power;
    }

    EXPECT_EQ (fastExp (0.0f), 1.0f);
    EXPECT_EQ (powLanes (broadcast (1.0f), -0.5f)[2], 1.0f);
}

TEST (Lanes, SineIsWithinTwoFloatRoundingsOfOne)
{
    // The shaper's folds reach about +-8; the error is absolute, as the fold adds it to its input.
    float worst = 0.0f;
    for (float x = -40.0f; x < 40.0f; x += 4 * 0.000317f)
    {
        const FloatLanes input { x, x + 0.000317f, x + 2 * 0.000317f, x + 3 * 0.000317f };
        const auto output = fastSin (input);
        for (int lane = 0; lane < 4; ++lane)
            worst = std::max (worst, (float) std::abs ((double) output[lane] - std::sin ((double) input[lane])));
    }
    EXPECT_LT (worst, 2.0f * std::numeric_limits<float>::epsilon());
    EXPECT_EQ (fastSin (broadcast (0.0f))[0], 0.0f);
}
