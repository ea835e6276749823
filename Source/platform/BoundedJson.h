#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace valso::zodi
{

/** JSON from outside (responses, the product state file, request bodies), read within what
    JUCE's parser survives. That parser recurses once per level of nesting and accumulates
    number literals without overflow checks, so a hostile document could exhaust the stack
    or wrap a value; such text is refused before it reaches the parser.
*/
class BoundedJson
{
public:
    BoundedJson() = delete;

    /** Deepest nesting of arrays and objects that is read; real documents need five. */
    static constexpr int maxDepth = 64;

    /** True when the text is well-formed UTF-8, nests no deeper than maxDepth, and every
        number literal's integer part and exponent lie in the range the parser holds exactly.
    */
    static bool isWithinBounds (const juce::String& text);

    /** Parses an object or array like juce::JSON::parse; void when the text is refused by
        isWithinBounds or is not JSON.
    */
    static juce::var parse (const juce::String& text);

    /** The value as a 64-bit integer, converted as juce::var does (a missing value is 0),
        or nothing when it is an object or array, or a number or text whose value lies
        outside the 64-bit range.
    */
    static std::optional<juce::int64> toInteger (const juce::var& value);

    /** Bytes decoded as the platform's text reader does (InputStream::readEntireStreamAsString):
        a UTF-8 or UTF-16 byte-order mark is honoured and dropped.
    */
    static juce::String decodeText (const void* data, size_t numBytes);
};

} // namespace valso::zodi
