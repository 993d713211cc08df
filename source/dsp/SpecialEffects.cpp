/*
 * Turns the block's values into effect settings, then runs reverse grain, glitch slicer and micro
 * loop sample by sample over a shared capture ring. Each effect has a ramp that moves toward its
 * switch by rampStep per sample, and it counts as live while its switch is on or its ramp is above
 * zero. process picks one of four compiled passes by which effects are live. Within each sample
 * the input is recorded into the ring before any effect reads it.
 */
#include "SpecialEffects.h"

#include "EffectShared.h"

#include <cmath>

namespace
{
    // Clamped to [0, 1]. At 44.1 kHz the step is 1/1543.5, so a ramp takes 1543.5 samples, 35 ms,
    // to cross the whole range.
    void moveRamp (float& ramp, bool on, float step) noexcept
    {
        ramp = on ? std::min (ramp + step, 1.0f) : std::max (ramp - step, 0.0f);
    }
}

SpecialEffects::Settings SpecialEffects::settingsFor (const BlockValues& v, double sr, double hostBpm, int captureSize) noexcept
{
    Settings s;
    s.reverseOn = v.reverseOn;
    s.glitchOn = v.glitchOn;
    s.microOn = v.microOn;
    s.revC = amountCurve (v.reverseAmount);
    s.glC = amountCurve (v.glitchAmount);

    // More reverse amount shortens the grain and less motion lengthens it. At 48 kHz with revC 1
    // and motion 1 this gives 48000 × 0.093 = 4464 samples.
    const auto grain = (int) (sr * (0.145 - 0.052 * s.revC + 0.028 * (1.0 - v.motion)));
    // Below 256 samples the grain becomes 256 even if a third of the capture is shorter; otherwise
    // it is capped at a third of the capture.
    s.grainLength = grain < 256 ? 256 : std::min (captureSize / 3, grain);

    s.revWet = (0.18f + 0.56f * v.effort) * s.revC;
    // When glC is 1, the cap of 0.78 takes over from an effort of about 0.853 up.
    s.glWet = std::min ((0.2f + 0.68f * v.effort) * s.glC, 0.78f);
    // The floor of one sample keeps the step at most 1 at any rate.
    s.rampStep = (float) (1.0 / std::max (sr * 0.035, 1.0));
    s.sliceMinMs = 22.0f + 44.0f * (1.0f - s.glC);
    s.sliceMaxMs = 72.0f + 150.0f * (1.0f - s.glC);
    s.reachSeconds = 0.14f + 0.42f * s.glC;
    s.reverseChance = 0.05f + 0.24f * s.glC;
    s.glitchBase = 0.58f - 0.18f * clamp01 (0.9f * s.glC);
    s.glitchWide = s.glC > 0.7f && clamp01 (0.9f * s.glC) > 0.45f;
    s.gapMs = 760.0f - 645.0f * s.glC;
    s.micro = MicroLoop::settingsFor (v, sr, hostBpm, captureSize);
    return s;
}

void SpecialEffects::prepare (const juce::dsp::ProcessSpec& spec)
{
    currentSampleRate = spec.sampleRate;
    capture.prepare (spec.sampleRate);
    reverseGrain.reset();
    glitch.reset();
    microLoop.reset();
    reverseRamp = glitchRamp = microRamp = 0.0f;
}

void SpecialEffects::startRamps (const BlockValues& values) noexcept
{
    reverseRamp = values.reverseOn ? 1.0f : 0.0f;
    glitchRamp = values.glitchOn ? 1.0f : 0.0f;
    microRamp = values.microOn ? 1.0f : 0.0f;
}

