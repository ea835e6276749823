#include "service/ZodiApi.h"

namespace valso::zodi
{

namespace
{
constexpr int downloadTimeoutMs = 30000;
constexpr int maxRedirects = 2;
constexpr int chunkBytes = 65536;
constexpr size_t fileBufferBytes = 32768;

const char* const notStartedMessage = "The installer download could not be started.";
const char* const oversizedMessage = "The installer download exceeded its expected size.";
const char* const interruptedMessage = "The installer download was interrupted.";

/** Scheme, host and port of an absolute http(s) address; empty scheme when it is not one. */
struct Origin
{
    juce::String scheme, host;
    int port = 0;

    bool isValid() const noexcept { return scheme.isNotEmpty() && host.isNotEmpty(); }

    bool operator== (const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }

    juce::String toString() const
    {
        const auto hostText = host.containsChar (':') ? "[" + host + "]" : host;
        return scheme + "://" + hostText + ":" + juce::String (port);
    }
};

Origin originOf (const juce::String& address)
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

/** The absolute address a Location header points to, or empty when it cannot be followed. */
juce::String resolveLocation (const juce::String& location, const juce::String& current)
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

bool isRedirect (int statusCode) noexcept
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;

    return false;
}

/** Opens the download, following redirects here rather than in the HTTP layer, so that the
    bearer token only ever goes to the scheme, host and port it was issued for.
*/
std::unique_ptr<juce::InputStream> openDownload (const juce::String& address, const juce::String& token, int& statusCode)
{
    const auto tokenOrigin = originOf (address);
    auto current = address;

    for (int redirects = 0;; ++redirects)
    {
        juce::String headers;

        if (tokenOrigin.isValid() && originOf (current) == tokenOrigin)
            headers << "Authorization: Bearer " << token << "\r\n";

        headers << "Accept: application/octet-stream\r\n";

        statusCode = 0;
        juce::StringPairArray responseHeaders;

        auto stream = juce::URL (current).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                                 .withExtraHeaders (headers)
                                                                 .withConnectionTimeoutMs (downloadTimeoutMs)
                                                                 .withNumRedirectsToFollow (0)
                                                                 .withStatusCode (&statusCode)
                                                                 .withResponseHeaders (&responseHeaders));

        if (stream == nullptr || ! isRedirect (statusCode) || redirects >= maxRedirects)
            return stream;

        const auto next = resolveLocation (responseHeaders["Location"], current);

        if (next.isEmpty())
            return stream;

        current = next;
    }
}

/** True when the stream ended because the connection failed rather than because the body was complete. */
bool endedWithError (juce::InputStream& stream, juce::int64 declaredLength, juce::int64 received)
{
    if (auto* web = dynamic_cast<juce::WebInputStream*> (&stream))
        if (web->isError())
            return true;

    return declaredLength > 0 && received < declaredLength;
}
} // namespace

ApiResponse ZodiApi::authoriseDownload (const juce::String& platformId) const
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("schema", 1);
    body->setProperty ("product", "valso.quorla");
    body->setProperty ("platform", platformId);

    return post ("/downloads/authorise", juce::var (body.release()));
}

juce::Result ZodiApi::download (const juce::String& downloadPath,
                                const juce::String& token,
                                const juce::File& destination,
                                juce::int64 expectedSize,
                                std::atomic<bool>& cancelFlag,
                                std::function<void (double)> onProgress) const
{
    // Both values end up in the request; line breaks would let them forge headers.
    if (hasControlCharacters (downloadPath) || hasControlCharacters (token))
        return juce::Result::fail (notStartedMessage);

    int statusCode = 0;
    auto stream = openDownload (baseUrl + downloadPath, token, statusCode);

    if (stream == nullptr || statusCode < 200 || statusCode > 299)
        return juce::Result::fail (notStartedMessage);

    if (expectedSize < 1)
        return juce::Result::fail (oversizedMessage);

    const auto declaredLength = stream->getTotalLength();

    if (declaredLength > 0 && declaredLength > expectedSize)
        return juce::Result::fail (oversizedMessage);

    if (destination.getParentDirectory().createDirectory().failed())
        return juce::Result::fail ("Could not create the download directory.");

    auto file = destination.createOutputStream (fileBufferBytes);

    // The file is expected to be new; a leftover must not contribute any bytes.
    if (file == nullptr || ! file->setPosition (0) || file->truncate().failed())
        return juce::Result::fail ("Could not create the installer file.");

    juce::HeapBlock<char> chunk ((size_t) chunkBytes, true);
    juce::int64 received = 0;

    while (! stream->isExhausted())
    {
        if (cancelFlag.load())
            return juce::Result::fail ("Download cancelled.");

        const auto count = stream->read (chunk.get(), chunkBytes);

        if (count < 0)
            return juce::Result::fail (interruptedMessage);

        if (count == 0)
            break;

        received += count;

        if (received > expectedSize)
            return juce::Result::fail (oversizedMessage);

        if (! file->write (chunk.get(), (size_t) count))
            return juce::Result::fail ("Could not save the installer.");

        if (declaredLength > 0 && onProgress != nullptr)
            onProgress (juce::jmin (1.0, (double) received / (double) declaredLength));
    }

    file->flush();

    if (file->getStatus().failed())
        return juce::Result::fail ("Could not save the installer.");

    if (endedWithError (*stream, declaredLength, received))
        return juce::Result::fail (interruptedMessage);

    if (received == 0)
        return juce::Result::fail ("The downloaded installer is empty.");

    return juce::Result::ok();
}

} // namespace valso::zodi
