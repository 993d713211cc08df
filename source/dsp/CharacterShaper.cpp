#include "CharacterShaper.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

CharacterShaper::Settings CharacterShaper::settingsFor (const BlockValues& v, double sampleRate, int rateMultiple) noexcept
{
    const auto d = v.drive, e1 = v.effortMid, e2 = v.effortHigh;

    Settings s;
    s.character   = v.character;
    s.drive       = d;
    s.warm        = Curve (std::max (1.0f, 1.0f + 2.45f * d + 1.55f * e2));
    s.cWarm       = 0.105f * d;
    s.wide        = Curve (std::max (1.0f, 1.0f + 0.66f * d));
    s.deep        = Curve (std::max (1.0f, 1.0f + 1.42f * d + 1.02f * e1));
    s.kDeep       = 1.0f + 0.38f * d;
    s.alive       = Curve (std::max (1.0f, 1.0f + 0.78f * d));
    s.depthAlive  = 0.085f + 0.3f * v.motion;
    s.lfoIncrement = (0.025 + 0.22 * (double) v.motion) * juce::MathConstants<double>::twoPi / (sampleRate * rateMultiple);
    s.dusty       = Curve (std::max (1.0f, 1.0f + 1.42f * d + 0.25f * e2));
    s.holdDusty   = ((int) (10.0f * e2 + 4.0f * d) + 2) * rateMultiple;
    s.blendDusty  = clampRange (0.28f * d + 0.5f * e2, 0.0f, 0.86f);
    s.levels      = std::exp2 (11.5f - 4.5f * clamp01 (0.2f + 0.44f * v.effort + 0.36f * e2));
    s.noisePre    = 0.2f / s.levels;
    s.noisePost   = 0.00045f + 0.00125f * d + 0.0014f * e2;
    s.pre         = Curve (std::max (1.0f, 1.0f + 0.48f * d));
    s.foldStrange = 1.15f + 2.6f * d + 1.6f * e2;
    s.mixStrange  = clampRange (0.28f * e2 + 0.1f * d, 0.0f, 0.3f);
    s.strange     = Curve (std::max (1.0f, 1.0f + 0.22f * e2));
    s.oversampled = rateMultiple > 1;
    return s;
}

CharacterShaper::Curve::Curve (float g) noexcept
    : gain (g), normalise (1.0f / std::tanh (g))
{
}

void CharacterShaper::reset() noexcept
{
    characterLfoPhase = 0.0;
    dustyHeld[0] = dustyHeld[1] = 0.0f;
    dustyHoldCounter = 0;
}

bool CharacterShaper::shapesInLanes (int character) noexcept
{
    return character != Characters::alive && character != Characters::dusty;
}

namespace
{
    // shape (lanes) or shape (lanes, index of the first lane).
    template <typename Shape>
    void shapeFourAtATime (float* samples, int numSamples, Shape shape) noexcept
    {
        const auto apply = [&shape] (FloatLanes x, int index)
        {
            if constexpr (std::is_invocable_v<Shape, FloatLanes, int>)
                return shape (x, index);
            else
                return shape (x);
        };

        // Two groups at a time: the shapes are long chains, and two side by side keep the processor busy.
        int i = 0;
        for (; i + 8 <= numSamples; i += 8)
        {
            const auto first = apply (loadLanes (samples + i), i);
            const auto second = apply (loadLanes (samples + i + 4), i + 4);
            storeLanes (samples + i, first);
            storeLanes (samples + i + 4, second);
        }
        for (; i + 4 <= numSamples; i += 4)
            storeLanes (samples + i, apply (loadLanes (samples + i), i));

        // The last few samples go through zero-padded lanes.
        if (i < numSamples)
        {
            alignas (16) float rest[4] {};
            std::copy (samples + i, samples + numSamples, rest);
            storeLanes (rest, apply (loadLanes (rest), i));
            std::copy (rest, rest + (numSamples - i), samples + i);
        }
    }

