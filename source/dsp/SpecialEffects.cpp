#include "SpecialEffects.h"

#include "EffectShared.h"

#include <cmath>

namespace
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr int minimumSliceLength = 96;

    void moveRamp (float& ramp, bool on, float step) noexcept
    {
        ramp = on ? std::min (ramp + step, 1.0f) : std::max (ramp - step, 0.0f);
    }

    float hannAt (float position, int length) noexcept
    {
        const auto phase = length > 1 ? position / (float) (length - 1) : 0.0f;
        return 0.5f - 0.5f * std::cos (twoPi * phase);
    }
}

int SpecialEffects::captureSizeFor (double sampleRate) noexcept
{
    return std::max (4096, (int) std::ceil (2.0 * sampleRate));
}

SpecialEffects::Settings SpecialEffects::settingsFor (const BlockValues& v, double sr, double hostBpm, int captureSize) noexcept
{
    Settings s;
    s.reverseOn = v.reverseOn;
    s.glitchOn = v.glitchOn;
    s.microOn = v.microOn;
    s.revC = amountCurve (v.reverseAmount);
    s.glC = amountCurve (v.glitchAmount);

    const auto grain = (int) (sr * (0.145 - 0.052 * s.revC + 0.028 * (1.0 - v.motion)));
    s.grainLength = grain < 256 ? 256 : std::min (captureSize / 3, grain);

    s.revWet = (0.18f + 0.56f * v.effort) * s.revC;
    s.glWet = std::min ((0.2f + 0.68f * v.effort) * s.glC, 0.78f);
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
    captureSize = captureSizeFor (spec.sampleRate);
    captureBuffer.setSize (2, captureSize + 1);
    captureBuffer.clear();
    captureWriteIndex = 0;
    grainPosition = 0.0f;

    glitchCountdown = glitchSlicePosition = glitchSliceLength = glitchSliceStart = 0;
    glitchDirection = 1;
    glitchRatio = 1.0f;

    reverseRamp = glitchRamp = microRamp = 0.0f;
    microLoop.reset();
}

void SpecialEffects::startRamps (const BlockValues& values) noexcept
{
    reverseRamp = values.reverseOn ? 1.0f : 0.0f;
    glitchRamp = values.glitchOn ? 1.0f : 0.0f;
    microRamp = values.microOn ? 1.0f : 0.0f;
}

void SpecialEffects::scheduleGlitch (const Settings& s, bool glitchActive) noexcept
{
    if (! glitchActive)
    {
        // Fully off: the next activation schedules a slice at once.
        if (glitchRamp <= rampFloor)
            glitchSlicePosition = glitchCountdown = 0;
        return;
    }

    if (glitchSlicePosition > 0 || --glitchCountdown > 0)
        return;

    const auto capture = captureSize;
    const auto sr = currentSampleRate;

    const auto sliceMs = s.sliceMinMs + random.nextFloat() * (s.sliceMaxMs - s.sliceMinMs);
    const auto length = (int) (sr * 0.001 * sliceMs);
    glitchSliceLength = length < minimumSliceLength ? minimumSliceLength : std::min (capture / 8, length);

    const auto reach = (int) (sr * s.reachSeconds);
    const auto upper = glitchSliceLength + 32 > reach ? glitchSliceLength + 32 : std::min (capture - 2, reach);
    const auto span = std::max (1, upper - glitchSliceLength);
    const auto back = glitchSliceLength + random.nextInt (span);
    glitchSliceStart = wrapIndex (captureWriteIndex - back, capture);

    glitchDirection = random.nextFloat() < s.reverseChance ? -1 : 1;
    glitchRatio = pickRatio (random, s.glitchBase, s.glitchWide);
    glitchSlicePosition = 1;
    glitchCountdown = (int) (sr * 0.001 * s.gapMs * (0.82 + 0.72 * (double) random.nextFloat()));
}

