/*
 * Checks the sound-management side: the order in which factory presets write parameters and what
 * they leave alone, how UserPresetStore maps typed names to files and lists and loads them, the
 * surprise roll's ranges and switch rates, the editor's preset bar, and replaceFileAtomically's
 * treatment of permissions and links. WriteRecorder records parameter IDs in the order the
 * processor reports changes. PresetBarFixture builds an editor over a temporary preset folder and
 * sends its reported problems into a list, so tests can assert which failures were announced;
 * open() rebuilds the editor to show what a fresh one displays. Failure cases use file size
 * limits, blocking files, FIFOs and links on disk.
 */
#include "EditorFixture.h"
#include "TestHelpers.h"
#include "sound/FactoryPresets.h"
#include "sound/SurpriseRoll.h"
#include "sound/UserPresetStore.h"
#include "files/SafeFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // Collects the ID of each parameter change in the order reported, casting the changed
    // parameter to RangedAudioParameter to read its ID; it listens from construction to
    // destruction, so it must not outlive the processor.
    struct WriteRecorder : juce::AudioProcessorListener
    {
        std::vector<juce::String> ids;
        juce::AudioProcessor& processor;

        explicit WriteRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~WriteRecorder() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID());
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    struct TemporaryFolder
    {
        // The folder is not created here, so listing can be checked not to create it; the
        // destructor removes whatever the test made.
        juce::File folder = uniqueTemporaryFolder ("orlavent-presets");
        ~TemporaryFolder() { folder.deleteRecursively(); }
    };

    void writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        // A fatal assertion in a helper returns only from the helper, so callers continue even if
        // the write failed.
        ASSERT_TRUE (file.replaceWithText (text));
    }
}

