#include "TestHelpers.h"
#include "StateText.h"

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
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    // A blob in the state format around any text, with the length field given.
    juce::MemoryBlock blobAround (const juce::String& text, int lengthField, juce::uint32 magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (lengthField);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String stateXml (const OrlaventAudioProcessor& processor)
    {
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

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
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

TEST (State, RoundTripReproducesEveryValue)
{
    OrlaventAudioProcessor source;
    setPlain (source, "effort", 0.81f);
    setPlain (source, "character", 5.0f);
    setPlain (source, "focus", 2.0f);
    setPlain (source, "output", -6.5f);
    setPlain (source, "microLoop", 1.0f);
    setPlain (source, "mix", 0.25f);

    OrlaventAudioProcessor target;
    restore (target, blobOf (source));

    for (const auto& spec : parameterTable)
        EXPECT_FLOAT_EQ (plainOf (target, spec.id), plainOf (source, spec.id)) << spec.id;
}

TEST (State, BadBlobsLeaveEveryParameterUnchanged)
{
    OrlaventAudioProcessor reference;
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
        restore (processor, blobAround (text, text.getNumBytesAsUTF8()));
        EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.75f);
    }
    {
        OrlaventAudioProcessor processor;
        const juce::String text ("<PARAMETERS><PARAM id=\"glue\" value=\"0.11\"/></PARAMETERS>");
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
    restore (processor, blobAround (withoutMix, withoutMix.getNumBytesAsUTF8()));
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 0.8f);
    EXPECT_FLOAT_EQ (plainOf (processor, "mix"), 0.4f);

    const juce::String mixWithoutValue ("<PARAMETERS><PARAM id=\"mix\"/></PARAMETERS>");
    restore (processor, blobAround (mixWithoutValue, mixWithoutValue.getNumBytesAsUTF8()));
    EXPECT_FLOAT_EQ (plainOf (processor, "mix"), 1.0f);
}

TEST (State, ExtraRootPropertiesSurviveSaveAndRestore)
{
    OrlaventAudioProcessor processor;
    const juce::String text ("<PARAMETERS userPresetName=\"Night Bus\"><PARAM id=\"width\" value=\"0.5\"/></PARAMETERS>");
    restore (processor, blobAround (text, text.getNumBytesAsUTF8()));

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

    EXPECT_FLOAT_EQ (plainOf (processor, "width"), 1.18f);
    EXPECT_FLOAT_EQ (plainOf (processor, "output"), 0.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "effort"), 1.0f);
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

    const char cut[] = "<PARAMETERS><PARAM id=\"glue\" value=\"\xe2";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) sizeof (cut) - 1);
    out.write (cut, sizeof (cut) - 1);
    restore (processor, out.getMemoryBlock());
    EXPECT_EQ (stateXml (processor), before);

    EXPECT_EQ (parseXmlText ("\xff\xfe<PARAMETERS/>", 15), nullptr);
    EXPECT_EQ (parseXmlText ("<PARAMETERS a=\"\xea\xea\xea\"/>", 21), nullptr);   // malformed continuation bytes
    EXPECT_NE (parseXmlText ("<PARAMETERS a=\"\xc3\xa9\"/>", 20), nullptr);       // a real two-byte character
    EXPECT_NE (parseXmlText ("<PARAMETERS/>", 13), nullptr);
}

TEST (State, MarkupThatWouldStallTheParserIsRefused)
{
    // Found by fuzzing: "<?" inside the elements kept JUCE's XML parser busy for
    // many seconds. Such a blob is refused before parsing.
    OrlaventAudioProcessor processor;
    const auto before = stateXml (processor);
    const char blob[] = "VC2!\x9e\x00\x00\x00<\x3fxml version=\x22" "1>0\x22 encoding=\x22UTF-8\x22\x3f> <parameters><PARAMi admeters><PARAMalue=\x22" "3\x22/><\x3f> AM id=\x22" "efforon=\x22" "1><PARAMalue=\x22" "3\x22/><\x3f> AM id=\x22" "eeters><PA/></parameters>\x00";
    processor.setStateInformation (blob, (int) sizeof (blob) - 1);
    EXPECT_EQ (stateXml (processor), before);

    EXPECT_EQ (parseXmlText ("<PARAMETERS><?pi?></PARAMETERS>", 31), nullptr);
    EXPECT_EQ (parseXmlText ("<A><B><C><D><E><F><G><H><I></I></H></G></F></E></D></C></B></A>", 63), nullptr);
    EXPECT_NE (parseXmlText ("<?xml version=\"1.0\"?> <PARAMETERS><PARAM id=\"effort\" value=\"0.5\"/></PARAMETERS>", 79), nullptr);
}
