/*
 * Tests how the processor saves and restores its parameter state, and how the same text reader
 * handles user preset files. A state blob is an 8-byte header (a magic value, then a little-endian
 * length), UTF-8 XML text and a closing zero byte. The helpers in the first anonymous namespace
 * build blobs by hand with any magic and any length field, so a test can give the restore path
 * headers that disagree with their text. Most tests save the whole parameter tree as XML before a
 * restore and compare it afterwards, so a refused blob that still changed anything is caught. The
 * second namespace adds UTF-16 and raw-byte builders, a hang guard and a fixture that reads one
 * text both as host state and as a preset file.
 */
#include "TestHelpers.h"
#include "files/StateText.h"
#include "sound/UserPresetStore.h"

#include <chrono>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    juce::MemoryBlock blobOf (OrlaventAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        // Skips the 8 header bytes and drops the closing zero byte, so a blob of 100 bytes yields
        // 91 bytes of text.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    // A blob in the state format around any text, with the length field given.
    juce::MemoryBlock blobAround (const juce::String& text, int lengthField, juce::uint32 magic = 0x21324356)
    {
        // MemoryOutputStream writes ints little-endian, which is the byte order the first test
        // reads the length field back in.
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (lengthField);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String stateXml (const OrlaventAudioProcessor& processor)
    {
        // copyState is not const, hence the cast. Comparing the serialised tree catches a change
        // to any parameter or root property.
        return const_cast<OrlaventAudioProcessor&> (processor).parameters.copyState().toXmlString();
    }

    void restore (OrlaventAudioProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
}

TEST (State, FreshBlobHasTheDocumentedLayout)
{
    OrlaventAudioProcessor processor;
    const auto blob = blobOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    // The blob needs more than the 9 bytes of header and terminator to hold any text at all.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text bytes and not the closing zero, hence size minus 9.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    // The saved text must be a single line, so the declaration and the root are joined by one
    // space.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS hostProgram=\"0\">"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The ids are in alphabetical order, and each child must match this order position by
    // position.
    const juce::StringArray idOrder { "character", "effort", "focus", "glitch", "glitchAmount", "glue", "microAmount",
                                      "microLoop", "mix", "motion", "output", "reverseAmount", "reverseGrain", "space", "width" };
    ASSERT_EQ (xml->getNumChildElements(), 15);

    for (int i = 0; i < 15; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), idOrder[i]);
        EXPECT_NEAR (child->getDoubleAttribute ("value"), findParameterSpec (idOrder[i])->defaultValue, 1e-6);
    }
}

TEST (State, TheHostSeesEverySwitchAndChoiceAtItsExactValueAfterARestore)
{
    // A host may leave a switch or a choice between its steps; the restored
    // state must then reach the host as the exact value it holds.
    OrlaventAudioProcessor saved;
    // Sets a non-default choice value before saving, so restoring it cannot match the target's
    // value by chance.
    setPlain (saved, "character", 2.0f);
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);

    struct Case { const char* id; float hostValue; };
    const Case cases[] = { { "glitch", 0.48f }, { "reverseGrain", 0.25f }, { "microLoop", 0.3f },
                           { "character", 0.47f }, { "focus", 0.2f }, { "effort", 0.8004f } };

    OrlaventAudioProcessor processor;
    // Puts each switch or choice at a normalised value between its steps before the restore. The
    // check below then shows that the restore overwrote that value.
    for (const auto& c : cases)
        processor.parameters.getParameter (c.id)->setValueNotifyingHost (c.hostValue);
    restore (processor, blob);

    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // Exact float equality: the host must see the snapped normalised value, not a value close
        // to it.
        EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (plainOf (saved, c.id))) << c.id;
    }
}

