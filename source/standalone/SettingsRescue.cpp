#include "SettingsRescue.h"

#include "StateText.h"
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

SettingsRescue::Outcome SettingsRescue::rescueIfUnreadable (const juce::File& settingsFile)
{
    if (! settingsFile.exists())
        return Outcome::nothingToDo;

    juce::MemoryBlock bytes;
    const auto readable = readSmallRegularFile (settingsFile, bytes, maxSettingsBytes).wasOk();
    if (readable)
        if (const auto xml = parseXmlText (bytes.getData(), bytes.getSize()); xml != nullptr && xml->hasTagName ("PROPERTIES"))
            return Outcome::nothingToDo;

    // A rename keeps the bytes exactly and needs no free space.
    const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + unreadableSuffix).getNonexistentSibling (false);
    if (! settingsFile.moveFileTo (aside))
        return Outcome::failed;

    const auto text = readable ? std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()) : std::string();
    const auto rebuilt = recoverValues (text)->toString();
    return replaceFileAtomically (settingsFile, rebuilt.toRawUTF8(), rebuilt.getNumBytesAsUTF8()).wasOk() ? Outcome::rescued
                                                                                                            : Outcome::failed;
}
