#pragma once

#include <array>
#include <cmath>
#include <string>

// The fifteen controls by their ids, and the values one block derives from
// them, written out again from their definitions. Nothing here comes from the
// product: the reference only shares the ids with it.
namespace reference
{
    struct ControlSpec
    {
        const char* id;
        float minimum, maximum, interval, defaultValue;
        bool continuous;

        // The value as the parameter keeps it: proportion of the range, back
        // to a plain value, snapped to the interval, in single precision.
        float stored (float plain) const
        {
            const auto proportion = std::min (std::max ((plain - minimum) / (maximum - minimum), 0.0f), 1.0f);
            auto v = minimum + (maximum - minimum) * proportion;
            v = minimum + interval * std::floor ((v - minimum) / interval + 0.5f);
            return v <= minimum ? minimum : (v >= maximum ? maximum : v);
        }
    };

    // In layout order. The ten continuous controls glide; the choices and
    // switches are read as they stand.
    inline constexpr std::array<ControlSpec, 15> controlSpecs { {
        { "effort", 0.0f, 1.0f, 0.001f, 0.37f, true },
        { "motion", 0.0f, 1.0f, 0.001f, 0.42f, true },
        { "space", 0.0f, 1.0f, 0.001f, 0.28f, true },
        { "glue", 0.0f, 1.0f, 0.001f, 0.56f, true },
        { "width", 0.0f, 2.0f, 0.001f, 1.18f, true },
        { "output", -24.0f, 24.0f, 0.01f, 0.0f, true },
        { "character", 0.0f, 5.0f, 1.0f, 0.0f, false },
        { "focus", 0.0f, 3.0f, 1.0f, 1.0f, false },
        { "mix", 0.0f, 1.0f, 0.001f, 1.0f, true },
        { "reverseGrain", 0.0f, 1.0f, 1.0f, 0.0f, false },
        { "reverseAmount", 0.0f, 1.0f, 0.001f, 0.26f, true },
        { "glitch", 0.0f, 1.0f, 1.0f, 0.0f, false },
        { "glitchAmount", 0.0f, 1.0f, 0.001f, 0.18f, true },
        { "microLoop", 0.0f, 1.0f, 1.0f, 0.0f, false },
        { "microAmount", 0.0f, 1.0f, 0.001f, 0.24f, true },
    } };

    inline int indexOfControl (const std::string& id)
    {
        for (size_t i = 0; i < controlSpecs.size(); ++i)
            if (id == controlSpecs[i].id)
                return (int) i;
        return -1;
    }

    // The plain value of every control, in layout order.
    struct Controls
    {
        std::array<float, 15> plain {};

        Controls()
        {
            for (size_t i = 0; i < controlSpecs.size(); ++i)
                plain[i] = controlSpecs[i].defaultValue;
        }

        float operator[] (const std::string& id) const { return plain[(size_t) indexOfControl (id)]; }
        float stored (size_t index) const { return controlSpecs[index].stored (plain[index]); }
        Controls& set (const std::string& id, float value)
        {
            plain[(size_t) indexOfControl (id)] = value;
            return *this;
        }
    };

    enum Character { warm, wide, deep, alive, dusty, strange };
    enum Focus { transient, body, air, full };

    inline double clamp01 (double v) { return v < 0.0 ? 0.0 : std::min (v, 1.0); }
    inline double smoothStep (double t) { return t * t * (3.0 - 2.0 * t); }

    // One block's values. The glided controls are single-precision numbers, as
    // the block driver keeps them; what is derived from them is double.
    struct Values
    {
        float effort, motion, space, glue, width, outputDb, mix, reverseAmount, glitchAmount, microAmount;
        int character, focus;
        bool reverseOn, glitchOn, microOn;

        double effortMid() const { return clamp01 ((effort - 0.25) / 0.42); }
        double effortHigh() const { return clamp01 ((effort - 0.62) / 0.38); }
        double drive() const { return 0.62 + 0.86 * effort; }

        // A number that ends in a truncation to whole samples is worked out in
        // single precision from the block's values, so that both sides cut
        // alike: a delay one sample apart is no rounding difference.
        float effortHighSingle() const { return std::min (std::max ((effort - 0.62f) / 0.38f, 0.0f), 1.0f); }
        float driveSingle() const { return 0.62f + 0.86f * effort; }
    };
}
