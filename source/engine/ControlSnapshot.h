#pragma once

#include "BlockValues.h"
#include "Parameters.h"

#include <array>

// One block's reading of all fifteen parameters, raw plain values.
struct ControlSnapshot
{
    float effort, motion, space, glue, width, output, mix;
    float character, focus;
    float reverseGrain, reverseAmount, glitch, glitchAmount, microLoop, microAmount;

    static ControlSnapshot defaults() noexcept;

    // Calls get (id) once per parameter, in the block driver's fixed order.
    template <typename Getter>
    static ControlSnapshot readWith (Getter&& get) noexcept
    {
        ControlSnapshot s {};
        s.effort        = get (ParameterIds::effort);
        s.motion        = get (ParameterIds::motion);
        s.space         = get (ParameterIds::space);
        s.glue          = get (ParameterIds::glue);
        s.width         = get (ParameterIds::width);
        s.output        = get (ParameterIds::output);
        s.mix           = get (ParameterIds::mix);
        s.character     = get (ParameterIds::character);
        s.focus         = get (ParameterIds::focus);
        s.reverseGrain  = get (ParameterIds::reverseGrain);
        s.reverseAmount = get (ParameterIds::reverseAmount);
        s.glitch        = get (ParameterIds::glitch);
        s.glitchAmount  = get (ParameterIds::glitchAmount);
        s.microLoop     = get (ParameterIds::microLoop);
        s.microAmount   = get (ParameterIds::microAmount);
        return s;
    }
};

// Reads a snapshot from the parameters' atomics. They and their table entries
// are looked up by id once, so that no block searches for them.
class ControlSource
{
public:
    explicit ControlSource (const juce::AudioProcessorValueTreeState&);

    // A restored state can carry any number; the chain only ever sees values in range.
    ControlSnapshot read() const noexcept;

private:
    struct Source
    {
        const std::atomic<float>* value = nullptr;
        const ParameterSpec* spec = nullptr;
    };

    // In the order in which ControlSnapshot::readWith asks for them.
    std::array<Source, parameterTable.size()> sources;
};

// The ten continuous controls, glided once per block with a 35 ms one-pole.
class SmoothedControls
{
public:
    enum Index { effort = 0, motion, space, glue, width, output, mix, reverseAmount, glitchAmount, microAmount, count };

    SmoothedControls() noexcept;

    void jumpTo (const ControlSnapshot&) noexcept;
    void glide (const ControlSnapshot&, int numSamples, double sampleRate) noexcept;

    float operator[] (Index i) const noexcept { return values[(size_t) i]; }

    // The per-block glide factor: 1 - exp(-(N / sr) / 35 ms).
    static float glideFactor (int numSamples, double sampleRate) noexcept;

private:
    static std::array<float, count> targetsOf (const ControlSnapshot&) noexcept;

    std::array<float, count> values;
};
