#pragma once

#include <juce_core/juce_core.h>

namespace valso::zodi
{

/** Where an HTTP redirect may lead, decided by the caller rather than by the HTTP layer. */
class HttpRedirect
{
public:
    /** Scheme, host and port of an absolute http(s) address; empty scheme when it is not one. */
    struct Origin
    {
        juce::String scheme, host;
        int port = 0;

        bool isValid() const noexcept { return scheme.isNotEmpty() && host.isNotEmpty(); }
        bool operator== (const Origin& other) const;
        juce::String toString() const;
    };

    static Origin originOf (const juce::String& address);

    static bool isRedirect (int statusCode) noexcept;

    /** The absolute http(s) address a Location header points to, or empty when it cannot
        be followed.
    */
    static juce::String resolve (const juce::String& location, const juce::String& current);

    /** True when a request to from may be redirected to target: only to http or https,
        and never from https to anything but https.
    */
    static bool mayFollow (const juce::String& from, const juce::String& target);
};

} // namespace valso::zodi
