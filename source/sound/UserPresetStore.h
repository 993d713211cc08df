#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The user's own sounds: one ".ovpreset.xml" file per preset in one folder,
// holding the parameter tree as XML with the typed name as "userPresetName".
class UserPresetStore
{
public:
    static constexpr const char* fileSuffix = ".ovpreset.xml";
    static constexpr const char* fallbackName = "My Preset";

    // <user application data>/Pellmoor Audio/Orlavent/Presets
    static juce::File defaultDirectory();

    explicit UserPresetStore (juce::File presetDirectory) : directory (std::move (presetDirectory)) {}

    const juce::File& getDirectory() const noexcept { return directory; }

    // Creates the folder if it is missing, then lists its preset files in the
    // order the file system gives them.
    juce::Array<juce::File> listPresetFiles() const;

    // The file name without its last extension, and without ".ovpreset" after that.
    static juce::String displayNameFor (const juce::File&);

    // The file a typed name is saved to; always directly inside the folder.
    juce::File fileForName (const juce::String& typedName) const;

    // Writes the tree with "userPresetName" = the trimmed name, through a
    // temporary file renamed over the old one. Returns the file written, or an
    // invalid File on failure, when an older file of that name is unchanged.
    juce::File save (const juce::String& trimmedName, juce::ValueTree state) const;

    // Anything but a small regular file is unreadable (see readSmallRegularFile).
    enum class LoadResult { loaded, unreadable, notAPreset };
    static LoadResult load (const juce::File&, juce::AudioProcessorValueTreeState&);

private:
    juce::File directory;
};
