#include "service/ZodiApi.h"

#include "platform/BoundedJson.h"

namespace valso::zodi
{

namespace
{
constexpr int requestTimeoutMs = 15000;
constexpr int maxRedirects = 2;
constexpr juce::int64 maxResponseBytes = 262144;

const char* const oversizedMessage = "Valso Audio returned an oversized response.";
const char* const invalidMessage = "Valso Audio returned an invalid response.";

// The message ends up in a one-line footer, so it is kept to one readable line.
constexpr int maxMessageLength = 300;

juce::String oneLine (const juce::String& text)
{
    juce::String line;
    line.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool isControl = c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
        line += isControl ? (juce::juce_wchar) ' ' : c;
    }

    line = line.trim();

    if (line.length() > maxMessageLength)
        line = line.substring (0, maxMessageLength - 1).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026);

    return line;
}

juce::String responseMessage (const juce::var& json, int statusCode)
{
    if (json.isObject())
    {
        const auto& error = json["error"];

        if (error.isObject() && error["message"].isString())
        {
            const auto message = oneLine (error["message"].toString());

            if (message.isNotEmpty())
                return message;
        }
    }

    return statusCode != 0 ? "Valso Audio could not complete the request."
                           : "Could not reach Valso Audio. Check your connection.";
}

// JUCE reports -1 when a connection could not even be attempted; to our callers that is
// the same as no status at all.
int receivedStatus (int statusCode) noexcept
{
    return statusCode > 0 ? statusCode : 0;
}

ApiResponse openJson (const juce::URL& url, juce::URL::ParameterHandling handling, const juce::String& headers)
{
    int statusCode = 0;
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (handling)
                                             .withExtraHeaders (headers)
                                             .withConnectionTimeoutMs (requestTimeoutMs)
                                             .withNumRedirectsToFollow (maxRedirects)
                                             .withStatusCode (&statusCode));

    return ZodiApi::readJsonResponse (std::move (stream), receivedStatus (statusCode));
}
} // namespace

ZodiApi::ZodiApi (juce::String url)
    : baseUrl (url.trimCharactersAtEnd ("/"))
{
}

ApiResponse ZodiApi::get (const juce::String& path) const
{
    return openJson (juce::URL (baseUrl + path),
                     juce::URL::ParameterHandling::inAddress,
                     "Accept: application/json\r\n");
}

ApiResponse ZodiApi::post (const juce::String& path, const juce::var& body) const
{
    const auto text = juce::JSON::toString (body, false, 15);

    return openJson (juce::URL (baseUrl + path).withPOSTData (text),
                     juce::URL::ParameterHandling::inPostData,
                     "Content-Type: application/json\r\nAccept: application/json\r\n");
}

ApiResponse ZodiApi::readJsonResponse (std::unique_ptr<juce::InputStream> stream, int statusCode)
{
    ApiResponse result;
    result.statusCode = statusCode;

    if (stream == nullptr)
    {
        result.error = responseMessage ({}, statusCode);
        return result;
    }

    if (stream->getTotalLength() > maxResponseBytes)
    {
        result.error = oversizedMessage;
        return result;
    }

    // Read at most one byte past the limit, so an undeclared endless body cannot
    // grow without bound before it is refused.
    juce::MemoryOutputStream body;
    body.writeFromInputStream (*stream, maxResponseBytes + 1);

    if ((juce::int64) body.getDataSize() > maxResponseBytes)
    {
        result.error = oversizedMessage;
        return result;
    }

    // Decoded as the platform's text reader would, so a byte-order mark is honoured.
    const auto text = BoundedJson::decodeText (body.getData(), body.getDataSize());

    if (text.getNumBytesAsUTF8() > (size_t) maxResponseBytes)
    {
        result.error = oversizedMessage;
        return result;
    }

    auto json = BoundedJson::parse (text);

    if (json.isVoid() || json.isUndefined())
    {
        result.error = invalidMessage;
        return result;
    }

    result.json = std::move (json);

    if (statusCode < 200 || statusCode > 299)
        result.error = responseMessage (result.json, statusCode);

    return result;
}

} // namespace valso::zodi