    // curve (pre (x)) through fastTanh, in chunks: first the exponentials
    // of a chunk's groups, then the rest of their tanh. Group by group, each
    // tanh is one long chain, and the processor holds too few instructions
    // waiting to overlap many of them; cut in two, twice as many overlap.
    template <typename Pre>
    void shapeByTanhInTwoPasses (float* samples, int numSamples, CharacterShaper::Curve curve, Pre pre) noexcept
    {
        constexpr int groups = 8;
        int i = 0;
        for (; i + 4 * groups <= numSamples; i += 4 * groups)
        {
            FloatLanes scaled[groups], exponentials[groups];
            for (int g = 0; g < groups; ++g)
            {
                scaled[g] = curve.gain * pre (loadLanes (samples + i + 4 * g));
                exponentials[g] = tanhExponential (scaled[g]);
            }
            for (int g = 0; g < groups; ++g)
                storeLanes (samples + i + 4 * g, tanhFromExponential (scaled[g], exponentials[g]) * curve.normalise);
        }

        shapeFourAtATime (samples + i, numSamples - i, [curve, pre] (FloatLanes x) { return curve (pre (x)); });
    }

    // Each curve after the character's own shaping of the sample: through
    // rationalTanh when oversampled, else through fastTanh. The shapings'
    // settings are captured by value: held in registers, not reloaded after
    // every store to the samples.
    template <bool oversampled>
    void shapeCharacterInLanes (float* samples, int numSamples, const CharacterShaper::Settings& s) noexcept
    {
        using Curve = CharacterShaper::Curve;
        const auto curveOf = [] (const Curve& curve, FloatLanes v)
        {
            if constexpr (oversampled)
                return curve.byRationalTanh (v);
            else
                return curve (v);
        };
        const auto shapeThrough = [samples, numSamples, curveOf] (const Curve& curve, auto pre)
        {
            if constexpr (oversampled)
                shapeFourAtATime (samples, numSamples, [curveOf, curve, pre] (FloatLanes x) { return curveOf (curve, pre (x)); });
            else
                shapeByTanhInTwoPasses (samples, numSamples, curve, pre);
        };

        switch (s.character)
        {
            case Characters::warm:
                shapeThrough (s.warm, [c = s.cWarm] (FloatLanes x) { return x + c * x * x; });
                break;
            case Characters::wide:
                shapeThrough (s.wide, [] (FloatLanes x) { return x; });
                break;
            case Characters::deep:
                shapeThrough (s.deep, [k = s.kDeep] (FloatLanes x) { return k * x; });
                break;
            case Characters::strange:
            default:
                shapeThrough (s.strange, [curveOf, pre = s.pre, fold = s.foldStrange, mix = s.mixStrange] (FloatLanes x)
                {
                    const auto u = curveOf (pre, x);
                    return u + mix * (fastSin (fold * u) - u);
                });
                break;
        }
    }
}

void CharacterShaper::shapeInLanes (float* samples, int numSamples, const Settings& s) noexcept
{
    if (s.oversampled)
        shapeCharacterInLanes<true> (samples, numSamples, s);
    else
        shapeCharacterInLanes<false> (samples, numSamples, s);
}

void CharacterShaper::shapeAliveInLanes (float* samples, int numSamples, int channel, const Settings& s) noexcept
{
    const auto depth = s.drive * s.depthAlive * 0.5f;
    const auto phase = characterLfoPhase + 1.57 * channel;
    const auto steps = FloatLanes { 0.0f, 1.0f, 2.0f, 3.0f } * (float) s.lfoIncrement;

    shapeFourAtATime (samples, numSamples, [curve = s.alive, depth, phase, steps, increment = s.lfoIncrement] (FloatLanes x, int index)
    {
        const auto lfo = fastSin ((float) (phase + increment * index) + steps);
        return curve.byRationalTanh (x * (1.0f + depth * lfo));
    });
}

