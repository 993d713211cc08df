#pragma once

#include "engine/BlockValues.h"
#include "Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// JUCE's reverb (eight parallel combs and four series all-passes per channel),
// set from space, effort and character. It computes exactly what juce::Reverb
// does, sample for sample, only faster: in runs no longer than the shortest
// ring, so that no filter reads what the same run wrote, each all-pass goes
// over a whole run at once and the combs go four to a vector.
class SpaceReverb
{
public:
    static juce::Reverb::Parameters settingsFor (const BlockValues&) noexcept;

    // Like juce::Reverb, it glides from the default parameters on its first block.
    SpaceReverb()
    {
        setParameters ({});
        prepare ({ 44100.0, 512, 2 });
    }

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>&, const juce::Reverb::Parameters&) noexcept;

private:
    static constexpr size_t numCombs = 8, numAllPasses = 4;

    // One ring of a comb or all-pass filter inside the shared storage.
    struct Ring
    {
        float* samples = nullptr;
        int size = 0, index = 0;

        int untilWrap() const noexcept { return size - index; }
        float* now() const noexcept { return samples + index; }
        void advance (int count) noexcept
        {
            index += count;
            if (index == size)
                index = 0;
        }
    };

    struct Channel
    {
        std::array<Ring, numCombs> combs;
        std::array<float, numCombs> combLast {};
        std::array<Ring, numAllPasses> allPasses;
    };

    static_assert (numCombs == 8, "the combs run as two groups of four lanes");

    // The same rounding juce::Reverb applies against denormals, for one value or four lanes.
    template <typename Value>
    static void undenormalise (Value& x) noexcept
    {
        x += 0.1f;
        x -= 0.1f;
    }

    void setParameters (const juce::Reverb::Parameters&) noexcept;
    template <size_t numChannels>
    void runCombs (int count) noexcept;
    // One sample of four combs: what they read from their rings (output) gives what they write back.
    static FloatLanes stepCombs (FloatLanes output, FloatLanes& last, float input, float damp, float feedbackNow) noexcept;
    static void runAllPasses (std::array<Ring, numAllPasses>&, float* samples, int count) noexcept;
    template <size_t numChannels>
    void processFrames (float* left, float* right, int numSamples) noexcept;

    std::vector<float> storage;
    std::array<Channel, 2> channels;
    juce::LinearSmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float inputGain = 0.015f;

    // Per run: the comb input, the glided damping, feedback and gains, each channel's reverb.
    int runLength = 1;
    std::vector<float> runInput, runDamping, runFeedback, runDry, runWet1, runWet2;
    std::array<std::vector<float>, 2> runOutput;
};
