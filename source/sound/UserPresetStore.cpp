#include "UserPresetStore.h"
#include "StateText.h"
#include "files/SafeFile.h"

#include "engine/Parameters.h"

juce::File UserPresetStore::defaultDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pellmoor Audio").getChildFile ("Orlavent").getChildFile ("Presets");
}

juce::Array<juce::File> UserPresetStore::listPresetFiles() const
{
    // Listing creates nothing: the folder comes with the first preset saved.
    if (! directory.isDirectory())
        return {};
    return directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileSuffix,
                                     juce::File::FollowSymlinks::no);
}

juce::String UserPresetStore::displayNameFor (const juce::File& file)
{
    auto name = file.getFileNameWithoutExtension();

    if (name.endsWithIgnoreCase (".ovpreset"))
        name = name.dropLastCharacters (9);

    return name;
}

juce::File UserPresetStore::fileForName (const juce::String& typedName) const
{
    // Path separators and the other illegal characters are removed, so the
    // file can only ever land directly inside the folder.
    auto legal = juce::File::createLegalFileName (typedName);
    if (legal.isEmpty())
        legal = fallbackName;

    const auto file = directory.getChildFile (legal + fileSuffix);
    return file.getParentDirectory() == directory ? file : directory.getChildFile (juce::String (fallbackName) + fileSuffix);
}

juce::File UserPresetStore::save (const juce::String& trimmedName, juce::ValueTree state) const
{
    directory.createDirectory();
    const auto file = fileForName (trimmedName);

    state.setProperty ("userPresetName", trimmedName, nullptr);
    const auto xml = state.createXml();

    if (xml == nullptr)
        return {};

    const auto text = xml->toString();
    if (replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).failed())
        return {};

    return file;
}

UserPresetStore::LoadResult UserPresetStore::load (const juce::File& file, juce::AudioProcessorValueTreeState& parameters)
{
    juce::MemoryBlock bytes;
    if (readSmallRegularFile (file, bytes, maxSoundFileBytes).failed())
        return LoadResult::unreadable;

    const auto xml = parseXmlText (bytes.getData(), bytes.getSize());
    if (xml == nullptr)
        return LoadResult::unreadable;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType().toString() != stateRootTag)
        return LoadResult::notAPreset;

    replaceParameterState (parameters, tree);
    return LoadResult::loaded;
}
