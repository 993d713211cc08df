/*
 * Turns a saved state blob into a juce::XmlElement tree, or into null when anything about it is
 * off. xmlFromStateBlob checks an eight-byte header, a fixed 32-bit marker and a little-endian
 * payload length, and passes the payload to parseXmlText. That decodes the bytes to strict UTF-8
 * (plain, UTF-8 with a byte-order mark, or UTF-16 with one), stopping at the first zero.
 * TreeReader then builds the tree in one forward pass. A failure at any stage yields null, never a
 * partial tree.
 */
#include "StateText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Strict UTF-8 over the whole text: every continuation byte is 10xxxxxx,
    // no sequence is cut short, overlong or a surrogate. JUCE's own check
    // lets malformed continuation bytes through.
    bool isStrictUtf8 (const std::string& text)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text.data());
        const auto numBytes = text.size();

        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];
            // The lead byte fixes how many continuation bytes follow: 0xc3 gives 1, 0xe2 gives 2,
            // 0xf0 gives 3. Continuation bytes used as leads, the overlong two-byte leads 0xc0 and
            // 0xc1, and leads from 0xf5 up all map to 4, which marks the sequence as invalid.
            const size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                               : lead >= 0xf0 && lead <= 0xf4 ? 3 : 4;
            // This catches a sequence cut short by the end of the text: a three-byte lead at index
            // 5 of 7 bytes needs index 7, and 5 + 2 >= 7.
            if (extra == 4 || i + extra >= numBytes)
                return false;

            for (size_t k = 1; k <= extra; ++k)
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

            // Overlong three- and four-byte forms, surrogates and code points above U+10FFFF.
            if ((lead == 0xe0 && bytes[i + 1] < 0xa0) || (lead == 0xed && bytes[i + 1] >= 0xa0)
                || (lead == 0xf0 && bytes[i + 1] < 0x90) || (lead == 0xf4 && bytes[i + 1] >= 0x90))
                return false;

            // Steps over the lead and its continuation bytes, so each pass starts on a lead byte.
            i += extra + 1;
        }
        return true;
    }

    // Callers pass only code points up to U+10FFFF that are not surrogates, so the four branches
    // cover every input. Example: U+00E9 becomes 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
    void appendUtf8 (std::string& out, juce::uint32 codePoint)
    {
        if (codePoint < 0x80)
        {
            out += (char) codePoint;
        }
        else if (codePoint < 0x800)
        {
            out += (char) (0xc0 | (codePoint >> 6));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += (char) (0xe0 | (codePoint >> 12));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (codePoint >> 18));
            out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
    }

    // UTF-16 text after its byte-order mark, up to a zero unit, as UTF-8.
    // False for an unpaired surrogate or an odd byte at the end.
    bool utf16ToUtf8 (const juce::uint8* bytes, size_t numBytes, bool bigEndian, std::string& out)
    {
        // Joins two bytes into one 16-bit unit in the order the byte-order mark gave.
        const auto unitAt = [bytes, bigEndian] (size_t i)
        {
            return (juce::uint32) (bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
        };

        // Stepping by two units means an odd trailing byte is never read here; the final return
        // deals with it.
        for (size_t i = 0; i + 1 < numBytes; i += 2)
        {
            auto unit = unitAt (i);
            if (unit == 0)
                return true;

            if (unit >= 0xd800 && unit <= 0xdfff)
            {
                // A low surrogate first, or a high surrogate with no full unit after it, is
                // rejected. For example, a high surrogate at i = 0 in 3 bytes fails because 0 + 3
                // >= 3.
                if (unit >= 0xdc00 || i + 3 >= numBytes)
                    return false;
                const auto low = unitAt (i + 2);
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
                // For example, 0xd83d followed by 0xde00 gives 0x10000 + (0x3d << 10) + 0x200 =
                // 0x1f600. The extra i += 2 consumes the low unit.
                unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
            appendUtf8 (out, unit);
        }
        // This is reached only when no zero unit ended the text inside the loop.
        return numBytes % 2 == 0 || bytes[numBytes - 1] == 0;   // a lone zero ends the text too
    }

    // The text as UTF-8, up to its first zero: plain or with a UTF-8 byte-order
    // mark, or UTF-16 with its byte-order mark. False when it is none of these.
    bool decodeText (const juce::uint8* bytes, size_t numBytes, std::string& text)
    {
        // FF FE means little-endian and FE FF means big-endian, hence bigEndian when the first
        // byte is 0xfe. The mark itself is skipped before decoding.
        if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            return utf16ToUtf8 (bytes + 2, numBytes - 2, bytes[0] == 0xfe, text) && isStrictUtf8 (text);

        // A UTF-8 byte-order mark is dropped, and the rest is handled like plain text.
        if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            numBytes -= 3;
        }

        // Everything from the first zero byte onward is ignored and never validated.
        size_t length = 0;
        while (length < numBytes && bytes[length] != 0)
            ++length;

        text.assign (reinterpret_cast<const char*> (bytes), length);
        return isStrictUtf8 (text);
    }

    // Reads the XML of a parameter tree in one forward pass: elements with
    // attributes, and around and between them what XML allows (declaration,
    // document type, comments, processing instructions, text, CDATA). Text
    // carries nothing in a parameter tree and is dropped. Every step moves
    // forward and nothing recurses, so time and memory grow with the length
    // of the text alone, and limits on depth, elements and attributes keep
    // the tree small whatever the text holds.
    class TreeReader
    {
    public:
        // Only a reference to the text is kept, so the string must outlive the reader.
        explicit TreeReader (const std::string& textToRead) : text (textToRead) {}

        // Each loop pass either closes the innermost open element or reads one start tag. The loop
        // ends once a root exists and nothing is open, which happens at once for a self-closing
        // root.
        std::unique_ptr<juce::XmlElement> read()
        {
            if (! skipMisc (true) || ! startsWith ("<") || startsWith ("</"))
                return {};

            std::unique_ptr<juce::XmlElement> root;
            std::vector<juce::XmlElement*> open;

            for (;;)
            {
                // A second top-level element is never read here. The check after the loop then
                // fails, because skipMisc stops at its '<'.
                if (open.empty() && root != nullptr)
                    break;

                // Before the root, skipMisc has already left the position on '<'. Inside an
                // element, text and asides are passed over first.
                if (! open.empty() && ! skipContent())
                    return {};

                if (startsWith ("</"))
                {
                    // An end tag must name the innermost open element, so <a><b></a> fails.
                    if (open.empty() || ! readEndTag (open.back()->getTagName()))
                        return {};
                    open.pop_back();
                    continue;
                }

                bool selfClosing = false;
                auto element = readStartTag (selfClosing);
                // Every element counts, the root included, so the 1025th element makes the whole
                // read fail.
                if (element == nullptr || ++numElements > maxElements)
                    return {};

                auto* raw = element.get();
                if (root == nullptr)
                    root = std::move (element);
                else
                    open.back()->addChildElement (element.release());

                if (! selfClosing)
                {
                    // At most 16 elements can be open at once. A self-closing child of the
                    // sixteenth is still accepted, because it is never pushed.
                    if (open.size() >= maxDepth)
                        return {};
                    open.push_back (raw);
                }
            }

            // Only space, comments and processing instructions may follow the root, and they must
            // run to the very end of the text.
            if (! skipMisc (false) || position != text.size())
                return {};

            return root;
        }

    private:
        static constexpr size_t maxDepth = 16;
        static constexpr int maxElements = 1024;
        static constexpr int maxAttributes = 64;

        bool atEnd() const noexcept { return position >= text.size(); }
        // Zero at the end matches no quote, name start, '=' or '>', so callers that test peek()
        // fail cleanly.
        char peek() const noexcept { return atEnd() ? 0 : text[position]; }

        bool startsWith (const char* literal) const noexcept
        {
            return text.compare (position, std::char_traits<char>::length (literal), literal) == 0;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        static bool isNameStart (char c) noexcept
        {
            const auto u = (unsigned char) c;
            // Bytes from 0x80 up are accepted whole, so names in any non-ASCII script pass without
            // being decoded.
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
        }

        static bool isNameBody (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        void skipSpace() noexcept
        {
            while (! atEnd() && isSpace (text[position]))
                ++position;
        }

        // Moves past the next occurrence of terminator; false when there is none.
        bool skipPast (const char* terminator) noexcept
        {
            const auto found = text.find (terminator, position);
            if (found == std::string::npos)
                return false;
            position = found + std::char_traits<char>::length (terminator);
            return true;
        }

        // A document type: its internal subset in brackets, quoted strings
        // and comments inside it may hold '>'.
        bool skipDocumentType() noexcept
        {
            // Example: in <!DOCTYPE a [<!ENTITY b "x>y">]>, the '>' inside the quotes and the one
            // inside the brackets are both passed over.
            char quote = 0;
            bool inSubset = false;

            for (; ! atEnd(); ++position)
            {
                const auto c = text[position];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (inSubset && startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                    // Steps back one because the loop's ++position would otherwise skip the
                    // character after "-->".
                    --position;
                }
                else if (c == '[')
                {
                    inSubset = true;
                }
                else if (c == ']')
                {
                    inSubset = false;
                }
                else if (c == '>' && ! inSubset)
                {
                    ++position;
                    return true;
                }
            }
            return false;
        }

        enum class Aside { none, skipped, unterminated };

        // Comments and processing instructions, and inside an element CDATA:
        // moves past the one that starts here.
        Aside skipAside (bool insideElement) noexcept
        {
            // CDATA is listed last so that outside an element the count can simply leave it out.
            static constexpr std::pair<const char*, const char*> kinds[] { { "<!--", "-->" }, { "<?", "?>" }, { "<![CDATA[", "]]>" } };
            const auto count = insideElement ? std::size (kinds) : std::size (kinds) - 1;

            for (size_t k = 0; k < count; ++k)
                if (startsWith (kinds[k].first))
                    return skipPast (kinds[k].second) ? Aside::skipped : Aside::unterminated;

            return Aside::none;
        }

        // Space, comments and processing instructions; before the root also
        // the document type.
        bool skipMisc (bool beforeRoot) noexcept
        {
            for (;;)
            {
                skipSpace();

                // Outside an element, CDATA is not recognised, so it stops the loop like any other
                // markup.
                const auto aside = skipAside (false);
                if (aside != Aside::none)
                {
                    if (aside == Aside::unterminated)
                        return false;
                }
                else if (beforeRoot && startsWith ("<!DOCTYPE"))
                {
                    if (! skipDocumentType())
                        return false;
                }
                else
                {
                    // Anything else ends the misc, including the root's '<' and the end of the
                    // text.
                    return true;
                }
            }
        }

        // Everything inside an element up to the next tag of an element.
        bool skipContent() noexcept
        {
            for (;;)
            {
                // Content with no further '<' means the element never closes.
                const auto next = text.find ('<', position);
                if (next == std::string::npos)
                    return false;

                // Text is checked for well-formed references only when it holds a '&'; otherwise
                // it is dropped unread.
                if (std::memchr (text.data() + position, '&', next - position) != nullptr && ! checkReferences (next))
                    return false;

                position = next;

                const auto aside = skipAside (true);
                if (aside == Aside::unterminated)
                    return false;
                if (aside == Aside::none)
                    return ! startsWith ("<!");
            }
        }

        // The references in the text between here and end are well formed.
        bool checkReferences (size_t end)
        {
            // The decoded characters are thrown away; only whether each reference is well formed
            // matters.
            std::string ignored;
            while (position < end)
            {
                if (text[position] == '&')
                {
                    if (! readReference (ignored))
                        return false;
                }
                else
                {
                    ++position;
                }
            }
            return position == end;
        }

        bool readName (std::string& name)
        {
            if (! isNameStart (peek()))
                return false;

            const auto start = position;
            while (! atEnd() && isNameBody (text[position]))
                ++position;

            name.assign (text, start, position - start);
            return true;
        }

        // At '&': a character reference or one of the five predefined entities.
        bool readReference (std::string& out)
        {
            // The ';' must lie within 12 bytes of the '&', which still fits the longest valid
            // form, "&#x10FFFF;".
            const auto end = text.find (';', position);
            if (end == std::string::npos || end - position > 12)
                return false;

            const auto entity = text.substr (position + 1, end - position - 1);
            position = end + 1;

            static const std::pair<const char*, char> named[] { { "amp", '&' }, { "lt", '<' }, { "gt", '>' },
                                                                 { "quot", '"' }, { "apos", '\'' } };
            for (const auto& [name, character] : named)
                if (entity == name)
                {
                    out += character;
                    return true;
                }

            // Anything that is not a named entity must have the form "#digits" or "#xhex".
            if (entity.size() < 2 || entity[0] != '#')
                return false;

            // Only a lowercase x marks hex. In "&#X41;" the 'X' is not a hex digit, so it fails.
            const bool hex = entity[1] == 'x';
            const auto digits = entity.substr (hex ? 2 : 1);
            if (digits.empty())
                return false;

            juce::uint32 codePoint = 0;
            for (const auto c : digits)
            {
                const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);
                if (digit < 0 || (! hex && digit > 9))
                    return false;
                codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
                // The check after each digit keeps the value from overflowing: "&#1114112;"
                // reaches 0x110000 on its last digit and fails.
                if (codePoint > 0x10ffff)
                    return false;
            }

            // Zero and surrogates are refused here, so appendUtf8 is only ever given valid code
            // points.
            if (codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            appendUtf8 (out, codePoint);
            return true;
        }

        bool readAttributeValue (std::string& value)
        {
            const auto quote = peek();
            if (quote != '"' && quote != '\'')
                return false;

            for (++position; ! atEnd(); )
            {
                const auto c = text[position];

                if (c == quote)
                {
                    ++position;
                    return true;
                }

                // A raw '<' is not allowed inside an attribute value.
                if (c == '<')
                    return false;

                if (c == '&')
                {
                    if (! readReference (value))
                        return false;
                    continue;
                }

                value += c;
                ++position;
            }
            return false;
        }

        std::unique_ptr<juce::XmlElement> readStartTag (bool& selfClosing)
        {
            // The caller has already checked that a '<' stands here.
            ++position;   // '<'
            std::string tag;
            if (! readName (tag))
                return {};

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag.data(), (int) tag.size()));

            // Each pass reads one attribute or ends the tag.
            for (int numAttributes = 0;; ++numAttributes)
            {
                const auto before = position;
                skipSpace();

                if (startsWith ("/>") || startsWith (">"))
                {
                    selfClosing = peek() == '/';
                    position += selfClosing ? 2 : 1;
                    return element;
                }

                std::string name, value;
                // position == before means no space came before the name, so <a b="1"c="2"> fails.
                // The 65th attribute also fails.
                if (position == before || numAttributes >= maxAttributes || ! readName (name))
                    return {};

                skipSpace();
                if (peek() != '=')
                    return {};
                ++position;
                skipSpace();

                if (! readAttributeValue (value))
                    return {};

                // The same attribute twice is not well-formed XML: which one would count?
                if (element->hasAttribute (juce::String::fromUTF8 (name.data(), (int) name.size())))
                    return {};

                // Names and values stay as UTF-8 bytes until this point and are converted only
                // when stored.
                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())),
                                       juce::String::fromUTF8 (value.data(), (int) value.size()));
            }
        }

        bool readEndTag (const juce::String& expected)
        {
            // The caller has already checked for "</".
            position += 2;   // "</"
            std::string name;
            if (! readName (name) || juce::String::fromUTF8 (name.data(), (int) name.size()) != expected)
                return false;

            // Space is allowed before the '>', but readName requires the name to follow "</" at
            // once.
            skipSpace();
            if (peek() != '>')
                return false;
            ++position;
            return true;
        }

        const std::string& text;
        size_t position = 0;
        int numElements = 0;
    };
}

// Null data and zero length both give null before any decoding.
std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes)
{
    std::string text;

    if (data == nullptr || numBytes == 0 || ! decodeText (static_cast<const juce::uint8*> (data), numBytes, text))
        return {};

    return TreeReader (text).read();
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // At least one byte of payload is required after the eight-byte header.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // Lengths above the int range turn negative and are rejected along with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // Only the shorter of the declared length and the bytes present is read: with size 20 and a
    // declared length of 100, 12 bytes are parsed.
    return parseXmlText (bytes + 8, (size_t) std::min (sizeInBytes - 8, length));
}
