#pragma once

#include "MusicLikeSignal.h"
#include "PlainParameters.h"
#include "PluginProcessor.h"

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace testing_support
{
    inline std::unique_ptr<OrlaventAudioProcessor> preparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto processor = std::make_unique<OrlaventAudioProcessor>();
        processor->seedRandom (1234);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    // A folder of its own under the temporary directory. Tests run in parallel
    // processes, and a name that merely does not exist yet can be taken by two
    // of them at once.
    inline juce::File uniqueTemporaryFolder (const juce::String& prefix)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile (prefix + "-" + juce::Uuid().toDashedString());
    }

    // A full disk for this process: writes that would make a file larger than
    // the limit fail (with SIGXFSZ ignored, they return an error instead of
    // ending the process). Works without the rights to mount a small file system.
    struct ScopedFileSizeLimit
    {
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited { bytes, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    inline void fill (juce::AudioBuffer<float>& buffer, float value)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
    }

    using ::fillMusicLike;

    // Block values after the glide has settled on the defaults changed by `edit`.
    template <typename Edit>
    BlockValues settledValues (Edit&& edit)
    {
        auto snapshot = ControlSnapshot::defaults();
        edit (snapshot);
        SmoothedControls smoothed;
        smoothed.jumpTo (snapshot);
        return BlockValues::from (smoothed, snapshot);
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    inline void process (OrlaventAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // A host play head that reports a fixed tempo, or none.
    struct TempoPlayHead : juce::AudioPlayHead
    {
        std::optional<double> bpm;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm)
                info.setBpm (*bpm);
            return info;
        }
    };

    // How far one of our stages drifts from the JUCE class it stands for.
    struct Drift
    {
        float largest = 0.0f;              // the reference's largest sample
        float largestDifference = 0.0f;
        float largestRelative = 0.0f;      // difference over max (|reference|, 1e-3)
    };

    // Feeds both the same music-like blocks, lengthOf (b) samples each, and
    // lets processBoth (b, ours, reference) run them; measures the drift.
    template <typename LengthOf, typename ProcessBoth>
    Drift driftFromReference (int channels, double sampleRate, int numBlocks, LengthOf&& lengthOf, ProcessBoth&& processBoth)
    {
        Drift drift;
        juce::AudioBuffer<float> ours, reference;
        for (int b = 0, start = 0; b < numBlocks; ++b)
        {
            const int length = lengthOf (b);
            ours.setSize (channels, length);
            fillMusicLike (ours, sampleRate, start);
            start += length;
            reference.makeCopyOf (ours);

            processBoth (b, ours, reference);

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < length; ++i)
                {
                    const auto expected = reference.getSample (channel, i);
                    const auto difference = std::abs (ours.getSample (channel, i) - expected);
                    drift.largest = std::max (drift.largest, std::abs (expected));
                    drift.largestDifference = std::max (drift.largestDifference, difference);
                    drift.largestRelative = std::max (drift.largestRelative, difference / std::max (1e-3f, std::abs (expected)));
                }
        }
        return drift;
    }
}