void SpecialEffects::record (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, captureSize - captureWriteIndex);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* ring = captureBuffer.getWritePointer (c);
            juce::FloatVectorOperations::copy (ring + captureWriteIndex, channels[c] + done, run);
            ring[captureSize] = ring[0];
        }

        done += run;
        captureWriteIndex += run;
        if (captureWriteIndex == captureSize)
            captureWriteIndex = 0;
    }
}

void SpecialEffects::process (juce::AudioBuffer<float>& buffer, const BlockValues& values, double hostBpm) noexcept
{
    const auto capture = captureSize;
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (capture == 0 || numChannels == 0)
        return;

    const auto s = settingsFor (values, currentSampleRate, hostBpm, capture);
    float* channels[2] { buffer.getWritePointer (0), buffer.getWritePointer (numChannels - 1) };

    // Nothing on and nothing fading out: the block passes as it is, and only
    // the capture keeps recording so that a switch turned on has history.
    if (! s.reverseOn && ! s.glitchOn && ! s.microOn && std::max ({ reverseRamp, glitchRamp, microRamp }) <= 0.0f)
    {
        record (channels, numChannels, numSamples);
        return;
    }

    const bool stereo = numChannels == 2;
    float* rings[2] { captureBuffer.getWritePointer (0), captureBuffer.getWritePointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        moveRamp (reverseRamp, s.reverseOn, s.rampStep);
        moveRamp (glitchRamp, s.glitchOn, s.rampStep);
        moveRamp (microRamp, s.microOn, s.rampStep);

        const auto revGain = reverseGain (reverseRamp);
        const auto glMix = s.glWet * glitchGain (glitchRamp);
        const bool glitchActive = glitchRamp > rampFloor && glMix > 0.0001f;

        scheduleGlitch (s, glitchActive);
        microLoop.schedule (s.micro, random, currentSampleRate, captureWriteIndex, capture, microRamp);

        const auto revMix = s.revWet * revGain;
        const bool reverseActive = reverseRamp > rampFloor && revMix > 0.0001f;
        const auto revGainNow = revMix * (0.2f + 0.8f * hannAt (grainPosition, s.grainLength));
        const auto& micro = microLoop.sampleValues (s.micro, microRamp, microGain (microRamp), capture);

        const bool sliceRunning = glitchActive && glitchSlicePosition >= 1 && glitchSlicePosition <= glitchSliceLength;
        const auto sliceIndex = glitchSlicePosition - 1;
        const auto sliceRead = (float) glitchSliceStart + (float) sliceIndex * (float) glitchDirection * glitchRatio;
        const auto sliceGain = sliceRunning ? glMix * (0.18f + 0.82f * hannAt ((float) sliceIndex, glitchSliceLength)) : 0.0f;
        // A grain is at most a third of the ring, so its read lies less than one
        // turn back: one addition wraps it, where a division would cost far more.
        const auto grainBack = captureWriteIndex - 1 - 2 * (int) grainPosition;
        const auto grainRead = grainBack < 0 ? grainBack + capture : grainBack;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* ring = rings[c];
            const auto x = channels[c][i];
            writeRing (ring, capture, captureWriteIndex, x);
            auto y = x;

            if (reverseActive)
                y = x + (ring[grainRead] - x) * revGainNow;

            if (sliceRunning)
                y = y + (readRing (ring, capture, sliceRead) - y) * sliceGain;

            channels[c][i] = microLoop.processChannel (c, stereo, x, y, s.micro, micro, ring, capture, captureWriteIndex);
        }

        if (glitchRamp > rampFloor && glitchSlicePosition >= 1)
            glitchSlicePosition = glitchSlicePosition >= glitchSliceLength ? 0 : glitchSlicePosition + 1;

        microLoop.advanceFade();

        if (reverseRamp > rampFloor)
        {
            grainPosition += 1.0f;
            if (grainPosition >= (float) s.grainLength)
                grainPosition = 0.0f;
        }
        else
        {
            grainPosition = 0.0f;
        }

        microLoop.advanceLoop (micro, microRamp);

        if (++captureWriteIndex == capture)
            captureWriteIndex = 0;
    }

    microLoop.clearWhenOff (s.microOn, microRamp);
}
