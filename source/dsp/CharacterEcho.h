#pragma once

#include "engine/BlockValues.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>

// Stereo feedback delay with cross-feed, heard only for Deep, Alive and Strange.
// For the other characters the line stands still and keeps its contents.
class CharacterEcho
{
public:
    struct Settings { float mix, feedback, timeMs, cross; };

    static std::optional<Settings> settingsFor (const BlockValues&) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
    {
        processDelay (buffer, s.mix, s.feedback, s.timeMs, s.cross);
    }

    void processDelay (juce::AudioBuffer<float>&, float mix, float feedback, float timeMs, float cross) noexcept;

private:
    double currentSampleRate = 44100.0;
    juce::AudioBuffer<float> echoBuffer;
    int echoWriteIndex = 0;
};
