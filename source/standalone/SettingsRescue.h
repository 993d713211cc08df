#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The standalone application's settings file holds the saved sound and the
// device setup. When it exists but cannot be read (cut short, damaged),
// JUCE would start from nothing and overwrite it at quit. Before anything
// reads it, this moves such a file aside as "<name>.unreadable" (its bytes
// unchanged) and writes in its place a settings file with every value that
// could still be recovered from it.
class SettingsRescue
{
public:
    static constexpr const char* unreadableSuffix = ".unreadable";

    enum class Outcome { nothingToDo, rescued, failed };

    static Outcome rescueIfUnreadable (const juce::File& settingsFile);

    // The values that can still be read from a damaged settings text: every
    // complete <VALUE name=... val=.../> and the device setup's element.
    static std::unique_ptr<juce::XmlElement> recoverValues (const std::string& damagedText);
};
