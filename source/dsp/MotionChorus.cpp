/*
 * Maps block values to chorus settings and runs a modulated delay line once per block. process()
 * sets the glide targets and then fills per-sample arrays: computeDelays() gives each sample's
 * delay as whole samples plus a fraction, and the gains are glided into the block arrays.
 * processChannels() then writes, reads and mixes each sample. The LFO phase, the ring position and
 * the last fed-back outputs carry over between blocks. prepare() must come first, because it sizes
 * every per-block array to the maximum block size.
 */
#include "MotionChorus.h"

#include "FastMath.h"
#include "Glide.h"

#include <cstring>

MotionChorus::Settings MotionChorus::settingsFor (const BlockValues& v) noexcept
{
    const auto base = 0.32f * v.effortMid * v.motion;
    // Wide roughly doubles the base amount and adds drive. For example, effortMid 1, motion 0.5
    // and drive 0 give base 0.16, and wide makes it 0.344.
    auto amount = v.character == Characters::wide ? 2.15f * base + 0.22f * v.drive : base;

    if (v.character == Characters::alive)
        amount = 2.0f * amount + 0.18f * v.drive;

    if (v.character == Characters::deep || v.character == Characters::dusty)
        amount = 0.6f * amount;

    // The fields are in order rate (Hz), depth, feedback and mix. The mix is capped at 0.6.
    return { 0.035f + v.motion * (v.character == Characters::alive ? 0.85f : 0.42f),
             0.08f + v.motion * (v.character == Characters::wide ? 0.9f : 0.62f),
             v.character == Characters::strange ? 0.18f * v.effortHigh : 0.05f + 0.05f * v.effortMid,
             clampRange (amount, 0.0f, 0.6f) };
}

void MotionChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    phaseIncrementPerHz = juce::MathConstants<float>::twoPi / (float) sampleRate;

    // Room for the deepest sweep around the longest centre the design allows.
    const auto longestDelay = (int) std::ceil ((maximumModulationMs * 1.0f * depthScale + 100.0f) * sampleRate / 1000.0);
    // At 48 kHz, (20 × 0.5 + 100) ms is 5280 samples, so the ring has 5282. The two spare slots
    // keep the clamped delay and the neighbour one sample older inside the ring.
    lineSize = std::max (4, longestDelay + 2);
    line.setSize (maxChannels, lineSize);

    // Whole groups of four lanes for the LFO, past the block's end if need be.
    const auto paddedBlockSize = ((size_t) spec.maximumBlockSize + 3) / 4 * 4;
    for (auto* values : { &delayFractions, &blockFrequency, &blockDepth, &blockDry, &blockWet, &blockFeedback[0], &blockFeedback[1] })
        values->assign (paddedBlockSize, 0.0f);
    delayWholes.assign (paddedBlockSize, 0);

    // Everything starts at the last settings, then the feedback glides to its resting value.
    setTargets (current);
    // reset() snaps every glide to the target just set, so the old settings become the current
    // values.
    reset();
    // Only the feedback then glides from its previous value to the resting 0.06 over 50 ms.
    current.feedback = restingFeedback;
    setTargets (current);
}

void MotionChorus::reset() noexcept
{
    line.clear();
    position = 0;
    lastOutput.fill (0.0f);
    phase = 0.0f;

    // Each glide takes 50 ms at the current rate and starts at its present target.
    frequency.reset (sampleRate, 0.05);
    lfoDepth.reset (sampleRate, 0.05);
    dryGain.reset (sampleRate, 0.05);
    wetGain.reset (sampleRate, 0.05);
    for (auto& gain : feedbackGain)
        gain.reset (sampleRate, 0.05);
}

void MotionChorus::setTargets (const Settings& s) noexcept
{
    current = s;
    // Dry and wet are complementary: a mix of 0.3 gives dry 0.7 and wet 0.3.
    const auto mix = juce::jlimit (0.0f, 1.0f, s.mix);

    frequency.setTargetValue (s.rate);
    // Halved, so a depth of 1 sweeps the delay by at most ±10 ms.
    lfoDepth.setTargetValue (s.depth * depthScale);
    dryGain.setTargetValue (1.0f - mix);
    wetGain.setTargetValue (mix);
    for (auto& gain : feedbackGain)
        gain.setTargetValue (s.feedback);
}