TEST (FactoryPresets, WriteOrderAndWhatTheyLeaveAlone)
{
    OrlaventAudioProcessor processor;
    setPlain (processor, "reverseAmount", 0.9f);
    setPlain (processor, "output", -5.0f);
    setPlain (processor, "mix", 0.3f);

    WriteRecorder recorder (processor);
    // Preset 14's writes, in order: output and mix first, and reverseGrain and microLoop twice
    // each.
    applyFactoryPreset (processor.parameters, 14);
    EXPECT_EQ (recorder.ids, (std::vector<juce::String> { "output", "mix", "reverseGrain", "glitch", "microLoop", "effort",
                                                           "motion", "space", "glue", "width", "reverseGrain", "microLoop",
                                                           "character", "focus" }));
    // Amount parameters are not written by a factory preset; output and mix are reset to 0 and 1.
    EXPECT_FLOAT_EQ (plainOf (processor, "reverseAmount"), 0.9f);
    EXPECT_EQ (plainOf (processor, "output"), 0.0f);
    EXPECT_EQ (plainOf (processor, "mix"), 1.0f);

    applyFactoryPreset (processor.parameters, 12);
    EXPECT_EQ (plainOf (processor, "microLoop"), 1.0f);
    applyFactoryPreset (processor.parameters, 6);
    EXPECT_EQ (plainOf (processor, "microLoop"), 0.0f);

    // Preset 1 puts every parameter except the Amount ones back at its default.
    applyFactoryPreset (processor.parameters, 1);
    for (const auto& spec : parameterTable)
    {
        if (! juce::String (spec.id).endsWith ("Amount"))
        {
            EXPECT_NEAR (plainOf (processor, spec.id), spec.defaultValue, 1e-6f) << spec.id;
        }
    }

    // Applying preset 15 and then preset 0 ends in exactly the state preset 1 left here.
    const auto before = processor.parameters.copyState().toXmlString();
    applyFactoryPreset (processor.parameters, 15);
    applyFactoryPreset (processor.parameters, 0);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

TEST (UserPresetStore, EveryNameRoundTripsExactlyInsideTheFolderAndNoTwoShareAFile)
{
    TemporaryFolder temp;
    const UserPresetStore store (temp.folder);
    OrlaventAudioProcessor processor;

    // Each Cyrillic letter is two UTF-8 bytes, so 120 of them make a 120-character, 240-byte name.
    const juce::String cyrillic120 = juce::String::repeatedString (juce::String::fromUTF8 ("\xd0\x96"), 120);   // 240 bytes
    // The names include path separators, a drive prefix, dot names, reserved characters, a tab,
    // and both "%41" and "A", which must not share a file.
    const juce::String typedNames[] = { "Night Bus", "../escape", "a/b", "ab", "back\\slash", "c:drive", "/", "?", "My Preset",
                                        "\"?*<>|", "100% wet", "%41", "A", ".hidden", "..", "tab\there", cyrillic120 };

    for (const auto& typed : typedNames)
    {
        const auto file = store.save (typed, processor.parameters.copyState());
        ASSERT_TRUE (file.existsAsFile()) << typed;
        EXPECT_EQ (file.getParentDirectory(), temp.folder) << typed;
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << typed;
        // The display name must round-trip exactly from the file name alone, without reading the
        // file.
        EXPECT_EQ (UserPresetStore::displayNameFor (file), typed);

        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PARAMETERS");
        EXPECT_EQ (xml->getStringAttribute ("userPresetName"), typed);
        // The file begins with an XML declaration, and its root is PARAMETERS carrying the typed
        // name.
        EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
    }

    // One file per name: none replaced another.
    EXPECT_EQ (store.listPresetFiles().size(), (int) std::size (typedNames));

    // Names that cannot be a file name are refused with the reason, and nothing is written.
    for (const auto& refused : { juce::String(), juce::String::repeatedString ("a", 300), cyrillic120 + juce::String::fromUTF8 ("\xd0\x96\xd0\x96") })
    {
        const auto check = UserPresetStore::checkName (refused);
        EXPECT_TRUE (check.failed()) << refused;
        EXPECT_TRUE (check.getErrorMessage().isNotEmpty());
        // A refused name makes save return a default File and write nothing, which the unchanged
        // count below confirms.
        EXPECT_EQ (store.save (refused, processor.parameters.copyState()), juce::File()) << refused;
    }
    EXPECT_EQ (store.listPresetFiles().size(), (int) std::size (typedNames));
}

TEST (UserPresetStore, DisplayNamesAndListing)
{
    TemporaryFolder temp;
    const UserPresetStore store (temp.folder);
    EXPECT_TRUE (store.listPresetFiles().isEmpty());
    EXPECT_FALSE (temp.folder.exists()) << "listing must create nothing";

    // Only the last ".ovpreset.xml" suffix is stripped, and "OVPRESET" in capitals still counts; a
    // .txt file and a folder named like a preset are not listed.
    writeFile (temp.folder.getChildFile ("Twice.ovpreset.ovpreset.xml"), "<PARAMETERS/>");
    writeFile (temp.folder.getChildFile ("Plain.OVPRESET.xml"), "<PARAMETERS/>");
    writeFile (temp.folder.getChildFile ("notes.txt"), "hello");
    temp.folder.getChildFile ("Folder.ovpreset.xml").createDirectory();

    juce::StringArray names;
    for (const auto& file : store.listPresetFiles())
        names.add (UserPresetStore::displayNameFor (file));
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "Plain", "Twice.ovpreset" }));
}

