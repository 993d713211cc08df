/*
 * Draws a random sound from the generator in a fixed order: five row values, two choices, three
 * switches, then one amount for each switch that came out on. The same generator state therefore
 * gives the same sound.
 */
#include "SurpriseRoll.h"

#include "engine/Parameters.h"

void rollSurprise (juce::AudioProcessorValueTreeState& parameters, juce::Random& random)
{
    const auto write = [&parameters] (const char* id, float value) { writeParameterFromEditor (parameters, id, value); };
    // A uniform value from low up to low + width, e.g. effort lies in 0.24..0.82.
    const auto span = [&random] (float low, float width) { return low + width * random.nextFloat(); };

    write (ParameterIds::effort, span (0.24f, 0.58f));
    write (ParameterIds::motion, span (0.0f, 0.85f));
    write (ParameterIds::space, span (0.0f, 0.70f));
    write (ParameterIds::glue, span (0.18f, 0.62f));
    write (ParameterIds::width, span (0.88f, 0.72f));

    write (ParameterIds::character, (float) random.nextInt (6));
    write (ParameterIds::focus, (float) random.nextInt (4));

    // All three switches are drawn before any is written.
    const bool reverseOn = random.nextFloat() < 0.24f;
    const bool glitchOn = random.nextFloat() < 0.30f;
    const bool microOn = random.nextFloat() < 0.28f;
    write (ParameterIds::reverseGrain, reverseOn ? 1.0f : 0.0f);
    write (ParameterIds::glitch, glitchOn ? 1.0f : 0.0f);
    write (ParameterIds::microLoop, microOn ? 1.0f : 0.0f);

    const auto amount = [&] (const char* id, bool switchedOn, float low, float width)
    {
        // A switch that is off rewrites its amount with the value it already has and draws nothing
        // from the generator.
        write (id, switchedOn ? span (low, width) : readParameter (parameters, id));
    };
    amount (ParameterIds::reverseAmount, reverseOn, 0.10f, 0.22f);
    amount (ParameterIds::glitchAmount, glitchOn, 0.12f, 0.34f);
    amount (ParameterIds::microAmount, microOn, 0.10f, 0.28f);
}