void MotionChorus::computeDelays (int numSamples) noexcept
{
    const auto pi = juce::MathConstants<float>::pi;
    const auto twoPi = juce::MathConstants<float>::twoPi;

    nextGlideValues (frequency, blockFrequency.data(), numSamples);
    nextGlideValues (lfoDepth, blockDepth.data(), numSamples);

    // The phases first, each from the one before; then the sine and the
    // delay four samples at a time (the phases kept where the fractions go).
    auto* fractions = delayFractions.data();
    for (int i = 0; i < numSamples; ++i)
    {
        fractions[i] = phase;
        auto next = phase + phaseIncrementPerHz * blockFrequency[(size_t) i];
        // A loop rather than one subtraction, so an increment of more than 2π still leaves the
        // phase in 0..2π.
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
    }

    const auto samplesPerMs = (float) (sampleRate / 1000.0);
    const auto longest = broadcast ((float) (lineSize - 2));
    // The last group of four may run into the padding that prepare() added.
    for (int i = 0; i < numSamples; i += 4)
    {
        const auto lfo = fastSin (loadLanes (fractions + i) - pi) * loadLanes (blockDepth.data() + i);
        // The delay is 7.5 ms plus 20 ms times the LFO, and never under 1 ms. A depth of 0.25
        // (0.125 after scaling) sweeps 5..10 ms, which is 240..480 samples at 48 kHz.
        const auto delayMs = maxLanes (broadcast (1.0f), maximumModulationMs * lfo + centreDelayMs);
        // Clamped to lineSize − 2, so that the older neighbour still lies inside the ring.
        const auto delay = minLanes (maxLanes (delayMs * samplesPerMs, broadcast (0.0f)), longest);
        const auto whole = __builtin_convertvector (delay, IntLanes);   // the floor, as the delay is never negative
        std::memcpy (delayWholes.data() + i, &whole, sizeof (whole));
        // What remains in 0..1 is the interpolation weight towards the next older sample.
        storeLanes (fractions + i, delay - __builtin_convertvector (whole, FloatLanes));
    }
}

void MotionChorus::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    // The targets are set even for an empty block, so the glides still move towards them.
    setTargets (s);

    const auto numChannels = std::min (buffer.getNumChannels(), maxChannels);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    computeDelays (numSamples);
    nextGlideValues (wetGain, blockWet.data(), numSamples);
    nextGlideValues (dryGain, blockDry.data(), numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        nextGlideValues (feedbackGain[(size_t) channel], blockFeedback[(size_t) channel].data(), numSamples);

    // Any channels beyond the second are left untouched.
    if (numChannels == 2)
        processChannels<2> (buffer, numSamples);
    else
        processChannels<1> (buffer, numSamples);
}

// Both channels' rings move together and are read at the same delays, so
// where to read is worked out once a sample for both.
template <size_t numChannels>
void MotionChorus::processChannels (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    std::array<float*, numChannels> samples, rings;
    std::array<const float*, numChannels> feedbackNow;
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        samples[channel] = buffer.getWritePointer ((int) channel);
        rings[channel] = line.getWritePointer ((int) channel);
        feedbackNow[channel] = blockFeedback[channel].data();
    }

    const auto size = lineSize;
    auto newest = position;
    auto last = lastOutput;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto whole = delayWholes[(size_t) i];
        const auto fraction = delayFractions[(size_t) i];

        // Older samples lie above newest, so the read goes up by the whole delay. Because whole ≤
        // size − 2, one subtraction wraps it. For example, size 10, newest 8 and whole 1 give
        // first 9 and second 10, which wraps to 0.
        auto first = newest + whole;
        auto second = first + 1;
        if (second >= size)
        {
            first -= first >= size ? size : 0;
            second -= size;
        }

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto* ring = rings[channel];
            const auto input = samples[channel][i];
            // The ring stores the input minus the previous sample's scaled output, so the feedback
            // is subtracted.
            ring[newest] = input - last[channel];

            const auto a = ring[first];
            const auto b = ring[second];
            const auto output = a + fraction * (b - a);

            // This is subtracted from the next sample written to this channel's ring.
            last[channel] = output * feedbackNow[channel][i];
            samples[channel][i] = output * blockWet[(size_t) i] + input * blockDry[(size_t) i];
        }

        // Newest moves down and wraps from 0 to size − 1, which keeps older samples at higher
        // indices.
        newest = newest == 0 ? size - 1 : newest - 1;
    }

    position = newest;
    lastOutput = last;
}
