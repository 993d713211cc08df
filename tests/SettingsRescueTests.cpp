/*
 * Checks SettingsRescue::rescueIfUnreadable and saveSettingsAtomically against settings files
 * written by juce::PropertiesFile itself. settingsText produces a realistic file holding a saved
 * processor state as base64, a nested audio device XML element and plain values. Tests then damage
 * that text by cutting it short, replacing it with junk or padding it far past the read limit, run
 * the rescue, and compare the recovered values with a reference copy of the intact text read
 * through SettingsFolder. The saving test limits file size to force a failed write and checks that
 * the old file survives whole.
 */
#include "TestHelpers.h"
#include "standalone/SettingsRescue.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // Gives each case its own scratch folder with the settings path and the aside path a damaged
    // file is expected to be moved to; the destructor deletes everything, so every case starts
    // with an existing but empty folder.
    struct SettingsFolder
    {
        // Members initialise in declaration order, so folder must stay declared before settings
        // and aside, which are derived from it.
        juce::File folder = uniqueTemporaryFolder ("orlavent-settings");
        juce::File settings = folder.getChildFile ("Orlavent.settings");
        juce::File aside = folder.getChildFile ("Orlavent.settings.unreadable");

        SettingsFolder() { folder.createDirectory(); }
        ~SettingsFolder() { folder.deleteRecursively(); }

        // Reads a value out of the given text by writing it into a throwaway SettingsFolder, so a
        // reference lookup never touches the folder under test; the throwaway folder is deleted
        // once the value has been returned.
        static juce::String valueIn (const juce::String& text, const juce::String& name)
        {
            SettingsFolder other;
            other.settings.replaceWithText (text);
            return other.value (name);
        }

        // Opens a fresh PropertiesFile on each call, so the result always reflects what is on disk
        // now; an absent name yields an empty string.
        juce::String value (const juce::String& name) const
        {
            juce::PropertiesFile::Options options;
            juce::PropertiesFile file (settings, options);
            return file.getValue (name);
        }
    };

    // What JUCE's wrapper writes, with a real saved sound.
    juce::String settingsText()
    {
        // Non-default values that the rescue test later reads back from the recovered state.
        OrlaventAudioProcessor processor;
        setPlain (processor, "effort", 0.83f);
        setPlain (processor, "character", 4.0f);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        juce::PropertiesFile::Options options;
        // Written in a folder of its own and deleted after reading, so only the text is returned
        // and no test folder is touched.
        const auto file = uniqueTemporaryFolder ("orlavent-settings-source").getChildFile ("x.settings");
        file.getParentDirectory().createDirectory();
        {
            juce::PropertiesFile properties (file, options);
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioDeviceRate", 48000.0);
            // Stored as nested XML, which the rescue test reads back with getXmlValue.
            properties.setValue ("audioSetup", &setup);
            properties.setValue ("shouldMuteInput", "0");
            properties.setValue ("filterState", blob.toBase64Encoding());
            properties.setValue ("windowX", 10);
            EXPECT_TRUE (properties.save());
        }
        const auto text = file.loadFileAsString();
        file.getParentDirectory().deleteRecursively();
        return text;
    }
}

TEST (SettingsRescue, AFileCutShortIsKeptAndItsSoundAndDeviceRecovered)
{
    const auto intact = settingsText();
    const auto lines = juce::StringArray::fromLines (intact);
    // The closing tag must sit second from the end, so the cut below removes only the last line of
    // the document.
    ASSERT_TRUE (lines[lines.size() - 2].contains ("</PROPERTIES>"));

    // Missing only its last line, as after a crash while JUCE wrote it.
    SettingsFolder folder;
    // With includeSubStringInResult false the closing tag and everything after it are dropped,
    // leaving an unterminated PROPERTIES element.
    const auto cut = intact.upToLastOccurrenceOf ("</PROPERTIES>", false, false);
    ASSERT_TRUE (folder.settings.replaceWithText (cut));

    const auto rescue = SettingsRescue::rescueIfUnreadable (folder.settings);
    EXPECT_EQ (rescue.outcome, SettingsRescue::Outcome::rescued);
    EXPECT_EQ (rescue.keptAs, folder.aside);
    // The aside copy holds exactly the damaged bytes, not a repaired version.
    EXPECT_EQ (folder.aside.loadFileAsString(), cut);

    // Expectations come from what JUCE itself reads out of the intact text rather than from
    // hard-coded strings.
    SettingsFolder reference;
    reference.settings.replaceWithText (intact);
    for (const auto* name : { "filterState", "shouldMuteInput", "windowX" })
        EXPECT_EQ (folder.value (name), reference.value (name)) << name;

    juce::PropertiesFile::Options options;
    juce::PropertiesFile rescued (folder.settings, options);
    const auto setup = rescued.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");

    // The sound in it is the one that was saved.
    juce::MemoryBlock blob;
    // fromBase64Encoding returns false on malformed text, so a garbled recovery fails here before
    // any bytes reach the processor.
    ASSERT_TRUE (blob.fromBase64Encoding (folder.value ("filterState")));
    OrlaventAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.83f);
    EXPECT_FLOAT_EQ (plainOf (processor, "character"), 4.0f);
}

