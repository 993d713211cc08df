#pragma once

#include <array>

#include "Parameters.h"

inline float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : (v < 1.0f ? v : 1.0f); }

// Clamps without std::clamp's precondition: below lo gives lo, else at most hi.
inline float clampRange (float v, float lo, float hi) noexcept { return v < lo ? lo : (v < hi ? v : hi); }

namespace Characters { enum : int { warm = 0, wide, deep, alive, dusty, strange }; }
namespace Focuses { enum : int { transient = 0, body, air, full }; }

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

// Everything a stage may read about the current block; computed once per block.
struct BlockValues
{
    float effort = 0.0f;      // E, the smoothed effort
    float effortMid = 0.0f;
    float effortHigh = 0.0f;
    float drive = 0.62f;
    float motion = 0.0f, space = 0.0f, glue = 0.0f, width = 0.0f, outputDb = 0.0f, mix = 1.0f;
    float reverseAmount = 0.0f, glitchAmount = 0.0f, microAmount = 0.0f;
    int character = Characters::warm;
    int focus = Focuses::body;
    bool reverseOn = false, glitchOn = false, microOn = false;

    static BlockValues from (const SmoothedControls&, const ControlSnapshot&) noexcept;
};

// Truncation toward zero of a raw choice value, kept inside the choice's range.
int choiceIndex (float raw, int count) noexcept;