TEST (State, TheHostsProgramTravelsWithTheState)
{
    OrlaventAudioProcessor source;
    source.setCurrentProgram (8);
    const auto blob = blobOf (source);

    OrlaventAudioProcessor target;
    target.setCurrentProgram (3);
    restore (target, blob);
    EXPECT_EQ (target.getCurrentProgram(), 8);

    // A state saved before the program was kept, or with one out of range or not a number, leaves it as it is.
    for (const auto* attribute : { "", " hostProgram=\"99\"", " hostProgram=\"-4\"", " hostProgram=\"3x\"", " hostProgram=\"4294967299\"" })
    {
        // The length field of 200 exceeds these short texts; the reader accepts that, as the test
        // with 100000 also shows.
        restore (target, blobAround (juce::String ("<PARAMETERS") + attribute + "><PARAM id=\"effort\" value=\"0.5\"/></PARAMETERS>", 200));
        EXPECT_EQ (target.getCurrentProgram(), 8) << attribute;
        // The parameters in each of these texts are still applied, even though the program
        // attribute is ignored.
        EXPECT_FLOAT_EQ (plainOf (target, "effort"), 0.5f) << attribute;
    }
}

TEST (State, BadBlobsLeaveEveryParameterUnchanged)
{
    OrlaventAudioProcessor reference;
    // A reference state with a changed effort, so a bad blob that was wrongly accepted would move
    // effort to 0.9.
    setPlain (reference, "effort", 0.9f);
    const auto goodText = xmlTextOf (blobOf (reference));

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "empty", {} },
        { "magic and length only", juce::MemoryBlock (blobAround (goodText, goodText.getNumBytesAsUTF8()).getData(), 8) },
        { "wrong magic", blobAround (goodText, goodText.getNumBytesAsUTF8(), 0x12345678) },
        { "zero length", blobAround (goodText, 0) },
        { "negative length", blobAround (goodText, -5) },
        { "not xml", blobAround ("this is not xml at all", 22) },
        { "foreign root", blobAround ("<OTHER><PARAM id=\"effort\" value=\"0.9\"/></OTHER>", 46) },
        { "garbage", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12) },
    };

    for (const auto& c : cases)
    {
        OrlaventAudioProcessor processor;
        // Each case starts from a fresh processor with a non-default space value, so a reset to
        // defaults would also show up as a change.
        setPlain (processor, "space", 0.66f);
        const auto before = stateXml (processor);
        restore (processor, c.blob);
        EXPECT_EQ (stateXml (processor), before) << c.what;
    }
}

TEST (State, AcceptsLowerCaseRootAndReadsOnlyTheGivenBytes)
{
    {
        OrlaventAudioProcessor processor;
        const juce::String text ("<parameters><PARAM id=\"effort\" value=\"0.75\"/></parameters>");
        // Restores a lower-case root, which the reader accepts as the parameter tree.
        restore (processor, blobAround (text, text.getNumBytesAsUTF8()));
        EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.75f);

        // Presets are saved with the tree's own root and read back only as PARAMETERS.
        EXPECT_EQ (processor.parameters.copyState().getType().toString(), "PARAMETERS");
        const auto folder = uniqueTemporaryFolder ("orlavent-root-case");
        // Saves the tree in a fresh folder, then changes effort so that the load below has to
        // restore 0.75.
        const auto saved = UserPresetStore (folder).save ("After", processor.parameters.copyState());
        setPlain (processor, "effort", 0.1f);
        EXPECT_EQ (UserPresetStore::load (saved, processor.parameters), UserPresetStore::LoadResult::loaded);
        EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.75f);
        folder.deleteRecursively();
    }
    {
        OrlaventAudioProcessor processor;
        const juce::String text ("<PARAMETERS><PARAM id=\"glue\" value=\"0.11\"/></PARAMETERS>");
        // The length field is far larger than the blob; the restore still reads the text and stops
        // where the bytes end.
        restore (processor, blobAround (text, 100000));
        EXPECT_FLOAT_EQ (plainOf (processor, "glue"), 0.11f);
    }
}

