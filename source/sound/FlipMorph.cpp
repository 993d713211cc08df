/*
 * Morphs every continuous parameter toward a computed opposite and back. press captures the sound
 * and its opposite, and step advances an eight-tick glide that writes the continuous values each
 * tick and the choices and switches once, halfway. disengageFlip forgets the base so that the next
 * press captures it again. press and disengageFlip are ignored while a morph runs.
 */
#include "FlipMorph.h"

#include "engine/BlockValues.h"
#include "engine/Parameters.h"

namespace
{
    float clampTo (float x, float lo, float hi) { return juce::jlimit (lo, hi, x); }

    // Inverts an effect amount into a band chosen by the base's switch: off gives 0.22..0.62 and
    // on gives 0.08..0.82; e.g. 0.26 with the switch off gives 0.74, clamped to 0.62.
    float oppositeAmount (float amount, bool switchOn)
    {
        const auto a = clampTo (1.0f - amount, 0.0f, 1.0f);
        return switchOn ? clampTo (a, 0.08f, 0.82f) : clampTo (a, 0.22f, 0.62f);
    }

    // The ten continuous fields with their ids, in write order.
    struct ContinuousField { const char* id; float FlipState::* field; };
    // Member pointers let capture and the glide share one list. Output and mix are included, but
    // the opposite copies them from the base, so a flip returns them to their captured values.
    constexpr ContinuousField continuousFields[] {
        { ParameterIds::effort, &FlipState::effort },
        { ParameterIds::motion, &FlipState::motion },
        { ParameterIds::space, &FlipState::space },
        { ParameterIds::glue, &FlipState::glue },
        { ParameterIds::width, &FlipState::width },
        { ParameterIds::output, &FlipState::output },
        { ParameterIds::mix, &FlipState::mix },
        { ParameterIds::reverseAmount, &FlipState::reverseAmount },
        { ParameterIds::glitchAmount, &FlipState::glitchAmount },
        { ParameterIds::microAmount, &FlipState::microAmount },
    };
}

FlipMorph::FlipMorph (juce::AudioProcessorValueTreeState& p) : parameters (p) {}

FlipState FlipMorph::captureFlipState() const
{
    FlipState s;
    for (const auto& f : continuousFields)
        s.*f.field = readParameter (parameters, f.id);
    s.character = (int) readParameter (parameters, ParameterIds::character);
    s.focus = (int) readParameter (parameters, ParameterIds::focus);
    s.reverseGrain = readParameter (parameters, ParameterIds::reverseGrain) > 0.5f;
    s.glitch = readParameter (parameters, ParameterIds::glitch) > 0.5f;
    s.microLoop = readParameter (parameters, ParameterIds::microLoop) > 0.5f;
    return s;
}

FlipState FlipMorph::makeOppositeState (const FlipState& base)
{
    FlipState o = base;
    // Each row value is mirrored within 0..1 and kept off the extremes, e.g. effort 0.37 becomes
    // 0.63; width mirrors around 1, so 1.18 becomes 0.82.
    o.effort = clampTo (1.0f - clampTo (base.effort, 0.0f, 1.0f), 0.12f, 0.92f);
    o.motion = clampTo (1.0f - clampTo (base.motion, 0.0f, 1.0f), 0.06f, 0.94f);
    o.space = clampTo (1.0f - clampTo (base.space, 0.0f, 1.0f), 0.06f, 0.94f);
    o.glue = clampTo (1.0f - clampTo (base.glue, 0.0f, 1.0f), 0.10f, 0.90f);
    o.width = clampTo (2.0f - base.width, 0.48f, 1.72f);
    o.reverseAmount = oppositeAmount (base.reverseAmount, base.reverseGrain);
    o.glitchAmount = oppositeAmount (base.glitchAmount, base.glitch);
    o.microAmount = oppositeAmount (base.microAmount, base.microLoop);
    o.character = characterOpposite[juce::jlimit (0, 5, base.character)];
    o.focus = focusOpposite[juce::jlimit (0, 3, base.focus)];
    o.reverseGrain = ! base.reverseGrain;
    o.glitch = ! base.glitch;
    o.microLoop = ! base.microLoop;
    return o;
}

void FlipMorph::applyFlipContinuous (const FlipState& from, const FlipState& to, float t)
{
    const auto c = clampTo (t, 0.0f, 1.0f);
    // t is clamped first, so values past either end are treated as 0 or 1.
    const auto s = smoothStep (c);

    for (const auto& f : continuousFields)
        writeParameterFromEditor (parameters, f.id, from.*f.field + (to.*f.field - from.*f.field) * s);
}

void FlipMorph::applyFlipDiscrete (const FlipState& state)
{
    writeParameterFromEditor (parameters, ParameterIds::character, (float) juce::jlimit (0, 5, state.character));
    writeParameterFromEditor (parameters, ParameterIds::focus, (float) juce::jlimit (0, 3, state.focus));
    writeParameterFromEditor (parameters, ParameterIds::reverseGrain, state.reverseGrain ? 1.0f : 0.0f);
    writeParameterFromEditor (parameters, ParameterIds::glitch, state.glitch ? 1.0f : 0.0f);
    writeParameterFromEditor (parameters, ParameterIds::microLoop, state.microLoop ? 1.0f : 0.0f);

    if (onChoicesWritten)
        onChoicesWritten();
}

void FlipMorph::setButtonLit (bool lit)
{
    buttonLit = lit;
    if (onButtonLit)
        onButtonLit (lit);
}

void FlipMorph::press()
{
    if (flipAnimating)
        return;

    bool towardsOpposite = true;

    if (flipEngaged)
    {
        // Once engaged, a press glides toward whichever of base and opposite is not showing,
        // without recapturing either.
        towardsOpposite = ! flipShowingOpposite;
    }
    else
    {
        flipBase = captureFlipState();
        flipOpposite = makeOppositeState (flipBase);
        flipEngaged = true;
        flipShowingOpposite = false;
    }

    // The glide starts from the live values, not from base or opposite, so a value moved since the
    // last morph still glides smoothly.
    flipFrom = captureFlipState();
    flipTo = towardsOpposite ? flipOpposite : flipBase;
    flipTick = 0;
    flipAnimating = true;
    flipDiscreteApplied = false;
    setButtonLit (towardsOpposite);
}

void FlipMorph::step()
{
    if (! flipAnimating)
        return;

    ++flipTick;
    // Ticks 1 to 8 give t from 0.125 to 1, so the choices and switches jump at tick 4.
    const auto t = clampTo ((float) flipTick / (float) flipTotalTicks, 0.0f, 1.0f);
    applyFlipContinuous (flipFrom, flipTo, t);

    if (! flipDiscreteApplied && t >= 0.5f)
    {
        applyFlipDiscrete (flipTo);
        flipDiscreteApplied = true;
    }

    if (t >= 1.0f)
    {
        // The final write has from equal to to, so the target values land exactly whatever
        // smoothStep returns.
        applyFlipContinuous (flipTo, flipTo, 1.0f);
        if (! flipDiscreteApplied)
            applyFlipDiscrete (flipTo);
        flipAnimating = false;
        // The lit state that press set decides which end is now showing.
        flipShowingOpposite = buttonLit;
    }
}

void FlipMorph::disengageFlip()
{
    if (flipAnimating)
        return;

    flipEngaged = false;
    flipShowingOpposite = false;
    setButtonLit (false);
}