TEST (UserPresetStore, LoadingAcceptsOnlyOrlaventPresets)
{
    TemporaryFolder temp;
    OrlaventAudioProcessor processor;
    setPlain (processor, "mix", 0.4f);
    setPlain (processor, "space", 0.9f);

    const auto file = temp.folder.getChildFile ("x.ovpreset.xml");
    struct Case { const char* text; UserPresetStore::LoadResult result; };
    const Case rejected[] = {
        { "not xml at all <", UserPresetStore::LoadResult::unreadable },
        { "<parameters><PARAM id=\"space\" value=\"0.1\"/></parameters>", UserPresetStore::LoadResult::notAPreset },
        { "<OTHER><PARAM id=\"space\" value=\"0.1\"/></OTHER>", UserPresetStore::LoadResult::notAPreset },
    };

    const auto before = processor.parameters.copyState().toXmlString();
    for (const auto& c : rejected)
    {
        writeFile (file, c.text);
        EXPECT_EQ (UserPresetStore::load (file, processor.parameters), c.result) << c.text;
        // A rejected file leaves the parameter state unchanged.
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
    }
    EXPECT_EQ (UserPresetStore::load (temp.folder.getChildFile ("missing.ovpreset.xml"), processor.parameters),
               UserPresetStore::LoadResult::unreadable);

    // effort has a value, space has a PARAM without one, and mix has no PARAM at all.
    writeFile (file, "<PARAMETERS userPresetName=\"x\"><PARAM id=\"effort\" value=\"0.7\"/><PARAM id=\"space\"/></PARAMETERS>");
    EXPECT_EQ (UserPresetStore::load (file, processor.parameters), UserPresetStore::LoadResult::loaded);
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.7f);
    EXPECT_FLOAT_EQ (plainOf (processor, "space"), 0.28f);   // child without a value: the default
    EXPECT_FLOAT_EQ (plainOf (processor, "mix"), 0.4f);      // no child: kept

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // The XML inside the state blob is read by skipping its first 8 bytes and its last byte,
    // showing that the loaded preset's name travels with the saved state.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) blob.getData() + 8, (int) blob.getSize() - 9).contains ("userPresetName=\"x\""));
}

TEST (SurpriseRoll, StaysInBoundsAndSwitchesAtTheirRates)
{
    OrlaventAudioProcessor processor;
    setPlain (processor, "output", 4.0f);
    setPlain (processor, "mix", 0.5f);

    constexpr int rolls = 4000;
    int reverseOn = 0, glitchOn = 0, microOn = 0;
    bool motionNearZero = false;
    // A fixed seed makes the 4000 rolls repeatable.
    juce::Random random (2024);

    for (int i = 0; i < rolls; ++i)
    {
        // Captured before each roll, so the amounts of switches left off can be shown unchanged.
        const auto amountsBefore = std::array<float, 3> { plainOf (processor, "reverseAmount"),
                                                          plainOf (processor, "glitchAmount"), plainOf (processor, "microAmount") };
        rollSurprise (processor.parameters, random);

        const auto effort = plainOf (processor, "effort"), width = plainOf (processor, "width"), glue = plainOf (processor, "glue");
        ASSERT_GE (effort, 0.24f - 1e-3f);
        ASSERT_LE (effort, 0.82f + 1e-6f);
        ASSERT_GE (width, 0.88f - 1e-3f);
        ASSERT_LE (width, 1.60f + 1e-6f);
        ASSERT_GE (glue, 0.18f - 1e-3f);
        ASSERT_LE (glue, 0.80f + 1e-6f);
        ASSERT_LE (plainOf (processor, "motion"), 0.85f + 1e-6f);
        ASSERT_LE (plainOf (processor, "space"), 0.70f + 1e-6f);
        // Over the run, motion must reach near zero at least once.
        motionNearZero |= plainOf (processor, "motion") < 0.01f;

        const bool switches[] { plainOf (processor, "reverseGrain") > 0.5f, plainOf (processor, "glitch") > 0.5f,
                                plainOf (processor, "microLoop") > 0.5f };
        const char* amounts[] { "reverseAmount", "glitchAmount", "microAmount" };
        // The ranges in which an amount may land when its switch is on, in the same order as the
        // switches and amounts above.
        const float ranges[3][2] { { 0.10f, 0.32f }, { 0.12f, 0.46f }, { 0.10f, 0.38f } };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto amount = plainOf (processor, amounts[k]);
            if (switches[k])
            {
                // Stored values snap to the 0.001 grid, so the open upper end can be reached.
                ASSERT_GE (amount, ranges[k][0] - 1e-3f);
                ASSERT_LE (amount, ranges[k][1] + 1e-6f);
            }
            else
            {
                ASSERT_NEAR (amount, amountsBefore[k], 1e-6f) << amounts[k];
            }
        }
        reverseOn += switches[0];
        glitchOn += switches[1];
        microOn += switches[2];
    }

    // Over 4000 rolls the standard deviation of a rate near 0.3 is about √(0.3·0.7/4000) ≈ 0.0072,
    // so ±0.025 is roughly 3.4 of them.
    EXPECT_NEAR (reverseOn / (double) rolls, 0.24, 0.025);
    EXPECT_NEAR (glitchOn / (double) rolls, 0.30, 0.025);
    EXPECT_NEAR (microOn / (double) rolls, 0.28, 0.025);
    EXPECT_TRUE (motionNearZero);
    // The surprise roll leaves output and mix exactly as they were.
    EXPECT_EQ (plainOf (processor, "output"), 4.0f);
    EXPECT_EQ (plainOf (processor, "mix"), 0.5f);
}