void SpecialEffects::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const auto size = capture.size();
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    // With no capture or no channels, the block is left as it is and nothing is recorded.
    if (size == 0 || numChannels == 0)
        return;
    // A mono buffer yields channel 0 in both slots, and the one-channel pass reads only the first.
    float* channels[2] { buffer.getWritePointer (0), buffer.getWritePointer (numChannels - 1) };

    // Nothing on and nothing fading out: the block passes as it is, and only
    // the capture keeps recording so that a switch turned on has history.
    if (! s.reverseOn && ! s.glitchOn && ! s.microOn && std::max ({ reverseRamp, glitchRamp, microRamp }) <= 0.0f)
    {
        capture.record (channels, numChannels, numSamples);
        return;
    }

    // A switch that is off and has faded out changes nothing in the pass but
    // its own resting state: it is left out, so that what sounds runs alone.
    const bool reverseLive = s.reverseOn || reverseRamp > 0.0f;
    const bool glitchLive = s.glitchOn || glitchRamp > 0.0f;
    if (! reverseLive)
        reverseGrain.reset();
    if (! glitchLive)
        glitch.schedule (s, false, 0.0f, random, currentSampleRate, capture);

    if (reverseLive && glitchLive)
        runSamples<true, true> (channels, numChannels, numSamples, s);
    else if (reverseLive)
        runSamples<true, false> (channels, numChannels, numSamples, s);
    else if (glitchLive)
        runSamples<false, true> (channels, numChannels, numSamples, s);
    else
        runSamples<false, false> (channels, numChannels, numSamples, s);

    // This runs after the pass, so it sees the micro ramp as the pass left it.
    microLoop.clearWhenOff (s.microOn, microRamp);
}

template <bool reverseLive, bool glitchLive>
void SpecialEffects::runSamples (float* const* channels, int numChannels, int numSamples, const Settings& s) noexcept
{
    if (numChannels == 2)
        runFrames<reverseLive, glitchLive, 2> (channels, numSamples, s);
    else
        runFrames<reverseLive, glitchLive, 1> (channels, numSamples, s);
}

template <bool reverseLive, bool glitchLive, int numChannels>
void SpecialEffects::runFrames (float* const* channels, int numSamples, const Settings& s) noexcept
{
    const auto size = capture.size();
    constexpr bool stereo = numChannels == 2;
    float* rings[2] { capture.channel (0), capture.channel (1) };
    // The cloud is held for the block and handed back by keepCloud after the last sample.
    auto cloud = microLoop.takeCloud();

    for (int i = 0; i < numSamples; ++i)
    {
        ReverseGrain::SampleValues grain;
        GlitchSlicer::SampleValues slice;

        if constexpr (reverseLive)
        {
            moveRamp (reverseRamp, s.reverseOn, s.rampStep);
            grain = reverseGrain.sampleValues (s, reverseRamp, reverseGain (reverseRamp), capture);
        }

        // The events draw from the shared generator in this order: glitch, then loop.
        if constexpr (glitchLive)
        {
            moveRamp (glitchRamp, s.glitchOn, s.rampStep);
            const auto glitchMix = s.glWet * glitchGain (glitchRamp);
            const bool glitchActive = glitchRamp > rampFloor && glitchMix > 0.0001f;
            glitch.schedule (s, glitchActive, glitchRamp, random, currentSampleRate, capture);
            slice = glitch.sampleValues (glitchActive, glitchMix);
        }

        moveRamp (microRamp, s.microOn, s.rampStep);
        // The micro loop is stepped even when it is off; its ramp then falls to zero or stays
        // there.
        microLoop.schedule (s.micro, random, currentSampleRate, capture.writeIndex(), size, microRamp);
        const auto& loop = microLoop.sampleValues (s.micro, microRamp, microGain (microRamp), size);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            // The dry input enters the ring at writeIndex before the effects read it.
            writeRing (rings[c], size, capture.writeIndex(), x);
            auto y = x;
            if constexpr (reverseLive)
                y = reverseGrain.processChannel (y, grain, rings[c]);
            if constexpr (glitchLive)
                y = glitch.processChannel (y, slice, rings[c], size);
            // The micro loop gets both the dry input and what reverse and glitch made of it, so
            // the chain runs reverse, then glitch, then loop.
            channels[c][i] = microLoop.processChannel (c, stereo, x, y, s.micro, loop, cloud, rings[c], size, capture.writeIndex());
        }

        if constexpr (glitchLive)
            glitch.advance (glitchRamp);
        microLoop.advanceFade();
        if constexpr (reverseLive)
            reverseGrain.advance (s, reverseRamp);
        microLoop.advanceLoop (loop, microRamp, cloud);
        // The write position moves last, so every call for this sample, on both channels, uses the
        // same writeIndex.
        capture.advance();
    }

    microLoop.keepCloud (cloud);
}
