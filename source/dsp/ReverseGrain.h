#pragma once

#include "CaptureRing.h"
#include "EffectSettings.h"

// Plays the capture backwards in Hann-windowed grains: the read runs back
// from the write position at twice the speed the grain advances.
class ReverseGrain
{
public:
    struct SampleValues
    {
        bool active = false;
        float gain = 0.0f;
        int read = 0;
    };

    void reset() noexcept { grainPosition = 0.0f; }

    // This sample's read position and gain; ramp is the switch's fade and rampGain its gain.
    SampleValues sampleValues (const EffectSettings& s, float ramp, float rampGain, const CaptureRing& ring) const noexcept
    {
        const auto mix = s.revWet * rampGain;
        // A grain is at most a third of the ring, so its read lies less than one
        // turn back: one addition wraps it, where a division would cost far more.
        const auto back = ring.writeIndex() - 1 - 2 * (int) grainPosition;
        const bool active = ramp > rampFloor && mix > 0.0001f;
        return { active,
                 active ? mix * (0.2f + 0.8f * hannAt (grainPosition, s.grainLength)) : 0.0f,
                 back < 0 ? back + ring.size() : back };
    }

    float processChannel (float x, const SampleValues& v, const float* ring) const noexcept
    {
        return v.active ? x + (ring[v.read] - x) * v.gain : x;
    }

    // The grain moves on while the switch is heard and starts over when it is silent.
    void advance (const EffectSettings& s, float ramp) noexcept
    {
        if (ramp > rampFloor)
        {
            grainPosition += 1.0f;
            if (grainPosition >= (float) s.grainLength)
                grainPosition = 0.0f;
        }
        else
        {
            grainPosition = 0.0f;
        }
    }

private:
    float grainPosition = 0.0f;
};
