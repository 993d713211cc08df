/*
 * Resets the slicer and cuts each new slice: its length, its start back in the capture ring, its
 * direction and speed, and the gap before the next.
 */
#include "GlitchSlicer.h"

void GlitchSlicer::reset() noexcept
{
    glitchCountdown = glitchSlicePosition = glitchSliceLength = glitchSliceStart = 0;
    glitchDirection = 1;
    glitchRatio = 1.0f;
}

void GlitchSlicer::cutSlice (const EffectSettings& s, juce::Random& random, double sampleRate, const CaptureRing& ring) noexcept
{
    const auto capture = ring.size();
    const auto sr = sampleRate;

    const auto sliceMs = s.sliceMinMs + random.nextFloat() * (s.sliceMaxMs - s.sliceMinMs);
    const auto length = (int) (sr * 0.001 * sliceMs);
    // Lengths below 96 samples become 96, even past capture / 8; longer ones are capped at an
    // eighth of the ring. At 48 kHz, 66 ms gives 3168.
    glitchSliceLength = length < minimumSliceLength ? minimumSliceLength : std::min (capture / 8, length);

    const auto reach = (int) (sr * s.reachSeconds);
    // The start lies one length to upper samples back; when the reach is too short, that window is
    // just 32 samples wide.
    const auto upper = glitchSliceLength + 32 > reach ? glitchSliceLength + 32 : std::min (capture - 2, reach);
    const auto span = std::max (1, upper - glitchSliceLength);
    const auto back = glitchSliceLength + random.nextInt (span);
    glitchSliceStart = ring.locate (back);

    glitchDirection = random.nextFloat() < s.reverseChance ? -1 : 1;
    glitchRatio = pickRatio (random, s.glitchBase, s.glitchWide);
    // Position 1 is the slice's first sample; 0 means idle, which schedule and advance test.
    glitchSlicePosition = 1;
    // The gap is 0.82 to 1.54 times gapMs, and counts down only while no slice plays.
    glitchCountdown = (int) (sr * 0.001 * s.gapMs * (0.82 + 0.72 * (double) random.nextFloat()));
}
