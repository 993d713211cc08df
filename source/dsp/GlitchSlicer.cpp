#include "GlitchSlicer.h"

void GlitchSlicer::reset() noexcept
{
    glitchCountdown = glitchSlicePosition = glitchSliceLength = glitchSliceStart = 0;
    glitchDirection = 1;
    glitchRatio = 1.0f;
}

void GlitchSlicer::schedule (const EffectSettings& s, bool active, float ramp, juce::Random& random, double sampleRate,
                             const CaptureRing& ring) noexcept
{
    if (! active)
    {
        // Fully off: the next activation schedules a slice at once.
        if (ramp <= rampFloor)
            glitchSlicePosition = glitchCountdown = 0;
        return;
    }

    if (glitchSlicePosition > 0 || --glitchCountdown > 0)
        return;

    const auto capture = ring.size();
    const auto sr = sampleRate;

    const auto sliceMs = s.sliceMinMs + random.nextFloat() * (s.sliceMaxMs - s.sliceMinMs);
    const auto length = (int) (sr * 0.001 * sliceMs);
    glitchSliceLength = length < minimumSliceLength ? minimumSliceLength : std::min (capture / 8, length);

    const auto reach = (int) (sr * s.reachSeconds);
    const auto upper = glitchSliceLength + 32 > reach ? glitchSliceLength + 32 : std::min (capture - 2, reach);
    const auto span = std::max (1, upper - glitchSliceLength);
    const auto back = glitchSliceLength + random.nextInt (span);
    glitchSliceStart = ring.locate (back);

    glitchDirection = random.nextFloat() < s.reverseChance ? -1 : 1;
    glitchRatio = pickRatio (random, s.glitchBase, s.glitchWide);
    glitchSlicePosition = 1;
    glitchCountdown = (int) (sr * 0.001 * s.gapMs * (0.82 + 0.72 * (double) random.nextFloat()));
}

GlitchSlicer::SampleValues GlitchSlicer::sampleValues (bool active, float mix) const noexcept
{
    const bool running = active && glitchSlicePosition >= 1 && glitchSlicePosition <= glitchSliceLength;
    const auto index = glitchSlicePosition - 1;
    return { running,
             (float) glitchSliceStart + (float) index * (float) glitchDirection * glitchRatio,
             running ? mix * (0.18f + 0.82f * hannAt ((float) index, glitchSliceLength)) : 0.0f };
}
