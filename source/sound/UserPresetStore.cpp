/*
 * Maps preset names to files in one folder and back. Names are percent-escaped into file names,
 * and listing finds only files with the preset suffix. save writes a value tree's XML through
 * replaceFileAtomically, and load reads it back within the bounds of readSmallRegularFile and
 * parseXmlText.
 */
#include "UserPresetStore.h"
#include "files/StateText.h"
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
    // Only direct children whose names end in fileSuffix are returned.
    return directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileSuffix,
                                     juce::File::FollowSymlinks::no);
}

namespace
{
    bool isEscaped (juce::uint8 byte, bool first)
    {
        // Control bytes, DEL, a leading dot and the listed characters are escaped. '%' is among
        // them, so unescaped can invert every name. Bytes of 0x80 and up pass through, which keeps
        // UTF-8 letters as they are.
        return byte < 0x20 || byte == 0x7f || (first && byte == '.')
            || juce::CharPointer_ASCII ("%/\\:*?\"<>|").indexOf ((juce::juce_wchar) byte) >= 0;
    }

    juce::String escaped (const juce::String& name)
    {
        juce::MemoryOutputStream out;
        const auto* bytes = reinterpret_cast<const juce::uint8*> (name.toRawUTF8());
        for (size_t i = 0; bytes[i] != 0; ++i)
        {
            // Each escaped byte becomes '%' and two uppercase hex digits, e.g. "A/B" becomes
            // "A%2FB" and ".x" becomes "%2Ex".
            if (isEscaped (bytes[i], i == 0))
                out << "%" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase();
            else
                out.writeByte ((char) bytes[i]);
        }
        return out.toUTF8();
    }

    int hexValue (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::getHexDigitValue (c);
    }

    juce::String unescaped (const juce::String& fileName)
    {
        juce::MemoryOutputStream out;
        const auto* bytes = fileName.toRawUTF8();
        for (size_t i = 0; bytes[i] != 0; ++i)
        {
            // Only a '%' followed by two hex digits is decoded. The zero checks keep the
            // look-ahead inside the string, and a stray '%' stays as it is.
            if (bytes[i] == '%' && bytes[i + 1] != 0 && bytes[i + 2] != 0 && hexValue (bytes[i + 1]) >= 0 && hexValue (bytes[i + 2]) >= 0)
            {
                out.writeByte ((char) (hexValue (bytes[i + 1]) * 16 + hexValue (bytes[i + 2])));
                i += 2;
            }
            else
            {
                out.writeByte (bytes[i]);
            }
        }
        // The decoded bytes are read as UTF-8, with an explicit size.
        return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
    }
}

juce::String UserPresetStore::displayNameFor (const juce::File& file)
{
    auto name = file.getFileNameWithoutExtension();

    // A second, nine-character suffix left after the extension is removed case-insensitively
    // before unescaping.
    if (name.endsWithIgnoreCase (".ovpreset"))
        name = name.dropLastCharacters (9);

    return unescaped (name);
}

juce::Result UserPresetStore::checkName (const juce::String& trimmedName)
{
    if (trimmedName.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    // The limit counts the escaped form, so each escaped character costs three bytes: a name made
    // of slashes reaches the limit three times as fast.
    const auto bytes = (int) (escaped (trimmedName) + fileSuffix).getNumBytesAsUTF8();
    if (bytes > maxFileNameBytes)
        return juce::Result::fail ("The name is too long: its file name would take " + juce::String (bytes) + " bytes, and a file name holds "
                                   + juce::String (maxFileNameBytes) + ". Letters outside English take two to four bytes each.");

    return juce::Result::ok();
}

juce::File UserPresetStore::fileForName (const juce::String& trimmedName) const
{
    return directory.getChildFile (escaped (trimmedName) + fileSuffix);
}

juce::File UserPresetStore::save (const juce::String& trimmedName, juce::ValueTree state) const
{
    if (checkName (trimmedName).failed())
        return {};

    directory.createDirectory();
    const auto file = fileForName (trimmedName);

    // The trimmed name is stored in the tree itself, so the file carries the name as typed, not
    // its escaped form.
    state.setProperty ("userPresetName", trimmedName, nullptr);
    const auto xml = state.createXml();

    if (xml == nullptr)
        return {};

    const auto text = xml->toString();
    // An empty File tells the caller about any failure; according to replaceFileAtomically, the
    // earlier file of that name keeps its bytes.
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
    // Well-formed XML whose root converts to a tree of another type counts as notAPreset, not
    // unreadable.
    if (! tree.isValid() || tree.getType().toString() != stateRootTag)
        return LoadResult::notAPreset;

    replaceParameterState (parameters, tree);
    return LoadResult::loaded;
}
