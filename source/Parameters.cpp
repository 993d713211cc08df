/*
 * Turns the one parameter table into JUCE parameters, and keeps values from the editor, saved
 * states and raw bytes within what that table allows. Lookups, layout entries, editor writes and
 * state fills all walk parameterTable. Editor writes arrive in plain units and are converted, per
 * kind, to the 0..1 value a JUCE parameter holds. A saved state is a blob with a header of magic
 * and length. xmlFromStateBlob checks that header, then parseXmlText runs two linear byte checks
 * before any text reaches JUCE's parser, and replaceParameterState fills the parsed tree before it
 * replaces the live state.
 */
#include "Parameters.h"

#include <cmath>

// A linear search over the table. With duplicate ids the first row wins; an unknown id gives
// nullptr.
const ParameterSpec* findParameterSpec (juce::StringRef id) noexcept
{
    for (const auto& spec : parameterTable)
        if (id == juce::StringRef (spec.id))
            return &spec;

    return nullptr;
}

// A non-finite value takes the default rather than an end. With a range of 0 to 1: -0.5 gives 0, 2
// gives 1, and NaN gives the default.
float limitToRange (float plainValue, const ParameterSpec& spec) noexcept
{
    if (! std::isfinite (plainValue))
        return spec.defaultValue;

    return plainValue < spec.minimum ? spec.minimum : std::min (plainValue, spec.maximum);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID id { spec.id };

        switch (spec.kind)
        {
            case ParameterKind::floating:
                params.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name,
                    juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.interval, 1.0f),
                    spec.defaultValue));
                break;

            // Only the character parameter gets characterNames; every other choice parameter is
            // given focusNames. The default index is the default value truncated to int.
            case ParameterKind::choice:
                params.push_back (std::make_unique<juce::AudioParameterChoice> (
                    id, spec.name,
                    juce::String (spec.id) == ParameterIds::character ? characterNames : focusNames,
                    (int) spec.defaultValue));
                break;

            case ParameterKind::toggle:
                // A toggle starts on only when its table default is above 0.5.
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
                break;
        }
    }

    return { params.begin(), params.end() };
}

// An id missing from either the tree or the table changes nothing. A choice's plain index is
// divided by the range's width, so with a minimum of 0 and a maximum of 3, index 2 becomes 0.667.
// A toggle is on above 0.5.
void writeParameterFromEditor (juce::AudioProcessorValueTreeState& parameters,
                               const juce::String& id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    const auto* spec = findParameterSpec (id);

    if (parameter == nullptr || spec == nullptr)
        return;

    float normalised = 0.0f;

    switch (spec->kind)
    {
        case ParameterKind::floating: normalised = parameter->convertTo0to1 (plainValue); break;
        case ParameterKind::choice:   normalised = plainValue / (spec->maximum - spec->minimum); break;
        case ParameterKind::toggle:   normalised = plainValue > 0.5f ? 1.0f : 0.0f; break;
    }

    // The value is stored before listeners are told, so any listener that reads it back sees the
    // new value.
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

// Gives the plain value. An unknown id also gives 0, which cannot be told apart from a real 0.
float readParameter (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value->load();

    return 0.0f;
}

// Walks the table, not the incoming tree, so children whose ids are not in the table pass through
// untouched. For an id with several children, only the first one found is checked.
void replaceParameterState (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (const auto& spec : parameterTable)
    {
        if (auto child = newState.getChildWithProperty (idProperty, spec.id); child.isValid())
        {
            // A value that is no number ("nan", "inf") counts as no value: the parameter takes its default.
            if (child.hasProperty (valueProperty) && ! std::isfinite ((double) child.getProperty (valueProperty)))
                child.removeProperty (valueProperty, nullptr);
            continue;
        }

        // A state without this parameter gets a child holding its current value, so the parameter
        // stays where it stands.
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, spec.id, nullptr);
        child.setProperty (valueProperty, readParameter (parameters, spec.id), nullptr);
        newState.appendChild (child, nullptr);
    }

    parameters.replaceState (newState);
}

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
            // Counts the continuation bytes from the lead byte: 0xC3 gives 1, 0xE2 gives 2 and
            // 0xF0 gives 3. A bare continuation byte, 0xC0, 0xC1 or anything above 0xF4 gives 4,
            // which is rejected.
            const size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                               : lead >= 0xf0 && lead <= 0xf4 ? 3 : 4;
            // Rejects a sequence that would run past the end. With numBytes 3 and a
            // two-continuation lead at index 1, it would need index 3, and 1 + 2 >= 3.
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

        // Outside a tag only '<' matters. Inside a tag, quoted text is skipped whole, so a '>' in
        // an attribute value does not end the tag.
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
                // The first character after '<' decides the tag's kind. An empty "<>" counts as an
                // element.
                const auto first = tagStart < i ? text[tagStart] : '>';

                // Declarations and processing instructions belong before the root element only.
                if (first == '?' || first == '!')
                {
                    if (seenElement)
                        return false;
                    continue;
                }

                seenElement = true;

                // A closing tag lowers the depth, and a self-closing tag ('/' just before '>')
                // leaves it. An opening tag raises it, so "<a><b/></a>" goes to depths 1, 1 and 0.
                if (first == '/')
                    --depth;
                else if (text[i - 1] != '/' && ++depth > maxDepth)
                    return false;
            }
        }

        // Text that ends inside a tag or a quote fails.
        return ! inTag;
    }
}

std::unique_ptr<juce::XmlElement> parseXmlText (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    // The cheap linear checks run before juce::parseXML. The size limit keeps the later cast to
    // int exact.
    if (numBytes == 0 || numBytes > (size_t) INT32_MAX || ! isStrictUtf8 (static_cast<const juce::uint8*> (data), numBytes)
        || ! isShallowWellFormedMarkup (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // The header is 4 little-endian bytes of magic and 4 of length. At least one byte of text must
    // follow.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // A stored length above INT32_MAX turns negative in this cast and is rejected with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // Parses the smaller of the bytes present and the declared length. A 108-byte blob declaring
    // 40 parses 40 bytes; one declaring 500 parses 100.
    return parseXmlText (bytes + 8, (size_t) std::min (sizeInBytes - 8, length));
}
