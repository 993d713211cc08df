#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Hides a change of character or focus: the first 8 ms after the change rise
// from the previous block's last output sample to the new signal.
class ModeCrossfade
{
public:
    static int lengthFor (double sampleRate) noexcept;

    void prepare (const juce::dsp::ProcessSpec&) noexcept;
    void start (double sampleRate) noexcept;
    // Fades the start of the block, then remembers its last samples.
    void process (juce::AudioBuffer<float>&) noexcept;

    int length() const noexcept { return declickLength; }
    int remaining() const noexcept { return declickRemaining; }

private:
    int declickLength = 1;
    int declickRemaining = 0;
    float declickHeld[2] {};
    float lastOutputSample[2] {};
};
