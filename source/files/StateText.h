#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads bytes as the XML text of a parameter tree (UTF-8, or UTF-16 with its
// byte-order mark, up to the first zero), or nullptr when they are not
// well-formed XML. Time and memory grow with the number of bytes alone:
// JUCE's general parser could loop for ever or read past the end on some
// broken texts, so it never sees these bytes.
std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes);

// The XML of a state blob (magic, length, text), or nullptr when the blob is
// too short, carries another magic number or a length of 0 or less. Reads at
// most the bytes given.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);
