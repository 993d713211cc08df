#include "StateText.h"

namespace
{
    // Strict UTF-8, up to the first zero byte: every continuation byte is
    // 10xxxxxx and no sequence is cut short. JUCE's own check lets malformed
    // continuation bytes through.
    bool isStrictUtf8 (const juce::uint8* bytes, size_t numBytes)
    {
        for (size_t i = 0; i < numBytes && bytes[i] != 0;)
        {
            const auto lead = bytes[i];
            const size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                               : lead >= 0xf0 && lead <= 0xf4 ? 3 : 4;
            if (extra == 4 || (extra > 0 && i + extra >= numBytes))
                return false;

            for (size_t k = 1; k <= extra; ++k)
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

            i += extra + 1;
        }
        return true;
    }
}

namespace
{
    // A linear pass over the markup: every tag closes before the next one
    // opens, elements nest at most a few levels (a parameter tree has two), and
    // "<?" and "<!" appear only before the root element.
    // JUCE's parser can take seconds or longer on deeply broken nesting,
    // which a damaged file must not turn into a hang.
    bool isShallowWellFormedMarkup (const char* text, size_t numBytes)
    {
        constexpr int maxDepth = 8;
        int depth = 0;
        bool inTag = false, seenElement = false;
        char quote = 0;
        size_t tagStart = 0;

        for (size_t i = 0; i < numBytes && text[i] != 0; ++i)
        {
            const auto c = text[i];

            if (! inTag)
            {
                if (c == '<')
                {
                    inTag = true;
                    tagStart = i + 1;
                }
                continue;
            }

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '<')
            {
                return false;
            }
            else if (c == '>')
            {
                inTag = false;
                const auto first = tagStart < i ? text[tagStart] : '>';

                // Declarations and processing instructions belong before the root element only.
                if (first == '?' || first == '!')
                {
                    if (seenElement)
                        return false;
                    continue;
                }

                seenElement = true;

                if (first == '/')
                    --depth;
                else if (text[i - 1] != '/' && ++depth > maxDepth)
                    return false;
            }
        }

        return ! inTag;
    }
}

std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    if (numBytes == 0 || numBytes > (size_t) INT32_MAX || ! isStrictUtf8 (static_cast<const juce::uint8*> (data), numBytes)
        || ! isShallowWellFormedMarkup (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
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
