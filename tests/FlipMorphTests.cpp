/*
 * Tests FlipMorph, which takes a snapshot of the processor's parameters as a base and morphs them
 * toward an opposite state over eight step calls. A second press morphs back to the base, and
 * disengageFlip drops the base, so the next press takes a fresh snapshot. The fixture counts calls
 * to onChoicesWritten, which fires when discrete choices are written. Tests read parameters as
 * plain values through the processor.
 */
#include "TestHelpers.h"
#include "sound/FlipMorph.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    struct FlipFixture : ::testing::Test
    {
        OrlaventAudioProcessor processor;
        FlipMorph flip { processor.parameters };
        int choiceRefreshes = 0;

        // Counts each call so tests can see how many times discrete choices were written during a
        // morph.
        void SetUp() override { flip.onChoicesWritten = [this] { ++choiceRefreshes; }; }

        // Eight steps complete a morph; after the eighth, isAnimating is false.
        void runAnimation()
        {
            for (int i = 0; i < 8; ++i)
                flip.step();
        }
    };
}

// After one press and a full morph, the default parameters land on fixed values: output 0 dB, mix
// 1, character 4, focus 3 and all three switches on.
TEST_F (FlipFixture, DefaultsMorphToTheirDocumentedOpposite)
{
    flip.press();
    runAnimation();

    struct Expected { const char* id; float value; };
    for (const auto& e : { Expected { "effort", 0.63f }, Expected { "motion", 0.58f }, Expected { "space", 0.72f },
                           Expected { "glue", 0.44f }, Expected { "width", 0.82f }, Expected { "output", 0.0f },
                           Expected { "mix", 1.0f }, Expected { "reverseAmount", 0.62f }, Expected { "glitchAmount", 0.62f },
                           Expected { "microAmount", 0.62f }, Expected { "character", 4.0f }, Expected { "focus", 3.0f },
                           Expected { "reverseGrain", 1.0f }, Expected { "glitch", 1.0f }, Expected { "microLoop", 1.0f } })
        EXPECT_NEAR (plainOf (processor, e.id), e.value, 1e-3f) << e.id;

    EXPECT_TRUE (flip.isEngaged());
    EXPECT_TRUE (flip.isShowingOpposite());
    EXPECT_TRUE (flip.isButtonLit());
}

// The button goes dark at the second press, before the morph back. After it, every value equals
// its snapshot exactly.
TEST_F (FlipFixture, SecondPressReturnsExactlyToTheBase)
{
    setPlain (processor, "output", -7.25f);
    setPlain (processor, "mix", 0.6f);
    setPlain (processor, "character", 3.0f);
    const auto before = flip.captureFlipState();

    flip.press();
    runAnimation();
    flip.press();
    EXPECT_FALSE (flip.isButtonLit());
    runAnimation();

    const auto after = flip.captureFlipState();
    EXPECT_EQ (after.effort, before.effort);
    EXPECT_EQ (after.width, before.width);
    EXPECT_EQ (after.output, before.output);
    EXPECT_EQ (after.mix, before.mix);
    EXPECT_EQ (after.character, before.character);
    EXPECT_EQ (after.microLoop, before.microLoop);
    EXPECT_FALSE (flip.isShowingOpposite());
}

TEST_F (FlipFixture, OppositeRespectsItsLimits)
{
    FlipState base;
    base.effort = 0.95f;
    base.width = 0.2f;
    base.glitch = true;
    base.glitchAmount = 0.01f;
    base.character = 9;   // out of range: treated as the last index
    const auto opposite = FlipMorph::makeOppositeState (base);
    // Effort 0.95 maps to 0.12 and width 0.2 to 1.72. A switch that is on in the base is off in
    // the opposite, with amount 0.82; a switch that is off gets 0.62.
    EXPECT_FLOAT_EQ (opposite.effort, 0.12f);
    EXPECT_FLOAT_EQ (opposite.width, 1.72f);
    EXPECT_FLOAT_EQ (opposite.glitchAmount, 0.82f);   // switched on in the base
    EXPECT_FLOAT_EQ (opposite.reverseAmount, 0.62f);  // switched off in the base
    EXPECT_EQ (opposite.character, 3);
    EXPECT_FALSE (opposite.glitch);
}

TEST_F (FlipFixture, DiscreteValuesLandOnTheFourthTickAndPressesDuringTheMorphAreIgnored)
{
    flip.press();
    for (int tick = 1; tick <= 3; ++tick)
    {
        flip.step();
        // The discrete character stays at 0 for the first three steps, while effort is already
        // between its two ends.
        EXPECT_EQ (plainOf (processor, "character"), 0.0f) << tick;
    }
    const auto effortAfterThree = plainOf (processor, "effort");
    EXPECT_GT (effortAfterThree, 0.37f);
    EXPECT_LT (effortAfterThree, 0.63f);

    flip.press();   // ignored
    flip.disengageFlip();   // ignored while animating
    EXPECT_TRUE (flip.isAnimating());

    flip.step();
    // Character changes on the fourth step, and onChoicesWritten fires once for the whole morph.
    EXPECT_EQ (plainOf (processor, "character"), 4.0f);
    EXPECT_EQ (choiceRefreshes, 1);
    for (int tick = 5; tick <= 8; ++tick)
        flip.step();
    EXPECT_FALSE (flip.isAnimating());
    EXPECT_EQ (choiceRefreshes, 1);
}

TEST_F (FlipFixture, DisengagingStartsTheNextPressFromAFreshSnapshot)
{
    flip.press();
    runAnimation();
    flip.disengageFlip();
    EXPECT_FALSE (flip.isEngaged());
    EXPECT_FALSE (flip.isButtonLit());

    setPlain (processor, "effort", 0.9f);
    flip.press();
    runAnimation();
    // The new base holds effort 0.9, and the opposite is 0.12, the same value 0.95 maps to above.
    EXPECT_NEAR (flip.base().effort, 0.9f, 1e-6f);
    EXPECT_NEAR (plainOf (processor, "effort"), 0.12f, 1e-3f);
}
