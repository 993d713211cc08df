/*
 * Fills ControlSnapshots from the parameters and follows their continuous members block by block.
 * ControlSource resolves each parameter's atomic and table entry once, in controlFields order, and
 * read walks that same order. SmoothedControls keeps one value per glided field and moves each
 * toward the snapshot by a per-block one-pole factor.
 */
#include "ControlSnapshot.h"

#include <cmath>

ControlSource::ControlSource (const juce::AudioProcessorValueTreeState& parameters)
{
    size_t next = 0;
    // readWith is used here only for its order of ids; the 0 it gets back is thrown away. `next`
    // fills sources in the order read will ask for them.
    ControlSnapshot::readWith ([this, &parameters, &next] (const char* id)
    {
        sources[next++] = { parameters.getRawParameterValue (id), findParameterSpec (id) };
        return 0.0f;
    });
}

ControlSnapshot ControlSource::read() const noexcept
{
    size_t next = 0;
    return ControlSnapshot::readWith ([this, &next] (const char*)
    {
        const auto& source = sources[next++];
        // limitToRange clamps out-of-range values and replaces NaN or infinity with the default.
        return limitToRange (source.value->load(), *source.spec);
    });
}

ControlSnapshot ControlSnapshot::defaults() noexcept
{
    const auto get = [] (const char* id) { return findParameterSpec (id)->defaultValue; };
    return readWith (get);
}

// Counts the glided fields at compile time, so a change to controlFields that does not match Index
// fails the build.
static_assert ([]
               {
                   int glided = 0;
                   for (const auto& field : controlFields)
                       glided += field.glided ? 1 : 0;
                   return glided;
               }() == SmoothedControls::count,
               "every glided field has its place among the smoothed controls");

SmoothedControls::SmoothedControls() noexcept
    : values (targetsOf (ControlSnapshot::defaults()))
{
}

std::array<float, SmoothedControls::count> SmoothedControls::targetsOf (const ControlSnapshot& s) noexcept
{
    std::array<float, count> targets {};
    size_t next = 0;
    for (const auto& field : controlFields)
        if (field.glided)
            targets[next++] = s.*field.member;
    return targets;
}

void SmoothedControls::jumpTo (const ControlSnapshot& snapshot) noexcept
{
    values = targetsOf (snapshot);
}

float SmoothedControls::glideFactor (int numSamples, double sampleRate) noexcept
{
    // The max keeps a zero sample rate from dividing by zero. For 512 samples at 48 kHz, seconds
    // is about 0.0107, and the factor is 1 − e^(−0.305) ≈ 0.26.
    const auto seconds = (double) numSamples / std::max (sampleRate, 1.0);
    return 1.0f - std::exp ((float) seconds / -0.035f);
}

void SmoothedControls::glide (const ControlSnapshot& snapshot, int numSamples, double sampleRate) noexcept
{
    const auto a = glideFactor (numSamples, sampleRate);
    const auto targets = targetsOf (snapshot);

    // Each block closes that fraction of the remaining gap to the target.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] += (targets[i] - values[i]) * a;
}
