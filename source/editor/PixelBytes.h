#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>

// Four pixels' sixteen components: B, G, R, A each, as JUCE lays out an ARGB
// pixel in memory on a little-endian machine. An RGB pixel is its first three
// bytes. For the editor's per-pixel loops, inlined into each of them.
using PixelBytes = std::uint8_t __attribute__ ((vector_size (16)));

// Sixteen bytes from memory.
forcedinline PixelBytes loadPixelBytes (const std::uint8_t* pixels) noexcept
{
    PixelBytes bytes;
    std::memcpy (&bytes, pixels, sizeof (bytes));
    return bytes;
}

// Four RGB pixels from the twelve bytes they take; their alpha bytes hold
// whatever, as nothing that is stored reads them.
forcedinline PixelBytes spreadRGB (PixelBytes bytes) noexcept
{
    return __builtin_shufflevector (bytes, bytes, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11);
}

// Four pixels made opaque by OR-ing this over them.
constexpr PixelBytes opaqueAlphas { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
