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

    // Calls get (id) once per parameter, in the order of controlFields.
    template <typename Getter>
    static ControlSnapshot readWith (Getter&& get) noexcept;
};

// Which parameter fills which member, in the block driver's fixed reading
// order; the glided ones are the continuous controls SmoothedControls follows.
struct ControlField
{
    const char* id;
    float ControlSnapshot::* member;
    bool glided;
};

inline constexpr std::array<ControlField, parameterTable.size()> controlFields {{
    { ParameterIds::effort,        &ControlSnapshot::effort,        true },
    { ParameterIds::motion,        &ControlSnapshot::motion,        true },
    { ParameterIds::space,         &ControlSnapshot::space,         true },
    { ParameterIds::glue,          &ControlSnapshot::glue,          true },
    { ParameterIds::width,         &ControlSnapshot::width,         true },
    { ParameterIds::output,        &ControlSnapshot::output,        true },
    { ParameterIds::mix,           &ControlSnapshot::mix,           true },
    { ParameterIds::character,     &ControlSnapshot::character,     false },
    { ParameterIds::focus,         &ControlSnapshot::focus,         false },
    { ParameterIds::reverseGrain,  &ControlSnapshot::reverseGrain,  false },
    { ParameterIds::reverseAmount, &ControlSnapshot::reverseAmount, true },
    { ParameterIds::glitch,        &ControlSnapshot::glitch,        false },
    { ParameterIds::glitchAmount,  &ControlSnapshot::glitchAmount,  true },
    { ParameterIds::microLoop,     &ControlSnapshot::microLoop,     false },
    { ParameterIds::microAmount,   &ControlSnapshot::microAmount,   true },
}};

template <typename Getter>
ControlSnapshot ControlSnapshot::readWith (Getter&& get) noexcept
{
    ControlSnapshot s {};
    for (const auto& field : controlFields)
        s.*field.member = get (field.id);
    return s;
}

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
    // The glided fields of controlFields, in their order.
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
