#include "platform/HttpRedirect.h"

namespace valso::zodi
{

bool HttpRedirect::Origin::operator== (const Origin& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port;
}

juce::String HttpRedirect::Origin::toString() const
{
    const auto hostText = host.containsChar (':') ? "[" + host + "]" : host;
    return scheme + "://" + hostText + ":" + juce::String (port);
}

HttpRedirect::Origin HttpRedirect::originOf (const juce::String& address)
{
    Origin origin;
    const auto schemeEnd = address.indexOf ("://");

    if (schemeEnd <= 0)
        return {};

    const auto scheme = address.substring (0, schemeEnd).toLowerCase();

    if (scheme != "http" && scheme != "https")
        return {};

    auto authority = address.substring (schemeEnd + 3);
    const auto authorityEnd = authority.indexOfAnyOf ("/?#");

    if (authorityEnd >= 0)
        authority = authority.substring (0, authorityEnd);

    authority = authority.fromLastOccurrenceOf ("@", false, false);

    juce::String host, portText;

    if (authority.startsWithChar ('['))
    {
        host = authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        portText = authority.fromFirstOccurrenceOf ("]", false, false).fromFirstOccurrenceOf (":", false, false);
    }
    else
    {
        host = authority.upToLastOccurrenceOf (":", false, false);
        portText = authority.fromLastOccurrenceOf (":", false, false);

        if (! authority.containsChar (':'))
        {
            host = authority;
            portText = {};
        }
    }

    if (portText.isNotEmpty() && ! portText.containsOnly ("0123456789"))
        return {};

    origin.scheme = scheme;
    origin.host = host.toLowerCase();
    origin.port = portText.isNotEmpty() ? portText.getIntValue() : (scheme == "https" ? 443 : 80);
    return origin;
}

bool HttpRedirect::isRedirect (int statusCode) noexcept
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

juce::String HttpRedirect::resolve (const juce::String& location, const juce::String& current)
{
    const auto target = location.trim();

    if (target.isEmpty() || target.containsAnyOf ("\r\n\t "))
        return {};

    if (target.startsWith ("//"))
        return originOf (current).scheme + ":" + target;

    const auto schemeEnd = target.indexOfChar (':');
    const auto pathStart = target.indexOfAnyOf ("/?#");

    // Anything with a scheme of its own must be plain http(s).
    if (schemeEnd > 0 && (pathStart < 0 || schemeEnd < pathStart))
        return originOf (target).isValid() ? target : juce::String();

    const auto origin = originOf (current);

    if (target.startsWithChar ('/'))
        return origin.toString() + target;

    auto path = current.fromFirstOccurrenceOf ("://", false, false);
    path = path.substring (juce::jmax (0, path.indexOfChar ('/')));
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (! path.startsWithChar ('/'))
        path = "/";

    return origin.toString() + path.upToLastOccurrenceOf ("/", true, false) + target;
}

bool HttpRedirect::mayFollow (const juce::String& from, const juce::String& target)
{
    const auto source = originOf (from);
    const auto destination = originOf (target);

    if (! source.isValid() || ! destination.isValid())
        return false;

    return source.scheme != "https" || destination.scheme == "https";
}

} // namespace valso::zodi
