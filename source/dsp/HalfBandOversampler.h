#pragma once

#include "Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// First-order allpass sections, (a + z^-1) / (1 + a z^-1), in cascade; each
// lane has its own coefficients. The state is each section's last input and
// the last output.
template <std::size_t Sections>
struct AllpassCascade
{
    FloatLanes process (FloatLanes in) noexcept
    {
        for (std::size_t s = 0; s < Sections; ++s)
        {
            // The recursion waits on one multiply and one subtraction per sample.
            const auto out = (coefficients[s] * in + previous[s]) - coefficients[s] * previous[s + 1];
            previous[s] = in;
            in = out;
        }
        previous[Sections] = in;
        return in;
    }

    void reset() noexcept
    {
        for (auto& p : previous)
            p = FloatLanes {};
    }

    FloatLanes coefficients[Sections] {};
    FloatLanes previous[Sections + 1] {};
};

// Eight times the rate and back, for a stereo pair: three half-band stages,
// each two allpass branches in polyphase form. The lanes hold both channels
// of both branches, {left, right} of the direct branch then of the delayed
// one: going up, one frame given twice becomes the two frames at the doubled
// rate; coming down, two frames become one.
class HalfBandOversampler
{
public:
    // Eight times: measured, Strange's fold makes harmonics that four times
    // the rate would still fold back 76 dB down.
    static constexpr int factor = 8;

    HalfBandOversampler();

    void prepare (int maximumBlockSize);
    void reset() noexcept;

    // A whole number of samples at the host's rate: the filters' own delay at
    // low frequencies, made whole by a fractional delay on the way down.
    int getLatencySamples() const noexcept { return latency; }

    // The block at eight times its rate (up to two channels; one is taken as both).
    juce::AudioBuffer<float> up (const juce::AudioBuffer<float>&) noexcept;

    // What up() returned, possibly changed, back at the host's rate into the block.
    void down (juce::AudioBuffer<float>&) noexcept;

private:
    template <std::size_t Sections>
    struct Stage
    {
        AllpassCascade<Sections> branches;
        FloatLanes lastDelayed {};   // coming down, the delayed branch is one sample late

        FloatLanes up (FloatLanes frameTwice) noexcept { return branches.process (frameTwice); }
        FloatLanes down (FloatLanes twoFrames) noexcept;
        void reset() noexcept;
    };

    // The stage next to the host's rate is steep; those above only keep images out of the audio band.
    static constexpr std::size_t steepSections = 5, upperSections = 2, topSections = 1;
    Stage<steepSections> steepUp, steepDown;
    Stage<upperSections> upperUp, upperDown;
    Stage<topSections> topUp, topDown;
    AllpassCascade<1> fractionalDelay;

    juce::AudioBuffer<float> raised;
    int latency = 0;
};