TEST (State, PartialTreesKeepOrDefaultTheMissingValues)
{
    OrlaventAudioProcessor processor;
    setPlain (processor, "mix", 0.4f);
    setPlain (processor, "effort", 0.1f);

    const juce::String withoutMix ("<PARAMETERS><PARAM id=\"effort\" value=\"0.8\"/><PARAM id=\"bogus\" value=\"3\"/></PARAMETERS>");
    // The unknown id "bogus" is ignored, and mix keeps its current 0.4 because the text does not
    // mention it.
    restore (processor, blobAround (withoutMix, withoutMix.getNumBytesAsUTF8()));
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.8f);
    EXPECT_FLOAT_EQ (plainOf (processor, "mix"), 0.4f);

    const juce::String mixWithoutValue ("<PARAMETERS><PARAM id=\"mix\"/></PARAMETERS>");
    restore (processor, blobAround (mixWithoutValue, mixWithoutValue.getNumBytesAsUTF8()));
    // A PARAM with no value attribute resets mix to 1.0, the value this test expects as its
    // default, rather than keeping 0.4.
    EXPECT_FLOAT_EQ (plainOf (processor, "mix"), 1.0f);
}

TEST (State, ExtraRootPropertiesSurviveSaveAndRestore)
{
    OrlaventAudioProcessor processor;
    const juce::String text ("<PARAMETERS userPresetName=\"Night Bus\"><PARAM id=\"width\" value=\"0.5\"/></PARAMETERS>");
    restore (processor, blobAround (text, text.getNumBytesAsUTF8()));

    // Saves again after the restore, so the check covers both reading the extra root attribute and
    // writing it back out.
    const auto xml = juce::parseXML (xmlTextOf (blobOf (processor)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("userPresetName"), "Night Bus");
    EXPECT_FLOAT_EQ (plainOf (processor, "width"), 0.5f);
}

TEST (State, ValuesThatAreNoNumbersTakeTheDefaultAndHugeOnesAreLimited)
{
    OrlaventAudioProcessor processor;
    setPlain (processor, "width", 0.3f);
    const juce::String text ("<PARAMETERS><PARAM id=\"width\" value=\"nan\"/><PARAM id=\"output\" value=\"-inf\"/>"
                             "<PARAM id=\"effort\" value=\"1e38\"/></PARAMETERS>");
    restore (processor, blobAround (text, text.getNumBytesAsUTF8()));

    // A "nan" value gives width 1.18, the value this test expects as its default, rather than
    // keeping the earlier 0.3.
    EXPECT_FLOAT_EQ (plainOf (processor, "width"), 1.18f);
    EXPECT_FLOAT_EQ (plainOf (processor, "output"), 0.0f);
    // The value 1e38 ends up at 1.0 for effort, so out-of-range values are limited to the
    // parameter's range.
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 1.0f);
    // Checks every parameter in the table, not just the three set, so no non-finite value leaks
    // into any of them.
    for (const auto& spec : parameterTable)
        EXPECT_TRUE (std::isfinite (plainOf (processor, spec.id))) << spec.id;
}

