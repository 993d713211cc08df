/*
 * A Freeverb-style reverb: per channel, eight parallel damped combs feed four all-passes in
 * series, with the right channel's rings longer. prepare() carves all the rings out of one storage
 * vector. process() sets glide targets and cuts the block into runs no longer than the shortest
 * all-pass ring. Each run passes the summed input through the combs, then each channel's
 * all-passes, then the wet and dry gains back into the buffer. Rings, their indices and the combs'
 * filter states persist between blocks.
 */
#include "SpaceReverb.h"

#include "Glide.h"

#include <cstring>
#include <limits>

namespace
{
    // Freeverb's tunings at 44.1 kHz, and the right channel's extra length.
    constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr int allPassTunings[] { 556, 441, 341, 225 };
    // Added to every tuning for the right channel, so the two channels decorrelate.
    constexpr int stereoSpread = 23;

    int scaledLength (int sampleRate, int tuning) noexcept
    {
        // Integer scaling: comb 1116 at 48 kHz becomes 1214.
        return std::max (1, (sampleRate * tuning) / 44100);
    }
}

juce::Reverb::Parameters SpaceReverb::settingsFor (const BlockValues& v) noexcept
{
    const auto room = 0.14f + 0.55f * v.space + 0.22f * v.effortHigh;

    juce::Reverb::Parameters p;
    // Space 1 and effortHigh 1 give 0.91. The room size is kept in 0.05..0.96.
    p.roomSize = room < 0.05f ? 0.05f : std::min (room, 0.96f);
    p.damping = v.character == Characters::deep ? 0.62f : (v.character == Characters::warm || v.character == Characters::dusty ? 0.72f : 0.5f);
    p.wetLevel = clampRange (v.space * (0.04f + 0.19f * v.effortMid + 0.2f * v.effortHigh), 0.0f, 0.46f);
    p.dryLevel = 1.0f;
    // Wide uses full width; other characters narrow it by effortMid.
    p.width = v.character == Characters::wide ? 1.0f : 0.78f + 0.2f * v.effortMid;
    p.freezeMode = 0.0f;
    return p;
}

void SpaceReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto rate = (int) spec.sampleRate;
    const auto combLength = [rate] (size_t channel, size_t j) { return scaledLength (rate, combTunings[j] + (int) channel * stereoSpread); };
    const auto allPassLength = [rate] (size_t channel, size_t j) { return scaledLength (rate, allPassTunings[j] + (int) channel * stereoSpread); };

    size_t total = 0;
    // Runs are cut to the shortest all-pass ring, which is 225 samples at 44.1 kHz, and the run
    // buffers are sized to it.
    runLength = std::numeric_limits<int>::max();
    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (size_t j = 0; j < numCombs; ++j)
            total += (size_t) combLength (channel, j);
        for (size_t j = 0; j < numAllPasses; ++j)
        {
            total += (size_t) allPassLength (channel, j);
            runLength = std::min (runLength, allPassLength (channel, j));
        }
    }

    // One allocation. place() hands out consecutive slices: all left rings first, then all right
    // rings.
    storage.assign (total, 0.0f);
    auto* next = storage.data();
    const auto place = [&next] (Ring& ring, int length)
    {
        ring = { next, length, 0 };
        next += length;
    };

    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (size_t j = 0; j < numCombs; ++j)
            place (channels[channel].combs[j], combLength (channel, j));
        for (size_t j = 0; j < numAllPasses; ++j)
            place (channels[channel].allPasses[j], allPassLength (channel, j));
    }

    for (auto* run : { &runInput, &runDamping, &runFeedback, &runDry, &runWet1, &runWet2, &runOutput[0], &runOutput[1] })
        run->assign ((size_t) runLength, 0.0f);

    for (auto* smoother : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoother->reset (spec.sampleRate, 0.01);

    // Clears the rings and indices just laid out.
    reset();
}

void SpaceReverb::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);

    for (auto& channel : channels)
    {
        for (auto& comb : channel.combs)
            comb.index = 0;
        for (auto& allPass : channel.allPasses)
            allPass.index = 0;
        channel.combLast.fill (0.0f);
    }
}

void SpaceReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    // With width 1 the cross gain wet2 is 0. For example, wetLevel 0.2 and width 0.78 give wet1
    // 0.534 and wet2 0.066.
    const auto wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    // Freezing stops new input and damping and holds feedback at 1, so the rings keep circulating.
    inputGain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    // Room 0.91 gives feedback 0.9548.
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

FloatLanes SpaceReverb::stepCombs (FloatLanes output, FloatLanes& last, float input, float damp, float feedbackNow) noexcept
{
    // A one-pole low-pass on each comb's output (four combs in the lanes). The value written back
    // is the input plus the filtered value times the feedback.
    last = (output * (1.0f - damp)) + (last * damp);
    undenormalise (last);
    FloatLanes next = input + (last * feedbackNow);
    undenormalise (next);
    return next;
}

template <size_t numChannels>
void SpaceReverb::runCombs (int count) noexcept
{
    // Both channels in one pass: every comb waits for its own last value,
    // so four or eight independent chains keep the processor busy.
    for (int done = 0; done < count;)
    {
        // A stretch in which no comb's ring wraps.
        auto stretch = count - done;
        float* rings[numChannels][numCombs];
        FloatLanes last[numChannels][2];
        for (size_t c = 0; c < numChannels; ++c)
        {
            for (size_t j = 0; j < numCombs; ++j)
            {
                // Every comb's ring must hold the whole stretch without wrapping. Once the combs
                // advance, the loop continues with the next stretch.
                stretch = std::min (stretch, channels[c].combs[j].untilWrap());
                rings[c][j] = channels[c].combs[j].now();
            }

            // The eight filter states are loaded as two groups of four lanes, one group per four
            // combs.
            for (size_t g = 0; g < 2; ++g)
                for (size_t lane = 0; lane < 4; ++lane)
                    last[c][g][lane] = channels[c].combLast[4 * g + lane];
        }

        const auto* input = runInput.data() + done;
        const auto* damp = runDamping.data() + done;
        const auto* feedbackNow = runFeedback.data() + done;

        // Four samples at a time: each comb's four ring values load as one
        // vector, turned into four samples' vectors of four combs. Four combs
        // side by side in each group of lanes: the same operations, one
        // instruction for four. The outputs still add up in comb order.
        int i = 0;
        for (; i + 4 <= stretch; i += 4)
        {
            // Each comb's value at a slot is both its output now and where its new value goes,
            // since the delay is the ring length.
            FloatLanes bySample[numChannels][2][4];
            for (size_t c = 0; c < numChannels; ++c)
            {
                auto sums = broadcast (0.0f);
                for (size_t g = 0; g < 2; ++g)
                {
                    for (size_t lane = 0; lane < 4; ++lane)
                    {
                        bySample[c][g][lane] = loadLanes (rings[c][4 * g + lane] + i);
                        sums += bySample[c][g][lane];
                    }
                    transpose (bySample[c][g]);
                }
                storeLanes (runOutput[c].data() + done + i, sums);
            }

            // Samples go in order, so each sample's filter state follows the one before it.
            for (int k = 0; k < 4; ++k)
                for (size_t c = 0; c < numChannels; ++c)
                    for (size_t g = 0; g < 2; ++g)
                        bySample[c][g][k] = stepCombs (bySample[c][g][k], last[c][g], input[i + k], damp[i + k], feedbackNow[i + k]);

            for (size_t c = 0; c < numChannels; ++c)
                for (size_t g = 0; g < 2; ++g)
                {
                    // Transposed back to four consecutive samples per comb before the stores.
                    transpose (bySample[c][g]);
                    for (size_t lane = 0; lane < 4; ++lane)
                        storeLanes (rings[c][4 * g + lane] + i, bySample[c][g][lane]);
                }
        }

        // Fewer than four samples left in the stretch go one at a time, with the same filter
        // update.
        for (; i < stretch; ++i)
            for (size_t c = 0; c < numChannels; ++c)
            {
                float outNow = 0.0f;

                for (size_t g = 0; g < 2; ++g)
                {
                    float* const* group = rings[c] + 4 * g;
                    const FloatLanes output { group[0][i], group[1][i], group[2][i], group[3][i] };
                    const auto next = stepCombs (output, last[c][g], input[i], damp[i], feedbackNow[i]);

                    for (size_t lane = 0; lane < 4; ++lane)
                    {
                        group[lane][i] = next[lane];
                        outNow += output[lane];
                    }
                }

                runOutput[c][(size_t) (done + i)] = outNow;
            }

        for (size_t c = 0; c < numChannels; ++c)
        {
            for (size_t g = 0; g < 2; ++g)
                for (size_t lane = 0; lane < 4; ++lane)
                    channels[c].combLast[4 * g + lane] = last[c][g][lane];
            // Moves each comb's index by the stretch, so the next pass finds its new distance to
            // the wrap.
            for (auto& comb : channels[c].combs)
                comb.advance (stretch);
        }
        done += stretch;
    }
}

