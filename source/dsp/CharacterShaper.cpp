#include "CharacterShaper.h"

#include "FastMath.h"

#include <cmath>

CharacterShaper::Settings CharacterShaper::settingsFor (const BlockValues& v, double sampleRate) noexcept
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
    s.lfoIncrement = (0.025 + 0.22 * (double) v.motion) * juce::MathConstants<double>::twoPi / sampleRate;
    s.dusty       = Curve (std::max (1.0f, 1.0f + 1.42f * d + 0.25f * e2));
    s.holdDusty   = (int) (10.0f * e2 + 4.0f * d) + 2;
    s.blendDusty  = clampRange (0.28f * d + 0.5f * e2, 0.0f, 0.86f);
    s.levels      = std::exp2 (11.5f - 4.5f * clamp01 (0.2f + 0.44f * v.effort + 0.36f * e2));
    s.noisePre    = 0.2f / s.levels;
    s.noisePost   = 0.00045f + 0.00125f * d + 0.0014f * e2;
    s.pre         = Curve (std::max (1.0f, 1.0f + 0.48f * d));
    s.foldStrange = 1.15f + 2.6f * d + 1.6f * e2;
    s.mixStrange  = clampRange (0.28f * e2 + 0.1f * d, 0.0f, 0.3f);
    s.strange     = Curve (std::max (1.0f, 1.0f + 0.22f * e2));
    return s;
}

CharacterShaper::Curve::Curve (float g) noexcept
    : gain (g), normalise (1.0f / std::tanh (g))
{
}

float CharacterShaper::Curve::operator() (float v) const noexcept
{
    return fastTanh (gain * v) * normalise;
}

void CharacterShaper::reset() noexcept
{
    characterLfoPhase = 0.0;
    dustyHeld[0] = dustyHeld[1] = 0.0f;
    dustyHoldCounter = 0;
}

float CharacterShaper::shapeSample (float x, int channel, int index,
                                    juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    switch (s.character)
    {
        case Characters::warm:  return s.warm (x + s.cWarm * x * x);
        case Characters::wide:  return s.wide (x);
        case Characters::deep:  return s.deep (s.kDeep * x);
        case Characters::alive:
        {
            const auto phase = (float) characterLfoPhase;
            return s.alive (x * (1.0f + s.drive * s.depthAlive * 0.5f * std::sin (phase + 1.57f * (float) channel)));
        }
        case Characters::dusty:
        {
            // Channel 0 is already shaped when channel 1 takes its held pair: that is the sound.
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
        case Characters::strange:
        default:
        {
            const auto u = s.pre (x);
            const auto v = u + s.mixStrange * (std::sin (s.foldStrange * u) - u);
            return s.strange (v);
        }
    }
}

void CharacterShaper::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] = shapeSample (samples[i], channel, i, buffer, s);

            characterLfoPhase += s.lfoIncrement;
            if (characterLfoPhase > twoPi)
                characterLfoPhase -= twoPi;

            if (s.character == Characters::dusty && dustyHoldCounter != 0)
                --dustyHoldCounter;
        }
    }
}
