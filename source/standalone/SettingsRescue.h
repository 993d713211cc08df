#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// The standalone application's settings file holds the saved sound and the
// device setup. When it exists but cannot be read (cut short, damaged),
// JUCE would start from nothing and overwrite it at quit. Before anything
// reads it, this moves such a file aside as "<name>.unreadable" (or, when an
// older one is there, "<name>2.unreadable" and so on; its bytes unchanged) and
// writes in its place a settings file with every value that could still be
// recovered from it. A file larger than any real settings file counts as
// unreadable; its values are recovered from its first 16 MB.
class SettingsRescue
{
public:
    static constexpr const char* unreadableSuffix = ".unreadable";

    enum class Outcome { nothingToDo, rescued, failed };

    struct Rescue
    {
        Outcome outcome;
        juce::File keptAs;   // where the unreadable file now is, when it was moved
    };

    static Rescue rescueIfUnreadable (const juce::File& settingsFile);

    // The values that can still be read from a damaged settings text: every
    // complete <VALUE name=... val=.../> and the device setup's element.
    static std::unique_ptr<juce::XmlElement> recoverValues (const std::string& damagedText);
};

// Writes the settings as JUCE's PropertiesFile would, but through the checked
// atomic writer: on any failure the file keeps its old bytes and the result
// says why. Either way the properties count as saved afterwards, so that
// JUCE's own unchecked writer never runs over the old file.
juce::Result saveSettingsAtomically (juce::PropertiesFile&);
