#pragma once

#include <juce_core/juce_core.h>

// Files that must never be half written or read without bounds.

// Writes the bytes to a temporary file in the target's folder, checks every
// write, the flush and the sync to disk, then renames it over the target. On
// any failure the target keeps its old bytes, the temporary file is removed,
// and the result says what failed. A target that is a symbolic link is
// written through to the file it names, and a replaced file keeps its
// permissions.
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);

// Reads a whole file that must be a regular file of at most maxBytes. A FIFO,
// a device, a folder or anything larger is refused before a byte is read, so
// nothing it holds can block or exhaust the caller.
juce::Result readSmallRegularFile (const juce::File& file, juce::MemoryBlock& destination, size_t maxBytes);

// Reads at most the first maxBytes of a regular file of any size, with the
// same refusals as above: what can be read of a file too large to be right.
juce::Result readRegularFileStart (const juce::File& file, juce::MemoryBlock& destination, size_t maxBytes);

// Whether the file is a regular file that can be opened for reading; says
// why not otherwise (no such file, a folder, a FIFO, a device, no permission).
// Nothing blocks: a FIFO is never opened for reading.
juce::Result checkRegularFile (const juce::File& file);

// The largest preset or saved-state file anyone could mean: a real one is under 1 KB.
inline constexpr size_t maxSoundFileBytes = 1024 * 1024;