TEST (State, TextThatIsNotUtf8IsRefused)
{
    // Found by fuzzing: a multi-byte character cut short at the end of a quoted
    // value sent the XML parser one byte past the end of the text.
    OrlaventAudioProcessor processor;
    setPlain (processor, "glue", 0.9f);
    const auto before = stateXml (processor);

    // The text ends on 0xe2, the lead byte of a three-byte UTF-8 sequence, with no continuation
    // bytes after it.
    const char cut[] = "<PARAMETERS><PARAM id=\"glue\" value=\"\xe2";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length covers only the text, and no closing zero byte is written, so the cut character
    // is the last byte of the blob.
    out.writeInt ((int) sizeof (cut) - 1);
    out.write (cut, sizeof (cut) - 1);
    restore (processor, out.getMemoryBlock());
    EXPECT_EQ (stateXml (processor), before);

    // A UTF-16 byte-order mark (ff fe) in front of 8-bit text: the 15 bytes are the 2 mark bytes
    // plus 13 characters.
    EXPECT_EQ (parseXmlText ("\xff\xfe<PARAMETERS/>", 15), nullptr);
    EXPECT_EQ (parseXmlText ("<PARAMETERS a=\"\xea\xea\xea\"/>", 21), nullptr);   // malformed continuation bytes
    // c3 a9 is a complete two-byte sequence, so this 20-byte text parses.
    EXPECT_NE (parseXmlText ("<PARAMETERS a=\"\xc3\xa9\"/>", 20), nullptr);       // a real two-byte character
    EXPECT_NE (parseXmlText ("<PARAMETERS/>", 13), nullptr);
}

namespace
{
    juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

    juce::MemoryBlock utf16Of (const juce::String& text, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        // Stored as ff fe; for big-endian the two bytes are swapped after the loop, giving fe ff.
        out.writeShort ((short) 0xfeff);   // written little-endian: ff fe
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            // Each character is written as one 16-bit unit. The texts passed here are ASCII, so
            // each one fits.
            const auto c = (juce::uint16) p.getAndAdvance();
            out.writeShort ((short) (bigEndian ? juce::ByteOrder::swap (c) : c));
        }
        auto block = out.getMemoryBlock();
        if (bigEndian)
            std::swap (block[0], block[1]);
        return block;
    }

    juce::MemoryBlock blobAround (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // This length field also counts the closing zero byte, one more than a saved state's
        // field. The reader accepts a field larger than the text.
        out.writeInt ((int) text.getSize() + 1);
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Runs a read on another thread; a read that does not return within a
    // generous bound is a hang, and the stuck thread leaves no way to go on.
    template <typename Read>
    void withinHangGuard (const std::string& what, Read&& read)
    {
        // Launched with std::launch::async, so the read runs on its own thread and the wait below
        // can time out.
        auto done = std::async (std::launch::async, std::forward<Read> (read));
        if (done.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "reading hangs: " << what;
            std::fflush (nullptr);
            // Ends the process at once, because the future's destructor would block until the
            // stuck thread returned.
            std::_Exit (1);
        }
        // get() rethrows any exception thrown inside the read on this thread.
        done.get();
    }

    // Reads text both as the state a host restores and as a user preset file.
    struct TextReadThroughBothPaths
    {
        OrlaventAudioProcessor processor;
        // Each fixture gets its own temporary folder; the constructor creates it and the
        // destructor removes it.
        juce::File folder = uniqueTemporaryFolder ("orlavent-state-text");

        TextReadThroughBothPaths() { folder.createDirectory(); }
        ~TextReadThroughBothPaths() { folder.deleteRecursively(); }

        juce::String restoreAsState (const juce::MemoryBlock& text)
        {
            const auto blob = blobAround (text);
            restore (processor, blob);
            return stateXml (processor);
        }

        UserPresetStore::LoadResult loadAsPreset (const juce::MemoryBlock& text)
        {
            // The preset file is rewritten under the same name on each call, so only the latest
            // text is read.
            const auto file = folder.getChildFile ("x.ovpreset.xml");
            EXPECT_TRUE (file.replaceWithData (text.getData(), text.getSize()));
            // Loads into the same processor as restoreAsState, so a change from either path shows
            // up in stateXml.
            return UserPresetStore::load (file, processor.parameters);
        }
    };
}

