#include "SettingsRescue.h"

#include "files/StateText.h"
#include "files/SafeFile.h"

#include <string>

namespace
{
    // A settings file holds the sound as Base64 and a device setup: a few KB.
    constexpr size_t maxSettingsBytes = 16 * 1024 * 1024;

    // Each complete element that starts with `opening` and ends with `closing`,
    // read as XML of its own. Works on the raw bytes: damaged text need not be
    // valid UTF-8, and the reader checks each piece.
    template <typename Visit>
    void forEachElement (const std::string& text, const std::string& opening, const std::string& closing, Visit&& visit)
    {
        for (auto start = text.find (opening); start != std::string::npos; start = text.find (opening, start + 1))
        {
            const auto end = text.find (closing, start);
            if (end == std::string::npos)
                return;
            if (auto element = parseXmlText (text.data() + start, end + closing.size() - start))
                visit (std::move (element));
        }
    }
}

std::unique_ptr<juce::XmlElement> SettingsRescue::recoverValues (const std::string& damagedText)
{
    auto recovered = std::make_unique<juce::XmlElement> ("PROPERTIES");
    const auto has = [&recovered] (const juce::String& name) { return recovered->getChildByAttribute ("name", name) != nullptr; };

    forEachElement (damagedText, "<VALUE ", "/>", [&] (std::unique_ptr<juce::XmlElement> value)
    {
        if (value->hasAttribute ("name") && value->hasAttribute ("val") && ! has (value->getStringAttribute ("name")))
            recovered->addChildElement (value.release());
    });

    forEachElement (damagedText, "<DEVICESETUP", "/>", [&] (std::unique_ptr<juce::XmlElement> setup)
    {
        if (has ("audioSetup"))
            return;

        auto* value = recovered->createNewChildElement ("VALUE");
        value->setAttribute ("name", "audioSetup");
        value->addChildElement (setup.release());
    });

    return recovered;
}

SettingsRescue::Rescue SettingsRescue::rescueIfUnreadable (const juce::File& settingsFile)
{
    if (! settingsFile.exists())
        return { Outcome::nothingToDo, {} };

    juce::MemoryBlock bytes;
    if (readSmallRegularFile (settingsFile, bytes, maxSettingsBytes).wasOk())
        if (const auto xml = parseXmlText (bytes.getData(), bytes.getSize()); xml != nullptr && xml->hasTagName ("PROPERTIES"))
            return { Outcome::nothingToDo, {} };

    // What can still be read: all of a small file, the start of a large one.
    if (readRegularFileStart (settingsFile, bytes, maxSettingsBytes).failed())
        bytes.reset();

    // A rename keeps the bytes exactly and needs no free space.
    const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + unreadableSuffix).getNonexistentSibling (false);
    if (! settingsFile.moveFileTo (aside))
        return { Outcome::failed, {} };

    const auto rebuilt = recoverValues (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()))->toString();
    const auto written = replaceFileAtomically (settingsFile, rebuilt.toRawUTF8(), rebuilt.getNumBytesAsUTF8()).wasOk();
    return { written ? Outcome::rescued : Outcome::failed, aside };
}

juce::Result saveSettingsAtomically (juce::PropertiesFile& properties)
{
    // The layout of PropertiesFile::saveAsXml: one VALUE per key, a value that
    // is XML itself as a child element, any other as the "val" attribute.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = properties.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);
        if (auto element = parseXmlText (values.getAllValues()[i].toRawUTF8(), values.getAllValues()[i].getNumBytesAsUTF8()))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", values.getAllValues()[i]);
    }

    // The folder may not be there yet (a new user's ~/.config).
    properties.getFile().getParentDirectory().createDirectory();
    const auto text = document.toString();
    const auto saved = replaceFileAtomically (properties.getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
    properties.setNeedsToBeSaved (false);
    return saved;
}
