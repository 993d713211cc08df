#pragma once

#include "CaptureRing.h"
#include "EffectSettings.h"

#include <juce_core/juce_core.h>

// Cuts slices from the capture after random gaps and plays each once,
// forwards or backwards, at a musical speed, under a Hann window.
class GlitchSlicer
{
public:
    static constexpr int minimumSliceLength = 96;

    struct SampleValues
    {
        bool running = false;
        float read = 0.0f, gain = 0.0f;
    };

    void reset() noexcept;

    // Counts down to the next slice and cuts it; a silent switch starts afresh.
    // Runs every sample: the cut itself is out of line.
    void schedule (const EffectSettings& s, bool active, float ramp, juce::Random& random, double sampleRate,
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

        cutSlice (s, random, sampleRate, ring);
    }

    SampleValues sampleValues (bool active, float mix) const noexcept
    {
        const bool running = active && glitchSlicePosition >= 1 && glitchSlicePosition <= glitchSliceLength;
        const auto index = glitchSlicePosition - 1;
        return { running,
                 (float) glitchSliceStart + (float) index * (float) glitchDirection * glitchRatio,
                 running ? mix * (0.18f + 0.82f * hannAt ((float) index, glitchSliceLength)) : 0.0f };
    }

    float processChannel (float y, const SampleValues& v, const float* ring, int ringSize) const noexcept
    {
        return v.running ? y + (readRing (ring, ringSize, v.read) - y) * v.gain : y;
    }

    void advance (float ramp) noexcept
    {
        if (ramp > rampFloor && glitchSlicePosition >= 1)
            glitchSlicePosition = glitchSlicePosition >= glitchSliceLength ? 0 : glitchSlicePosition + 1;
    }

    int getCountdown() const noexcept { return glitchCountdown; }
    int getSlicePosition() const noexcept { return glitchSlicePosition; }
    int getSliceLength() const noexcept { return glitchSliceLength; }
    int getDirection() const noexcept { return glitchDirection; }
    float getRatio() const noexcept { return glitchRatio; }

private:
    void cutSlice (const EffectSettings&, juce::Random&, double sampleRate, const CaptureRing&) noexcept;

    int glitchCountdown = 0, glitchSlicePosition = 0, glitchSliceLength = 0, glitchSliceStart = 0;
    int glitchDirection = 1;
    float glitchRatio = 1.0f;
};