void CharacterShaper::shapeDustyInLanes (juce::AudioBuffer<float>& buffer, int channel, const Settings& s) noexcept
{
    auto* samples = buffer.getWritePointer (channel);
    const auto numSamples = buffer.getNumSamples();

    // Four generators side by side, seeded from the shared one for each block.
    NoiseLanes noise { (std::uint32_t) random.nextInt() | 1u, (std::uint32_t) random.nextInt() | 1u,
                       (std::uint32_t) random.nextInt() | 1u, (std::uint32_t) random.nextInt() | 1u };
    const auto step = 1.0f / s.levels;

    // Between two refreshes of the held pair the held value stays: those runs go four samples at a time.
    for (int start = 0; start < numSamples;)
    {
        if (dustyHoldCounter <= 0)
        {
            dustyHeld[0] = buffer.getSample (0, start);
            dustyHeld[1] = buffer.getSample (buffer.getNumChannels() > 1 ? 1 : 0, start);
            dustyHoldCounter = s.holdDusty;
        }

        const auto run = std::min (dustyHoldCounter, numSamples - start);
        shapeFourAtATime (samples + start, run, [&noise, &s, step, held = dustyHeld[channel == 0 ? 0 : 1]] (FloatLanes x)
        {
            auto v = x + s.blendDusty * (held - x);
            v += s.noisePre * nextNoise (noise);
            v = ((s.levels * v + roundingShift) - roundingShift) * step;
            v += s.noisePost * nextNoise (noise);
            return s.dusty.byRationalTanh (v);
        });
        dustyHoldCounter -= run;
        start += run;
    }
}

float CharacterShaper::shapeSample (float x, int channel, int index,
                                    juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    if (s.character == Characters::alive)
    {
        const auto phase = (float) characterLfoPhase;
        return s.alive (x * (1.0f + s.drive * s.depthAlive * 0.5f * std::sin (phase + 1.57f * (float) channel)));
    }

    // Dusty. Channel 0 is already shaped when channel 1 takes its held pair: that is the sound.
    if (dustyHoldCounter <= 0)
    {
        dustyHeld[0] = buffer.getSample (0, index);
        dustyHeld[1] = buffer.getSample (buffer.getNumChannels() > 1 ? 1 : 0, index);
        dustyHoldCounter = s.holdDusty;
    }

    const auto held = dustyHeld[channel == 0 ? 0 : 1];
    auto v = x + s.blendDusty * (held - x);
    v += s.noisePre * (2.0f * random.nextFloat() - 1.0f);
    v = std::round (s.levels * v) / s.levels;
    v += s.noisePost * (2.0f * random.nextFloat() - 1.0f);
    return s.dusty (v);
}

void CharacterShaper::advanceLfo (const Settings& s, int steps) noexcept
{
    // A whole block in one step where the LFO only keeps running: the phase is
    // read as a float, far coarser than where the double sums could differ.
    characterLfoPhase += s.lfoIncrement * steps;
    while (characterLfoPhase > juce::MathConstants<double>::twoPi)
        characterLfoPhase -= juce::MathConstants<double>::twoPi;
}

void CharacterShaper::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        // Oversampled, every character goes four samples at a time: eight times the samples leave no time for one by one.
        if (shapesInLanes (s.character) || s.oversampled)
        {
            if (shapesInLanes (s.character))
                shapeInLanes (samples, numSamples, s);
            else if (s.character == Characters::alive)
                shapeAliveInLanes (samples, numSamples, channel, s);
            else
                shapeDustyInLanes (buffer, channel, s);

            // The LFO runs on for all characters, so that switching to Alive continues it.
            advanceLfo (s, numSamples);
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] = shapeSample (samples[i], channel, i, buffer, s);
            advanceLfo (s, 1);

            if (s.character == Characters::dusty && dustyHoldCounter != 0)
                --dustyHoldCounter;
        }
    }
}
