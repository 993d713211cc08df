#pragma once

#include "BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// JUCE's reverb (eight parallel combs and four series all-passes per channel),
// set from space, effort and character. It computes exactly what juce::Reverb
// does, sample for sample; only its ring indices wrap by comparison instead of
// by division, which made the reverb a third of the whole chain's cost.
class SpaceReverb
{
public:
    static juce::Reverb::Parameters settingsFor (const BlockValues&) noexcept;

    // Like juce::Reverb, it glides from the default parameters on its first block.
    SpaceReverb()
    {
        setParameters ({});
        prepare (44100.0);
    }

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const juce::Reverb::Parameters&) noexcept;

private:
    static constexpr size_t numCombs = 8, numAllPasses = 4;

    // One ring of a comb or all-pass filter inside the shared storage.
    struct Ring
    {
        float* samples = nullptr;
        int size = 0, index = 0;

        float read() const noexcept { return samples[index]; }
        void writeAndAdvance (float value) noexcept
        {
            samples[index] = value;
            if (++index == size)
                index = 0;
        }
    };

    struct Comb
    {
        Ring ring;
        float last = 0.0f;

        float process (float input, float damp, float feedback) noexcept
        {
            const auto output = ring.read();
            last = (output * (1.0f - damp)) + (last * damp);
            undenormalise (last);
            auto next = input + (last * feedback);
            undenormalise (next);
            ring.writeAndAdvance (next);
            return output;
        }
    };

    struct AllPass
    {
        Ring ring;

        float process (float input) noexcept
        {
            const auto buffered = ring.read();
            auto next = input + (buffered * 0.5f);
            undenormalise (next);
            ring.writeAndAdvance (next);
            return buffered - input;
        }
    };

    // The same rounding juce::Reverb applies against denormals.
    static void undenormalise (float& x) noexcept
    {
        x += 0.1f;
        x -= 0.1f;
    }

    void setParameters (const juce::Reverb::Parameters&) noexcept;
    template <size_t numChannels>
    void processFrames (float* left, float* right, int numSamples) noexcept;

    std::vector<float> storage;
    std::array<std::array<Comb, numCombs>, 2> combs;
    std::array<std::array<AllPass, numAllPasses>, 2> allPasses;
    juce::LinearSmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float inputGain = 0.015f;
};
