#include "StateText.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // A state or preset is a few kilobytes; a settings file is read from its first 16 MiB.
    constexpr size_t maxTextBytes = (size_t) 16 << 20;
    constexpr size_t maxDepth = 16;
    constexpr int maxElements = 1024;
    constexpr int maxAttributes = 64;

    // Builds the JUCE tree from expat's start and end events, and stops the
    // parser as soon as the text goes past a bound or declares an entity:
    // entity expansion is how a few bytes of XML become gigabytes.
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser p) : parser (p)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetEntityDeclHandler (parser, entityDeclaration);
            // Without a declaration expat refuses a reference to an unknown
            // entity itself; with an external document type it would skip it.
            XML_SetSkippedEntityHandler (parser, skippedEntity);
        }

        std::unique_ptr<juce::XmlElement> takeTree() { return refused ? nullptr : std::move (root); }

    private:
        void refuse() noexcept
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = *static_cast<TreeBuilder*> (userData);
            if (builder.open.size() >= maxDepth || ++builder.numElements > maxElements)
                return builder.refuse();

            // Only the attributes the text gives: a document type's defaults would add others.
            const auto numSpecified = XML_GetSpecifiedAttributeCount (builder.parser);
            if (numSpecified > 2 * maxAttributes)
                return builder.refuse();

            // JUCE's value trees decode a "base64:" attribute as binary data,
            // sized by a number the text gives: no state or preset has one.
            for (int i = 0; i < numSpecified; i += 2)
                if (std::strncmp (attributes[i], "base64:", 7) == 0)
                    return builder.refuse();

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            for (int i = 0; i < numSpecified; i += 2)
                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[i])),
                                       juce::String::fromUTF8 (attributes[i + 1]));

            auto* raw = element.get();
            if (builder.root == nullptr)
                builder.root = std::move (element);
            else
                builder.open.back()->addChildElement (element.release());
            builder.open.push_back (raw);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            static_cast<TreeBuilder*> (userData)->open.pop_back();
        }

        static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            static_cast<TreeBuilder*> (userData)->refuse();
        }

        static void XMLCALL skippedEntity (void* userData, const XML_Char*, int)
        {
            static_cast<TreeBuilder*> (userData)->refuse();
        }

        XML_Parser parser;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<juce::XmlElement*> open;
        int numElements = 0;
        bool refused = false;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
    };

    // The bytes up to the first zero (a zero unit in UTF-16), and the
    // encoding they are read in: UTF-16 after its byte-order mark, otherwise
    // UTF-8 whatever the text declares.
    size_t textLength (const juce::uint8* bytes, size_t numBytes, bool& utf16)
    {
        utf16 = numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
        if (! utf16)
            return (size_t) (std::find (bytes, bytes + numBytes, 0) - bytes);

        for (size_t i = 2; i + 1 < numBytes; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                return i;

        // A lone zero byte after the last whole unit ends the text too.
        return numBytes % 2 == 1 && bytes[numBytes - 1] == 0 ? numBytes - 1 : numBytes;
    }
}

std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxTextBytes)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    bool utf16 = false;
    const auto length = textLength (bytes, numBytes, utf16);

    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate (utf16 ? "UTF-16" : "UTF-8"));
    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());
    if (XML_Parse (parser.get(), reinterpret_cast<const char*> (bytes), (int) length, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeTree();
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    return parseXmlText (bytes + 8, (size_t) std::min (sizeInBytes - 8, length));
}
