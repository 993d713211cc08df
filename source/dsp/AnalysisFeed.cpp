/*
 * Turns each processed block into what the editor displays: input and output levels in dB, a
 * three-step stage readout, a 96-point scope trace and a 32-band spectrum, all stored into the
 * atomics named by PublishedAnalysis. The constructor precomputes a 128-point Hann window and, for
 * each band, a row of cosines and sines at its DFT bin, so a spectrum update is only dot products.
 * publishOutput draws the scope on each non-empty block and the spectrum on every fourth; reset
 * zeroes both and restarts that count.
 */
#include "AnalysisFeed.h"

#include "Lanes.h"

#include "Levels.h"

#include <cmath>

namespace
{
    // The editor reads each value on its own and tolerates a set half
    // updated, so no store needs to order the others: a plain store, where
    // an ordered one costs the audio thread a fence each (two hundred a block).
    void publish (std::atomic<float>& target, float value) noexcept
    {
        target.store (value, std::memory_order_relaxed);
    }
}

float AnalysisFeed::levelDb (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const auto rms = channelRms (buffer, channel);
    // A zero RMS skips log10, which would give minus infinity; any level is held at floorDb or
    // above, so 0.1 gives -20 dB while 0.0005 (about -66) reads -60.
    return rms > 0.0f ? std::max (20.0f * std::log10 (rms), floorDb) : floorDb;
}

int AnalysisFeed::stageFor (float effort) noexcept
{
    return effort < 0.33f ? 0 : (effort < 0.67f ? 1 : 2);
}

int AnalysisFeed::binForBand (int band) noexcept
{
    // The 1.65 power crowds the bands toward low bins: band 15 gives 0.484^1.65 * 62 ≈ 18.7,
    // rounded to 19, bin 20. The +1 skips bin 0, and the top bin, 63, stays below the frame's
    // Nyquist bin 64.
    const auto k = (int) std::lround (std::pow ((double) band / 31.0, 1.65) * 62.0);
    return std::min (k, 62) + 1;
}

AnalysisFeed::AnalysisFeed (PublishedAnalysis targets) noexcept
    : published (targets)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    // A Hann window that reaches zero at j = 0 and j = 127, damping leakage from the frame's edges
    // into the bins.
    for (int j = 0; j < frameSize; ++j)
        window[(size_t) j] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) j / 127.0f);

    // Each band's row of twiddles, so that its bin is two dot products.
    for (int band = 0; band < PublishedAnalysis::numBands; ++band)
    {
        const auto k = binForBand (band);
        for (int j = 0; j < frameSize; ++j)
        {
            // Reducing k·j modulo the frame size keeps the angle within one turn instead of up to
            // about 62: k = 63, j = 100 gives 6300 mod 128 = 28.
            const auto phase = twoPi * ((k * j) % frameSize) / frameSize;
            cosineRows[(size_t) band][(size_t) j] = (float) std::cos (phase);
            sineRows[(size_t) band][(size_t) j] = (float) std::sin (phase);
        }
    }
}

void AnalysisFeed::reset() noexcept
{
    // Restarting the count puts the first spectrum update on the fourth block after a reset;
    // levels and stage are simply overwritten by the next block.
    analysisBlockCounter = 0;

    for (auto& bin : published.spectrumBins)
        publish (bin, 0.0f);

    for (int i = 0; i < PublishedAnalysis::numScopePoints; ++i)
    {
        publish (published.scopeLeft[(size_t) i], 0.0f);
        publish (published.scopeRight[(size_t) i], 0.0f);
    }
}

void AnalysisFeed::publishInputLevels (const juce::AudioBuffer<float>& buffer) noexcept
{
    publish (published.inputLevelDb[0], levelDb (buffer, 0));
    publish (published.inputLevelDb[1], levelDb (buffer, 1));
}

void AnalysisFeed::publishStage (float effort) noexcept
{
    publish (published.stageReadout, (float) stageFor (effort));
}

void AnalysisFeed::publishOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    publish (published.outputLevelDb[0], levelDb (buffer, 0));
    publish (published.outputLevelDb[1], levelDb (buffer, 1));

    // Scope and spectrum read up to index numSamples - 1, so an empty buffer stops here, after the
    // levels.
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    publishScope (buffer);

    // Counts 0..3 round, so that no number of blocks can overflow it.
    analysisBlockCounter = (analysisBlockCounter + 1) % 4;
    if (analysisBlockCounter == 0)
        publishSpectrum (buffer);
}

void AnalysisFeed::publishScope (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto last = buffer.getNumSamples() - 1;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    for (int i = 0; i < PublishedAnalysis::numScopePoints; ++i)
    {
        // The 96 points spread from the first sample to the last: in a 512-sample block, point 1
        // reads 511/95 ≈ 5.38, truncated to sample 5. A mono buffer shows its one channel in both
        // traces.
        const auto j = juce::jlimit (0, last, (int) (last * i / 95.0));
        publish (published.scopeLeft[(size_t) i], left[j]);
        publish (published.scopeRight[(size_t) i], right[j]);
    }
}

void AnalysisFeed::publishSpectrum (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto last = buffer.getNumSamples() - 1;
    const bool stereo = buffer.getNumChannels() > 1;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (stereo ? 1 : 0);

    std::array<float, frameSize> frame;

    for (int j = 0; j < frameSize; ++j)
    {
        // The block is stretched or squeezed to 128 points the same way and folded to its mid, so
        // any block length fills one frame; short blocks repeat samples.
        const auto index = juce::jlimit (0, last, (int) (last * j / 127.0));
        const auto s = stereo ? 0.5f * (left[index] + right[index]) : left[index];
        frame[(size_t) j] = s * window[(size_t) j];
    }

    for (int band = 0; band < PublishedAnalysis::numBands; ++band)
    {
        // Eight running sums in two groups of lanes; the display needs no more than float precision.
        static_assert (frameSize % 8 == 0, "the frame runs in steps of eight");
        const auto* cosines = cosineRows[(size_t) band].data();
        const auto* sines = sineRows[(size_t) band].data();
        FloatLanes realSums[2] {}, imaginarySums[2] {};

        for (int j = 0; j < frameSize; j += 8)
            for (int half = 0; half < 2; ++half)
            {
                const auto samples = loadLanes (frame.data() + j + 4 * half);
                realSums[half] += samples * loadLanes (cosines + j + 4 * half);
                imaginarySums[half] -= samples * loadLanes (sines + j + 4 * half);
            }

        const auto realLanes = realSums[0] + realSums[1], imaginaryLanes = imaginarySums[0] + imaginarySums[1];
        const auto re = (double) ((realLanes[0] + realLanes[1]) + (realLanes[2] + realLanes[3]));
        const auto im = (double) ((imaginaryLanes[0] + imaginaryLanes[1]) + (imaginaryLanes[2] + imaginaryLanes[3]));

        // Scaled by 1/9 and capped at 1, then blended 0.72 old to 0.28 new across updates: a bin
        // jumping from 0 to 1 shows 0.28, then 0.48, then 0.63.
        const auto magnitude = std::min (std::sqrt (re * re + im * im) / 9.0, 1.0);
        auto& bin = published.spectrumBins[(size_t) band];
        publish (bin, 0.72f * bin.load (std::memory_order_relaxed) + 0.28f * (float) magnitude);
    }
}