TEST (SettingsRescue, ReadableMissingAndHopelessFiles)
{
    {
        SettingsFolder folder;
        EXPECT_EQ (SettingsRescue::rescueIfUnreadable (folder.settings).outcome, SettingsRescue::Outcome::nothingToDo);
        EXPECT_FALSE (folder.settings.exists());
    }
    {
        SettingsFolder folder;
        const auto intact = settingsText();
        folder.settings.replaceWithText (intact);
        EXPECT_EQ (SettingsRescue::rescueIfUnreadable (folder.settings).outcome, SettingsRescue::Outcome::nothingToDo);
        EXPECT_EQ (folder.settings.loadFileAsString(), intact);
        EXPECT_FALSE (folder.aside.exists());
    }
    {
        // Nothing to recover: the old bytes are kept, the new file is empty, and a
        // second damaged file does not replace the first one kept.
        SettingsFolder folder;
        const char garbage[] = "\xff\xfe\x00<P><d\"<?\"?>=";
        // Subtracting one drops the literal's terminating zero, so exactly the listed bytes are
        // written.
        folder.settings.replaceWithData (garbage, sizeof (garbage) - 1);
        // Occupies the usual aside name, forcing the rescue to pick another; two .unreadable files
        // afterwards show the older one was not overwritten.
        folder.aside.replaceWithText ("an older one");

        const auto rescue = SettingsRescue::rescueIfUnreadable (folder.settings);
        EXPECT_EQ (rescue.outcome, SettingsRescue::Outcome::rescued);
        EXPECT_EQ (folder.aside.loadFileAsString(), "an older one");
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles, "*.unreadable"), 2);
        // The name told is the name written.
        juce::MemoryBlock kept;
        // The file is located through keptAs rather than by name, so the reported name is the one
        // actually written.
        ASSERT_TRUE (rescue.keptAs.loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (garbage, sizeof (garbage) - 1)) << rescue.keptAs.getFullPathName();
        EXPECT_EQ (folder.value ("filterState"), "");
        // The empty file left by the rescue must itself read as valid.
        EXPECT_EQ (SettingsRescue::rescueIfUnreadable (folder.settings).outcome, SettingsRescue::Outcome::nothingToDo);
    }
}

TEST (SettingsRescue, ATooLargeFileIsKeptAndItsValuesRecoveredFromItsStart)
{
    // A whole settings file followed by 20 MB of spaces: too large to be read
    // whole, yet all it holds is within its first 16 MB.
    SettingsFolder folder;
    const auto intact = settingsText();
    {
        juce::FileOutputStream out (folder.settings);
        ASSERT_TRUE (out.openedOk());
        // No UTF-16 and no line-ending conversion, so the bytes written equal getNumBytesAsUTF8 of
        // the text, as the size check below requires.
        out.writeText (intact, false, false, nullptr);
        const std::string spaces (1024 * 1024, ' ');
        for (int i = 0; i < 20; ++i)
            out.write (spaces.data(), spaces.size());
    }

    const auto rescue = SettingsRescue::rescueIfUnreadable (folder.settings);
    EXPECT_EQ (rescue.outcome, SettingsRescue::Outcome::rescued);
    // The aside copy is the whole file: the text's bytes plus 20 × 1,048,576 = 20,971,520 spaces,
    // not just the part that was read.
    EXPECT_EQ (rescue.keptAs.getSize(), (juce::int64) intact.getNumBytesAsUTF8() + 20 * 1024 * 1024);

    SettingsFolder reference;
    reference.settings.replaceWithText (intact);
    for (const auto* name : { "filterState", "shouldMuteInput", "windowX" })
        EXPECT_EQ (folder.value (name), reference.value (name)) << name;
}

TEST (SettingsRescue, SavingWritesWhatJuceWouldAndKeepsTheOldFileOnFailure)
{
    SettingsFolder folder;
    const auto intact = settingsText();
    folder.settings.replaceWithText (intact);

    juce::PropertiesFile::Options options;
    // A negative delay turns off JUCE's automatic saving, so only the explicit
    // saveSettingsAtomically calls write the file.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties (folder.settings, options);
    properties.setValue ("windowX", 99);

    {
        // Room for a few bytes only: the write fails and the old file stays whole.
        const ScopedFileSizeLimit limit (64);
        const auto saved = saveSettingsAtomically (properties);
        EXPECT_TRUE (saved.failed());
        EXPECT_TRUE (saved.getErrorMessage().contains (folder.settings.getFullPathName())) << saved.getErrorMessage();
    }
    EXPECT_EQ (folder.settings.loadFileAsString(), intact);
    // A single file in the folder shows that no temporary file was left behind.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_FALSE (properties.needsToBeSaved());

    // The size limit ended with its scope, so the same pending change now saves.
    ASSERT_TRUE (saveSettingsAtomically (properties).wasOk());
    EXPECT_EQ (folder.value ("windowX"), "99");

    // A new user's settings folder does not exist yet.
    const auto fresh = folder.folder.getChildFile ("new home/.config/Orlavent.settings");
    juce::PropertiesFile first (fresh, options);
    first.setValue ("windowX", 5);
    EXPECT_TRUE (saveSettingsAtomically (first).wasOk());
    EXPECT_TRUE (fresh.existsAsFile());
    // Rewriting windowX kept every other value, including the nested audioSetup element checked
    // below.
    EXPECT_EQ (folder.value ("filterState"), SettingsFolder::valueIn (intact, "filterState"));
    juce::PropertiesFile reread (folder.settings, options);
    ASSERT_NE (reread.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (reread.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "JACK");
}
