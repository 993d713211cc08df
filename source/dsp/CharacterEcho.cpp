/*
 * A stereo feedback delay over a two-second line per channel. settingsFor gives mix, feedback,
 * time and cross-feed only for Deep, Alive and Strange, and nothing for other characters;
 * processDelay reads each channel's tap behind the shared write position, adds it to the dry
 * signal and writes input plus fed-back tap into the line.
 */
#include "CharacterEcho.h"

#include <cmath>

namespace
{
    constexpr double lineSeconds = 2.0;   // the longest requested time is 470 ms
}

std::optional<CharacterEcho::Settings> CharacterEcho::settingsFor (const BlockValues& v) noexcept
{
    const auto e1 = v.effortMid, e2 = v.effortHigh, d = v.drive;

    switch (v.character)
    {
        case Characters::deep:    return Settings { 0.17f * e1 + 0.13f * d + 0.18f * e2, 0.24f + 0.22f * e2, 145.0f + 165.0f * v.space, 0.32f };
        case Characters::alive:   return Settings { 0.14f * e1 + 0.10f * d + 0.17f * e2, 0.18f + 0.18f * e2, 58.0f + 120.0f * v.motion, 0.62f };
        case Characters::strange: return Settings { 0.12f * e1 + 0.09f * d + 0.20f * e2, 0.20f + 0.22f * e2, 110.0f + 360.0f * e2, 0.72f };
        default:      return std::nullopt;
    }
}

void CharacterEcho::prepare (const juce::dsp::ProcessSpec& spec)
{
    currentSampleRate = spec.sampleRate;
    echoBuffer.setSize (2, std::max (1, (int) std::ceil (lineSeconds * spec.sampleRate)));
    reset();
}

void CharacterEcho::reset() noexcept
{
    echoBuffer.clear();
    echoWriteIndex = 0;
}

void CharacterEcho::processDelay (juce::AudioBuffer<float>& buffer, float mix, float feedback, float timeMs, float cross) noexcept
{
    // A near-zero mix returns before the write position moves, so the line keeps its contents
    // unchanged.
    if (mix <= 0.0001f)
        return;

    const auto length = echoBuffer.getNumSamples();
    if (length < 1)
        return;

    const auto requested = (int) (currentSampleRate * (double) timeMs * 0.001);
    // Time is truncated to samples and held within 1..length-1: at 44.1 kHz, 145 ms gives 6394
    // samples. At least one sample keeps the read slot apart from the slot written this step.
    const auto delay = requested < 1 ? 1 : std::min (length - 1, requested);

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    const auto numChannels = buffer.getNumChannels();
    if (numChannels == 0)
    {
        // With no channels the write position still moves on by the block, keeping the line in
        // step with time.
        echoWriteIndex = (echoWriteIndex + numSamples) % length;
        return;
    }

    const bool stereo = numChannels >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;
    auto* lineLeft = echoBuffer.getWritePointer (0);
    auto* lineRight = echoBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = echoWriteIndex;
        auto r = w - delay;
        if (r < 0)
            r += length;

        const auto tapLeft = lineLeft[r];
        const auto tapRight = stereo ? lineRight[r] : 0.0f;

        const auto x0 = left[i];
        // Cross blends in the other channel's tap: with cross 0.32, left hears 0.68 of its own tap
        // and 0.32 of the right's. In mono both terms are the left tap, so cross has no effect.
        const auto mixedLeft = tapLeft * (1.0f - cross) + (stereo ? tapRight : tapLeft) * cross;
        left[i] = x0 + mixedLeft * mix;
        // The tap was read before this write; the line stores dry input plus the tap times
        // feedback, so each repeat is scaled by feedback again.
        lineLeft[w] = x0 + mixedLeft * feedback;

        if (stereo)
        {
            const auto x1 = right[i];
            const auto mixedRight = tapRight * (1.0f - cross) + tapLeft * cross;
            right[i] = x1 + mixedRight * mix;
            lineRight[w] = x1 + mixedRight * feedback;
        }

        echoWriteIndex = w + 1 == length ? 0 : w + 1;
    }
}