namespace
{
    struct PresetBarFixture : ::testing::Test
    {
        TemporaryFolder temp;
        OrlaventAudioProcessor processor;
        std::unique_ptr<OrlaventAudioProcessorEditor> editor;
        juce::StringArray problems;

        void open()
        {
            editor = std::make_unique<OrlaventAudioProcessorEditor> (processor, temp.folder);
            // Problems are recorded by title instead of being shown, and the list is a fixture
            // member, so it keeps titles across editors rebuilt with open().
            view().showProblem = [this] (const juce::String& title, const juce::String&) { problems.add (title); };
        }

        void SetUp() override { open(); }
        // The editor goes before the processor it refers to.
        void TearDown() override { editor.reset(); }

        EditorTestView view() const { return EditorTestView (*editor); }

        // Counts separator items in the preset box's menu; one appears only once user presets
        // follow the factory ones.
        int separators() const
        {
            int count = 0;
            for (juce::PopupMenu::MenuItemIterator it (*view().presetBox.getRootMenu()); it.next();)
                count += it.getItem().isSeparator ? 1 : 0;
            return count;
        }
    };
}

TEST_F (PresetBarFixture, FactoryListWrapsAndAppliesOnStep)
{
    // Fourteen factory entries and no separator while no user preset exists.
    EXPECT_EQ (view().presetBox.getNumItems(), 14);
    EXPECT_EQ (separators(), 0);
    EXPECT_EQ (view().presetBox.getText(), "Default Blessing");

    // Previous from the first entry wraps to the last one.
    view().prevPresetButton.onClick();
    EXPECT_EQ (view().presetBox.getText(), "Ghost Machine");
    EXPECT_EQ (plainOf (processor, "character"), 5.0f);   // applied at once

    view().nextPresetButton.onClick();
    EXPECT_EQ (view().presetBox.getText(), "Default Blessing");
    EXPECT_EQ (plainOf (processor, "reverseGrain"), 0.0f);
}

TEST_F (PresetBarFixture, TheHostsProgramAndThePresetBarFollowEachOther)
{
    // Item IDs are program index plus one: ID 4 is program 3, and program 9 is shown as ID 10.
    view().presetBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    processor.setCurrentProgram (9);   // a host's preset menu
    // Calling the timer directly runs the poll that notices a program change made by the host,
    // with no message loop.
    editor->timerCallback();
    EXPECT_EQ (view().presetBox.getSelectedId(), 10);
    EXPECT_EQ (view().presetBox.getText(), factoryPresets[9].name);

    // An editor opened later shows the current program.
    editor.reset();
    open();
    EXPECT_EQ (view().presetBox.getText(), factoryPresets[9].name);
}

