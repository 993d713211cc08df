#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parses bytes as the UTF-8 XML text of a parameter tree. Bytes that are not
// valid UTF-8, and markup whose tags do not close or nest too deep, are
// refused before parsing: JUCE's parser could read past the end of the text
// or take unbounded time on them.
std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes);

// The XML of a state blob (magic, length, text), or nullptr when the blob is
// too short, carries another magic number or a length of 0 or less. Reads at
// most the bytes given.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);