TEST (StateText, HostileTextIsRefusedWithinBoundsByStateAndPreset)
{
    const auto repeat = [] (const std::string& piece, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };

    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "quote inside a tag", "<P><d\"<?\"?>=" },
        { "processing instruction cut into elements (fuzzing)",
          "<?xml version=\"1>0\" encoding=\"UTF-8\"?> <parameters><PARAMi admeters><PARAMalue=\"3\"/><?> AM id=\"efforon=\"1><PARAMalue=\"3\"/><?> AM id=\"eeters><PA/></parameters>" },
        { "tags opened inside tags (fuzzing)",
          "<AMEATRPEZS><PARAS><PARA<OTid=\"eff<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r?xml verison=\"1.0\" encoding=\"UTF-ort\" valte=\"1\"/></M8\"?>\r\n" },
        { "multi-byte character cut short (fuzzing)", "<PARAMETERS><PARAM id=\"glue\" value=\"\xe2" },
        { "malformed continuation bytes", "<PARAMETERS a=\"\xea\xea\xea\"/>" },
        { "deep nesting", repeat ("<PARAMETERS>", 200000) + repeat ("</PARAMETERS>", 200000) },
        { "a million elements", "<PARAMETERS>" + repeat ("<PARAM/>", 1000000) + "</PARAMETERS>" },
        { "many attributes", "<PARAMETERS" + repeat (" a=\"1\"", 100000) + "/>" },
        { "unterminated tag", "<PARAMETERS><PARAM id=\"effort\" value=\"0.5\"" },
        { "unterminated value", "<PARAMETERS><PARAM id=\"effort\" value=\"0.5/></PARAMETERS>" },
        { "unterminated comment", "<PARAMETERS><!-- " + repeat ("<PARAM/>", 1000) },
        { "unterminated CDATA", "<PARAMETERS><![CDATA[ ]]</PARAMETERS>" },
        { "unterminated instruction", "<?xml version=\"1.0\"" + repeat (" <PARAMETERS>", 1000) },
        { "unterminated document type", "<!DOCTYPE PARAMETERS [ <!ELEMENT a ANY> <PARAMETERS/>" },
        { "unclosed root", "<PARAMETERS><PARAM id=\"effort\" value=\"0.5\"/>" },
        { "mismatched end tag", "<PARAMETERS><PARAM id=\"effort\" value=\"0.5\"></PARAMS></PARAMETERS>" },
        { "unknown entity", "<PARAMETERS><PARAM id=\"effort\" value=\"&nope;\"/></PARAMETERS>" },
        { "declared entity", "<!DOCTYPE PARAMETERS [<!ENTITY e \"0.1\">]><PARAMETERS><PARAM id=\"glue\" value=\"&e;\"/></PARAMETERS>" },
        { "entities expanding a billionfold",
          "<!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\">" + [&]
          {
              std::string declarations;
              for (char name = 'b'; name <= 'i'; ++name)
                  declarations += std::string ("<!ENTITY ") + name + " \"" + repeat (std::string ("&") + (char) (name - 1) + ";", 10) + "\">";
              return declarations;
          }() + "]><PARAMETERS userPresetName=\"&i;\"/>" },
        { "reference to character zero", "<PARAMETERS><PARAM id=\"effort\" value=\"&#0;\"/></PARAMETERS>" },
        { "second root", "<PARAMETERS/><PARAMETERS/>" },
        { "binary data JUCE would size from the text", "<PARAMETERS base64:x=\"-1.AAAA\"><PARAM id=\"glue\" value=\"0.1\"/></PARAMETERS>" },
        { "the same attribute twice", "<PARAMETERS><PARAM id=\"effort\" value=\"0.5\" value=\"0.9\"/></PARAMETERS>" },
        { "unpaired UTF-16 surrogate", std::string ("\xff\xfe<\0\x00\xd8P\0", 8) },
    };

    for (const auto& c : cases)
    {
        TextReadThroughBothPaths paths;
        // Moves glue away from its default so a refused text can be told apart from a reset.
        setPlain (paths.processor, "glue", 0.9f);
        const auto before = stateXml (paths.processor);

        withinHangGuard (c.what, [&]
        {
            // Each hostile text must leave the state unchanged through the restore path and be
            // reported as unreadable by the preset path.
            EXPECT_EQ (paths.restoreAsState (bytesOf (c.text)), before) << c.what;
            EXPECT_EQ (paths.loadAsPreset (bytesOf (c.text)), UserPresetStore::LoadResult::unreadable) << c.what;
            // Checks again after the failed preset load, so that path too must leave every
            // parameter as it was.
            EXPECT_EQ (stateXml (paths.processor), before) << c.what;
        });
    }
}

