#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The user's own sounds: one ".ovpreset.xml" file per preset in one folder,
// holding the parameter tree as XML with the typed name as "userPresetName".
class UserPresetStore
{
public:
    static constexpr const char* fileSuffix = ".ovpreset.xml";
    static constexpr const char* fallbackName = "My Preset";
    // What a file system holds in one file name, in bytes.
    static constexpr int maxFileNameBytes = 255;

    // <user application data>/Pellmoor Audio/Orlavent/Presets
    static juce::File defaultDirectory();

    explicit UserPresetStore (juce::File presetDirectory) : directory (std::move (presetDirectory)) {}

    const juce::File& getDirectory() const noexcept { return directory; }

    // Lists the folder's preset files in the order the file system gives
    // them; a missing folder has none (listing creates nothing).
    juce::Array<juce::File> listPresetFiles() const;

    // The typed name the file was saved under: the file name without
    // ".ovpreset.xml", its escapes undone.
    static juce::String displayNameFor (const juce::File&);

    // Why a trimmed name cannot be saved (empty, or too long for a file name
    // on disk), or ok.
    static juce::Result checkName (const juce::String& trimmedName);

    // The file a name is saved to, always directly inside the folder. The
    // mapping can be undone (displayNameFor), so that two names never share
    // a file: a "%", a "/", a "\", control characters, the characters other
    // systems forbid in names and a leading "." are written as %XX.
    juce::File fileForName (const juce::String& trimmedName) const;

    // Writes the tree with "userPresetName" = the trimmed name, through a
    // temporary file renamed over the old one (keeping its permissions and
    // writing through a link). Returns the file written, or an invalid File
    // when the name is refused (checkName) or the write failed; an older file
    // of that name is then unchanged.
    juce::File save (const juce::String& trimmedName, juce::ValueTree state) const;

    // Anything but a small regular file is unreadable (see readSmallRegularFile).
    enum class LoadResult { loaded, unreadable, notAPreset };
    static LoadResult load (const juce::File&, juce::AudioProcessorValueTreeState&);

private:
    juce::File directory;
};
