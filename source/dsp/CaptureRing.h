#pragma once

#include "EffectShared.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The recent audio the special effects cut from: two seconds or more per
// channel, written one sample at a time as the block passes, read behind the
// write position by the reverse grain, the glitch and the micro loop.
class CaptureRing
{
public:
    static int sizeFor (double sampleRate) noexcept { return std::max (4096, (int) std::ceil (2.0 * sampleRate)); }

    void prepare (double sampleRate)
    {
        captureSize = sizeFor (sampleRate);
        captureBuffer.setSize (2, captureSize + 1);
        reset();
    }

    void reset() noexcept
    {
        captureBuffer.clear();
        captureWriteIndex = 0;
    }

    int size() const noexcept { return captureSize; }
    int writeIndex() const noexcept { return captureWriteIndex; }
    float* channel (int c) noexcept { return captureBuffer.getWritePointer (c); }

    // The index `back` samples behind the write position.
    int locate (int back) const noexcept { return wrapIndex (captureWriteIndex - back, captureSize); }
    // Moves the write position on by one sample, after every channel was written.
    void advance() noexcept
    {
        if (++captureWriteIndex == captureSize)
            captureWriteIndex = 0;
    }

    // A whole block at once, while no effect is heard.
    void record (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const auto run = std::min (numSamples - done, captureSize - captureWriteIndex);

            for (int c = 0; c < numChannels; ++c)
            {
                auto* ring = channel (c);
                juce::FloatVectorOperations::copy (ring + captureWriteIndex, channels[c] + done, run);
                ring[captureSize] = ring[0];
            }

            done += run;
            captureWriteIndex += run;
            if (captureWriteIndex == captureSize)
                captureWriteIndex = 0;
        }
    }

private:
    juce::AudioBuffer<float> captureBuffer;   // captureSize samples and the copy of the first (writeRing)
    int captureSize = 0, captureWriteIndex = 0;
};
