#include "platform/BoundedJson.h"

#include <cstring>

namespace valso::zodi
{
namespace
{
// JUCE accumulates a number's integer digits in an int64 and its exponent digits in an int.
const char* const largestInteger = "9223372036854775807";
const char* const largestExponent = "999999999";

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Moves p past a run of digits; true when the run's value is at most limit (also digits).
bool digitRunAtMost (const char*& p, const char* end, const char* limit)
{
    while (p != end && *p == '0')
        ++p;

    const auto* start = p;

    while (p != end && isDigit (*p))
        ++p;

    const auto length = (size_t) (p - start);
    const auto limitLength = std::strlen (limit);

    if (length != limitLength)
        return length < limitLength;

    return std::memcmp (start, limit, length) <= 0;
}

// Moves p past one number literal; true when the parser reads it without overflowing.
bool numberWithinRange (const char*& p, const char* end)
{
    if (*p == '-')
    {
        ++p;

        // The parser takes whatever follows a minus sign as a digit.
        if (p == end || ! isDigit (*p))
            return false;
    }

    if (! digitRunAtMost (p, end, largestInteger))
        return false;

    if (p != end && *p == '.')
    {
        ++p;

        while (p != end && isDigit (*p))
            ++p;
    }

    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;

        if (p != end && (*p == '+' || *p == '-'))
            ++p;

        return digitRunAtMost (p, end, largestExponent);
    }

    return true;
}
} // namespace

bool BoundedJson::isWithinBounds (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* end = p + text.getNumBytesAsUTF8();
    int depth = 0;

    while (p != end)
    {
        const auto c = *p;

        if (c == '"' || c == '\'')
        {
            // Brackets and digits inside a string are text; an escape hides the next byte.
            for (++p; p != end && *p != c; ++p)
                if (*p == '\\' && p + 1 != end)
                    ++p;

            if (p != end)
                ++p;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;

            ++p;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
            ++p;
        }
        else if (c == '-' || isDigit (c))
        {
            if (! numberWithinRange (p, end))
                return false;
        }
        else
        {
            ++p;
        }
    }

    return true;
}

juce::var BoundedJson::parse (const juce::String& text)
{
    if (! isWithinBounds (text))
        return {};

    juce::var result;

    if (juce::JSON::parse (text, result).failed())
        return {};

    return result;
}

std::optional<juce::int64> BoundedJson::toInteger (const juce::var& value)
{
    if (value.isObject() || value.isArray())
        return std::nullopt;

    if (value.isDouble())
    {
        // Converting a double outside the int64 range is undefined behaviour.
        const auto d = static_cast<double> (value);

        if (! (d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;

        return static_cast<juce::int64> (d);
    }

    if (value.isString())
    {
        // JUCE reads the leading integer of a text and silently wraps one that is too long.
        const auto text = value.toString().trimStart();
        const auto* p = text.toRawUTF8();
        const auto* end = p + text.getNumBytesAsUTF8();

        if (p != end && *p == '-')
            ++p;

        if (! digitRunAtMost (p, end, largestInteger))
            return std::nullopt;
    }

    return static_cast<juce::int64> (value);
}

juce::String BoundedJson::decodeText (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    return juce::String::createStringFromData (data, (int) numBytes);
}

} // namespace valso::zodi