TEST_F (PresetBarFixture, TheSaveDialogTakesTypingInItsNameField)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->showSavePresetDialog();

    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("presetName");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    // The fallback name starts highlighted, so typed text replaces it.
    EXPECT_EQ (field->getHighlightedText(), UserPresetStore::fallbackName);

    // Leaving modal state and removing the editor from the desktop leave no dialog behind for
    // later tests.
    dialog->exitModalState (0);
    editor->removeFromDesktop();
}

TEST_F (PresetBarFixture, SavingListsTheTrimmedNameWithoutReapplying)
{
    setPlain (processor, "effort", 0.66f);
    // Result 1 means confirmed; the name is trimmed for both the file and the bar.
    editor->handleSaveResult (1, "  Night Bus  ");

    const auto file = temp.folder.getChildFile ("Night Bus.ovpreset.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (view().presetBox.getText(), "Night Bus");
    // The first user preset adds a separator and a fifteenth item; effort keeps the value it had,
    // so saving does not reapply the preset.
    EXPECT_EQ (separators(), 1);
    EXPECT_EQ (view().presetBox.getNumItems(), 15);
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.66f);

    // A cancelled dialog and a whitespace-only name both add nothing.
    editor->handleSaveResult (0, "Cancelled");
    editor->handleSaveResult (1, "   ");
    EXPECT_EQ (view().presetBox.getNumItems(), 15);

    // The bar shows the name as typed.
    editor->handleSaveResult (1, "Odd?Name");
    EXPECT_EQ (view().presetBox.getText(), "Odd?Name");
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (PresetBarFixture, ANameInUseIsReplacedOnlyWhenTheAnswerIsYesAndARefusedNameSaysWhy)
{
    juce::StringArray asked;
    std::function<void()> answerYes;
    // The replace question is captured instead of shown, keeping the replace action to be run
    // later as the answer yes.
    view().askToReplace = [&] (const juce::String& name, std::function<void()> replace)
    {
        asked.add (name);
        answerYes = std::move (replace);
    };

    setPlain (processor, "effort", 0.2f);
    editor->handleSaveResult (1, "Night Bus");
    EXPECT_TRUE (asked.isEmpty());
    const auto file = temp.folder.getChildFile ("Night Bus.ovpreset.xml");
    const auto first = file.loadFileAsString();

    // The same name again: asked, and nothing written until the answer.
    setPlain (processor, "effort", 0.9f);
    editor->handleSaveResult (1, "Night Bus");
    EXPECT_EQ (asked, juce::StringArray ("Night Bus"));
    EXPECT_EQ (file.loadFileAsString(), first);

    ASSERT_TRUE (answerYes);
    answerYes();
    EXPECT_NE (file.loadFileAsString(), first);
    EXPECT_EQ (view().presetBox.getText(), "Night Bus");
    // Replacing writes over the same file instead of adding another.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A name no file can hold: refused, and why.
    editor->handleSaveResult (1, juce::String::repeatedString ("x", 300));
    // The title reported when a name is refused.
    EXPECT_EQ (problems, juce::StringArray ("Preset not saved"));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (view().presetBox.getText(), "Night Bus");
}

TEST_F (PresetBarFixture, AUserPresetNamedLikeAFactoryOneWinsAndLoads)
{
    setPlain (processor, "effort", 0.11f);
    editor->handleSaveResult (1, "Warm Glue");
    // 1000 is the first user preset's ID, kept apart from the factory IDs starting at 1.
    EXPECT_EQ (view().presetBox.getSelectedId(), 1000);

    setPlain (processor, "effort", 0.9f);
    view().presetBox.setSelectedId (6, juce::sendNotificationSync);
    // ID 6 is still the factory preset of that name, which sets effort to 0.52; ID 1000 loads the
    // user copy.
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.52f);
    view().presetBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.11f);
}

