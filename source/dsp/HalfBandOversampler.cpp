#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Transition widths (of the doubled rate) and stopbands. Next to the
    // host's rate, at 48 kHz the fifth harmonic of a 5 kHz tone (24.9 kHz)
    // must be stopped while the fourth (19.9 kHz) passes: a transition of
    // 0.019. The stages above pass the host's whole audio band within
    // 0.001 dB and stop (116 and 94 dB down) what would fold into it.
    struct Design
    {
        float transition, stopbandDb;
    };

    constexpr Design steepDesign { 0.019f, -95.0f }, upperDesign { 0.25f, -100.0f }, topDesign { 0.375f, -90.0f };

    // Lanes {left, right} of the direct branch, then of the delayed one. Fills
    // the cascade's coefficients and returns the stage's delay at low
    // frequencies, in samples of its doubled rate.
    template <std::size_t Sections>
    double designStage (AllpassCascade<Sections>& branches, Design design)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.transition, design.stopbandDb);

        // The delayed branch starts with its one-sample delay, which the structure lists as a section of its own.
        jassert ((std::size_t) structure.directPath.size() == Sections && (std::size_t) structure.delayedPath.size() == Sections + 1);

        // A section (a + z^-1) / (1 + a z^-1) at the low rate delays by (1 - a) / (1 + a) samples there.
        double delay = 0.5;
        for (std::size_t s = 0; s < Sections; ++s)
        {
            const auto direct = structure.directPath[(int) s]->coefficients[0];
            const auto delayed = structure.delayedPath[(int) s + 1]->coefficients[0];
            branches.coefficients[s] = FloatLanes { direct, direct, delayed, delayed };
            delay += (1.0 - direct) / (1.0 + direct) + (1.0 - delayed) / (1.0 + delayed);
        }
        return delay;
    }

    // Two frames {l, r, l', r'} written as two samples of each channel.
    inline void storeFrames (FloatLanes frames, float* left, float* right) noexcept
    {
        const auto pairs = framesToChannelPairs (frames);
        __builtin_memcpy (left, &pairs, 2 * sizeof (float));
        __builtin_memcpy (right, reinterpret_cast<const float*> (&pairs) + 2, 2 * sizeof (float));
    }

    inline FloatLanes loadFrames (const float* left, const float* right) noexcept
    {
        const float pairs[4] { left[0], left[1], right[0], right[1] };
        return framesToChannelPairs (loadLanes (pairs));
    }
}

template <std::size_t Sections>
FloatLanes HalfBandOversampler::Stage<Sections>::down (FloatLanes twoFrames) noexcept
{
    // The direct branch takes the even frame, the delayed one the odd frame;
    // their sum (in the low pair) is the frame at the halved rate, twice its level.
    const auto branchOutputs = branches.process (twoFrames);
    const auto frame = branchOutputs + highPairTwice (lastDelayed);
    lastDelayed = branchOutputs;
    return frame;
}

template <std::size_t Sections>
void HalfBandOversampler::Stage<Sections>::reset() noexcept
{
    branches.reset();
    lastDelayed = FloatLanes {};
}

HalfBandOversampler::HalfBandOversampler()
{
    const auto steep = designStage (steepUp.branches, steepDesign);
    const auto upper = designStage (upperUp.branches, upperDesign);
    const auto top = designStage (topUp.branches, topDesign);
    designStage (steepDown.branches, steepDesign);
    designStage (upperDown.branches, upperDesign);
    designStage (topDown.branches, topDesign);

    // Up and down, each stage's delay counted at the host's rate.
    const auto filtersDelay = 2.0 * (steep / 2.0 + upper / 4.0 + top / 8.0);

    // A first-order allpass adds the rest to a whole sample, between a half and one and a half
    // samples so that its delay stays even across the band.
    auto rest = std::ceil (filtersDelay) - filtersDelay;
    if (rest < 0.5)
        rest += 1.0;
    fractionalDelay.coefficients[0] = broadcast ((float) ((1.0 - rest) / (1.0 + rest)));
    latency = (int) std::lround (filtersDelay + rest);

    prepare (512);
}

void HalfBandOversampler::prepare (int maximumBlockSize)
{
    raised.setSize (2, std::max (maximumBlockSize, 1) * factor);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    steepUp.reset();
    steepDown.reset();
    upperUp.reset();
    upperDown.reset();
    topUp.reset();
    topDown.reset();
    fractionalDelay.reset();
    raised.clear();
}

juce::AudioBuffer<float> HalfBandOversampler::up (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), 2);
    // The processor hands over blocks no longer than prepared; a longer one
    // would be oversampled only as far as the prepared length.
    jassert (block.getNumSamples() * factor <= raised.getNumSamples());
    const auto numSamples = std::min (block.getNumSamples(), raised.getNumSamples() / factor);
    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (numChannels - 1);
    auto* raisedLeft = raised.getWritePointer (0);
    auto* raisedRight = raised.getWritePointer (1);

    // The stages as locals, so that their state stays in registers through the loop.
    auto steep = steepUp;
    auto upper = upperUp;
    auto top = topUp;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto doubled = steep.up (FloatLanes { left[i], right[i], left[i], right[i] });
        for (const auto doubledFrame : { lowPairTwice (doubled), highPairTwice (doubled) })
        {
            const auto quadrupled = upper.up (doubledFrame);
            for (const auto quadrupledFrame : { lowPairTwice (quadrupled), highPairTwice (quadrupled) })
            {
                storeFrames (top.up (quadrupledFrame), raisedLeft, raisedRight);
                raisedLeft += 2;
                raisedRight += 2;
            }
        }
    }

    steepUp = steep;
    upperUp = upper;
    topUp = top;
    return juce::AudioBuffer<float> (raised.getArrayOfWritePointers(), numChannels, numSamples * factor);
}

void HalfBandOversampler::down (juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), 2);
    const auto numSamples = std::min (block.getNumSamples(), raised.getNumSamples() / factor);
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (numChannels - 1);
    const auto* raisedLeft = raised.getReadPointer (0);
    const auto* raisedRight = raised.getReadPointer (numChannels - 1);

    auto steep = steepDown;
    auto upper = upperDown;
    auto top = topDown;
    auto delay = fractionalDelay;

    for (int i = 0; i < numSamples; ++i)
    {
        FloatLanes quadrupled[2];
        for (auto& quadrupledFrame : quadrupled)
        {
            FloatLanes raisedFrames[2];
            for (auto& frame : raisedFrames)
            {
                frame = top.down (loadFrames (raisedLeft, raisedRight));
                raisedLeft += 2;
                raisedRight += 2;
            }
            quadrupledFrame = upper.down (lowPairs (raisedFrames[0], raisedFrames[1]));
        }

        // Each stage down doubled the level.
        const auto frame = delay.process (steep.down (lowPairs (quadrupled[0], quadrupled[1]))) * (1.0f / factor);
        left[i] = frame[0];
        right[i] = frame[numChannels - 1];
    }

    steepDown = steep;
    upperDown = upper;
    topDown = top;
    fractionalDelay = delay;
}
