#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

// The renderer's input: what it is is read from its content, never its name,
// and what it really holds is measured, never taken from its header.

// A reader for a regular file, by whichever format recognises its content.
// Refuses with a message that says why: no such file, a folder, a FIFO or
// a device (never opened for reading, so nothing can block), no permission,
// or content no format knows.
juce::Result openInputFile (const juce::File&, juce::AudioFormatManager&, std::unique_ptr<juce::AudioFormatReader>&);

// How many frames the file really delivers: for WAV and AIFF, what fits
// between where the audio data really starts and the end of the file; for
// FLAC, what its frames decode to. Nothing for formats whose length the
// decoder itself measures (Ogg Vorbis takes it from its last page).
std::optional<juce::int64> framesTheInputHolds (const juce::AudioFormatReader&, const juce::File&);