void SpaceReverb::runAllPasses (std::array<Ring, numAllPasses>& rings, float* samples, int count) noexcept
{
    // All four in one pass, each sample through them in turn: a stretch in
    // which no ring wraps, four samples at a time.
    for (int done = 0; done < count;)
    {
        auto stretch = count - done;
        for (const auto& ring : rings)
            stretch = std::min (stretch, ring.untilWrap());

        float* buffered[numAllPasses];
        for (size_t j = 0; j < numAllPasses; ++j)
            buffered[j] = rings[j].now();
        auto* x = samples + done;

        const auto step = [&buffered] (auto input, int i)
        {
            for (size_t j = 0; j < numAllPasses; ++j)
            {
                decltype (input) value;
                std::memcpy (&value, buffered[j] + i, sizeof (value));
                // Each all-pass stores input + 0.5 × buffered and passes on buffered − input. The
                // generic lambda handles one sample or four lanes alike.
                auto next = input + (value * 0.5f);
                undenormalise (next);
                std::memcpy (buffered[j] + i, &next, sizeof (next));
                input = value - input;
            }
            return input;
        };

        int i = 0;
        for (; i + 4 <= stretch; i += 4)
            storeLanes (x + i, step (loadLanes (x + i), i));
        for (; i < stretch; ++i)
            x[i] = step (x[i], i);

        for (auto& ring : rings)
            ring.advance (stretch);
        done += stretch;
    }
}

template <size_t numChannels>
void SpaceReverb::processFrames (float* left, float* right, int numSamples) noexcept
{
    // No run is longer than runLength, so the run buffers always suffice.
    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto count = std::min (runLength, numSamples - start);
        auto* l = left + start;
        auto* r = numChannels == 2 ? right + start : nullptr;

        for (int i = 0; i < count; ++i)
            runInput[(size_t) i] = (numChannels == 2 ? l[i] + r[i] : l[i]) * inputGain;
        nextGlideValues (damping, runDamping.data(), count);
        nextGlideValues (feedback, runFeedback.data(), count);

        runCombs<numChannels> (count);
        for (size_t c = 0; c < numChannels; ++c)
            runAllPasses (channels[c].allPasses, runOutput[c].data(), count);

        nextGlideValues (dryGain, runDry.data(), count);
        nextGlideValues (wetGain1, runWet1.data(), count);
        const auto* outL = runOutput[0].data();
        const auto* outR = runOutput[1].data();
        const auto* dry = runDry.data();
        const auto* wet1 = runWet1.data();

        if constexpr (numChannels == 2)
        {
            nextGlideValues (wetGain2, runWet2.data(), count);
            const auto* wet2 = runWet2.data();

            for (int i = 0; i < count; ++i)
            {
                // Each side gets its own reverb times wet1, the other side's times wet2, and its
                // dry signal.
                l[i] = outL[i] * wet1[i] + outR[i] * wet2[i] + l[i] * dry[i];
                r[i] = outR[i] * wet1[i] + outL[i] * wet2[i] + r[i] * dry[i];
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                l[i] = outL[i] * wet1[i] + l[i] * dry[i];
        }
    }
}

void SpaceReverb::process (juce::AudioBuffer<float>& buffer, const juce::Reverb::Parameters& p) noexcept
{
    // The targets are set before the empty-block return, so the glides still head towards them.
    setParameters (p);

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    // Only the first two channels are processed; a mono buffer takes the single-channel path.
    if (buffer.getNumChannels() >= 2)
        processFrames<2> (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        processFrames<1> (buffer.getWritePointer (0), nullptr, numSamples);
}
