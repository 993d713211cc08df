#pragma once

#include "PluginProcessor.h"

#include <complex>
#include <vector>

// A 4987 Hz sine at -3 dBFS through the character shaper at effort 1, at the
// host's rate (standard) or oversampled (high), and the spectrum of one second
// of its steady output. The tests hold the high-quality mode to its numbers
// with it; the benchmarks report them.
namespace shaper_tone
{
    constexpr double toneHz = 4987.0;

    // The left channel's spectrum (Hann window, zero-padded), in dB.
    struct ToneSpectrum
    {
        double sampleRate = 48000.0;
        std::vector<double> db;   // per bin
        double binHz = 1.0;

        double levelNear (double hz, double withinHz) const
        {
            auto best = -400.0;
            for (auto bin = (size_t) std::max (0.0, (hz - withinHz) / binHz); bin < db.size() && (double) bin * binHz <= hz + withinHz; ++bin)
                best = std::max (best, db[bin]);
            return best;
        }

        // The highest line that is no harmonic (more than 25 Hz from every
        // multiple of the tone below Nyquist) and lies above 30 Hz, against the fundamental.
        double worstInharmonicDb() const
        {
            const auto fundamental = levelNear (toneHz, 25.0);
            auto worst = -400.0;
            for (size_t bin = 0; bin < db.size(); ++bin)
            {
                const auto hz = (double) bin * binHz;
                const auto nearestHarmonic = std::max (1.0, std::round (hz / toneHz)) * toneHz;
                if (hz > 30.0 && std::abs (hz - nearestHarmonic) > 25.0)
                    worst = std::max (worst, db[bin]);
            }
            return worst - fundamental;
        }
    };

    // Three seconds to settle, then one second measured.
    inline ToneSpectrum measureTone (double sampleRate, int character, bool high)
    {
        auto snapshot = ControlSnapshot::defaults();
        snapshot.effort = 1.0f;
        snapshot.character = (float) character;
        SmoothedControls smoothed;
        smoothed.jumpTo (snapshot);
        const auto values = BlockValues::from (smoothed, snapshot);
        juce::Random random (7);
        CharacterShaper shaper (random);
        ShaperOversampling oversampling;
        constexpr int blockSize = 512;
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        shaper.prepare (spec);
        oversampling.prepare (spec);
        const auto settings = CharacterShaper::settingsFor (values, sampleRate, high ? ShaperOversampling::factor : 1);

        const auto settle = (int) (3.0 * sampleRate), length = (int) std::round (sampleRate);
        std::vector<float> output;
        output.reserve ((size_t) length);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto amplitude = std::pow (10.0, -3.0 / 20.0);

        for (int start = 0; start < settle + length; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (start + i) / sampleRate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            if (high)
                oversampling.process (buffer, shaper, settings);
            else
                shaper.process (buffer, settings);
            for (int i = 0; i < blockSize; ++i)
                if (start + i >= settle && (int) output.size() < length)
                    output.push_back (buffer.getSample (0, i));
        }

        constexpr int order = 17;
        juce::dsp::FFT fft (order);
        std::vector<std::complex<float>> in ((size_t) fft.getSize()), out ((size_t) fft.getSize());
        for (size_t i = 0; i < output.size(); ++i)
            in[i] = (float) (output[i] * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (output.size() - 1))));
        fft.perform (in.data(), out.data(), false);

        ToneSpectrum spectrum;
        spectrum.sampleRate = sampleRate;
        spectrum.binHz = sampleRate / fft.getSize();
        for (size_t bin = 0; bin <= (size_t) fft.getSize() / 2; ++bin)
            spectrum.db.push_back (20.0 * std::log10 (std::abs (out[bin]) + 1e-20));
        return spectrum;
    }

}