TEST (StateText, WhatXmlAllowsAroundTheTreeIsAccepted)
{
    // focus is given as 3, so each case also checks a non-default choice value.
    const juce::String tree ("<PARAMETERS><PARAM id=\"effort\" value=\"0.75\"/><PARAM id=\"focus\" value=\"3\"/></PARAMETERS>");

    struct Case { const char* what; juce::MemoryBlock text; };
    const Case cases[] = {
        { "as JUCE writes it", bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + tree.toStdString()) },
        { "comments inside, between and after",
          bytesOf ("<!-- mine --><PARAMETERS><!-- it's <mine> --><PARAM id=\"effort\" value=\"0.75\"/>"
                   "<PARAM id=\"focus\" value=\"3\"/><!----></PARAMETERS><!-- the end -->\n") },
        { "CDATA, text and an instruction inside",
          bytesOf ("<PARAMETERS><![CDATA[ <PARAM id=\"effort\" value=\"0\"/> ]]>some &amp; text<?pi <x> ?>"
                   "<PARAM id=\"effort\" value=\"0.75\"></PARAM><PARAM id=\"focus\" value=\"3\"/></PARAMETERS>") },
        { "UTF-8 byte-order mark", bytesOf ("\xef\xbb\xbf" + tree.toStdString()) },
        { "UTF-16 little-endian", utf16Of ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + tree, false) },
        { "UTF-16 big-endian", utf16Of (tree, true) },
        { "document type", bytesOf ("<!DOCTYPE PARAMETERS [ <!ELEMENT PARAM EMPTY> <!-- a > b --> ]>" + tree.toStdString()) },
        { "single quotes, spaces and references",
          bytesOf ("<PARAMETERS\n userPresetName = 'A &amp; B &#233;&#x263a;'\t><PARAM id='effort' value='0&#46;75' />"
                   "<PARAM value=\"3\" id=\"focus\"/></PARAMETERS >") },
    };

    for (const auto& c : cases)
    {
        // Separate fixtures for the state and preset paths, so the preset check cannot pass on
        // values the state restore already set.
        TextReadThroughBothPaths paths;
        paths.restoreAsState (c.text);
        EXPECT_FLOAT_EQ (plainOf (paths.processor, "effort"), 0.75f) << c.what;
        EXPECT_FLOAT_EQ (plainOf (paths.processor, "focus"), 3.0f) << c.what;

        TextReadThroughBothPaths preset;
        EXPECT_EQ (preset.loadAsPreset (c.text), UserPresetStore::LoadResult::loaded) << c.what;
        EXPECT_FLOAT_EQ (plainOf (preset.processor, "effort"), 0.75f) << c.what;
        EXPECT_FLOAT_EQ (plainOf (preset.processor, "focus"), 3.0f) << c.what;
    }

    const char* withReferences = "<PARAMETERS userPresetName='A &amp; B &#233;&#x263a;'/>";
    const auto xml = parseXmlText (withReferences, std::strlen (withReferences));
    ASSERT_NE (xml, nullptr);
    // &amp;, &#233; and &#x263a; decode to '&', U+00E9 (c3 a9 in UTF-8) and U+263A (e2 98 ba in
    // UTF-8).
    EXPECT_EQ (xml->getStringAttribute ("userPresetName"), juce::String (juce::CharPointer_UTF8 ("A & B \xc3\xa9\xe2\x98\xba")));
}