TEST_F (PresetBarFixture, FailuresAreReportedAndChangeNothing)
{
    writeFile (temp.folder.getChildFile ("Broken.ovpreset.xml"), "<<< not a preset");
    // Rescans the folder so the broken file appears as a user entry with ID 1000.
    editor->refreshPresetList ({});
    setPlain (processor, "space", 0.77f);

    view().presetBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainOf (processor, "space"), 0.77f);
    EXPECT_EQ (problems, juce::StringArray ("Preset not loaded"));

    // A folder that cannot exist: its place is taken by a file.
    temp.folder.deleteRecursively();
    // A plain file now sits at the folder's path, so no preset folder can be created there.
    writeFile (temp.folder.getParentDirectory().getChildFile (temp.folder.getFileName()), "in the way");
    editor.reset();
    open();
    editor->handleSaveResult (1, "Nowhere");
    EXPECT_EQ (problems, juce::StringArray ({ "Preset not loaded", "Preset not saved" }));
    // The rebuilt editor lists no user presets and the failed save adds none.
    EXPECT_EQ (view().presetBox.getNumItems(), 14);
    // Removes the blocking file, since TemporaryFolder's destructor deletes a folder.
    temp.folder.deleteFile();
}

TEST_F (PresetBarFixture, SaveDialogOutlivingItsEditorDoesNothing)
{
    // A handler used while its editor lives saves normally.
    auto whileOpen = editor->makeSaveResultHandler();
    whileOpen (1, "While Open");
    EXPECT_TRUE (temp.folder.getChildFile ("While Open.ovpreset.xml").existsAsFile());

    auto afterClose = editor->makeSaveResultHandler();
    editor.reset();
    // Once the editor is gone the handler writes nothing.
    afterClose (1, "After Close");
    EXPECT_FALSE (temp.folder.getChildFile ("After Close.ovpreset.xml").existsAsFile());
}

TEST (UserPresetStore, BrokenNestingIsRefusedQuickly)
{
    // Found by fuzzing: tags opened inside tags kept JUCE's XML parser busy for
    // many seconds. Such a file is refused before parsing.
    TemporaryFolder temp;
    OrlaventAudioProcessor processor;
    const auto before = processor.parameters.copyState().toXmlString();
    const auto file = temp.folder.getChildFile ("hang.ovpreset.xml");
    const char bytes[] = "<AMEATRPEZS><PARAS><PARA<OTid=\x22" "eff<?xml version=\x22" "1.0\x22 encoding=\x22UTF-8\x22?>\x0d?xml verison=\x22" "1.0\x22 encoding=\x22UTF-ort\x22 valte=\x22" "1\x22/></M8\x22?>\x0d\x0a";
    temp.folder.createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (UserPresetStore::load (file, processor.parameters), UserPresetStore::LoadResult::unreadable);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);   // a hang guard, not a speed measure
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);

    // Ordinary files still load.
    writeFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS userPresetName=\"a > b\">\r\n"
                     "  <PARAM id=\"effort\" value=\"0.5\"/>\r\n</PARAMETERS>\r\n");
    EXPECT_EQ (UserPresetStore::load (file, processor.parameters), UserPresetStore::LoadResult::loaded);
}

TEST_F (PresetBarFixture, ASaveThatCannotBeWrittenKeepsTheOldPresetAndSaysSo)
{
    // Answers yes at once, so the second save replaces the file immediately.
    view().askToReplace = [] (const juce::String&, std::function<void()> replace) { replace(); };
    setPlain (processor, "space", 0.9f);
    editor->handleSaveResult (1, "Big Room");
    const auto file = temp.folder.getChildFile ("Big Room.ovpreset.xml");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    setPlain (processor, "space", 0.1f);
    {
        // Room for a few bytes only: the disk fills up during the write.
        ScopedFileSizeLimit fullDisk (64);
        editor->handleSaveResult (1, "Big Room");
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Ignoring hidden files, one entry remains; the second count shows that no dot-named file was
    // left either.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);   // no temporary file left
    EXPECT_EQ (problems, juce::StringArray ("Preset not saved"));

    // With room again the same save goes through.
    editor->handleSaveResult (1, "Big Room");
    // Loading the file confirms the replaced preset is whole and carries the new space value.
    EXPECT_EQ (UserPresetStore::load (file, processor.parameters), UserPresetStore::LoadResult::loaded);
    EXPECT_FLOAT_EQ (plainOf (processor, "space"), 0.1f);
}

TEST (UserPresetStore, OnlySmallRegularFilesAreRead)
{
    TemporaryFolder temp;
    temp.folder.createDirectory();
    OrlaventAudioProcessor processor;
    setPlain (processor, "glue", 0.3f);
    const auto before = processor.parameters.copyState().toXmlString();

    const auto fifo = temp.folder.getChildFile ("fifo.ovpreset.xml");
    // Reading a FIFO with no writer would block, a link to /dev/zero never ends, a folder is not a
    // file, and the 2 MB file is over the bound.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeros = temp.folder.getChildFile ("zeros.ovpreset.xml");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeros, true));
    const auto folder = temp.folder.getChildFile ("folder.ovpreset.xml");
    ASSERT_TRUE (folder.createDirectory());
    const auto huge = temp.folder.getChildFile ("huge.ovpreset.xml");
    {
        juce::FileOutputStream out (huge);
        out << "<PARAMETERS><!-- " << juce::String::repeatedString ("x", 2 * 1024 * 1024) << " --></PARAMETERS>";   // 2 MB
    }

    for (const auto& file : { fifo, zeros, folder, huge })
    {
        EXPECT_EQ (UserPresetStore::load (file, processor.parameters), UserPresetStore::LoadResult::unreadable) << file.getFileName();
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
    }

    // Just under the bound is still a preset.
    {
        juce::FileOutputStream out (huge);
        // Rewinding and truncating overwrite the 2 MB file in place.
        out.setPosition (0);
        out.truncate();
        // The markup around the comment is 64 bytes, so the file is maxSoundFileBytes − 36 bytes,
        // just under the bound.
        out << "<PARAMETERS><PARAM id=\"glue\" value=\"0.7\"/><!-- " << juce::String::repeatedString ("x", (int) maxSoundFileBytes - 100) << " --></PARAMETERS>";
    }
    EXPECT_EQ (UserPresetStore::load (huge, processor.parameters), UserPresetStore::LoadResult::loaded);
    EXPECT_FLOAT_EQ (plainOf (processor, "glue"), 0.7f);
}

TEST (SafeFile, AReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    TemporaryFolder temp;
    temp.folder.createDirectory();
    const auto write = [] (const juce::File& file, const char* text) { return replaceFileAtomically (file, text, std::strlen (text)); };
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        // Keeps the permission bits, including setuid, setgid and sticky, and drops the file-type
        // bits.
        return info.st_mode & 07777;
    };

    const auto file = temp.folder.getChildFile ("private.ovpreset.xml");
    ASSERT_TRUE (write (file, "old").wasOk());
    // 0600 differs from the usual default mode, so keeping it shows the replacement copied the
    // mode over.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (write (file, "new").wasOk());
    EXPECT_EQ (file.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (file), 0600u);

    // A link, and a link to a link, in another folder: written through, both stay links.
    const auto elsewhere = temp.folder.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto real = elsewhere.getChildFile ("real.xml");
    ASSERT_TRUE (write (real, "old").wasOk());
    const auto link = temp.folder.getChildFile ("link.xml"), linkToLink = temp.folder.getChildFile ("link2.xml");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    ASSERT_TRUE (link.createSymbolicLink (linkToLink, true));
    // The write goes through link2, then link, to real.xml in another folder, and both links must
    // remain links.
    ASSERT_TRUE (write (linkToLink, "through").wasOk());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (linkToLink.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "through");
    // Only real.xml remains in that folder, so no temporary file was left beside the target.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles), 1);
}
